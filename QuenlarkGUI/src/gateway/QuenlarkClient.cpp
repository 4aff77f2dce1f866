/*
 * Turns a method name and a JSON argument object into a call context for a shared dispatcher, and
 * publishes what is known about the connection. The asynchronous path, the synchronous path and
 * the stream path encode the arguments first, so an encoding error ends a call before the
 * dispatcher sees it. Connection state comes from one version probe combined with the presence of
 * a remote provider. A scoped client leaves that probe to the client it was made from and copies
 * the results when that client signals a change.
 */
#include "gateway/QuenlarkClient.h"

#include "foundation/GatewayJson.h"
#include "gateway/CommandRunner.h"
#include "gateway/CommandTable.h"
#include "gateway/OrchestratorVersion.h"
#include "gateway/RuntimeDispatcher.h"
#include "process/ChildProcess.h"
#include "process/ProcessThreadPool.h"
#include "process/WorkspacePaths.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace Quenlark {

namespace {

// A published value set, notifying only when it changes.
template <typename Field>
void publish(QuenlarkClient &client, Field &field, Field value, void (QuenlarkClient::*changed)()) {
    if (field == value)
        return;
    // Stored before the signal, so that a slot reading the getter already sees the new value.
    field = value;
    emit(client.*changed)();
}

} // namespace

QuenlarkClient::QuenlarkClient(const std::optional<std::string> &workingDirectory,
                               std::shared_ptr<LocalDispatcher> dispatcher, QObject *parent)
    : QObject(parent), m_cwd(Quenlark::resolveWorkspacePath(workingDirectory)),
      m_dispatcher(dispatcher ? std::move(dispatcher) : Quenlark::makeClientDispatcher(Quenlark::engineRuntime())),
      m_cancel(std::make_shared<CancelToken>()) {}

// The contexts of running calls share this token, so it outlives the client and can still be read
// on the pool.
QuenlarkClient::~QuenlarkClient() { m_cancel->cancel(); }

void QuenlarkClient::setRemoteProvider(QuenlarkRemoteProvider *provider) {
    if (m_remoteProvider == provider)
        return;
    // The old provider's connection goes first; otherwise its row changes would still be forwarded
    // after the switch. A null provider stops here and leaves no connection.
    disconnect(m_remoteRows);
    m_remoteProvider = provider;
    if (provider)
        m_remoteRows =
            connect(provider, &QuenlarkRemoteProvider::rowsChanged, this, &QuenlarkClient::remoteRowsChanged);
    // Scoped clients pick up the new provider through this signal. The published transport and
    // reachability are not touched here; checkConnection recomputes them.
    emit remoteProviderChanged();
}

QuenlarkClient *QuenlarkClient::makeScopedClient(QObject *parent) {
    auto *scoped = new QuenlarkClient(m_cwd, m_dispatcher, parent);
    // The constructor resolves the path it is given; this assignment makes the scoped client hold
    // exactly the same text as its source.
    scoped->m_cwd = m_cwd;
    scoped->m_quenlarkBin = m_quenlarkBin;
    scoped->m_pelloryBin = m_pelloryBin;
    scoped->m_serverURL = m_serverURL;
    scoped->m_window = this;
    scoped->copyConnectionState(*this);
    scoped->setRemoteProvider(m_remoteProvider);
    // Any one signal copies the whole state; publish drops the values that did not change, so
    // repeated copies cause no extra notifications.
    const auto follow = [this, scoped] { scoped->copyConnectionState(*this); };
    // The meets-minimum signal is not listed because setVersion derives that value again from the
    // copied version.
    for (auto changed : {&QuenlarkClient::isConnectedChanged, &QuenlarkClient::cliAvailableChanged,
                         &QuenlarkClient::orchestratorVersionChanged, &QuenlarkClient::connectionTransportChanged,
                         &QuenlarkClient::serverReachableChanged})
        connect(this, changed, scoped, follow);
    connect(this, &QuenlarkClient::remoteProviderChanged, scoped,
            [this, scoped] { scoped->setRemoteProvider(m_remoteProvider); });
    // The window's client going ends the scoped client's reads as well.
    connect(this, &QObject::destroyed, scoped, [cancel = scoped->m_cancel] { cancel->cancel(); });
    return scoped;
}

std::expected<std::string, CallError> QuenlarkClient::encodeArguments(const Arguments &args) {
    try {
        // A null object becomes "{}", since dump would give the text "null". Dumping throws on
        // strings that are not valid UTF-8, which the catch turns into an ordinary error.
        return args.is_null() ? std::string("{}") : args.dump();
    } catch (const nlohmann::json::exception &error) {
        return std::unexpected(CallError::json(error.what()));
    }
}

