#pragma once
// The one table from a destination to the QML file of its screen. A
// destination without a row shows the placeholder (its title and icon).
// Each screen adds its row in DetailScreens.cpp.

#include "shell/NavDestination.h"

#include <QUrl>

namespace Quenlark {

// The screen's QML file, or an empty URL for the placeholder.
QUrl detailScreenSource(NavDestination::Kind kind);

} // namespace Quenlark
