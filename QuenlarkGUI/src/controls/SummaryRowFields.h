#pragma once
// What the landing and issue summary rows show (the dashboard, the
// version-control dashboard and search draw them): the state symbols and
// colours and the row fields. Colours are names of the theme's colours; QML
// reads them as Theme[name]. Pure functions, any thread.

#include "models/Landing.h"
#include "models/QuenlarkIssue.h"

#include <QString>
#include <QVariantMap>

#include <optional>
#include <string>

namespace Quenlark {

QString landingStateSymbol(const std::optional<std::string> &state);
QString landingStateColorName(const std::optional<std::string> &state);
QString issueStateSymbol(const std::optional<std::string> &state);
QString issueStateColorName(const std::optional<std::string> &state);

// What each summary row shows, as a map for its QML row (see the .cpp for the keys).
QVariantMap landingRowFields(const Landing &landing);
QVariantMap issueRowFields(const QuenlarkIssue &issue);

} // namespace Quenlark
