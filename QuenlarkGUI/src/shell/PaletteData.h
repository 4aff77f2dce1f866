#pragma once
// PaletteData: the engine data one main window's palette builds its entries
// from: the project's workflows, its prompts, the workspace's files and the
// detected agent tools (the new-tab entries), read
// through the window's engine client. Opening the palette asks for a load;
// one runs at most every 30 s, a newer load supersedes an older one (whose
// results are dropped), and a call that fails gives an empty list without a
// report. `changed` fires once per applied load. Main thread only.

#include "models/QuenlarkAgent.h"
#include "models/QuenlarkPrompt.h"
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
    const std::vector<std::string> &files() const { return m_files; }
    const std::vector<QuenlarkAgent> &agents() const { return m_agents; }

signals:
    void changed();

private:
    Clock m_clock;
    std::optional<std::chrono::steady_clock::time_point> m_lastRefresh;
    int m_generation = 0;
    std::vector<Workflow> m_workflows;
    std::vector<QuenlarkPrompt> m_prompts;
    std::vector<std::string> m_files;
    std::vector<QuenlarkAgent> m_agents;
};

} // namespace Quenlark
