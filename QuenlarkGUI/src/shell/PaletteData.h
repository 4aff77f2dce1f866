#pragma once
// PaletteData: the engine data one main window's palette builds its entries
// from: the project's workflows, prompts, open issues, tickets, open landings
// and agent tools, and the workspace's files, read through the window's
// engine client. Opening the palette asks for a load;
// one runs at most every 30 s, a newer load supersedes an older one (whose
// results are dropped), and a call that fails gives an empty list without a
// report. `changed` fires once per applied load. Main thread only.

#include "models/Landing.h"
#include "models/QuenlarkAgent.h"
#include "models/QuenlarkIssue.h"
#include "models/QuenlarkPrompt.h"
#include "models/Ticket.h"
#include "models/Workflow.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

class QuenlarkClient;

class PaletteData : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::seconds refreshInterval{30};
    // At most this many files are kept for the palette's file entries.
    static constexpr int fileLimit = 5000;

    // `clock` null uses the steady clock.
    explicit PaletteData(Clock clock = {}, QObject *parent = nullptr);

    // Starts a load through `client` unless one started less than 30 s ago.
    void refresh(QuenlarkClient *client);

    const std::vector<Workflow> &workflows() const { return m_workflows; }
    const std::vector<QuenlarkPrompt> &prompts() const { return m_prompts; }
    const std::vector<QuenlarkIssue> &issues() const { return m_issues; }
    const std::vector<Ticket> &tickets() const { return m_tickets; }
    const std::vector<Landing> &landings() const { return m_landings; }
    const std::vector<QuenlarkAgent> &agents() const { return m_agents; }
    const std::vector<std::string> &files() const { return m_files; }

signals:
    void changed();

private:
    Clock m_clock;
    std::optional<std::chrono::steady_clock::time_point> m_lastRefresh;
    int m_generation = 0;
    std::vector<Workflow> m_workflows;
    std::vector<QuenlarkPrompt> m_prompts;
    std::vector<QuenlarkIssue> m_issues;
    std::vector<Ticket> m_tickets;
    std::vector<Landing> m_landings;
    std::vector<QuenlarkAgent> m_agents;
    std::vector<std::string> m_files;
};

} // namespace Quenlark
