#include "shell/TerminalScreenModel.h"

#include "shell/ContentViewModel.h"
#include "shell/WindowActions.h"
#include "shell/WindowTabs.h"

namespace Quenlark {

QObject *makeTerminalScreenModel(ContentViewModel &content, const NavDestination &destination) {
    QPointer<ContentViewModel> window(&content);
    if (destination.kind() == NavDestination::Kind::terminalCommand) {
        auto *model = new TerminalScreenModel(
            destination.second(), QStringLiteral("command:") + destination.first() + u'-' + destination.second(),
            destination.first(), true, &content);
        QObject::connect(model, &TerminalScreenModel::closeRequested, &content, [window] {
            if (window)
                window->setDestination(NavDestination(NavDestination::Kind::home));
        });
        return model;
    }
    const QString id = destination.first();
    WindowTabs *store = content.tabs();
    if (!store || !store->terminalTitle(id)) {
        auto *model = new TerminalScreenModel(
            content.workspacePath(), QStringLiteral("workspace:") + content.workspacePath(), {}, false, &content);
        return model;
    }
    const QString folder = store->terminalWorkingDirectory(id).value_or(store->workingDirectory());
    auto *model = new TerminalScreenModel(folder, QStringLiteral("tab:") + id,
                                          store->terminalCommand(id).value_or(QString()), false, &content);
    QObject::connect(model, &TerminalScreenModel::exited, &content, [window, id] {
        if (window && window->actions())
            window->actions()->handleTerminalProcessExited(id);
    });
    QObject::connect(model, &TerminalScreenModel::closeRequested, &content, [window, id] {
        if (window && window->actions())
            window->actions()->requestTerminalClose(id);
    });
    return model;
}

} // namespace Quenlark
