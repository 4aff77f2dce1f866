#pragma once
// QuenlarkClient: the one object through which screens call the engine and
// the hosted-repository tool. Main thread only. It publishes whether the
// engine's tool answers, its version and how the engine is reached; its calls
// hand a method name and a JSON argument object to a LocalDispatcher (on the
// gateway's thread pool for the asynchronous path) and decode the reply back
// on the main thread. A client's reads are cancelled when it goes (their
// children killed and reaped; launches and writes run to their end); a screen
// holds a client of its own over the window's (makeScopedClient) so that its
// reads end with it. The gateway never logs.

#include "gateway/CallError.h"
#include "gateway/GatewayReplies.h"
#include "gateway/GatewayStream.h"
#include "gateway/LocalDispatcher.h"
#include "gateway/LocalEventStream.h"
#include "gateway/LocalStreamReader.h"
#include "gateway/ModelReplyTypes.h"
#include "gateway/QuenlarkRemoteProvider.h"
#include "gateway/ReplyDecoding.h"
#include "gateway/WorkflowFrontendLookup.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Quenlark {

class CancelToken;

struct MetricsFilter;

class QuenlarkClient : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(bool cliAvailable READ cliAvailable NOTIFY cliAvailableChanged)
    Q_PROPERTY(QVariant orchestratorVersion READ orchestratorVersionValue NOTIFY orchestratorVersionChanged)
    Q_PROPERTY(QVariant orchestratorVersionMeetsMinimum READ orchestratorVersionMeetsMinimumValue NOTIFY
                   orchestratorVersionMeetsMinimumChanged)
    Q_PROPERTY(ConnectionTransport connectionTransport READ connectionTransport NOTIFY connectionTransportChanged)
    Q_PROPERTY(bool serverReachable READ serverReachable NOTIFY serverReachableChanged)
    Q_PROPERTY(QString cwd READ cwdText CONSTANT)
    Q_PROPERTY(QVariant serverURL READ serverURLValue CONSTANT)

