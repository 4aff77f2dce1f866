/*
 * Connects a declaratively built item to the surface view that runs the terminal. Once the item is
 * complete and the services are set, attach() looks up or creates a view, parents it here and
 * copies in the callbacks; detach() undoes that, either leaving the view to the registry or
 * freeing it. A registered view can move to a newer item before the older one lets go, so a set
 * m_view does not prove possession, and several methods also compare the view's parentItem with
 * this. Surface, consent and menu signals from the view feed this item's status and signals.
 */
#include "terminal/TerminalView.h"

#include "terminal/SurfaceNotificationStore.h"
#include "terminal/TerminalClipboard.h"
#include "terminal/TerminalHost.h"
#include "terminal/TerminalSurfaceRegistry.h"
#include "terminal/TerminalSurfaceView.h"

#include <QTimer>

namespace Quenlark {

TerminalView::TerminalView(QQuickItem *parent) : QQuickItem(parent) {
    setObjectName(QStringLiteral("terminal.root"));
    setFlag(ItemIsFocusScope, true);
}

TerminalView::~TerminalView() { detach(); }

TerminalSurfaceView *TerminalView::surfaceView() const { return m_view; }

// Stored even without a view, since attach() copies them into whichever view it shows. The parent
// check keeps an item that has lost its view to another from overwriting the new holder's
// callbacks.
void TerminalView::setCallbacks(TerminalCallbacks callbacks) {
    m_callbacks = std::move(callbacks);
    if (m_view && m_view->parentItem() == this)
        m_view->callbacks = m_callbacks;
}

void TerminalView::setTakesKeyboard(bool takes) {
    if (m_takesKeyboard == takes)
        return;
    m_takesKeyboard = takes;
    if (m_view && m_view->parentItem() == this)
        m_view->setTakesKeyboardWhenShown(takes);
    // Given the keyboard while on screen: it takes it now.
    if (takes && m_view && m_view->isShownForInput())
        takeKeyboard();
}

// Every condition is tested at the time of the call because attach() gets here through a timer: by
// then the view may be gone, hidden, disabled or shown by another item.
void TerminalView::takeKeyboard() {
    if (m_takesKeyboard && m_view && m_view->parentItem() == this && m_view->isShownForInput() &&
        !m_view->hasActiveFocus())
        m_view->forceActiveFocus(Qt::OtherFocusReason);
}

void TerminalView::setServices(const TerminalServices &services) {
    const bool same = services.host == m_services.host && services.registry == m_services.registry &&
                      services.notifications == m_services.notifications && services.shortcuts == m_services.shortcuts;
    m_services = services;
    // Before completion there is nothing to rebuild; componentComplete() will attach with the
    // services stored here.
    if (same || !isComponentComplete())
        return;
    detach();
    attach();
}

void TerminalView::setSessionId(const QString &sessionId) {
    if (m_sessionId == sessionId)
        return;
    m_sessionId = sessionId;
    emit sessionIdChanged();
    if (isComponentComplete()) {
        detach();
        attach();
    }
}

// Only stored: attach() reads it when it has to create a view, so a running terminal keeps its
// command until restart() builds a new one.
void TerminalView::setCommand(const QString &command) {
    if (m_command == command)
        return;
    m_command = command;
    emit commandChanged();
}

void TerminalView::setWorkingDirectory(const QString &directory) {
    if (m_workingDirectory == directory)
        return;
    m_workingDirectory = directory;
    emit workingDirectoryChanged();
}

void TerminalView::componentComplete() {
    QQuickItem::componentComplete();
    attach();
}

void TerminalView::attach() {
    if (!m_services.complete())
        return;
    TerminalHost &host = *m_services.host;
    // Tested before hasApp(), so a host that shows placeholders gives that status even when it has
    // no app.
    if (host.showsPlaceholders())
        return setStatus(Status::placeholder);
    if (!host.hasApp())
        return setStatus(Status::failed);
    TerminalSurfaceRegistry &registry = *m_services.registry;
    const auto optionalText = [](const QString &text) {
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    };
    // An empty id never reaches the registry, so two items without an id cannot end up sharing a
    // terminal.
    TerminalSurfaceView *view = m_sessionId.isEmpty() ? nullptr : registry.view(m_sessionId);
    if (!view) {
        view = new TerminalSurfaceView(m_services, optionalText(m_sessionId), optionalText(m_command),
                                       optionalText(m_workingDirectory));
        // The visual parent set below does not own the view. Without an id this item becomes its
        // QObject owner; with one the registry holds it, and it must not get this item as owner,
        // or it would die with the screen.
        if (m_sessionId.isEmpty())
            view->setParent(this);
        else
            registry.insert(m_sessionId, view);
    }
    m_view = view;
    // Set before the view is parented, because the view consults this flag when it comes into a
    // window.
    view->setTakesKeyboardWhenShown(m_takesKeyboard);
    // For a view still shown by another item this takes it away; that item's detach() then sees a
    // foreign parent and leaves the view alone.
    view->setParentItem(this);
    view->setSize(size());
    // Also replaces the notification handler that detach() installs on a registered view while it
    // is off screen.
    view->callbacks = m_callbacks;
    connect(view, &TerminalSurfaceView::surfaceChanged, this, &TerminalView::updateStatus);
    connect(view, &TerminalSurfaceView::consentChanged, this, &TerminalView::consentChanged);
    connect(view, &TerminalSurfaceView::contextMenuRequested, this, [this](QPointF position, const QStringList &items) {
        emit contextMenuRequested(position.x(), position.y(), items);
    });
    // A view found in the registry may have had its surface for long and will not announce it
    // again, so the status is read here and not left to surfaceChanged.
    updateStatus();
    // Once shown, the terminal takes the keyboard (where it is to have it).
    QTimer::singleShot(100, this, &TerminalView::takeKeyboard);
}

void TerminalView::detach() {
    TerminalSurfaceView *view = m_view;
    m_view = nullptr;
    if (!view)
        return;
    // Comes before the parent check and the cleanup: a view that lives on must not keep signalling
    // this item, and attaching the same view again would otherwise connect it twice.
    disconnect(view, nullptr, this, nullptr);
    // A pane built anew (a layout change) takes the terminal over before the
    // old pane goes: the terminal and its callbacks belong to the new one.
    if (view->parentItem() != this)
        return;
    view->callbacks = {};
    // False for a terminal without an id and after restart() has unregistered the id; both fall
    // through to being freed below.
    if (!m_sessionId.isEmpty() && m_services.registry && m_services.registry->isCurrent(m_sessionId, view)) {
        // Kept alive by the registry. Off screen it still asks for attention:
        // its notifications mark it unread and show a toast.
        view->callbacks.onNotification = [sessionId = m_sessionId, store = QPointer(m_services.notifications)](
                                             const QString &title, const QString &body) {
            if (store)
                store->post(sessionId, title, body);
        };
        view->setParentItem(nullptr);
        return;
    }
    // Frees the surface explicitly before the object goes.
    view->cleanup();
    delete view;
}

void TerminalView::updateStatus() {
    if (!m_view)
        return;
    // A view that was cleaned up without having failed leaves the status as it was, since it is
    // neither running nor about to start.
    if (m_view->surface())
        setStatus(Status::running);
    else if (m_view->surfaceFailed() || m_view->isCleanedUp())
        setStatus(m_view->surfaceFailed() ? Status::failed : m_status);
    else
        setStatus(Status::starting);
}

QString TerminalView::statusText() const {
    switch (m_status) {
    case Status::placeholder: return QStringLiteral("placeholder");
    case Status::starting: return QStringLiteral("starting");
    case Status::running: return QStringLiteral("running");
    case Status::failed: return QStringLiteral("failed");
    }
    return {};
}

void TerminalView::setStatus(Status status) {
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

void TerminalView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The view has no anchors, so its size follows this item's only through here and attach().
    if (m_view)
        m_view->setSize(newGeometry.size());
}

bool TerminalView::consentPending() const { return m_view && m_view->pendingConsent(); }

QString TerminalView::consentMessage() const {
    return consentPending() ? TerminalClipboard::consentMessage() : QString();
}

QString TerminalView::consentText() const {
    const auto *request = m_view ? m_view->pendingConsent() : nullptr;
    return request ? TerminalClipboard::consentInformativeText(request->kind, request->text) : QString();
}

void TerminalView::answerConsent(bool allowed) {
    if (m_view)
        m_view->answerConsent(allowed);
}

void TerminalView::triggerContextMenuItem(const QString &item) {
    if (m_view)
        m_view->triggerContextMenuItem(item);
}

void TerminalView::copy() {
    if (m_view)
        m_view->copy();
}

void TerminalView::paste() {
    if (m_view)
        m_view->pasteFromClipboard();
}

void TerminalView::restart() {
    // Must precede detach(): while the id is still registered, detach() would merely unparent the
    // view and attach() would find the same terminal again.
    if (!m_sessionId.isEmpty() && m_services.registry)
        m_services.registry->unregister(m_sessionId);
    detach();
    if (isComponentComplete())
        attach();
}

} // namespace Quenlark
