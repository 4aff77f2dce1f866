#include "shell/PaletteData.h"

#include "gateway/QuenlarkClient.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

namespace Quenlark {

namespace {

template <typename T> std::vector<T> orEmpty(std::expected<std::vector<T>, CallError> result) {
    return result ? std::move(*result) : std::vector<T>{};
}

struct Loaded {
    std::vector<Workflow> workflows;
    std::vector<QuenlarkPrompt> prompts;
    std::vector<QuenlarkIssue> issues;
    std::vector<Ticket> tickets;
    std::vector<Landing> landings;
    std::vector<QuenlarkAgent> agents;
    std::vector<std::string> files;
};

// The calls run side by side (each task starts at once); each failure is an
// empty list.
QCoro::Task<Loaded> load(QuenlarkClient *client) {
    auto workflows = client->listWorkflows();
    auto prompts = client->listPrompts();
    auto issues = client->listIssues("open");
    auto tickets = client->listTickets();
    auto landings = client->listLandings("open");
    auto agents = client->listAgents();
    auto files = client->listProjectFiles(PaletteData::fileLimit);
    Loaded loaded;
    loaded.workflows = orEmpty(co_await std::move(workflows));
    loaded.prompts = orEmpty(co_await std::move(prompts));
    loaded.issues = orEmpty(co_await std::move(issues));
    loaded.tickets = orEmpty(co_await std::move(tickets));
    loaded.landings = orEmpty(co_await std::move(landings));
    loaded.agents = orEmpty(co_await std::move(agents));
    loaded.files = orEmpty(co_await std::move(files));
    co_return loaded;
}

} // namespace

PaletteData::PaletteData(Clock clock, QObject *parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {}

void PaletteData::refresh(QuenlarkClient *client) {
    const auto now = m_clock();
    if (!client || (m_lastRefresh && now - *m_lastRefresh < refreshInterval))
        return;
    m_lastRefresh = now;
    const int generation = ++m_generation;
    QPointer self(this);
    // Started here; the task resumes on the main thread and is awaited by no one.
    [](QPointer<PaletteData> self, QPointer<QuenlarkClient> client, int generation) -> QCoro::Task<> {
        Loaded loaded = co_await load(client.data());
        if (!self || generation != self->m_generation)
            co_return;
        self->m_workflows = std::move(loaded.workflows);
        self->m_prompts = std::move(loaded.prompts);
        self->m_issues = std::move(loaded.issues);
        self->m_tickets = std::move(loaded.tickets);
        self->m_landings = std::move(loaded.landings);
        self->m_agents = std::move(loaded.agents);
        self->m_files = std::move(loaded.files);
        emit self->changed();
    }(self, client, generation);
}

} // namespace Quenlark
