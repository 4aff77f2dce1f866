#pragma once
// The one table from a destination to the QML file of its screen. A
// destination without a row shows the placeholder (its title and icon).
// Each screen adds its row in DetailScreens.cpp; a screen with a view model
// also names the function that builds it (QML receives it as `viewModel`).

#include "shell/NavDestination.h"

#include <QUrl>

namespace Quenlark {

class ContentViewModel;

// The screen's QML file, or an empty URL for the placeholder.
QUrl detailScreenSource(NavDestination::Kind kind);

// The view model of the destination's screen, parented to `content`; null for
// a screen without one.
QObject *makeDetailScreenModel(ContentViewModel &content, const NavDestination &destination);

} // namespace Quenlark
