#pragma once
// QuenlarkClient: the one object through which screens call the engine and
// the hosted-repository tool. Main thread only. It publishes whether the
// engine's tool answers, its version and how the engine is reached; its calls
// hand a method name and a JSON argument object to a LocalDispatcher (on the
// gateway's thread pool for the asynchronous path) and decode the reply back
// on the main thread. Calls cannot be cancelled: a caller that goes away still
// lets its call run to the end. The gateway never logs.

#include "CallError.h"
#include "GatewayReplies.h"
#include "LocalDispatcher.h"
#include "ReplyDecoding.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QuenlarkClient : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(bool cliAvailable READ cliAvailable NOTIFY cliAvailableChanged)
    Q_PROPERTY(QVariant orchestratorVersion READ orchestratorVersionValue NOTIFY orchestratorVersionChanged)
    Q_PROPERTY(QVariant orchestratorVersionMeetsMinimum READ orchestratorVersionMeetsMinimumValue
            NOTIFY orchestratorVersionMeetsMinimumChanged)
    Q_PROPERTY(ConnectionTransport connectionTransport READ connectionTransport NOTIFY connectionTransportChanged)
    Q_PROPERTY(bool serverReachable READ serverReachable NOTIFY serverReachableChanged)
    Q_PROPERTY(QString cwd READ cwdText CONSTANT)
    Q_PROPERTY(QVariant serverURL READ serverURLValue CONSTANT)

public:
    // How the engine is reached.
    enum class ConnectionTransport { none, cli, http };
    Q_ENUM(ConnectionTransport)

    using LaunchResult = ::LaunchResult;
    using Response = QuickLaunchResponse;
    using Imports = WorkflowImports;

    // An argument object: every key of a typed method, absent optionals as null.
    using Arguments = nlohmann::json;

    // The working directory is normalised (blank: the current directory). The
    // dispatcher defaults to the local road.
    explicit QuenlarkClient(const std::optional<std::string>& workingDirectory = std::nullopt,
        std::shared_ptr<LocalDispatcher> dispatcher = nullptr, QObject* parent = nullptr);
    ~QuenlarkClient() override;

    bool isConnected() const { return m_isConnected; }
    bool cliAvailable() const { return m_cliAvailable; }
    const std::optional<std::string>& orchestratorVersion() const { return m_orchestratorVersion; }
    std::optional<bool> orchestratorVersionMeetsMinimum() const { return m_orchestratorVersionMeetsMinimum; }
    ConnectionTransport connectionTransport() const { return m_connectionTransport; }
    bool serverReachable() const { return m_serverReachable; }
    const std::string& cwd() const { return m_cwd; }
    const std::optional<std::string>& serverURL() const { return m_serverURL; }
    const std::string& quenlarkBin() const { return m_quenlarkBin; }
    const std::string& pelloryBin() const { return m_pelloryBin; }

    // The remote-mode provider, held weakly: while it is alive the connection
    // check reports the http transport.
    QObject* remoteProvider() const { return m_remoteProvider.data(); }
    void setRemoteProvider(QObject* provider) { m_remoteProvider = provider; }

    // The three call paths. Asynchronous: the dispatcher runs on the gateway's
    // pool and the caller resumes on the main thread. Synchronous: on the
    // caller's thread, only for quick in-process methods. Stream: the local
    // event stream of a stream method.
    QCoro::Task<std::expected<std::string, CallError>> callDataAsync(std::string method, Arguments args = Arguments::object());
    std::expected<std::string, CallError> callDataSync(const std::string& method, const Arguments& args = Arguments::object());
    std::expected<std::shared_ptr<Quenlark::EventStream>, CallError> callStream(const std::string& method,
        const Arguments& args = Arguments::object());

    // callDataAsync followed by decodeReply<T> with the method's wrapper keys.
    template <typename T>
    QCoro::Task<std::expected<T, CallError>> call(std::string method, Arguments args, std::vector<std::string> wrapperKeys = {});
    // callDataAsync for methods without a result ({"ok": false} still fails).
    QCoro::Task<std::expected<void, CallError>> callVoid(std::string method, Arguments args);
    // callDataAsync for methods whose result is text.
    QCoro::Task<std::expected<std::string, CallError>> callText(std::string method, Arguments args);

    // The engine version probe: sets the two version properties; never fails.
    QCoro::Task<std::optional<std::string>> getOrchestratorVersion();
    // Refreshes the published connection state; never fails.
    QCoro::Task<void> checkConnection();
    // Whether the working directory holds a `.quenlark` project; false on any failure.
    bool hasQuenlarkProject();
    // The imports of a workflow source; two empty lists on any failure.
    Imports parseWorkflowImports(const std::string& source);

signals:
    void isConnectedChanged();
    void cliAvailableChanged();
    void orchestratorVersionChanged();
    void orchestratorVersionMeetsMinimumChanged();
    void connectionTransportChanged();
    void serverReachableChanged();

private:
    // The argument object as JSON text, or the encoder's error.
    static std::expected<std::string, CallError> encodeArguments(const Arguments& args);
    LocalClientCallContext context(std::string method, std::string argsJSON) const;

    QVariant orchestratorVersionValue() const;
    QVariant orchestratorVersionMeetsMinimumValue() const;
    QString cwdText() const { return QString::fromStdString(m_cwd); }
    QVariant serverURLValue() const { return m_serverURL ? QVariant(QString::fromStdString(*m_serverURL)) : QVariant(); }
    void setVersion(std::optional<std::string> version);

    bool m_isConnected = false;
    bool m_cliAvailable = false;
    std::optional<std::string> m_orchestratorVersion;
    std::optional<bool> m_orchestratorVersionMeetsMinimum;
    ConnectionTransport m_connectionTransport = ConnectionTransport::none;
    bool m_serverReachable = false;
    QPointer<QObject> m_remoteProvider;
    std::optional<std::string> m_serverURL;
    std::string m_cwd;
    std::string m_quenlarkBin = "quenlark";
    std::string m_pelloryBin = "pellory";
    std::shared_ptr<LocalDispatcher> m_dispatcher;
};

template <typename T>
QCoro::Task<std::expected<T, CallError>> QuenlarkClient::call(std::string method, Arguments args, std::vector<std::string> wrapperKeys)
{
    auto reply = co_await callDataAsync(std::move(method), std::move(args));
    if (!reply)
        co_return std::unexpected(reply.error());
    const std::vector<std::string_view> keys(wrapperKeys.begin(), wrapperKeys.end());
    co_return decodeReply<T>(*reply, keys);
}