LocalClientCallContext QuenlarkClient::context(std::string method, std::string argsJSON) const {
    // One token serves all calls of this client, so cancelling it cannot be aimed at a single
    // call.
    return {std::move(method), std::move(argsJSON), m_cwd, m_quenlarkBin, m_pelloryBin, m_cancel};
}

QCoro::Task<std::expected<std::string, CallError>> QuenlarkClient::callDataAsync(std::string method, Arguments args) {
    return callDataAsync(std::move(method), std::move(args), nullptr);
}

QCoro::Task<std::expected<std::string, CallError>>
QuenlarkClient::callDataAsync(std::string method, Arguments args, std::function<void(const std::string &)> onPool) {
    auto encoded = encodeArguments(args);
    if (!encoded)
        co_return std::unexpected(encoded.error());
    auto callContext = context(std::move(method), std::move(*encoded));
    // A read whose client went while it ran ends as cancelled, even when its
    // answer came: nothing of it reaches an owner that is gone.
    const bool cancellable = engineCallLimits(callContext.method).cancellable;
    // Kept in the coroutine frame, like the flag above and the tool name below: the client may be
    // destroyed during the await, so no member may be read after it.
    const std::shared_ptr<const CancelToken> cancel = m_cancel;
    // The work holds its own reference to the dispatcher (and `onPool` what it
    // writes to): it runs to the end even when this client is gone before it returns.
    auto dispatcher = m_dispatcher;
    // Methods answered in process (project files) never queue behind engine calls.
    const CommandRow *row = findCommand(callContext.method);
    // A method missing from the table, or a local one that still needs a tool, goes to the process
    // pool.
    const bool inProcess = row && row->local && row->tool == CommandTool::none;
    // Used only in the cancellation message. It must be worked out before the await, as it reads
    // members.
    const std::string tool = row && row->tool == CommandTool::pellory ? m_pelloryBin : m_quenlarkBin;
    // The context is moved into the work here, so its method name has to be read above this point.
    auto future = QtConcurrent::run(inProcess ? Quenlark::localWorkThreadPool() : Quenlark::processThreadPool(),
                                    [dispatcher, callContext = std::move(callContext), onPool = std::move(onPool)] {
                                        auto reply = dispatcher->perform(callContext);
                                        // Runs before the future finishes, so what it writes is
                                        // complete when the caller resumes. It is skipped for a
                                        // failed reply; callDecoding relies on both and reads its
                                        // decoded value only after a successful reply.
                                        if (reply && onPool)
                                            onPool(*reply);
                                        return reply;
                                    });
    auto reply = co_await future;
    // A method that is not cancellable returns its real outcome even if the client has gone,
    // because the action may already have taken effect.
    if (cancellable && cancel->cancelled())
        co_return std::unexpected(CallError(QuenlarkError::cli(tool + " was cancelled")));
    co_return reply;
}

std::expected<std::string, CallError> QuenlarkClient::callDataSync(const std::string &method, const Arguments &args) {
    auto encoded = encodeArguments(args);
    if (!encoded)
        return std::unexpected(encoded.error());
    // Blocks the calling thread until the dispatcher answers, and the token is not checked
    // afterwards.
    return m_dispatcher->perform(context(method, std::move(*encoded)));
}

std::expected<std::shared_ptr<Quenlark::EventStream>, CallError> QuenlarkClient::callStream(const std::string &method,
                                                                                            const Arguments &args) {
    auto encoded = encodeArguments(args);
    if (!encoded)
        return std::unexpected(encoded.error());
    return m_dispatcher->openEventStream(context(method, std::move(*encoded)));
}

QCoro::Task<std::expected<void, CallError>> QuenlarkClient::callVoid(std::string method, Arguments args) {
    auto reply = co_await callDataAsync(std::move(method), std::move(args));
    if (!reply)
        co_return std::unexpected(reply.error());
    co_return Quenlark::checkReply(*reply);
}

QCoro::Task<std::expected<std::string, CallError>> QuenlarkClient::callText(std::string method, Arguments args) {
    auto reply = co_await callDataAsync(std::move(method), std::move(args));
    if (!reply)
        co_return std::unexpected(reply.error());
    co_return Quenlark::decodeText(*reply);
}