public:
    // How the engine is reached.
    enum class ConnectionTransport { none, cli, http };
    Q_ENUM(ConnectionTransport)

    using LaunchResult = Quenlark::LaunchResult;
    using Response = QuickLaunchResponse;
    using Imports = WorkflowImports;

    // An argument object: every key of a typed method, absent optionals as null.
    using Arguments = nlohmann::json;

    template <typename T> using Result = QCoro::Task<std::expected<T, CallError>>;
    using VoidResult = QCoro::Task<std::expected<void, CallError>>;
    using RepoRef = Quenlark::RemoteRepoRef;

    // The working directory is normalised (blank: the current directory). The
    // dispatcher defaults to the local road, with the engine runtime behind it
    // when one is in use (useEngineRuntime).
    explicit QuenlarkClient(const std::optional<std::string> &workingDirectory = std::nullopt,
                            std::shared_ptr<LocalDispatcher> dispatcher = nullptr, QObject *parent = nullptr);
    ~QuenlarkClient() override;

    bool isConnected() const { return m_isConnected; }
    bool cliAvailable() const { return m_cliAvailable; }
    const std::optional<std::string> &orchestratorVersion() const { return m_orchestratorVersion; }
    std::optional<bool> orchestratorVersionMeetsMinimum() const { return m_orchestratorVersionMeetsMinimum; }
    ConnectionTransport connectionTransport() const { return m_connectionTransport; }
    bool serverReachable() const { return m_serverReachable; }
    const std::string &cwd() const { return m_cwd; }
    const std::optional<std::string> &serverURL() const { return m_serverURL; }
    const std::string &quenlarkBin() const { return m_quenlarkBin; }
    const std::string &pelloryBin() const { return m_pelloryBin; }

    // The remote-mode provider, held weakly: while it is alive the connection
    // check reports the http transport, and the run, approval and workspace
    // methods take the remote road (decided when each call starts).
    QuenlarkRemoteProvider *remoteProvider() const { return m_remoteProvider.data(); }
    // Its rowsChanged reaches the client's remoteRowsChanged while it is set.
    void setRemoteProvider(QuenlarkRemoteProvider *provider);

    // A client for one owner (a screen): the same engine, working directory
    // and remote road as this one, its connection state and remote provider
    // following this one's, and its version probes made by this one; only its
    // calls are its own, cancelled when it goes or this client does. Parent it
    // to its owner (buildWithOwnClient does).
    QuenlarkClient *makeScopedClient(QObject *parent = nullptr);

    // The three call paths. Asynchronous: the dispatcher runs on the gateway's
    // pool and the caller resumes on the main thread. Synchronous: on the
    // caller's thread, only for quick in-process methods. Stream: the local
    // event stream of a stream method.
    QCoro::Task<std::expected<std::string, CallError>> callDataAsync(std::string method,
                                                                     Arguments args = Arguments::object());
    // callDataAsync that also hands a successful reply to `onPool` on the
    // gateway's pool, so that a large reply is decoded off the main thread.
    QCoro::Task<std::expected<std::string, CallError>>
    callDataAsync(std::string method, Arguments args, std::function<void(const std::string &reply)> onPool);
    std::expected<std::string, CallError> callDataSync(const std::string &method,
                                                       const Arguments &args = Arguments::object());
    std::expected<std::shared_ptr<Quenlark::EventStream>, CallError>
    callStream(const std::string &method, const Arguments &args = Arguments::object());

    // callDataAsync followed by decodeReply<T> with the method's wrapper keys.
    template <typename T>
    QCoro::Task<std::expected<T, CallError>> call(std::string method, Arguments args,
                                                  std::vector<std::string> wrapperKeys = {});
    // callDataAsync followed by `decode` of a successful reply, on the pool.
    template <typename T>
    QCoro::Task<std::expected<T, CallError>>
    callDecoding(std::string method, Arguments args,
                 std::function<std::expected<T, CallError>(const std::string &reply)> decode);
    // callDataAsync for methods without a result ({"ok": false} still fails).
    QCoro::Task<std::expected<void, CallError>> callVoid(std::string method, Arguments args);
    // callDataAsync for methods whose result is text.
    QCoro::Task<std::expected<std::string, CallError>> callText(std::string method, Arguments args);

    // --- Workflows, runs and approvals ------------------------------------
    // Remote road (provider present): listRuns reads the live runs; cancelRun,
    // rerunRun, approveNode and denyNode become write actions in the
    // repository of the run acted on.
    Result<std::vector<Workflow>> listWorkflows();
    Result<WorkflowDAG> getWorkflowDAG(std::string workflowPath);
    Result<LaunchResult> runWorkflow(std::string workflowPath, std::map<std::string, JSONValue> inputs);
    Result<Response> runQuickLaunchParser(const Workflow &workflow, std::string prompt);
    // Never fails: any failure gives an empty list.
    // A failed check reports its error: an empty list would read as a clean workflow.
    Result<std::vector<WorkflowDoctorIssue>> runWorkflowDoctor(const Workflow &workflow);
    // The workflow's front-end descriptor, decoded as `Descriptor`; none when
    // the workflow has no path or no manifest. Reads files on this thread.
    template <typename Descriptor>
    std::expected<std::optional<Descriptor>, CallError> getWorkflowFrontend(const Workflow &workflow);
    Result<std::vector<RunSummary>> listRuns();
    Result<RunInspection> inspectRun(std::string runId);
    VoidResult cancelRun(std::string runId);
    // approvalId is used on the remote road only (a blank one is looked up
    // like an absent one).
    VoidResult approveNode(std::string runId, std::string nodeId, std::optional<std::int64_t> iteration = std::nullopt,
                           std::optional<std::string> approvalId = std::nullopt,
                           std::optional<std::string> note = std::nullopt);
    VoidResult denyNode(std::string runId, std::string nodeId, std::optional<std::int64_t> iteration = std::nullopt,
                        std::optional<std::string> approvalId = std::nullopt,
                        std::optional<std::string> reason = std::nullopt);
    // The id of the rerun (remote: from the acknowledgement, else the run's own).
    Result<std::string> rerunRun(std::string runId);
    // The repository of remote writes that act on no particular row.
    Result<RepoRef> resolveRemoteRepo();

    // --- Run data, agents, memory, scores, tickets, prompts, snapshots -----
    // The dev-tools event stream of a run, each event decoded as `Event`.
    template <typename Event>
    Quenlark::GatewayStream<Event> streamDevTools(std::string runId,
                                                  std::optional<std::int64_t> afterSeq = std::nullopt);
    template <typename Snapshot>
    Result<Snapshot> getDevToolsSnapshot(std::string runId, std::optional<std::int64_t> frameNo = std::nullopt);
    template <typename Output>
    Result<Output> getNodeOutput(std::string runId, std::string nodeId,
                                 std::optional<std::int64_t> iteration = std::nullopt);
    template <typename Diff> Result<Diff> getNodeDiff(std::string runId, std::string nodeId, std::int64_t iteration);
    template <typename JumpResult>
    Result<JumpResult> jumpToFrame(std::string runId, std::int64_t frameNo, bool confirm);
    // Never fail: a stream that cannot be opened or fails simply finishes.
    Quenlark::GatewayStream<SSEEvent> streamRunEvents(std::string runId);
    Quenlark::GatewayStream<SSEEvent> streamChat(std::string runId);
    Result<std::vector<QuenlarkAgent>> listAgents();
    Result<std::vector<MemoryFact>> listAllMemoryFacts(std::optional<std::string> memoryNamespace = std::nullopt,
                                                       std::optional<std::string> workflowPath = std::nullopt);
    Result<std::vector<ScoreRow>> listRecentScores(std::string runId);
    // Never fails: when the engine gives no aggregates, the first `limit`
    // computed from the rows.
    QCoro::Task<std::vector<AggregateScore>> aggregateScores(std::vector<ScoreRow> scores, std::int64_t limit);
    Result<TokenMetrics> getTokenUsageMetrics(const MetricsFilter &filters);
    Result<LatencyMetrics> getLatencyMetrics(const MetricsFilter &filters);
    Result<CostReport> getCostTracking(const MetricsFilter &filters);
    Result<std::vector<Ticket>> listTickets();
    Result<Ticket> getTicket(std::string ticketId);
    Result<Ticket> createTicket(std::string ticketId, std::optional<std::string> content = std::nullopt);
    Result<Ticket> updateTicket(std::string ticketId, std::string content);
    VoidResult deleteTicket(std::string ticketId);
    Result<std::vector<Ticket>> searchTickets(std::string query);
    Result<std::vector<QuenlarkPrompt>> listPrompts();
    Result<QuenlarkPrompt> getPrompt(std::string promptId);
    // The engine's inputs merged with those of the prompt's source and declaration.
    Result<std::vector<PromptInput>> discoverPromptProps(std::string promptId);
    VoidResult updatePrompt(std::string promptId, std::string source);
    Result<std::string> previewPrompt(std::string promptId, std::string source,
                                      std::map<std::string, std::string> input);
    Result<std::vector<Snapshot>> listSnapshots(std::string runId);
    Result<RunSummary> forkRun(std::string snapshotId);
    Result<RunSummary> replayRun(std::string snapshotId);

    // --- Hosted repository, changes, bookmarks, SQL, crons -------------------
    Result<PelloryRepo> getCurrentRepo();
    Result<std::vector<PelloryWorkflow>> listPelloryWorkflows(std::int64_t limit);
    Result<PelloryWorkflowRun> triggerPelloryWorkflow(std::int64_t workflowID, std::string ref);
    Result<std::vector<PelloryChange>> listChanges(std::int64_t limit);
    Result<PelloryChange> viewChange(std::string changeID);
    Result<std::string> changeDiff(std::optional<std::string> changeID = std::nullopt);
    Result<std::string> status();
    Result<PelloryBookmark> createBookmark(std::string name, std::string changeID, bool remote);
    VoidResult deleteBookmark(std::string name, bool remote);
    Result<std::vector<SQLTableInfo>> listSQLTables();
    Result<SQLTableSchema> getSQLTableSchema(std::string tableName);
    Result<SQLResult> executeSQL(std::string query);
    Result<std::vector<CronSchedule>> listCrons();
    Result<CronSchedule> createCron(std::string pattern, std::string workflowPath);
    VoidResult toggleCron(std::string cronID, bool enabled);
    VoidResult deleteCron(std::string cronID);

    // --- Approval lists, landings, issues, chat output, hijack ---------------
    // Remote road: the provider's live approval rows (limit unused).
    Result<std::vector<Approval>> listPendingApprovals();
    Result<std::vector<ApprovalDecision>> listRecentDecisions(std::int64_t limit);
    Result<std::vector<Landing>> listLandings(std::optional<std::string> state = std::nullopt);
    Result<Landing> getLanding(std::int64_t number);
    Result<Landing> createLanding(std::string title, std::optional<std::string> body, std::optional<std::string> target,
                                  bool stack);
    Result<std::string> landingDiff(std::int64_t number);
    VoidResult landLanding(std::int64_t number);
    VoidResult reviewLanding(std::int64_t number, std::string action, std::optional<std::string> body = std::nullopt);
    Result<std::string> landingChecks(std::int64_t number);
    Result<std::vector<QuenlarkIssue>> listIssues(std::optional<std::string> state = std::nullopt);
    Result<QuenlarkIssue> getIssue(std::int64_t number);
    Result<QuenlarkIssue> createIssue(std::string title, std::optional<std::string> body = std::nullopt);
    Result<QuenlarkIssue> closeIssue(std::int64_t number, std::optional<std::string> comment = std::nullopt);
    Result<QuenlarkIssue> reopenIssue(std::int64_t number);
    Result<std::vector<ChatBlock>> getChatOutput(std::string runId);
    Result<HijackSession> hijackRun(std::string runId);

    // --- Workspaces, workspace snapshots, project files ---------------------
    // Remote road: reads from the provider's live workspaces; writes in the
    // repository of the workspace acted on.
    Result<std::vector<Workspace>> listWorkspaces();
    Result<Workspace> viewWorkspace(std::string workspaceId);
    Result<Workspace> createWorkspace(std::string name, std::optional<std::string> snapshotId = std::nullopt);
    VoidResult deleteWorkspace(std::string workspaceId);
    VoidResult suspendWorkspace(std::string workspaceId);
    VoidResult resumeWorkspace(std::string workspaceId);
    Result<Workspace> forkWorkspace(std::string workspaceId, std::optional<std::string> name = std::nullopt);
    Result<std::vector<WorkspaceSnapshot>> listWorkspaceSnapshots();
    Result<WorkspaceSnapshot> createWorkspaceSnapshot(std::string workspaceId, std::string name);
    VoidResult deleteWorkspaceSnapshot(std::string snapshotId);
    // Synchronous: in-process path computations on the caller's thread.
    std::expected<std::string, CallError> localQuenlarkFilePath(const std::string &relativePath);
    std::expected<std::string, CallError> localTicketFilePath(const std::string &ticketId, bool requireExisting);
    Result<std::string> readWorkflowSource(std::string relativePath);
    // The workspace's files relative to the working directory, at most `limit`
    // (answered in process; see listProjectFiles in ProjectFiles.h).
    Result<std::vector<std::string>> listProjectFiles(std::int64_t limit);
    VoidResult saveWorkflowSource(std::string relativePath, std::string source);

    // The engine version probe: sets the two version properties; never fails.
    QCoro::Task<std::optional<std::string>> getOrchestratorVersion();
    // Refreshes the published connection state; never fails.
    QCoro::Task<void> checkConnection();
    // Whether the working directory holds a `.quenlark` project; false on any failure.
    bool hasQuenlarkProject();
    // The imports of a workflow source; two empty lists on any failure.
    Imports parseWorkflowImports(const std::string &source);

