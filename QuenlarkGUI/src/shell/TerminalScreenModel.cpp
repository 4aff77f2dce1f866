#include "shell/TerminalScreenModel.h"

#include "shell/AppServices.h"
#include "shell/ContentViewModel.h"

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

QObject *makeTerminalScreenModel(ContentViewModel &content, const NavDestination &destination) {
    auto *model = new TerminalScreenModel(
        content.services().terminal(), destination.second(),
        QStringLiteral("command:") + destination.first() + u'-' + destination.second(), destination.first(), &content);
    QObject::connect(model, &TerminalScreenModel::closeRequested, &content,
                     [window = QPointer<ContentViewModel>(&content)] {
                         if (window)
                             window->setDestination(NavDestination(NavDestination::Kind::home));
                     });
    return model;
}

} // namespace Quenlark
