/*
 * Puts a TerminalView inside an item and ties the model's connection to that item's presence in a
 * window. The constructor builds the view completely; later scene changes call shown and removed,
 * which start and stop the model, with m_shown keeping the two paired. The view's events travel
 * through closures that look the callback up in the model when the event happens, so callbacks
 * replaced later still take effect.
 */
#include "terminal/TerminalSurface.h"

#include "terminal/TerminalView.h"

#include <QQmlParserStatus>

namespace Quenlark {

TerminalSurface::TerminalSurface(const TerminalServices &services, TerminalPTYTransport *transport,
                                 const QString &sessionId, const QString &command, const QString &workingDirectory,
                                 TerminalCallbacks callbacks, QQuickItem *parent)
    : QQuickItem(parent), m_model(std::move(callbacks)), m_transport(transport) {
    setObjectName(QStringLiteral("terminal.surface"));
    auto *view = new TerminalView;
    // A view made in C++ gets no parser calls from a QML engine, so they are made by hand: the
    // properties set in between are complete when componentComplete runs.
    static_cast<QQmlParserStatus *>(view)->classBegin();
    view->setServices(services);
    view->setSessionId(sessionId);
    view->setCommand(command);
    view->setWorkingDirectory(workingDirectory);
    // The view's events go to the model's callbacks as they are then.
    TerminalSurfaceModel *model = &m_model;
    TerminalCallbacks forward;
    forward.onClose = [model] {
        if (model->callbacks().onClose)
            model->callbacks().onClose();
    };
    forward.onProcessExited = [model] {
        if (model->callbacks().onProcessExited)
            model->callbacks().onProcessExited();
    };
    forward.onFocus = [model] {
        if (model->callbacks().onFocus)
            model->callbacks().onFocus();
    };
    forward.onTitleChange = [model](const QString &title) {
        if (model->callbacks().onTitleChange)
            model->callbacks().onTitleChange(title);
    };
    forward.onWorkingDirectoryChange = [model](const QString &directory) {
        if (model->callbacks().onWorkingDirectoryChange)
            model->callbacks().onWorkingDirectoryChange(directory);
    };
    forward.onNotification = [model](const QString &title, const QString &body) {
        if (model->callbacks().onNotification)
            model->callbacks().onNotification(title, body);
    };
    forward.onBell = [model] {
        if (model->callbacks().onBell)
            model->callbacks().onBell();
    };
    view->setCallbacks(std::move(forward));
    // The parent item places the view in the scene, the QObject parent owns it; Qt Quick keeps the
    // two apart.
    view->setParentItem(this);
    view->setParent(this);
    static_cast<QQmlParserStatus *>(view)->componentComplete();
    m_view = view;
}

TerminalSurface::~TerminalSurface() {
    // Once this destructor is done, itemChange no longer reaches this class, so a model still
    // running is stopped here.
    if (m_shown)
        m_model.stop();
}

void TerminalSurface::shown() {
    if (m_shown)
        return;
    m_shown = true;
    // A transport destroyed before the item is shown reads as null, and the model stays
    // disconnected.
    m_model.prepareConnection(m_transport != nullptr);
    if (m_transport)
        m_model.attach(m_transport);
}

void TerminalSurface::removed() {
    if (!m_shown)
        return;
    m_shown = false;
    m_model.stop();
}

void TerminalSurface::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        if (value.window)
            shown();
        else
            removed();
    }
}

void TerminalSurface::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (m_view)
        m_view->setSize(newGeometry.size());
}

} // namespace Quenlark