signals:
    void isConnectedChanged();
    void cliAvailableChanged();
    void orchestratorVersionChanged();
    void orchestratorVersionMeetsMinimumChanged();
    void connectionTransportChanged();
    void serverReachableChanged();
    // The remote provider was set or cleared.
    void remoteProviderChanged();
    // A live table of the remote provider changed (a RemoteTable name).
    void remoteRowsChanged(const QString &table);

private:
    // The argument object as JSON text, or the encoder's error.
    static std::expected<std::string, CallError> encodeArguments(const Arguments &args);
    LocalClientCallContext context(std::string method, std::string argsJSON) const;
    // call<T> with the wrapped-reply unwrapping of decodeReplyUnwrappingFirst
    // (with wrapper keys) or decodeResponseUnwrappingFirst (without).
    template <typename T>
    Result<T> callUnwrappingFirst(std::string method, Arguments args, std::vector<std::string> wrapperKeys = {});
    // The stream of a stream method, read by produceLocalStream.
    template <typename T, typename Convert>
    Quenlark::GatewayStream<T> openStream(std::string method, Arguments args, Convert convert, bool reportsErrors);
    // The repository of a remote write acting on a row: the row's (see the
    // provider), else, in the test environment only, the environment's.
    static std::expected<RepoRef, CallError> repoForRow(std::optional<RepoRef> rowRepo);
    // The repository of remote writes that act on no row of their own.
    static std::expected<RepoRef, CallError> repoOfProvider(const QuenlarkRemoteProvider &provider);
    // The remote approval decision of approveNode and denyNode.
    VoidResult decideRemotely(QuenlarkRemoteProvider *provider, Quenlark::RemoteApprovalDecision decision);
    // A workflow's relative path, trimmed; none when blank.
    static std::optional<std::string> workflowRelativePath(const Workflow &workflow);
    // The remote road of the workspace writes that return nothing.
    VoidResult remoteWorkspaceWrite(
        QuenlarkRemoteProvider *provider, std::string workspaceId,
        QCoro::Task<Quenlark::RemoteWriteResult> (QuenlarkRemoteProvider::*write)(RepoRef, std::string));

    QVariant orchestratorVersionValue() const;
    QVariant orchestratorVersionMeetsMinimumValue() const;
    QString cwdText() const { return QString::fromStdString(m_cwd); }
    QVariant serverURLValue() const {
        return m_serverURL ? QVariant(QString::fromStdString(*m_serverURL)) : QVariant();
    }
    void setVersion(std::optional<std::string> version);
    // Publishes the connection state of `source` (each value notifies only when it changes).
    void copyConnectionState(const QuenlarkClient &source);

    bool m_isConnected = false;
    bool m_cliAvailable = false;
    std::optional<std::string> m_orchestratorVersion;
    std::optional<bool> m_orchestratorVersionMeetsMinimum;
    ConnectionTransport m_connectionTransport = ConnectionTransport::none;
    bool m_serverReachable = false;
    QPointer<QuenlarkRemoteProvider> m_remoteProvider;
    QMetaObject::Connection m_remoteRows;
    std::optional<std::string> m_serverURL;
    std::string m_cwd;
    std::string m_quenlarkBin = "quenlark";
    std::string m_pelloryBin = "pellory";
    std::shared_ptr<LocalDispatcher> m_dispatcher;
    // Cancelled when the client goes: its calls' children are killed and reaped.
    std::shared_ptr<CancelToken> m_cancel;
    // The client a scoped client was made from; null for a window's own.
    QPointer<QuenlarkClient> m_window;
};

