/*
 * Turns the sign-in model's state, the remote feature flag and the core session's signals into one
 * published phase, with `changed` telling the views to read again. A sign-in change passes through
 * runAuthSync to startRemoteIfNeeded, which refreshes the flag and then boots a core session; the
 * session's workspace store ends the boot once it has refreshed. Expired credentials and
 * reconnects come back as queued signals, while clock timers drive the flag polling, the boot
 * stages and the early token refresh. Teardown runs the other way: provider and observers go
 * before the session, and the session before its token source. Coroutines hold a QPointer to the
 * controller across a suspension and stop if it is gone. The test environment skips the core
 * session and fills the workspace list with one HTTP request.
 */
#include "remote/RemoteModeController.h"

#include "bridge/QuenlarkSessionLifecycle.h"
#include "bridge/StoreTokenSource.h"
#include "foundation/CategoryLogger.h"
#include "remote/AuthViewModel.h"
#include "remote/E2EWorkspaceList.h"
#include "remote/FeatureFlagsClient.h"
#include "remote/NetworkHTTPTransport.h"
#include "remote/OAuth2Client.h"
#include "remote/RemoteSignInStack.h"
#include "remote/StoreRemoteProvider.h"
#include "remote/TokenManager.h"

#include <QSettings>
#include <QTimer>

