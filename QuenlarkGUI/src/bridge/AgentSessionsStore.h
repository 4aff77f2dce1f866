#pragma once
// AgentSessionsStore: the live rows of the agent chat shapes. Subscribes the
// three shapes at construction; each refresh re-reads all three tables:
// sessions newest updatedAt first, messages and parts in cache order. A table
// whose rows do not decode is published empty without an error; a failing
// query keeps every list and sets lastError.

#include "bridge/AgentRows.h"
#include "bridge/LiveStore.h"
#include "foundation/RowListModel.h"

#include <atomic>

namespace Quenlark {

// One message of a transcript with its parts in order.
struct AgentTranscriptMessage {
    AgentMessageRow message;
    std::vector<AgentPartRow> parts;
    const std::string &id() const { return message.messageId; }
    friend bool operator==(const AgentTranscriptMessage &, const AgentTranscriptMessage &) = default;
};

class AgentSessionsStore final : public LiveStore {
    Q_OBJECT
    Q_PROPERTY(RowListModel *sessions READ sessionsModel CONSTANT)
    Q_PROPERTY(RowListModel *messages READ messagesModel CONSTANT)
    Q_PROPERTY(RowListModel *parts READ partsModel CONSTANT)

public:
    static constexpr std::int32_t sessionLimit = 500;
    static constexpr std::int32_t messageLimit = 2000;
    static constexpr std::int32_t partLimit = 4000;
    enum SessionRole {
        SessionIdRole = Qt::UserRole + 1,
        WorkspaceIdRole,
        RunIdRole,
        AgentSlugRole,
        TitleRole,
        CreatedAtRole,
        UpdatedAtRole
    };
    enum MessageRole {
        MessageIdRole = Qt::UserRole + 1,
        MessageSessionIdRole,
        RoleRole,
        SequenceRole,
        MessageCreatedAtRole
    };
    enum PartRole {
        PartIdRole = Qt::UserRole + 1,
        PartMessageIdRole,
        PartSessionIdRole,
        OrdinalRole,
        KindRole,
        ContentTextRole,
        ContentJSONRole
    };

    // Subscribes agent_sessions, agent_messages and agent_parts (stopping at
    // the first failure, which is logged), then refreshes once.
    explicit AgentSessionsStore(std::shared_ptr<StoreRuntimeSession> session, QObject *parent = nullptr);

    RowListModel *sessionsModel() const { return m_sessions; }
    RowListModel *messagesModel() const { return m_messages; }
    RowListModel *partsModel() const { return m_parts; }
    const std::vector<AgentSessionRow> &sessions() const { return m_sessions->rows(); }
    const std::vector<AgentMessageRow> &messages() const { return m_messages->rows(); }
    const std::vector<AgentPartRow> &parts() const { return m_parts->rows(); }

    void refresh() override;
    void clear() override;

    // Main thread: one session's messages by sequence, each with its parts by
    // ordinal (stable sorts).
    std::vector<AgentTranscriptMessage> transcript(const std::string &sessionId) const;

    std::atomic<std::uint64_t> sessionsHandle{0};
    std::atomic<std::uint64_t> messagesHandle{0};
    std::atomic<std::uint64_t> partsHandle{0};

private:
    RowList<AgentSessionRow> *m_sessions;
    RowList<AgentMessageRow> *m_messages;
    RowList<AgentPartRow> *m_parts;
};

} // namespace Quenlark
