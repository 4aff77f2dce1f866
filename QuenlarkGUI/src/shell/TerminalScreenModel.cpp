#include "shell/TerminalScreenModel.h"

#include "commands/ScreenWiring.h"
#include "terminal/TerminalServices.h"

#include "terminal/SurfaceNotificationStore.h"

namespace Quenlark {

TerminalScreenModel::~TerminalScreenModel() {
    if (m_terminal)
        m_terminal->setCallbacks({});
}

void TerminalScreenModel::setTerminal(TerminalView *terminal) {
    if (m_terminal == terminal)
        return;
    if (m_terminal)
        m_terminal->setCallbacks({});
    m_terminal = terminal;
    if (terminal) {
        QPointer self(this);
        TerminalCallbacks callbacks;
        callbacks.onClose = [self] {
            if (self)
                self->requestClose();
        };
        callbacks.onProcessExited = callbacks.onClose;
        QPointer store = m_services.notifications;
        callbacks.onNotification = [store, sessionId = m_sessionId](const QString &title, const QString &body) {
            if (store)
                store->post(sessionId, title, body);
        };
        callbacks.onFocus = [store, sessionId = m_sessionId] {
            if (store)
                store->setFocusedSurface(sessionId, QString());
        };
        terminal->setCallbacks(std::move(callbacks));
        terminal->setServices(m_services);
    }
    emit terminalChanged();
}

QObject *makeTerminalScreenModel(ScreenWindow &window, const NavDestination &destination) {
    auto *model =
        new TerminalScreenModel(window.terminalServices(), destination.second(),
                                QStringLiteral("command:") + destination.first() + u'-' + destination.second(),
                                destination.first(), window.windowObject());
    QObject::connect(model, &TerminalScreenModel::closeRequested, window.windowObject(),
                     [shown = ScreenWindowPointer(window)] {
                         if (shown)
                             shown->setDestination(NavDestination(NavDestination::Kind::home));
                     });
    return model;
}

} // namespace Quenlark
