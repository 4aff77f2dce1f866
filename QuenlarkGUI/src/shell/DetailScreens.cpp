#include "shell/DetailScreens.h"

#include "shell/RunScreens.h"
#include "shell/TerminalScreenModel.h"

#include <array>
#include <utility>

namespace Quenlark {

namespace {

using Kind = NavDestination::Kind;

using ModelFactory = QObject *(*)(ContentViewModel &, const NavDestination &);

struct Screen {
    Kind kind;
    const char *source;
    ModelFactory makeModel;
};

// One line per screen: the destination, its QML file in the resources and
// the builder of its view model (or nullptr).
constexpr Screen screens[] = {
    {Kind::runs, "qrc:/qt/qml/Quenlark/Runs/RunsView.qml", &makeRunsScreenModel},
    {Kind::runInspect, "qrc:/qt/qml/Quenlark/Runs/RunInspectView.qml", &makeRunInspectScreenModel},
    {Kind::terminal, "qrc:/qt/qml/Quenlark/Shell/TerminalScreen.qml", &makeTerminalScreenModel},
};

} // namespace

QUrl detailScreenSource(NavDestination::Kind kind) {
    for (const auto &screen : screens)
        if (screen.kind == kind)
            return QUrl(QString::fromLatin1(screen.source));
    return {};
}

QObject *makeDetailScreenModel(ContentViewModel &content, const NavDestination &destination) {
    for (const auto &screen : screens)
        if (screen.kind == destination.kind() && screen.makeModel)
            return screen.makeModel(content, destination);
    return nullptr;
}

} // namespace Quenlark
