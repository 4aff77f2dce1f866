/*
 * Connects run inspection and run control to the engine gateway. Events pass through relay, which
 * notes the highest sequence number per run before the reader gets them; snapshots and frame jumps
 * are single typed calls. Approve, deny, cancel and resume go through runFirstSupported, which
 * tries a list of method names in order, moves on only when isUnsupported accepts the error, and
 * ends with a typed call if one was given. A successful reply is searched for an audit id, which
 * becomes the result.
 */
#include "devtools/DevToolsClient.h"

#include "devtools/DevToolsReplyTypes.h"
#include "gateway/QuenlarkClient.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace Quenlark {

namespace {

// Must stay in lower case, as isUnsupported compares them with a lowered message.
constexpr std::array<std::string_view, 5> unsupportedPhrases = {
    "method not found", "unknown method", "unsupported method", "not implemented", "unrecognized method"};
// The order is the priority: within one object the first key with a usable id wins.
constexpr std::array<std::string_view, 6> auditKeys = {"auditRowId", "audit_row_id", "auditId",
                                                       "audit_id",   "auditLogId",   "audit_log_id"};
constexpr std::array<std::string_view, 6> containerKeys = {"result", "data", "mutation", "ack", "payload", "meta"};
// Replies nest audit ids a few containers deep at most; deeper is not searched.
constexpr int maxAuditDepth = 64;

// Searches depth first: an object's own id keys, then its containers in list order. For
// {"auditRowId": "", "data": {"auditId": "a1"}} the empty id is passed over, "data" is entered and
// "a1" is returned.
std::optional<std::string> findAudit(const JSONValue &value, int depth) {
    // The root is depth 0, so levels 0 to 64 are searched. The limit also bounds the recursion on
    // a deeply nested reply.
    if (depth > maxAuditDepth)
        return std::nullopt;
    if (const auto *object = value.asObject()) {
        for (auto key : auditKeys) {
            const JSONValue *found = value.find(key);
            // An id that is not a string, or is empty, counts as absent and the next key is tried.
            if (const std::string *text = found ? found->asString() : nullptr; text && !text->empty())
                return *text;
        }
        for (auto key : containerKeys) {
            if (const JSONValue *nested = value.find(key)) {
                if (auto id = findAudit(*nested, depth + 1))
                    return id;
            }
        }
        (void)object;
        return std::nullopt;
    }
    if (const auto *array = value.asArray()) {
        // Array elements use up a level too; the first one that yields an id ends the search.
        for (const auto &element : *array) {
            if (auto id = findAudit(element, depth + 1))
                return id;
        }
    }
    return std::nullopt;
}

// Declared ahead for runFirstSupported; the definition follows in the second unnamed namespace,
// which is the same one within this source file.
CallError gatewayGone();

// Relays the upstream to the reader, recording each event's sequence number
// before handing it over. Ends with the upstream; stops when the reader does.
QCoro::Task<void> relay(QPointer<DevToolsClient> client, std::function<void(std::int64_t)> record,
                        std::shared_ptr<GatewayStream<DevToolsEvent>> upstream, StreamSink<DevToolsEvent> sink) {
    if (!client) {
        sink.finish();
        co_return;
    }
    for (;;) {
        auto element = co_await upstream->next();
        // Comes before the element is looked at, so an event arriving after the reader stopped is
        // neither recorded nor delivered.
        if (sink.isCancelled())
            co_return;
        if (!element) {
            sink.finish();
            co_return;
        }
        if (!*element) {
            sink.finish(std::move(element->error()));
            co_return;
        }
        // Has to precede the yield, which moves the event away.
        record((*element)->sequenceNumber());
        sink.yield(std::move(**element));
    }
}

} // namespace

DevToolsClient::DevToolsClient(QuenlarkClient *quenlark, QObject *parent) : QObject(parent), m_quenlark(quenlark) {}

QuenlarkClient *DevToolsClient::quenlark() const { return m_quenlark.data(); }

void DevToolsClient::record(const std::string &runId, std::int64_t seq) {
    auto &recorded = m_lastSeqSeenByRunId[runId]; // 0 when there was none
    // The mark never goes back: with 7 recorded, an event numbered 5 leaves it at 7.
    recorded = std::max(recorded, seq);
}

