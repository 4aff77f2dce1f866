#include "shell/TerminalScreenModel.h"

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
        callbacks.onNotification = [sessionId = m_sessionId](const QString &title, const QString &body) {
            SurfaceNotificationStore::shared().post(sessionId, title, body);
        };
        callbacks.onFocus = [sessionId = m_sessionId] {
            SurfaceNotificationStore::shared().setFocusedSurface(sessionId, QString());
        };
        terminal->setCallbacks(std::move(callbacks));
    }
    emit terminalChanged();
}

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
