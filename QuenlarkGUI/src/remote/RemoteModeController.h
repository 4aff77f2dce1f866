#pragma once
// RemoteModeController: the one object that decides whether remote mode is
// available, follows the cloud sign-in, boots and tears down the core
// library's session, and publishes one phase that the root view, the sidebar
// and the welcome screen render. One per process, built by the composition
// root.
//
// It owns the sign-in stack unless one is injected, the core session
// lifecycle from a successful boot until teardown (which wipes the core's
// cache), and the runtime provider over it. The core's bearer stays fresh: the
// token source reports the token's real expiry, the controller refreshes it
// shortly before, and when the core still reports expired credentials one
// refresh is tried (success rebuilds the core session, failure signs out).
// Sign-in changes are never lost: one that arrives while another is handled
// is followed by one more pass over the sign-in phase then current.
//
// Main thread; only the token source is called from the core's threads.

#include "bridge/EngineConfig.h"
#include "bridge/QuenlarkRuntimeError.h"
#include "bridge/ShapeRows.h"
#include "remote/RemoteModeClock.h"
#include "remote/RemoteModeConfig.h"
#include "remote/RemoteModeStatus.h"
#include "remote/SystemBrowserAuthorizeDriver.h"

#include <QDateTime>
#include <QPointer>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <expected>
#include <functional>
#include <memory>

class QSettings;

namespace Quenlark {

class FeatureFlagsClient;
class HTTPTransport;
class QuenlarkSessionLifecycle;
class StoreRemoteProvider;
class StoreTokenSource;
class TokenManager;
struct RemoteSignInStack;

class RemoteModeController final : public RemoteModeStatus {
    Q_OBJECT
public:
    using LifecycleResult = std::expected<std::unique_ptr<QuenlarkSessionLifecycle>, QuenlarkRuntimeError>;
    using LifecycleFactory =
        std::function<LifecycleResult(const std::shared_ptr<StoreTokenSource> &, const EngineConfig &)>;

    struct Options {
        RemoteEnvironment environment;
        // The stored flag lives here (required, not owned).
        QSettings *defaults = nullptr;
        std::optional<E2EConfig> e2eConfig;
        // An injected sign-in model and flags client (not owned); built when absent.
        AuthViewModel *authModel = nullptr;
        FeatureFlagsClient *featureFlags = nullptr;
        // The test environment's workspace fetch (not owned); built when absent.
        HTTPTransport *transport = nullptr;
        double featureFlagRefreshInterval = 60;
        // Starts the core session; the core library (its gate decided by us) when absent.
        LifecycleFactory startLifecycle;
        std::shared_ptr<RemoteModeClock> clock;
        // The core cache directory; the user's cache directory when empty.
        QString cacheDirectory;
        // The bearer is refreshed this long before it expires.
        std::chrono::seconds refreshLead{60};
        // Opens the sign-in page of a built stack (default: the user's browser).
        SystemBrowserAuthorizeDriver::Launcher openBrowser;
    };

    explicit RemoteModeController(Options options, QObject *parent = nullptr);
    ~RemoteModeController() override;

    // RemoteModeStatus.
    bool isRemoteFeatureEnabled() const override { return m_enabled; }
    RemoteModePhase phase() const override { return m_phase; }
    // While active: the last shape the service refused or keeps starting over, if any.
    QString phaseMessage() const override {
        return m_phase == RemoteModePhase::active && !m_syncFailures.empty() ? m_syncFailures.back().second
                                                                             : m_phaseMessage;
    }
    std::vector<RemoteWorkspaceTab> openWorkspaceTabs() const override { return m_tabs; }
    void closeRemoteTab(const QString &workspaceId) override;
    void cancelBoot() override { cancelBootAsync(); }
    void signIn() override { signInAsync(); }
    void signOut() override { signOutAsync(); }
    QuenlarkRemoteProvider *runtimeProvider() const override;
    bool shouldPresentRemoteShell() const override { return m_shouldPresentRemoteShell; }
    void setShouldPresentRemoteShell(bool value) override;
    AuthViewModel *authModel() const override { return m_auth; }

