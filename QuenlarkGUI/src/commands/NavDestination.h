#pragma once
// NavDestination: every screen the main window's detail area can show. A
// plain value: 22 cases without payload and four with text payloads
// (terminal, terminalCommand, liveRun, runInspect). Equality compares the
// case and each payload field; an absent optional equals only absent.

#include <QString>

#include <cstddef>
#include <optional>

namespace Quenlark {

class NavDestination {
public:
    // Declaration order; the ordinal is the position in it.
    enum class Kind {
        home,
        dashboard,
        vcsDashboard,
        agents,
        changes,
        runs,
        snapshots,
        workflows,
        triggers,
        pelloryWorkflows,
        approvals,
        prompts,
        scores,
        memory,
        search,
        sql,
        landings,
        tickets,
        issues,
        terminal,
        terminalCommand,
        liveRun,
        runInspect,
        workspaces,
        logs,
        settings,
    };
    static constexpr int kindCount = 26;

    NavDestination() = default;
    // A payload-free case (a payload case gets empty texts).
    explicit NavDestination(Kind kind) : m_kind(kind) {}

    static NavDestination terminal(QString id);
    static NavDestination terminalCommand(QString binary, QString workingDirectory, QString name);
    static NavDestination liveRun(QString runId, std::optional<QString> nodeId = std::nullopt);
    static NavDestination runInspect(QString runId, std::optional<QString> workflowName = std::nullopt);

    Kind kind() const { return m_kind; }
    // terminal: id; terminalCommand: binary; liveRun and runInspect: runId.
    const QString &first() const { return m_first; }
    // terminalCommand: workingDirectory.
    const QString &second() const { return m_second; }
    // terminalCommand: name.
    const QString &third() const { return m_third; }
    // liveRun: nodeId; runInspect: workflowName.
    const std::optional<QString> &optional() const { return m_optional; }

    // The display title ("Runs"; a terminal command's own name).
    QString title() const;
    // The symbol name shown with the title ("play.circle").
    QString icon() const;
    // The case name ("runInspect").
    QString caseName() const;
    // A stable text that differs between destinations: the case name and
    // each payload field, length-prefixed so no two destinations collide.
    QString key() const;

    // A payload-free case by its case name; none for unknown names and for
    // the four payload cases.
    static std::optional<NavDestination> fromCaseName(const QString &name);

    bool operator==(const NavDestination &) const = default;

private:
    Kind m_kind = Kind::home;
    QString m_first, m_second, m_third;
    std::optional<QString> m_optional;
};

std::size_t qHash(const NavDestination &destination, std::size_t seed = 0);

} // namespace Quenlark
