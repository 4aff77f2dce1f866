/*
 * Mirrors three cached tables, sessions, messages and parts, into three list models and joins them
 * into a chat transcript on request. The constructor builds the lists, opens the subscriptions and
 * runs a first refresh(). A refresh reads the tables in sequence, decodes them into local vectors
 * and hands the finished vectors to the lists through publish(), so a failed query leaves the
 * earlier rows in place. transcript() does not query the cache; it works on whatever rows the
 * lists hold at that moment.
 */
#include "bridge/AgentSessionsStore.h"

#include "bridge/CacheCalls.h"
#include "bridge/StoreSystemLog.h"
#include "bridge/StoreTable.h"
#include "foundation/RoleValues.h"

#include <algorithm>
#include <map>

namespace Quenlark {

// The three list objects are created once here and not replaced later; refresh() and clear() only
// exchange the rows inside them, which the CONSTANT model properties depend on. Each list gets a
// table of role names and a function that maps a role to a field, and a new field needs an entry
// in both as well as in the enum.
AgentSessionsStore::AgentSessionsStore(std::shared_ptr<StoreRuntimeSession> session, QObject *parent)
    : LiveStore(std::move(session), parent), m_sessions(new RowList<AgentSessionRow>(
                                                 {{SessionIdRole, "sessionId"},
                                                  {WorkspaceIdRole, "workspaceId"},
                                                  {RunIdRole, "runId"},
                                                  {AgentSlugRole, "agentSlug"},
                                                  {TitleRole, "title"},
                                                  {CreatedAtRole, "createdAt"},
                                                  {UpdatedAtRole, "updatedAt"}},
                                                 [](const AgentSessionRow &row, int role) -> QVariant {
                                                     switch (role) {
                                                     case SessionIdRole: return roleValue(row.sessionId);
                                                     case WorkspaceIdRole: return roleValue(row.workspaceId);
                                                     case RunIdRole: return roleValue(row.runId);
                                                     case AgentSlugRole: return roleValue(row.agentSlug);
                                                     case TitleRole: return roleValue(row.title);
                                                     case CreatedAtRole: return roleValue(row.createdAt);
                                                     case UpdatedAtRole: return roleValue(row.updatedAt);
                                                     default: return {};
                                                     }
                                                 },
                                                 this)),
      m_messages(new RowList<AgentMessageRow>(
          {{MessageIdRole, "messageId"},
           {MessageSessionIdRole, "sessionId"},
           {RoleRole, "role"},
           {SequenceRole, "sequence"},
           {MessageCreatedAtRole, "createdAt"}},
          [](const AgentMessageRow &row, int role) -> QVariant {
              // Role numbers restart at Qt::UserRole + 1 in each enum, so SequenceRole,
              // AgentSlugRole and OrdinalRole share the value Qt::UserRole + 4. A case taken from
              // another list's enum would therefore compile and return the wrong field.
              switch (role) {
              case MessageIdRole: return roleValue(row.messageId);
              case MessageSessionIdRole: return roleValue(row.sessionId);
              case RoleRole: return roleValue(row.role);
              case SequenceRole: return roleValue(row.sequence);
              case MessageCreatedAtRole: return roleValue(row.createdAt);
              default: return {};
              }
          },
          this)),
      m_parts(new RowList<AgentPartRow>(
          {{PartIdRole, "partId"},
           {PartMessageIdRole, "messageId"},
           {PartSessionIdRole, "sessionId"},
           {OrdinalRole, "ordinal"},
           {KindRole, "kind"},
           {ContentTextRole, "contentText"},
           {ContentJSONRole, "contentJSON"}},
          [](const AgentPartRow &row, int role) -> QVariant {
              switch (role) {
              case PartIdRole: return roleValue(row.partId);
              case PartMessageIdRole: return roleValue(row.messageId);
              case PartSessionIdRole: return roleValue(row.sessionId);
              case OrdinalRole: return roleValue(row.ordinal);
              case KindRole: return roleValue(row.kind);
              case ContentTextRole: return roleValue(row.contentText);
              case ContentJSONRole: return roleValue(row.contentJSON);
              default: return {};
              }
          },
          this)) {
    // Pairs each shape name with the member that receives its handle. The order matters when a
    // call fails, because the loop stops there: if messages fail, sessionsHandle is set while
    // messagesHandle and partsHandle keep 0.
    const std::pair<const char *, std::atomic<std::uint64_t> *> subscriptions[] = {
        {StoreTable::agentSessions, &sessionsHandle},
        {StoreTable::agentMessages, &messagesHandle},
        {StoreTable::agentParts, &partsHandle}};
    for (const auto &[shape, handle] : subscriptions) {
        auto result = subscribeShape(shape, "{}", this->session());
        if (!result) {
            storeSystemLog("[AgentSessionsStore] subscribe failed: " + result.error().description());
            break;
        }
        handle->store(*result);
    }
    // Runs even when a subscription failed, so rows already in the cache can still be shown.
    refresh();
}

// Works in two phases: query all tables first, then decode, sort and publish them together.
// Nothing reaches the lists before the last query has succeeded, so sessions are not replaced
// while messages or parts stay old.
void AgentSessionsStore::refresh() {
    using Read = std::expected<nlohmann::json, StoreReadError>;
    // A failing core query ends the refresh; text that is not a JSON array
    // counts as undecodable rows, so its table is published empty.
    const auto queryFailed = [](const Read &read) {
        // StoreReadError holds either a runtime error from the core call or a decoding error. The
        // second kind passes this test and is turned into an empty list by decodeOrEmpty below.
        return !read && std::holds_alternative<QuenlarkRuntimeError>(read.error());
    };
    // The position in this array is the index used on reads further down: 0 sessions, 1 messages,
    // 2 parts. Reordering it without changing those indexes would decode rows as the wrong type.
    const std::pair<const char *, std::int32_t> tables[] = {{StoreTable::agentSessions, sessionLimit},
                                                            {StoreTable::agentMessages, messageLimit},
                                                            {StoreTable::agentParts, partLimit}};
    std::vector<Read> reads;
    for (const auto &[table, limit] : tables) {
        reads.push_back(queryNewestRows(session(), table, limit));
        if (queryFailed(reads.back())) {
            // The text is copied into the closure because reads is local to this call. Rows
            // already queried in this round are dropped.
            publish(this,
                    [text = describe(reads.back().error())](AgentSessionsStore *store) { store->setLastError(text); });
            return;
        }
    }
    // The tag argument carries only a type, which lets one lambda decode three row types. Decoding
    // is all or nothing: one bad element empties that table's list, while the other two are still
    // published.
    const auto decodeOrEmpty = [](const Read &array, auto tag) {
        using Row = typename decltype(tag)::type;
        if (!array)
            return std::vector<Row>{};
        auto rows = StoreDecoder::shared().decodeArray<Row>(*array);
        return rows ? std::move(*rows) : std::vector<Row>{};
    };
    auto sessionRows = decodeOrEmpty(reads[0], std::type_identity<AgentSessionRow>{});
    auto messageRows = decodeOrEmpty(reads[1], std::type_identity<AgentMessageRow>{});
    auto partRows = decodeOrEmpty(reads[2], std::type_identity<AgentPartRow>{});
    // Only sessions are sorted here; sessions with the same time keep their cache order. Messages
    // and parts stay in cache order because transcript() sorts the ones it selects.
    std::stable_sort(sessionRows.begin(), sessionRows.end(),
                     [](const auto &a, const auto &b) { return sortSeconds(a.updatedAt) > sortSeconds(b.updatedAt); });
    publish(this, [sessionRows = std::move(sessionRows), messageRows = std::move(messageRows),
                   partRows = std::move(partRows)](AgentSessionsStore *store) mutable {
        // The three steps capture the row vectors by reference and move from them, so they must
        // run while this closure is alive, and each at most once.
        finishRefresh(
            store, [&](AgentSessionsStore *live) { live->m_sessions->setRows(std::move(sessionRows)); },
            [&](AgentSessionsStore *live) { live->m_messages->setRows(std::move(messageRows)); },
            [&](AgentSessionsStore *live) { live->m_parts->setRows(std::move(partRows)); });
    });
}

void AgentSessionsStore::clear() {
    publish(this, [](AgentSessionsStore *store) {
        store->m_sessions->setRows({});
        store->m_messages->setRows({});
        store->m_parts->setRows({});
        store->setLastRefreshedAt(std::nullopt);
        store->setLastError(std::nullopt);
    });
}

// Selects copies of one session's rows, sorts them and attaches parts to messages by messageId. An
// unknown session id gives an empty result. Messages and parts are read under separate limits,
// 2000 and 4000 rows, so a message can appear here without the parts that fell outside theirs.
std::vector<AgentTranscriptMessage> AgentSessionsStore::transcript(const std::string &sessionId) const {
    std::vector<AgentMessageRow> sessionMessages;
    for (const auto &message : messages())
        if (message.sessionId == sessionId)
            sessionMessages.push_back(message);
    std::stable_sort(sessionMessages.begin(), sessionMessages.end(),
                     [](const auto &a, const auto &b) { return a.sequence < b.sequence; });

    // Grouping the parts once avoids scanning the whole part list for each message. A part is
    // taken only if its own sessionId matches too, not just its messageId.
    std::map<std::string, std::vector<AgentPartRow>> partsByMessage;
    for (const auto &part : parts())
        if (part.sessionId == sessionId)
            partsByMessage[part.messageId].push_back(part);

    std::vector<AgentTranscriptMessage> out;
    out.reserve(sessionMessages.size());
    for (auto &message : sessionMessages) {
        std::vector<AgentPartRow> messageParts;
        // The group is copied, not moved, so two messages with the same id would each get the
        // parts. A message without a group keeps an empty list.
        if (auto it = partsByMessage.find(message.messageId); it != partsByMessage.end())
            messageParts = it->second;
        std::stable_sort(messageParts.begin(), messageParts.end(),
                         [](const auto &a, const auto &b) { return a.ordinal < b.ordinal; });
        // The message is moved out last, since the lookup above still needs its messageId.
        out.push_back({std::move(message), std::move(messageParts)});
    }
    return out;
}

} // namespace Quenlark
