/*
 * Describes a place in the application by a kind plus, for four kinds, a few strings. Name, title
 * and icon come from one table indexed by the kind. The factories store their strings in shared
 * generic members whose meaning depends on the kind, so title, key and qHash each have to pick the
 * members that belong to it. A kind without strings can also be found by its name.
 */
#include "commands/NavDestination.h"

#include <QHash>

#include <array>

namespace Quenlark {

namespace {

struct KindInfo {
    // Used both in key() and for the match in fromCaseName, so renaming one changes both.
    const char *name;
    // Empty for terminalCommand, whose title is the name it was given.
    const char *title;
    const char *icon;
};

// One row per case, in declaration order.
constexpr std::array<KindInfo, NavDestination::kindCount> kindTable{{
    {"home", "Home", "house"},
    {"dashboard", "Dashboard", "square.grid.2x2"},
    {"vcsDashboard", "VCS Dashboard", "point.3.connected.trianglepath.dotted"},
    {"agents", "Agents", "person.2"},
    {"changes", "Changes", "point.3.connected.trianglepath.dotted"},
    {"runs", "Runs", "play.circle"},
    {"snapshots", "Snapshots", "camera"},
    {"workflows", "Workflows", "arrow.triangle.branch"},
    {"triggers", "Triggers", "clock.arrow.circlepath"},
    {"pelloryWorkflows", "Quenlark Workflows", "point.3.filled.connected.trianglepath.dotted"},
    {"approvals", "Approvals", "checkmark.shield"},
    {"prompts", "Prompts", "doc.text"},
    {"scores", "Scores", "chart.bar"},
    {"memory", "Memory", "brain"},
    {"search", "Search", "magnifyingglass"},
    {"sql", "SQL Browser", "tablecells"},
    {"landings", "Landings", "arrow.down.to.line"},
    {"tickets", "Tickets", "ticket"},
    {"issues", "Issues", "exclamationmark.circle"},
    {"terminal", "Terminal", "terminal.fill"},
    {"terminalCommand", "", "terminal.fill"},
    {"liveRun", "Live Run", "dot.radiowaves.left.and.right"},
    {"runInspect", "Run Inspector", "sidebar.right"},
    {"workspaces", "Workspaces", "desktopcomputer"},
    {"logs", "Logs", "doc.text.below.ecg"},
    {"settings", "Settings", "gearshape"},
}};

// The enum value is the row number, so rows out of order compile and show the wrong texts. A row
// too many does not compile, while a missing one leaves null pointers in the last row.
const KindInfo &info(NavDestination::Kind kind) { return kindTable[static_cast<std::size_t>(kind)]; }

bool hasPayload(NavDestination::Kind kind) {
    using K = NavDestination::Kind;
    // These kinds need strings that a name alone cannot supply, so fromCaseName refuses them.
    return kind == K::terminal || kind == K::terminalCommand || kind == K::liveRun || kind == K::runInspect;
}

// Writes the length before the text: "ab" becomes ":2:ab". Without it, the fields "a:b" and "c"
// would read the same as "a" and "b:c". The length counts UTF-16 units.
void appendField(QString &key, const QString &field) {
    key += u':';
    key += QString::number(field.size());
    key += u':';
    key += field;
}

} // namespace

NavDestination NavDestination::terminal(QString id) {
    NavDestination d(Kind::terminal);
    d.m_first = std::move(id);
    return d;
}

NavDestination NavDestination::terminalCommand(QString binary, QString workingDirectory, QString name) {
    NavDestination d(Kind::terminalCommand);
    d.m_first = std::move(binary);
    d.m_second = std::move(workingDirectory);
    // The third member is what title() returns for this kind.
    d.m_third = std::move(name);
    return d;
}

NavDestination NavDestination::liveRun(QString runId, std::optional<QString> nodeId) {
    NavDestination d(Kind::liveRun);
    d.m_first = std::move(runId);
    // The same member holds the node id here and the workflow name in runInspect; only the kind
    // tells them apart.
    d.m_optional = std::move(nodeId);
    return d;
}

NavDestination NavDestination::runInspect(QString runId, std::optional<QString> workflowName) {
    NavDestination d(Kind::runInspect);
    d.m_first = std::move(runId);
    d.m_optional = std::move(workflowName);
    return d;
}

QString NavDestination::title() const {
    if (m_kind == Kind::terminalCommand)
        return m_third;
    return QString::fromLatin1(info(m_kind).title);
}

QString NavDestination::icon() const { return QString::fromLatin1(info(m_kind).icon); }

QString NavDestination::caseName() const { return QString::fromLatin1(info(m_kind).name); }

QString NavDestination::key() const {
    QString key = caseName();
    switch (m_kind) {
    case Kind::terminal: appendField(key, m_first); break;
    case Kind::terminalCommand:
        appendField(key, m_first);
        appendField(key, m_second);
        appendField(key, m_third);
        break;
    case Kind::liveRun:
    case Kind::runInspect:
        appendField(key, m_first);
        // An absent value is written ":-" and an empty one ":0:", so they stay distinct. Run "r1"
        // without a node gives "liveRun:2:r1:-", and with node "n1" it gives "liveRun:2:r1:2:n1".
        if (m_optional)
            appendField(key, *m_optional);
        else
            key += QStringLiteral(":-");
        break;
    default: break;
    }
    return key;
}

std::optional<NavDestination> NavDestination::fromCaseName(const QString &name) {
    for (std::size_t i = 0; i < kindTable.size(); ++i) {
        const auto kind = static_cast<Kind>(i);
        // "home" gives its destination, while "liveRun" passes the whole table and ends in
        // nullopt, as an unknown name does.
        if (!hasPayload(kind) && name == QLatin1String(kindTable[i].name))
            return NavDestination(kind);
    }
    return std::nullopt;
}

std::size_t qHash(const NavDestination &d, std::size_t seed) {
    QtPrivate::QHashCombine combine;
    // The kind goes in first, so that a terminal and a run with the same id normally hash apart.
    seed = combine(seed, static_cast<std::size_t>(d.kind()));
    switch (d.kind()) {
    case NavDestination::Kind::terminal: seed = combine(seed, d.first()); break;
    case NavDestination::Kind::terminalCommand:
        // The combination depends on order, so swapping two of the strings normally changes the
        // hash.
        seed = combine(seed, d.first());
        seed = combine(seed, d.second());
        seed = combine(seed, d.third());
        break;
    case NavDestination::Kind::liveRun:
    case NavDestination::Kind::runInspect:
        seed = combine(seed, d.first());
        // Whether a value is present is mixed in separately, which tells an absent one from an
        // empty string.
        seed = combine(seed, d.optional().has_value() ? 1 : 0);
        if (d.optional())
            seed = combine(seed, *d.optional());
        break;
    default: break;
    }
    return seed;
}

} // namespace Quenlark