    QCoro::Task<> signInAsync();
    QCoro::Task<> signOutAsync();
    // Signs out only while the boot is stalled.
    QCoro::Task<> cancelBootAsync();
    // Reads the stored session; a boot follows when one is found.
    QCoro::Task<> restoreStoredSession();
    // The test environment's workspaces, in place of the core session.
    QCoro::Task<> hydrateE2EWorkspaces();

    void openWorkspaceTab(const WorkspaceRow &row) override;
    void setOpenWorkspaceTabs(std::vector<RemoteWorkspaceTab> tabs);
    const std::vector<WorkspaceRow> &remoteWorkspaces() const { return m_remoteWorkspaces; }
    // The date a boot phase carries (its start); invalid in other phases.
    QDateTime phaseDate() const { return m_phaseDate; }
    const QUrl &serverBaseURL() const { return m_serverBaseURL; }
    QuenlarkSessionLifecycle *lifecycle() const { return m_lifecycle.get(); }
    FeatureFlagsClient *featureFlags() const { return m_flags; }
    TokenManager *tokenManager() const { return m_tokens; }

private:
    void setPhase(RemoteModePhase phase, QDateTime date = {}, QString message = {});
    RemoteModePhase phaseWhenOn() const;
    bool authSignedIn() const;
    void onAuthChanged();
    QCoro::Task<> runAuthSync();
    QCoro::Task<> syncPhaseWithAuth();
    QCoro::Task<> startRemoteIfNeeded();
    QCoro::Task<> refreshRemoteFeatureFlag(bool force);
    void applyRemoteFeatureFlag(bool value);
    void startFlagRefreshLoop();
    void scheduleFlagRefresh(quint64 generation);
    QCoro::Task<> runScheduledFlagRefresh(quint64 generation);
    void cancelFlagRefreshLoop();
    void boot();
    void startSlowBootTimer(const QDateTime &start);
    void attachLifecycleObservers();
    void applyWorkspacesSnapshot();
    void handleReconnect();
    QCoro::Task<> handleAuthExpired();
    void scheduleTokenRefresh();
    QCoro::Task<> refreshTokenBeforeExpiry();
    // Drops the provider, observers and core session; `wipe` deletes the cache first.
    void releaseSession(bool wipe);
    void teardown();

    Options m_options;
    std::shared_ptr<RemoteModeClock> m_clock;
    std::unique_ptr<RemoteSignInStack> m_stack;
    std::unique_ptr<FeatureFlagsClient> m_ownFlags;
    std::unique_ptr<HTTPTransport> m_ownTransport;
    AuthViewModel *m_auth = nullptr;
    TokenManager *m_tokens = nullptr;
    FeatureFlagsClient *m_flags = nullptr;
    HTTPTransport *m_transport = nullptr;
    QUrl m_serverBaseURL;

    bool m_enabled = false;
    RemoteModePhase m_phase = RemoteModePhase::disabled;
    QDateTime m_phaseDate;
    QString m_phaseMessage;
    // Shapes failing in the current core session (a new session asks again),
    // with their texts, the latest last.
    std::vector<std::pair<QString, QString>> m_syncFailures;
    bool m_shouldPresentRemoteShell = false;
    std::vector<RemoteWorkspaceTab> m_tabs;
    std::vector<WorkspaceRow> m_remoteWorkspaces;

    // Sign-in observation: one pass at a time, one more when a change came meanwhile.
    bool m_authSyncRunning = false;
    bool m_authSyncAgain = false;
    bool m_observingAuth = false;

    // The periodic flag refresh; a new generation orphans the old loop.
    bool m_flagLoopRunning = false;
    quint64 m_flagLoopGeneration = 0;
    RemoteModeClock::Handle m_flagTimer;

    // While a core session runs (built in this order, released in reverse).
    std::shared_ptr<StoreTokenSource> m_tokenSource;
    std::shared_ptr<QuenlarkSessionLifecycle> m_lifecycle;
    QPointer<StoreRemoteProvider> m_provider;
    QPointer<QObject> m_observers; // context of the lifecycle's connections
    RemoteModeClock::Handle m_slowBootTimer;
    RemoteModeClock::Handle m_reconnectTimer;
    RemoteModeClock::Handle m_tokenRefreshTimer;
    bool m_handlingAuthExpiry = false;
};

} // namespace Quenlark
