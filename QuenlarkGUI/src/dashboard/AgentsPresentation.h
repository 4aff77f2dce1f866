#pragma once
// What the agents screen shows of one agent tool: its status glyph and
// colour, its roles as one text and the card's row with its roles. Colours
// are names of the theme's colours. Pure functions, any thread.

#include "models/QuenlarkAgent.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <string>
#include <vector>

namespace Quenlark {

// "●" for "likely-subscription" and "api-key", "◐" for "binary-only", "○"
// for anything else (exact, case-sensitive).
QString agentStatusSymbol(const std::string &status);
// "success", "warning", "textTertiary" in the same cases, else "textSecondary".
QString agentStatusColorName(const std::string &status);
// "-" without roles; otherwise each with its first character in capitals,
// joined by ", ".
QString agentRolesText(const std::vector<std::string> &roles);

// One detail row of a card: its label, its value, and whether the value is
// set in the monospaced face (commands and paths).
struct AgentDetailRow {
    Q_GADGET
    QML_VALUE_TYPE(agentDetailRow)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString value MEMBER value CONSTANT)
    Q_PROPERTY(bool mono MEMBER mono CONSTANT)

public:
    QString label;
    QString value;
    bool mono = false;
    friend bool operator==(const AgentDetailRow &, const AgentDetailRow &) = default;
};

// What a card shows, one role each: the name, the status glyph and its
// colour, the Availability and Usable tags' values, whether it is dimmed (a
// tool not detected) and the six detail rows in order.
struct AgentCardFields {
    QString name;
    QString statusSymbol;
    QString statusColor;
    QString availability;
    QString usable;
    bool dimmed = false;
    std::vector<AgentDetailRow> details;
    friend bool operator==(const AgentCardFields &, const AgentCardFields &) = default;
};
AgentCardFields agentCardFields(const QuenlarkAgent &agent);

// One card of a section: the agent's id (the agentId role: `id` is taken in
// QML) and its fields, a role each.
struct AgentCardRow {
    std::string agentId;
    AgentCardFields fields;
    const std::string &id() const { return agentId; }
    friend bool operator==(const AgentCardRow &, const AgentCardRow &) = default;

    enum Role {
        AgentIdRole = Qt::UserRole + 1,
        NameRole,
        StatusSymbolRole,
        StatusColorRole,
        AvailabilityRole,
        UsableRole,
        DimmedRole,
        DetailsRole
    };
    static QHash<int, QByteArray> roleNames();
    // The details as a list of agentDetailRow values.
    static QVariant roleData(const AgentCardRow &row, int role);
};

} // namespace Quenlark