namespace Quenlark {

namespace {

// A boot begun at 0 s turns slow at 8 s and stalled at 30 s (8 + 22), unless the first workspace
// refresh ends it earlier.
constexpr std::chrono::seconds slowBootAfter{8};
constexpr std::chrono::seconds stalledBootAfter{22}; // after the slow stage
// How long the reconnecting phase stays up; it is purely timed and waits for no data.
constexpr std::chrono::milliseconds reconnectHold{1500};

// The core's credentials: the token manager's cached bearer and its real
// expiry, read under the manager's lock. Any thread.
class AuthTokenSource final : public StoreTokenSource {
public:
    explicit AuthTokenSource(TokenManager *tokens) : m_tokens(tokens) {}
    std::optional<std::string> currentBearer() override {
        auto token = m_tokens->currentAccessToken();
        return token ? std::optional<std::string>(token->toStdString()) : std::nullopt;
    }
    // Goes through milliseconds since the epoch, so the time zone the QDateTime carries does not
    // shift the result.
    std::optional<std::chrono::system_clock::time_point> currentExpiry() override {
        const auto expiry = m_tokens->currentExpiry();
        if (!expiry)
            return std::nullopt;
        return std::chrono::system_clock::time_point(std::chrono::milliseconds(expiry->toMSecsSinceEpoch()));
    }

private:
    TokenManager *const m_tokens; // outlives every core session (the controller releases them first)
};

// The phases that a first workspace refresh may turn into active; applyWorkspacesSnapshot leaves
// phases such as signingIn or error alone.
bool isBootPhase(RemoteModePhase phase) {
    return phase == RemoteModePhase::bootBlocked || phase == RemoteModePhase::slowBoot ||
           phase == RemoteModePhase::stalledBoot;
}

RemoteModeController::LifecycleResult startCoreLifecycle(const std::shared_ptr<StoreTokenSource> &source,
                                                         const EngineConfig &config) {
    // The controller has decided that remote mode is on; the core's own
    // variable must not refuse it.
    return QuenlarkSessionLifecycle::start(source, config, QuenlarkStore::defaultEchoTimeout,
                                           QuenlarkRuntime::RemoteGate::decidedByCaller);
}

} // namespace

// The steps depend on each other: the sign-in model fixes the base URL, the transport may come
// from the built stack, and the flags client needs the URL, the transport and the token manager.
RemoteModeController::RemoteModeController(Options options, QObject *parent)
    : RemoteModeStatus(parent), m_options(std::move(options)) {
    m_clock = m_options.clock ? m_options.clock : std::make_shared<RemoteModeClock>();
    if (!m_options.startLifecycle)
        m_options.startLifecycle = startCoreLifecycle;
    const auto &e2e = m_options.e2eConfig;
    // An injected model brings its own client, so the base URL is read from there and neither the
    // environment nor the test configuration is asked. m_stack then stays null, which the choice
    // of transport below relies on.
    if (m_options.authModel) {
        m_auth = m_options.authModel;
        m_tokens = m_auth->tokenManager();
        m_serverBaseURL = m_auth->client()->config().baseURL;
    } else {
        m_serverBaseURL = resolveServerBaseURL(m_options.environment, e2e ? std::optional(e2e->baseURL) : std::nullopt);
        m_stack = RemoteSignInStack::build(m_serverBaseURL, e2e, m_clock->now(), m_options.openBrowser);
        m_auth = m_stack->model.get();
        m_tokens = m_stack->tokens.get();
    }
    if (m_serverBaseURL != QUrl(defaultServiceBaseURL))
        CategoryLogger::ui().log(LogLevel::info, "Remote service base URL",
                                 LogMetadata{{"url", loggableURL(m_serverBaseURL).toStdString()}});
    if (m_options.transport) {
        m_transport = m_options.transport;
    } else if (m_stack) {
        m_transport = m_stack->transport.get();
    } else {
        m_ownTransport = std::make_unique<NetworkHTTPTransport>();
        m_transport = m_ownTransport.get();
    }
    if (m_options.featureFlags) {
        m_flags = m_options.featureFlags;
    } else {
        m_ownFlags = makeRemoteFeatureFlags(m_serverBaseURL, m_transport, m_tokens);
        m_flags = m_ownFlags.get();
    }

    // The test environment beats the override, and the override beats the stored flag. With a
    // stored true and an override of "off", remote mode starts disabled; with a test configuration
    // it starts enabled whatever the other two say.
    const auto override = remoteSandboxOverride(m_options.environment);
    m_enabled =
        e2e ? true : override.value_or(m_options.defaults ? storedRemoteSandboxFlag(*m_options.defaults) : false);
    if (!m_enabled) {
        m_phase = RemoteModePhase::disabled;
        return;
    }
    connect(m_auth, &AuthViewModel::phaseChanged, this, &RemoteModeController::onAuthChanged);
    m_observingAuth = true;
    // The phase is active from the start because no core session will report a refresh here. The
    // zero timer runs the fetch from the event loop, after the constructor has returned and the
    // owner could connect to `changed`; with `this` as its context it is dropped if the controller
    // dies first.
    if (e2e) {
        m_phase = RemoteModePhase::active;
        QTimer::singleShot(0, this, [this] { hydrateE2EWorkspaces(); });
        return;
    }
    // A model that is already signed in will not announce that phase again, so the start is queued
    // here instead of waiting for phaseChanged.
    if (authSignedIn()) {
        m_phase = RemoteModePhase::bootBlocked;
        m_phaseDate = m_clock->now();
        QTimer::singleShot(0, this, [this] { startRemoteIfNeeded(); });
    } else {
        m_phase = RemoteModePhase::signedOut;
    }
}

// Passing false keeps the core's cache, so ending the process is not treated as a sign-out. The
// provider is a QObject child and would otherwise be deleted only by the base destructor, after
// the session members are gone.
RemoteModeController::~RemoteModeController() {
    m_flagTimer.reset();
    m_slowBootTimer.reset();
    m_reconnectTimer.reset();
    m_tokenRefreshTimer.reset();
    // The core session goes before the sign-in stack its token source reads.
    releaseSession(false);
}

QuenlarkRemoteProvider *RemoteModeController::runtimeProvider() const { return m_provider.data(); }

// Phase, date and message are compared and replaced together. A call that leaves out date or
// message clears the old one, so an error text does not survive into the next phase.
void RemoteModeController::setPhase(RemoteModePhase phase, QDateTime date, QString message) {
    if (m_phase == phase && m_phaseDate == date && m_phaseMessage == message)
        return;
    m_phase = phase;
    m_phaseDate = std::move(date);
    m_phaseMessage = std::move(message);
    emit changed();
}

bool RemoteModeController::authSignedIn() const { return m_auth->phase() == AuthViewModel::Phase::signedIn; }

// The resting phase when no session runs: signedOut while the feature is on, disabled while it is
// off. It does not look at the sign-in model.
RemoteModePhase RemoteModeController::phaseWhenOn() const {
    return m_enabled ? RemoteModePhase::signedOut : RemoteModePhase::disabled;
}

void RemoteModeController::setShouldPresentRemoteShell(bool value) {
    if (m_shouldPresentRemoteShell == value)
        return;
    m_shouldPresentRemoteShell = value;
    emit changed();
}

void RemoteModeController::closeRemoteTab(const QString &workspaceId) {
    const auto removed = std::erase_if(m_tabs, [&](const auto &tab) { return tab.workspaceId == workspaceId; });
    if (removed > 0)
        emit changed();
}

// Tabs are unique by workspace id. Opening one that is already there changes nothing, not even its
// title if the row has been renamed since.
void RemoteModeController::openWorkspaceTab(const WorkspaceRow &row) {
    const QString id = QString::fromStdString(row.workspaceId);
    if (std::any_of(m_tabs.begin(), m_tabs.end(), [&](const auto &tab) { return tab.workspaceId == id; }))
        return;
    m_tabs.push_back(
        RemoteWorkspaceTab{id, QString::fromStdString(row.name),
                           row.engineId ? std::optional(QString::fromStdString(*row.engineId)) : std::nullopt});
    emit changed();
}

void RemoteModeController::setOpenWorkspaceTabs(std::vector<RemoteWorkspaceTab> tabs) {
    if (m_tabs == tabs)
        return;
    m_tabs = std::move(tabs);
    emit changed();
}

// ---- sign-in

QCoro::Task<> RemoteModeController::signInAsync() {
    if (!m_enabled)
        co_return;
    // Shows progress at once; the outcome arrives through the model's phaseChanged and
    // onAuthChanged. No member is touched after the await, so no QPointer is needed here.
    setPhase(RemoteModePhase::signingIn);
    co_await m_auth->signInAsync();
}

// The core session and its cache go first, so the core no longer reads the token source while the
// model signs out. The model's own signedOut change may run the same teardown again, which then
// finds nothing left to release.
QCoro::Task<> RemoteModeController::signOutAsync() {
    cancelFlagRefreshLoop();
    teardown();
    QPointer self(this);
    co_await m_auth->signOutAsync();
    if (!self)
        co_return;
    setPhase(phaseWhenOn());
}

QCoro::Task<> RemoteModeController::cancelBootAsync() {
    if (m_phase == RemoteModePhase::stalledBoot)
        co_await signOutAsync();
}

QCoro::Task<> RemoteModeController::restoreStoredSession() { co_await m_auth->restoreSession(); }

void RemoteModeController::onAuthChanged() {
    if (m_authSyncRunning) {
        m_authSyncAgain = true;
        return;
    }
    runAuthSync();
}

// The flag is cleared before each pass, so a change that arrives during the await sets it again
// and causes another pass. If signedOut arrives while the signedIn pass waits for the flag
// request, the second pass tears down what the first one started. Several changes during one pass
// collapse into a single further pass, which reads the phase current by then.
QCoro::Task<> RemoteModeController::runAuthSync() {
    QPointer self(this);
    m_authSyncRunning = true;
    do {
        m_authSyncAgain = false;
        co_await syncPhaseWithAuth();
        if (!self)
            co_return;
    } while (m_authSyncAgain);
    m_authSyncRunning = false;
}

QCoro::Task<> RemoteModeController::syncPhaseWithAuth() {
    switch (m_auth->phase()) {
    case AuthViewModel::Phase::whitelistDenied:
        setPhase(RemoteModePhase::whitelistDenied, {}, m_auth->message());
        break;
    case AuthViewModel::Phase::error: setPhase(RemoteModePhase::error, {}, m_auth->message()); break;
    case AuthViewModel::Phase::signedOut:
        cancelFlagRefreshLoop();
        teardown();
        setPhase(phaseWhenOn());
        break;
    case AuthViewModel::Phase::restoringSession:
    case AuthViewModel::Phase::signingIn: setPhase(RemoteModePhase::signingIn); break;
    case AuthViewModel::Phase::signedIn: co_await startRemoteIfNeeded(); break;
    }
}

// ---- feature flag

QCoro::Task<> RemoteModeController::startRemoteIfNeeded() {
    // Started before the first request is awaited, so polling goes on even if that request fails.
    startFlagRefreshLoop();
    if (m_options.e2eConfig)
        co_return;
    QPointer self(this);
    co_await refreshRemoteFeatureFlag(true);
    if (!self)
        co_return;
    // A failed flag request leaves m_enabled as it was, so the boot goes ahead on the last known
    // value. If the refresh has already booted a session, m_lifecycle is set and this is skipped.
    if (m_enabled && !m_lifecycle)
        boot();
}

QCoro::Task<> RemoteModeController::refreshRemoteFeatureFlag(bool force) {
    QPointer self(this);
    auto result = co_await m_flags->refresh(force);
    if (!self)
        co_return;
    // A failure changes neither the stored flag nor the running session; being offline does not
    // switch remote mode off.
    if (!result) {
        CategoryLogger::ui().log(LogLevel::warning, "Remote feature flag refresh failed",
                                 LogMetadata{{"error", result.error().description().toStdString()}});
        co_return;
    }
    const bool value = result->remoteSandboxEnabled();
    // Stores the service's answer, not the value after the environment override, so a later start
    // without the override uses what the service last said.
    if (m_options.defaults)
        m_options.defaults->setValue(QString::fromLatin1(RemoteModeKeys::storedFlag), value);
    applyRemoteFeatureFlag(value);
    if (m_enabled && authSignedIn() && !m_lifecycle && !m_options.e2eConfig)
        boot();
}

// The override wins over the service: with an override of true, an answer of false leaves the
// session running. This method sets the phase but does not boot; refreshRemoteFeatureFlag does
// that afterwards.
void RemoteModeController::applyRemoteFeatureFlag(bool value) {
    const bool previous = m_enabled;
    m_enabled = remoteSandboxOverride(m_options.environment).value_or(value);
    emit changed();
    // Switching off wipes the session and its cache but leaves the polling loop running, so a
    // later answer of true can bring remote mode back without a new sign-in.
    if (!m_enabled) {
        teardown();
        setPhase(RemoteModePhase::disabled);
        return;
    }
    // The feature was already on, so a periodic refresh must not push an active or booting session
    // back to an earlier phase.
    if (previous && m_phase != RemoteModePhase::disabled)
        return;
    if (authSignedIn())
        setPhase(RemoteModePhase::bootBlocked, m_clock->now());
    else
        setPhase(RemoteModePhase::signedOut);
}

// A second call while the loop runs does nothing, so repeated signed-in passes do not stack up
// loops. With an override set, polling could not change the result.
void RemoteModeController::startFlagRefreshLoop() {
    if (m_flagLoopRunning || m_options.e2eConfig || remoteSandboxOverride(m_options.environment))
        return;
    m_flagLoopRunning = true;
    scheduleFlagRefresh(++m_flagLoopGeneration);
}

// The interval is in seconds: the default 60 gives 60000 ms. Each timer is armed only after the
// previous request has finished, so requests of one loop do not overlap.
void RemoteModeController::scheduleFlagRefresh(quint64 generation) {
    const auto interval = std::chrono::milliseconds(qRound64(m_options.featureFlagRefreshInterval * 1000));
    m_flagTimer = m_clock->schedule(interval, [this, generation] { runScheduledFlagRefresh(generation); });
}

// The generation stops an old loop that was cancelled during its request. If loop 1 is waiting, a
// cancel makes the counter 2 and a restart makes it 3; when loop 1 resumes, 1 differs from 3 and
// it schedules nothing, leaving one loop.
QCoro::Task<> RemoteModeController::runScheduledFlagRefresh(quint64 generation) {
    QPointer self(this);
    co_await refreshRemoteFeatureFlag(true);
    if (self && m_flagLoopRunning && generation == m_flagLoopGeneration)
        scheduleFlagRefresh(generation);
}

// A request already under way is not stopped and its answer is still applied, but it arms no
// further timer.
void RemoteModeController::cancelFlagRefreshLoop() {
    m_flagLoopRunning = false;
    ++m_flagLoopGeneration;
    m_flagTimer.reset();
}

// ---- boot and the core session

void RemoteModeController::boot() {
    // Expects no session to exist: callers check m_lifecycle or release the old session first. The
    // slow-boot timer starts before the session so that a snapshot available at once, applied in
    // attachLifecycleObservers, can already cancel it.
    const QDateTime start = m_clock->now();
    setPhase(RemoteModePhase::bootBlocked, start);
    startSlowBootTimer(start);
    m_tokenSource = std::make_shared<AuthTokenSource>(m_tokens);
    const QString cacheDirectory =
        m_options.cacheDirectory.isEmpty() ? remoteCacheDirectory() : m_options.cacheDirectory;
    auto started = m_options.startLifecycle(m_tokenSource, remoteEngineConfig(m_serverBaseURL, cacheDirectory));
    // Drops the token source and the timer again, so the error phase is not followed by a slow or
    // stalled stage and a later boot starts from an empty state.
    if (!started) {
        const QString description = QString::fromStdString(started.error().description());
        CategoryLogger::ui().log(LogLevel::error, "Remote lifecycle bootstrap failed",
                                 LogMetadata{{"error", description.toStdString()}});
        m_tokenSource.reset();
        m_slowBootTimer.reset();
        setPhase(RemoteModePhase::error, {}, description);
        return;
    }
    m_lifecycle = std::shared_ptr<QuenlarkSessionLifecycle>(std::move(*started));
    m_provider = new StoreRemoteProvider(m_lifecycle, this);
    emit changed();
    attachLifecycleObservers();
    scheduleTokenRefresh();
}

// Both later stages carry the original start, so a view that shows elapsed time counts from the
// beginning of the boot. Each stage checks the phase first, because the boot may have ended or
// failed in the meantime.
void RemoteModeController::startSlowBootTimer(const QDateTime &start) {
    m_slowBootTimer = m_clock->schedule(slowBootAfter, [this, start] {
        if (m_phase != RemoteModePhase::bootBlocked)
            return;
        setPhase(RemoteModePhase::slowBoot, start);
        m_slowBootTimer = m_clock->schedule(stalledBootAfter, [this, start] {
            if (m_phase == RemoteModePhase::slowBoot)
                setPhase(RemoteModePhase::stalledBoot, start);
        });
    });
}

void RemoteModeController::attachLifecycleObservers() {
    // All connections use this object as their context. Deleting it cuts them together and
    // discards queued calls not yet delivered, so an old session cannot report into a new one.
    delete m_observers;
    m_observers = new QObject(this);
    QuenlarkStore *store = m_lifecycle->store();
    WorkspacesStore *workspaces = store->workspaces();
    const auto apply = [this] { applyWorkspacesSnapshot(); };
    connect(workspaces, &LiveStore::lastRefreshedAtChanged, m_observers, apply);
    QAbstractItemModel *rows = workspaces->workspacesModel();
    connect(rows, &QAbstractItemModel::modelReset, m_observers, apply);
    connect(rows, &QAbstractItemModel::rowsInserted, m_observers, apply);
    connect(rows, &QAbstractItemModel::rowsRemoved, m_observers, apply);
    connect(rows, &QAbstractItemModel::dataChanged, m_observers, apply);
    // Data loaded before the connections were made has sent its signals already, so the present
    // state is read once by hand.
    applyWorkspacesSnapshot();
    // Both come from the store's event queue.
    connect(
        store, &QuenlarkStore::reconnected, m_observers, [this] { handleReconnect(); }, Qt::QueuedConnection);
    // The queued connection matters here: the handler may destroy the session and with it the
    // store that sent the signal, so it must not run inside the emission.
    connect(
        store, &QuenlarkStore::authExpired, m_observers, [this] { handleAuthExpired(); }, Qt::QueuedConnection);
    connect(
        store, &QuenlarkStore::syncFailed, m_observers,
        [this](const QString &shape, const QString &text) {
            // Removing the old entry first keeps one per shape and moves a repeated failure to the
            // end. With failures a, b and then a again, the list becomes b, a, and phaseMessage
            // shows the text of a.
            std::erase_if(m_syncFailures, [&](const auto &failure) { return failure.first == shape; });
            m_syncFailures.emplace_back(shape, text);
            emit changed();
        },
        Qt::QueuedConnection);
    connect(
        store, &QuenlarkStore::syncRecovered, m_observers,
        [this](const QString &shape) {
            if (std::erase_if(m_syncFailures, [&](const auto &failure) { return failure.first == shape; }) != 0)
                emit changed();
        },
        Qt::QueuedConnection);
}

// Rows are published as soon as they differ, even during a boot. The phase becomes active only
// when lastRefreshedAt is set, so rows alone do not end the boot, while a refresh that returns an
// empty list does.
void RemoteModeController::applyWorkspacesSnapshot() {
    if (!m_lifecycle)
        return;
    WorkspacesStore *store = m_lifecycle->store()->workspaces();
    if (m_remoteWorkspaces != store->workspaces()) {
        m_remoteWorkspaces = store->workspaces();
        emit changed();
    }
    if (!store->lastRefreshedAt())
        return;
    if (isBootPhase(m_phase)) {
        setPhase(RemoteModePhase::active);
        m_slowBootTimer.reset();
    } else if (m_phase == RemoteModePhase::active) {
        m_slowBootTimer.reset();
    }
}

// A further signal while the phase is reconnecting is ignored and does not extend the hold. The
// check in the callback keeps the timer from overwriting a phase set meanwhile, such as signedOut.
void RemoteModeController::handleReconnect() {
    if (m_phase != RemoteModePhase::active)
        return;
    setPhase(RemoteModePhase::reconnecting);
    m_reconnectTimer = m_clock->schedule(reconnectHold, [this] {
        if (m_phase == RemoteModePhase::reconnecting)
            setPhase(RemoteModePhase::active);
    });
}

QCoro::Task<> RemoteModeController::handleAuthExpired() {
    if (m_handlingAuthExpiry || !m_lifecycle)
        co_return;
    // Blocks repeated expiry signals while the refresh is awaited, so one expiry leads to one
    // refresh. It is cleared before the outcome is handled, so that a rebuilt session can report
    // its own expiry.
    m_handlingAuthExpiry = true;
    QPointer self(this);
    auto refreshed = co_await m_tokens->refreshTokens();
    if (!self)
        co_return;
    m_handlingAuthExpiry = false;
    if (!refreshed) {
        CategoryLogger::ui().log(LogLevel::warning, "Remote credentials expired and could not be refreshed",
                                 LogMetadata{{"error", refreshed.error().description().toStdString()}});
        // Signing out also wipes the core's cache and closes the tabs, unlike the successful path
        // below.
        co_await signOutAsync();
        co_return;
    }
    if (!m_lifecycle)
        co_return; // signed out meanwhile
    // The core stopped its streams on the refused bearer: start a new session
    // over the same cache with the fresh one.
    CategoryLogger::ui().log(LogLevel::info, "Remote credentials refreshed after expiry; reconnecting");
    // Unlike teardown, this keeps the cache, the open tabs and the last workspace list, so the
    // views keep their content while the new session boots.
    releaseSession(false);
    boot();
}

// Without a known expiry no timer is set, and a refresh then happens only when the core reports
// expired credentials.
void RemoteModeController::scheduleTokenRefresh() {
    m_tokenRefreshTimer.reset();
    const auto expiry = m_tokens->currentExpiry();
    if (!expiry || !m_lifecycle)
        return;
    // With the default lead of 60 s, 3600 s left gives a delay of 3540 s. With 90 s left, half the
    // time (45 s) beats 90 - 60 = 30 s. A token that has already expired gives negative values, so
    // the floor of 1000 ms applies.
    const qint64 left = m_clock->now().msecsTo(*expiry);
    const qint64 lead = std::chrono::duration_cast<std::chrono::milliseconds>(m_options.refreshLead).count();
    // Never sooner than half the time left, so a short-lived token is not refreshed in a loop.
    const qint64 delay = std::max<qint64>({left - lead, left / 2, 1000});
    m_tokenRefreshTimer = m_clock->schedule(std::chrono::milliseconds(delay), [this] { refreshTokenBeforeExpiry(); });
}

// The session is not restarted on success, because its token source reads the manager on each call
// and so hands out the new bearer. If the session ended during the await, scheduleTokenRefresh
// sets no timer.
QCoro::Task<> RemoteModeController::refreshTokenBeforeExpiry() {
    QPointer self(this);
    auto refreshed = co_await m_tokens->refreshTokens();
    if (!self)
        co_return;
    if (!refreshed) {
        // The core reports the expiry when it comes; that path signs out.
        CategoryLogger::ui().log(LogLevel::warning, "Remote token refresh before expiry failed",
                                 LogMetadata{{"error", refreshed.error().description().toStdString()}});
        co_return;
    }
    scheduleTokenRefresh();
}

// The provider and the observers refer to the session, so they go first; the wipe needs the
// session still alive; the token source goes last because the session reads it.
void RemoteModeController::releaseSession(bool wipe) {
    m_syncFailures.clear();
    // Noted before the delete, since the QPointer becomes null by itself. `changed` is sent at the
    // end, when runtimeProvider already returns null.
    const bool hadProvider = !m_provider.isNull();
    delete m_provider;
    delete m_observers;
    m_slowBootTimer.reset();
    m_reconnectTimer.reset();
    m_tokenRefreshTimer.reset();
    if (m_lifecycle && wipe)
        m_lifecycle->wipeCache();
    m_lifecycle.reset();
    m_tokenSource.reset();
    if (hadProvider)
        emit changed();
}

// Leaves the phase to the callers, which set it afterwards. What was present is noted before
// clearing, so a repeated call on an empty state emits nothing.
void RemoteModeController::teardown() {
    const bool changedAny = m_shouldPresentRemoteShell || !m_tabs.empty() || !m_remoteWorkspaces.empty();
    m_shouldPresentRemoteShell = false;
    m_tabs.clear();
    m_remoteWorkspaces.clear();
    releaseSession(true);
    if (changedAny)
        emit changed();
}

// ---- test environment

QCoro::Task<> RemoteModeController::hydrateE2EWorkspaces() {
    if (!m_options.e2eConfig)
        co_return;
    const E2EConfig config = *m_options.e2eConfig;
    HTTPRequest request;
    request.url = appendingPath(config.baseURL, QStringLiteral("api/user/workspaces"));
    request.timeout = std::chrono::milliseconds(60000);
    // Uses the configured bearer directly, so this fetch does not go through the token manager.
    request.setHeader("Authorization", "Bearer " + config.bearer.toUtf8());
    CategoryLogger::ui().log(LogLevel::info, ("E2E: fetching " + loggableURL(request.url)).toStdString());
    QPointer self(this);
    auto result = co_await m_transport->send(request);
    if (!self)
        co_return;
    const auto fail = [this](const QString &description) {
        CategoryLogger::ui().log(LogLevel::error, ("E2E fetch threw: " + description).toStdString());
        setPhase(RemoteModePhase::error, {}, QStringLiteral("E2E fetch err: ") + description);
    };
    if (!result) {
        fail(result.error().description());
        co_return;
    }
    // Any status other than 200 ends in the error phase, other successful ones included; a 401
    // shows as "E2E fetch status=401".
    if (result->statusCode != 200) {
        setPhase(RemoteModePhase::error, {}, QStringLiteral("E2E fetch status=%1").arg(result->statusCode));
        co_return;
    }
    const auto workspaces = decodeE2EWorkspaces(result->body);
    if (!workspaces) {
        fail(workspaces.error());
        co_return;
    }
    // Both lists are built aside and swapped in together, so a failed fetch leaves the earlier
    // ones untouched and listeners see rows and tabs that match. Each workspace gets an open tab,
    // without an engine id.
    std::vector<WorkspaceRow> rows;
    std::vector<RemoteWorkspaceTab> tabs;
    for (const E2EWorkspace &workspace : *workspaces) {
        WorkspaceRow row;
        row.workspaceId = workspace.id.toStdString();
        row.name = workspace.title.toStdString();
        row.status = workspace.state.toStdString();
        tabs.push_back(RemoteWorkspaceTab{workspace.id, workspace.title, std::nullopt});
        rows.push_back(std::move(row));
    }
    m_remoteWorkspaces = std::move(rows);
    m_tabs = std::move(tabs);
    emit changed();
    CategoryLogger::ui().log(LogLevel::info,
                             "E2E: hydrated " + std::to_string(m_remoteWorkspaces.size()) + " workspace(s)");
}

} // namespace Quenlark
