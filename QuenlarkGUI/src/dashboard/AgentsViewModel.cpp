#include "dashboard/AgentsViewModel.h"

#include "gateway/QuenlarkClient.h"

#include <qcoro/qcorotask.h>

namespace Quenlark {

namespace {

std::vector<QuenlarkAgent> agentsWhere(const std::vector<QuenlarkAgent> &agents, bool usable) {
    std::vector<QuenlarkAgent> kept;
    for (const auto &agent : agents)
        if (agent.usable == usable)
            kept.push_back(agent);
    return kept;
}

std::vector<AgentCardRow> cards(const std::vector<QuenlarkAgent> &agents) {
    std::vector<AgentCardRow> rows;
    for (const auto &agent : agents)
        rows.push_back({agent.id, agentCardFields(agent)});
    return rows;
}

} // namespace

AgentsViewModel::AgentsViewModel(QuenlarkClient *client, QObject *parent)
    : QObject(parent), m_client(client), m_available(AgentCardRow::roleNames(), &AgentCardRow::roleData),
      m_notDetected(AgentCardRow::roleNames(), &AgentCardRow::roleData) {}

AgentsViewModel::~AgentsViewModel() = default;

QString AgentsViewModel::contentState() const {
    if (m_isLoading)
        return QStringLiteral("loading");
    if (m_error)
        return QStringLiteral("error");
    return m_agents.empty() ? QStringLiteral("empty") : QStringLiteral("list");
}

std::vector<QuenlarkAgent> AgentsViewModel::availableAgents() const { return agentsWhere(m_agents, true); }

std::vector<QuenlarkAgent> AgentsViewModel::notDetectedAgents() const { return agentsWhere(m_agents, false); }

QString AgentsViewModel::availableTitle() const {
    return QStringLiteral("Available (%1)").arg(availableAgents().size());
}

QString AgentsViewModel::notDetectedTitle() const {
    return QStringLiteral("Not Detected (%1)").arg(notDetectedAgents().size());
}

void AgentsViewModel::publish() {
    m_available.setRows(cards(availableAgents()));
    m_notDetected.setRows(cards(notDetectedAgents()));
    emit stateChanged();
}

QCoro::Task<void> AgentsViewModel::loadAgents() {
    const std::int64_t generation = ++m_loadGeneration;
    m_isLoading = true;
    m_error.reset();
    emit stateChanged();
    QPointer client = m_client;
    if (!client)
        co_return;
    QPointer self(this);
    auto pending = client->listAgents();
    auto result = co_await std::move(pending);
    if (!self || generation != self->m_loadGeneration)
        co_return;
    if (result) {
        self->m_agents = std::move(*result);
    } else {
        self->m_error = QString::fromStdString(result.error().description());
        self->m_agents.clear();
    }
    self->m_isLoading = false;
    self->publish();
}

void AgentsViewModel::scheduleLoad() { loadAgents(); }

} // namespace Quenlark
