#include "shell/TerminalScreenModel.h"

#include "shell/ContentViewModel.h"

namespace Quenlark {

QObject *makeTerminalScreenModel(ContentViewModel &content, const NavDestination &destination) {
    auto *model = new TerminalScreenModel(
        destination.second(), QStringLiteral("command:") + destination.first() + u'-' + destination.second(),
        destination.first(), &content);
    QObject::connect(model, &TerminalScreenModel::closeRequested, &content,
                     [window = QPointer<ContentViewModel>(&content)] {
                         if (window)
                             window->setDestination(NavDestination(NavDestination::Kind::home));
                     });
    return model;
}

} // namespace Quenlark