GatewayStream<DevToolsEvent> DevToolsClient::streamDevTools(std::string runId, std::optional<std::int64_t> afterSeq) {
    StreamSink<DevToolsEvent> sink;
    auto stream = sink.stream();
    if (!m_quenlark) {
        sink.finish();
        return stream;
    }
    auto upstream =
        std::make_shared<GatewayStream<DevToolsEvent>>(m_quenlark->streamDevTools<DevToolsEvent>(runId, afterSeq));
    // A reader that stops stops the upstream too, even while nothing arrives.
    sink.setOnCancel([weak = std::weak_ptr(upstream)] {
        if (auto strong = weak.lock())
            strong->cancel();
    });
    QPointer<DevToolsClient> self(this);
    relay(
        self,
        [self, runId](std::int64_t seq) {
            // The relay can outlive this object; events then still reach the reader, only the
            // recording stops.
            if (self)
                self->record(runId, seq);
        },
        std::move(upstream), std::move(sink));
    return stream;
}

QCoro::Task<std::expected<DevToolsSnapshot, CallError>>
DevToolsClient::getDevToolsSnapshot(std::string runId, std::optional<std::int64_t> frameNo) {
    if (!m_quenlark)
        co_return std::unexpected(CallError(QuenlarkError::notAvailable("The engine gateway is gone")));
    co_return co_await m_quenlark->getDevToolsSnapshot<DevToolsSnapshot>(std::move(runId), frameNo);
}

QCoro::Task<std::expected<DevToolsJumpResult, CallError>>
DevToolsClient::jumpToFrame(std::string runId, std::int64_t frameNo, bool confirm) {
    if (!m_quenlark)
        co_return std::unexpected(CallError(QuenlarkError::notAvailable("The engine gateway is gone")));
    // A single typed call without a name list, so its error goes to the caller unchanged.
    co_return co_await m_quenlark->jumpToFrame<DevToolsJumpResult>(std::move(runId), frameNo, confirm);
}