// `build(client)` over a scoped client of `window` (null when `window` is),
// the scoped client then parented to what it built, so that the built
// object's reads are cancelled when it is destroyed.
template <typename Build> auto buildWithOwnClient(QuenlarkClient *window, Build &&build) {
    QuenlarkClient *scoped = window ? window->makeScopedClient() : nullptr;
    auto *built = std::forward<Build>(build)(scoped);
    if (scoped) {
        if (built)
            scoped->setParent(built);
        else
            delete scoped;
    }
    return built;
}

template <typename T>
QCoro::Task<std::expected<T, CallError>> QuenlarkClient::call(std::string method, Arguments args,
                                                              std::vector<std::string> wrapperKeys) {
    return callDecoding<T>(std::move(method), std::move(args),
                           [wrapperKeys = std::move(wrapperKeys)](const std::string &text) {
                               const std::vector<std::string_view> keys(wrapperKeys.begin(), wrapperKeys.end());
                               return decodeReply<T>(text, keys);
                           });
}

template <typename T>
QCoro::Task<std::expected<T, CallError>>
QuenlarkClient::callDecoding(std::string method, Arguments args,
                             std::function<std::expected<T, CallError>(const std::string &reply)> decode) {
    // Decoded on the pool: a reply of thousands of runs is no work for the main thread.
    auto decoded = std::make_shared<std::optional<std::expected<T, CallError>>>();
    std::function<void(const std::string &)> onPool = [decoded, decode = std::move(decode)](const std::string &text) {
        *decoded = decode(text);
    };
    auto pending = callDataAsync(std::move(method), std::move(args), std::move(onPool));
    auto reply = co_await std::move(pending);
    if (!reply)
        co_return std::unexpected(reply.error());
    co_return std::move(**decoded);
}

