#pragma once
// What the agents screen shows of one agent tool: its status glyph and
// colour, its roles as one text and the card's fields. Colours are names of
// the theme's colours. Pure functions, any thread.

#include "models/QuenlarkAgent.h"

#include <QString>
#include <QVariantMap>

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

// A card: id, name, statusSymbol, statusColor, availability, usable, dimmed
// and rows ([{label, value, mono}], the six detail rows in order).
QVariantMap agentCardFields(const QuenlarkAgent &agent);

} // namespace Quenlark