QCoro::Task<std::optional<std::string>> QuenlarkClient::getOrchestratorVersion() {
    // The window's own setVersion signals the change, and the scoped client's copy follows from
    // that signal.
    if (QuenlarkClient *window = m_window.data())
        co_return co_await window->getOrchestratorVersion();
    QPointer<QuenlarkClient> self(this);
    auto text = co_await callText("getOrchestratorVersion", Arguments::object());
    std::optional<std::string> version;
    // A failed call leaves the version empty, so a probe that fails clears a version published
    // earlier.
    if (text)
        version = Quenlark::parseOrchestratorVersionText(*text);
    // The client may have gone during the await; the version is still returned to the caller.
    if (self)
        self->setVersion(version);
    co_return version;
}

QCoro::Task<void> QuenlarkClient::checkConnection() {
    if (QuenlarkClient *window = m_window.data()) {
        co_await window->checkConnection();
        co_return;
    }
    QPointer<QuenlarkClient> self(this);
    const auto version = co_await getOrchestratorVersion();
    if (!self)
        co_return;
    const bool gaveVersion = version.has_value();
    // Read after the probe, so a provider set or destroyed meanwhile counts as it stands now.
    const bool remote = m_remoteProvider != nullptr;
    // The provider wins over the command line. With a provider and no version, the transport is
    // http, connected is true and cliAvailable is false; with a version and no provider, it is cli
    // and serverReachable is false.
    const auto transport =
        remote ? ConnectionTransport::http : (gaveVersion ? ConnectionTransport::cli : ConnectionTransport::none);
    publish(*this, m_cliAvailable, gaveVersion, &QuenlarkClient::cliAvailableChanged);
    publish(*this, m_isConnected, remote || gaveVersion, &QuenlarkClient::isConnectedChanged);
    publish(*this, m_connectionTransport, transport, &QuenlarkClient::connectionTransportChanged);
    publish(*this, m_serverReachable, remote, &QuenlarkClient::serverReachableChanged);
}

void QuenlarkClient::copyConnectionState(const QuenlarkClient &source) {
    setVersion(source.m_orchestratorVersion);
    publish(*this, m_cliAvailable, source.m_cliAvailable, &QuenlarkClient::cliAvailableChanged);
    publish(*this, m_isConnected, source.m_isConnected, &QuenlarkClient::isConnectedChanged);
    publish(*this, m_connectionTransport, source.m_connectionTransport, &QuenlarkClient::connectionTransportChanged);
    publish(*this, m_serverReachable, source.m_serverReachable, &QuenlarkClient::serverReachableChanged);
}

bool QuenlarkClient::hasQuenlarkProject() {
    auto reply = callDataSync("hasQuenlarkProject", Arguments{{"cwd", m_cwd}});
    if (!reply)
        return false;
    // An undecodable reply also gives false, so callers cannot tell a missing project from a
    // failed check.
    return decodeResponse<bool>(*reply).value_or(false);
}

QuenlarkClient::Imports QuenlarkClient::parseWorkflowImports(const std::string &source) {
    auto reply = callDataSync("parseWorkflowImports", Arguments{{"source", source}});
    if (!reply)
        return {};
    return decodeResponse<Imports>(*reply).value_or(Imports{});
}

void QuenlarkClient::setVersion(std::optional<std::string> version) {
    // Three states: an unknown version gives no value rather than false, so it is not mistaken for
    // one that is too old.
    auto meets =
        version ? std::optional<bool>(Quenlark::versionMeetsMinimum(*version, Quenlark::minimumOrchestratorVersion))
                : std::nullopt;
    // Both comparisons come before the stores, and both stores before the signals, so a slot on
    // either signal sees a matching pair. Moving between two versions that both meet the minimum
    // emits only the version signal.
    const bool versionChanged = version != m_orchestratorVersion;
    const bool meetsChanged = meets != m_orchestratorVersionMeetsMinimum;
    m_orchestratorVersion = std::move(version);
    m_orchestratorVersionMeetsMinimum = meets;
    if (versionChanged)
        emit orchestratorVersionChanged();
    if (meetsChanged)
        emit orchestratorVersionMeetsMinimumChanged();
}

QVariant QuenlarkClient::orchestratorVersionValue() const {
    // An invalid QVariant reaches QML as undefined, which keeps an unknown version distinct from
    // an empty string.
    return m_orchestratorVersion ? QVariant(QString::fromStdString(*m_orchestratorVersion)) : QVariant();
}

QVariant QuenlarkClient::orchestratorVersionMeetsMinimumValue() const {
    return m_orchestratorVersionMeetsMinimum ? QVariant(*m_orchestratorVersionMeetsMinimum) : QVariant();
}

} // namespace Quenlark