template <typename T>
QuenlarkClient::Result<T> QuenlarkClient::callUnwrappingFirst(std::string method, Arguments args,
                                                              std::vector<std::string> wrapperKeys) {
    auto reply = co_await callDataAsync(std::move(method), std::move(args));
    if (!reply)
        co_return std::unexpected(reply.error());
    if (wrapperKeys.empty())
        co_return decodeResponseUnwrappingFirst<T>(*reply);
    const std::vector<std::string_view> keys(wrapperKeys.begin(), wrapperKeys.end());
    co_return decodeReplyUnwrappingFirst<T>(*reply, keys);
}

template <typename T, typename Convert>
Quenlark::GatewayStream<T> QuenlarkClient::openStream(std::string method, Arguments args, Convert convert,
                                                      bool reportsErrors) {
    Quenlark::StreamSink<T> sink;
    auto stream = sink.stream();
    QPointer<QuenlarkClient> self(this);
    auto open = [self, method = std::move(method), args = std::move(args)]() { return self->callStream(method, args); };
    // Runs on by itself; the stream handle is all the caller keeps.
    Quenlark::produceLocalStream<T>(QPointer<QObject>(this), std::move(open), std::move(sink), std::move(convert),
                                    reportsErrors);
    return stream;
}

template <typename Descriptor>
std::expected<std::optional<Descriptor>, CallError> QuenlarkClient::getWorkflowFrontend(const Workflow &workflow) {
    const auto path = workflowRelativePath(workflow);
    if (!path)
        return std::optional<Descriptor>();
    auto answer = Quenlark::lookupWorkflowFrontend(m_cwd, *path);
    if (!answer)
        return std::unexpected(answer.error());
    auto parsed = Quenlark::parseJson(*answer);
    if (!parsed)
        return std::unexpected(CallError::json(parsed.error()));
    if (parsed->is_null())
        return std::optional<Descriptor>();
    auto decoded = Descriptor::decode(*parsed);
    if (!decoded)
        return std::unexpected(CallError::json(decoded.error().description()));
    return std::optional<Descriptor>(std::move(*decoded));
}

