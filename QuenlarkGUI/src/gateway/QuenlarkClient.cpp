#include "gateway/QuenlarkClient.h"

#include "foundation/GatewayJson.h"
#include "gateway/CommandTable.h"
#include "gateway/OrchestratorVersion.h"
#include "gateway/RuntimeDispatcher.h"
#include "process/ChildProcess.h"
#include "process/ProcessThreadPool.h"
#include "process/WorkspacePaths.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace Quenlark {

QuenlarkClient::QuenlarkClient(const std::optional<std::string> &workingDirectory,
                               std::shared_ptr<LocalDispatcher> dispatcher, QObject *parent)
    : QObject(parent), m_cwd(Quenlark::resolveWorkspacePath(workingDirectory)),
      m_dispatcher(dispatcher ? std::move(dispatcher) : Quenlark::makeClientDispatcher(Quenlark::engineRuntime())),
      m_cancel(std::make_shared<CancelToken>()) {}

QuenlarkClient::~QuenlarkClient() { m_cancel->cancel(); }

void QuenlarkClient::setRemoteProvider(QuenlarkRemoteProvider *provider) {
    if (m_remoteProvider == provider)
        return;
    disconnect(m_remoteRows);
    m_remoteProvider = provider;
    if (provider)
        m_remoteRows =
            connect(provider, &QuenlarkRemoteProvider::rowsChanged, this, &QuenlarkClient::remoteRowsChanged);
    emit remoteProviderChanged();
}

std::expected<std::string, CallError> QuenlarkClient::encodeArguments(const Arguments &args) {
    try {
        return args.is_null() ? std::string("{}") : args.dump();
    } catch (const nlohmann::json::exception &error) {
        return std::unexpected(CallError::json(error.what()));
    }
}

LocalClientCallContext QuenlarkClient::context(std::string method, std::string argsJSON) const {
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
    // The work holds its own reference to the dispatcher (and `onPool` what it
    // writes to): it runs to the end even when this client is gone before it returns.
    auto dispatcher = m_dispatcher;
    // Methods answered in process (project files) never queue behind engine calls.
    const CommandRow *row = findCommand(callContext.method);
    const bool inProcess = row && row->local && row->tool == CommandTool::none;
    auto future = QtConcurrent::run(inProcess ? Quenlark::localWorkThreadPool() : Quenlark::processThreadPool(),
                                    [dispatcher, callContext = std::move(callContext), onPool = std::move(onPool)] {
                                        auto reply = dispatcher->perform(callContext);
                                        if (reply && onPool)
                                            onPool(*reply);
                                        return reply;
                                    });
    co_return co_await future;
}

std::expected<std::string, CallError> QuenlarkClient::callDataSync(const std::string &method, const Arguments &args) {
    auto encoded = encodeArguments(args);
    if (!encoded)
        return std::unexpected(encoded.error());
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
    QPointer<QuenlarkClient> self(this);
    auto text = co_await callText("getOrchestratorVersion", Arguments::object());
    std::optional<std::string> version;
    if (text)
        version = Quenlark::parseOrchestratorVersionText(*text);
    if (self)
        self->setVersion(version);
    co_return version;
}

QCoro::Task<void> QuenlarkClient::checkConnection() {
    QPointer<QuenlarkClient> self(this);
    const auto version = co_await getOrchestratorVersion();
    if (!self)
        co_return;
    const bool gaveVersion = version.has_value();
    const bool remote = m_remoteProvider != nullptr;
    const auto transport =
        remote ? ConnectionTransport::http : (gaveVersion ? ConnectionTransport::cli : ConnectionTransport::none);
    // Each published value notifies only when it changes.
    auto assign = [this](auto &field, auto value, void (QuenlarkClient::*changed)()) {
        if (field == value)
            return;
        field = value;
        emit(this->*changed)();
    };
    assign(m_cliAvailable, gaveVersion, &QuenlarkClient::cliAvailableChanged);
    assign(m_isConnected, remote || gaveVersion, &QuenlarkClient::isConnectedChanged);
    assign(m_connectionTransport, transport, &QuenlarkClient::connectionTransportChanged);
    assign(m_serverReachable, remote, &QuenlarkClient::serverReachableChanged);
}

bool QuenlarkClient::hasQuenlarkProject() {
    auto reply = callDataSync("hasQuenlarkProject", Arguments{{"cwd", m_cwd}});
    if (!reply)
        return false;
    return decodeResponse<bool>(*reply).value_or(false);
}

QuenlarkClient::Imports QuenlarkClient::parseWorkflowImports(const std::string &source) {
    auto reply = callDataSync("parseWorkflowImports", Arguments{{"source", source}});
    if (!reply)
        return {};
    return decodeResponse<Imports>(*reply).value_or(Imports{});
}

void QuenlarkClient::setVersion(std::optional<std::string> version) {
    auto meets =
        version ? std::optional<bool>(Quenlark::versionMeetsMinimum(*version, Quenlark::minimumOrchestratorVersion))
                : std::nullopt;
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
    return m_orchestratorVersion ? QVariant(QString::fromStdString(*m_orchestratorVersion)) : QVariant();
}

QVariant QuenlarkClient::orchestratorVersionMeetsMinimumValue() const {
    return m_orchestratorVersionMeetsMinimum ? QVariant(*m_orchestratorVersionMeetsMinimum) : QVariant();
}

} // namespace Quenlark