bool DevToolsClient::isUnsupported(const CallError &error) {
    const QuenlarkError *gateway = error.quenlarkError();
    // An error that carries no gateway error says nothing about the method name, so it is not
    // taken as unsupported.
    if (!gateway)
        return false;
    // Without the runtime every name is not available locally: that is final
    // for this name, not for the typed fallback behind the list.
    if (gateway->kind() == QuenlarkError::Kind::notAvailable)
        return true;
    if (gateway->kind() != QuenlarkError::Kind::api)
        return false;
    std::string message = gateway->message();
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes outside ASCII can be. "Unknown Method: x" becomes "unknown method: x" and matches the
    // second phrase.
    std::transform(message.begin(), message.end(), message.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(unsupportedPhrases.begin(), unsupportedPhrases.end(),
                       [&](std::string_view phrase) { return message.find(phrase) != std::string::npos; });
}

std::optional<std::string> DevToolsClient::findAuditRowId(const JSONValue &value) { return findAudit(value, 0); }

// The arguments are taken by value because they must live in the coroutine's frame across each
// wait; the loop holds a reference into the name list while it is suspended.
QCoro::Task<DevToolsClient::AuditResult>
DevToolsClient::runFirstSupported(std::vector<std::string> methods, nlohmann::json parameters, Fallback fallback) {
    std::optional<CallError> lastError;
    QPointer<DevToolsClient> self(this);
    for (const auto &method : methods) {
        // Tested again for every name, since the client or the gateway may have gone during the
        // previous call.
        if (!self || !self->m_quenlark)
            co_return std::unexpected(gatewayGone());
        auto reply = co_await self->m_quenlark->callDataAsync(method, parameters);
        // Only a starting value; each branch below replaces it.
        std::expected<JSONValue, CallError> decoded = std::unexpected(CallError(QuenlarkError::api("")));
        if (reply) {
            // A reply can arrive and still report a failure. It is treated like a failed call, so
            // an unsupported method reported this way also leads to the next name.
            if (auto checked = checkReply(*reply); !checked) {
                decoded = std::unexpected(checked.error());
            } else if (auto value = JSONValue::parse(*reply)) {
                decoded = std::move(*value);
            } else {
                decoded = std::unexpected(CallError::json(value.error().description()));
            }
        } else {
            decoded = std::unexpected(reply.error());
        }
        // Success ends the list even when the reply holds no audit id; the result is then an empty
        // optional, not an error.
        if (decoded)
            co_return findAuditRowId(*decoded);
        // Any other failure is final: the method was known and may have acted, so trying another
        // name could apply the change twice.
        if (!isUnsupported(decoded.error()))
            co_return std::unexpected(decoded.error());
        lastError = decoded.error();
    }
    // Reached only when no name in the list was supported. The typed call returns no value, so its
    // success has no audit id to report.
    if (fallback) {
        auto done = co_await fallback();
        if (!done)
            co_return std::unexpected(done.error());
        co_return std::nullopt;
    }
    // With several unsupported names the caller sees the error of the last one.
    if (lastError)
        co_return std::unexpected(*lastError);
    co_return std::unexpected(CallError(QuenlarkError::api("No supported mutation RPC found.")));
}

namespace {

nlohmann::json nodeParameters(const std::string &runId, const std::string &nodeId,
                              std::optional<std::int64_t> iteration) {
    // A missing iteration is sent as an explicit null, so the key is present in each request.
    return {{"runId", runId}, {"nodeId", nodeId}, {"iteration", iteration ? nlohmann::json(*iteration) : nullptr}};
}

CallError gatewayGone() { return CallError(QuenlarkError::notAvailable("The engine gateway is gone")); }

// The typed gateway call behind a name list.
DevToolsClient::Fallback typedCall(QPointer<QuenlarkClient> gateway,
                                   std::function<QCoro::Task<std::expected<void, CallError>>(QuenlarkClient &)> call) {
    return [gateway, call = std::move(call)]() -> QCoro::Task<std::expected<void, CallError>> {
        // Tested when the fallback runs, not when it is built, because the calls before it have
        // suspended in between.
        if (!gateway)
            return [] -> QCoro::Task<std::expected<void, CallError>> { co_return std::unexpected(gatewayGone()); }();
        return call(*gateway);
    };
}

} // namespace

QCoro::Task<DevToolsClient::AuditResult> DevToolsClient::approve(std::string runId, std::string nodeId,
                                                                 std::optional<std::int64_t> iteration) {
    auto parameters = nodeParameters(runId, nodeId, iteration);
    // If "runs.approve" is unsupported, "runs.approveNode" is tried, then "approvals.approve",
    // then approveNode on the gateway. The lambda copies the ids because it runs after those
    // waits.
    return runFirstSupported({"runs.approve", "runs.approveNode", "approvals.approve"}, std::move(parameters),
                             typedCall(m_quenlark, [runId, nodeId, iteration](QuenlarkClient &gateway) {
                                 return gateway.approveNode(runId, nodeId, iteration);
                             }));
}

QCoro::Task<DevToolsClient::AuditResult> DevToolsClient::deny(std::string runId, std::string nodeId,
                                                              std::optional<std::int64_t> iteration) {
    auto parameters = nodeParameters(runId, nodeId, iteration);
    return runFirstSupported({"runs.deny", "runs.denyNode", "approvals.deny"}, std::move(parameters),
                             typedCall(m_quenlark, [runId, nodeId, iteration](QuenlarkClient &gateway) {
                                 return gateway.denyNode(runId, nodeId, iteration);
                             }));
}

QCoro::Task<DevToolsClient::AuditResult> DevToolsClient::cancel(std::string runId) {
    return runFirstSupported(
        {"runs.cancel", "workflowRuns.cancel"}, nlohmann::json{{"runId", runId}},
        typedCall(m_quenlark, [runId](QuenlarkClient &gateway) { return gateway.cancelRun(runId); }));
}

QCoro::Task<DevToolsClient::AuditResult> DevToolsClient::resume(std::string runId) {
    // There is no typed call behind these names, so when both are unsupported the error of
    // "workflowRuns.resume" is returned.
    return runFirstSupported({"runs.resume", "workflowRuns.resume"}, nlohmann::json{{"runId", runId}}, {});
}

} // namespace Quenlark