template <typename Event>
Quenlark::GatewayStream<Event> QuenlarkClient::streamDevTools(std::string runId, std::optional<std::int64_t> afterSeq) {
    const Arguments seq = afterSeq ? Arguments(*afterSeq) : Arguments(nullptr);
    auto decodeEvent = [](const std::string &payload) -> std::expected<Event, CallError> {
        auto parsed = Quenlark::parseJson(payload);
        if (!parsed)
            return std::unexpected(CallError::json(parsed.error()));
        // Read from the runtime's event-stream text, the event is the data.
        if (const std::string *data = Quenlark::eventStreamData(*parsed)) {
            parsed = Quenlark::parseJson(*data);
            if (!parsed)
                return std::unexpected(CallError::json(parsed.error()));
        }
        auto decoded = Event::decode(*parsed);
        if (!decoded)
            return std::unexpected(CallError::json(decoded.error().description()));
        return std::move(*decoded);
    };
    return openStream<Event>("streamDevTools",
                             Arguments{{"runId", std::move(runId)}, {"afterSeq", seq}, {"fromSeq", seq}}, decodeEvent,
                             true);
}

template <typename Snapshot>
QuenlarkClient::Result<Snapshot> QuenlarkClient::getDevToolsSnapshot(std::string runId,
                                                                     std::optional<std::int64_t> frameNo) {
    return call<Snapshot>(
        "getDevToolsSnapshot",
        Arguments{{"runId", std::move(runId)}, {"frameNo", frameNo ? Arguments(*frameNo) : Arguments(nullptr)}});
}

template <typename Output>
QuenlarkClient::Result<Output> QuenlarkClient::getNodeOutput(std::string runId, std::string nodeId,
                                                             std::optional<std::int64_t> iteration) {
    return call<Output>("getNodeOutput",
                        Arguments{{"runId", std::move(runId)},
                                  {"nodeId", std::move(nodeId)},
                                  {"iteration", iteration ? Arguments(*iteration) : Arguments(nullptr)}});
}

template <typename Diff>
QuenlarkClient::Result<Diff> QuenlarkClient::getNodeDiff(std::string runId, std::string nodeId,
                                                         std::int64_t iteration) {
    return call<Diff>("getNodeDiff",
                      Arguments{{"runId", std::move(runId)}, {"nodeId", std::move(nodeId)}, {"iteration", iteration}});
}

template <typename JumpResult>
QuenlarkClient::Result<JumpResult> QuenlarkClient::jumpToFrame(std::string runId, std::int64_t frameNo, bool confirm) {
    return call<JumpResult>("jumpToFrame",
                            Arguments{{"runId", std::move(runId)}, {"frameNo", frameNo}, {"confirm", confirm}});
}

} // namespace Quenlark
