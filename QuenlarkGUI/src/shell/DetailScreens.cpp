#include "shell/DetailScreens.h"

#include <array>
#include <utility>

namespace Quenlark {

namespace {

using Kind = NavDestination::Kind;

// One line per screen: the destination and its QML file in the resources,
// e.g. {Kind::runs, "qrc:/qt/qml/Quenlark/Runs/RunsView.qml"}.
constexpr std::array<std::pair<Kind, const char *>, 0> screens{{}};

} // namespace

QUrl detailScreenSource(NavDestination::Kind kind) {
    for (const auto &[screenKind, source] : screens)
        if (screenKind == kind)
            return QUrl(QString::fromLatin1(source));
    return {};
}

} // namespace Quenlark
