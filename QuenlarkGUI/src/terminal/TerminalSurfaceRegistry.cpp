/*
 * Keeps terminal views by session id and remembers which session last took the focus. insert makes
 * the registry the QObject owner of a view; unregister and tearDownAll end it through release,
 * while take passes it on still running. The map holds QPointers, so an entry whose view was
 * destroyed elsewhere reads as absent.
 */
#include "terminal/TerminalSurfaceRegistry.h"

#include "terminal/TerminalSurfaceView.h"

#include <vector>

namespace Quenlark {

TerminalSurfaceView *TerminalSurfaceRegistry::view(const QString &sessionId) const {
    const auto it = m_views.find(sessionId);
    return it == m_views.end() ? nullptr : it->second.data();
}

TerminalSurfaceView *TerminalSurfaceRegistry::insert(const QString &sessionId, TerminalSurfaceView *view) {
    // An entry whose view is gone counts as free, and the new view replaces it.
    if (TerminalSurfaceView *existing = this->view(sessionId))
        return existing;
    m_views[sessionId] = view;
    view->setParent(this);
    return view;
}

bool TerminalSurfaceRegistry::isCurrent(const QString &sessionId, const TerminalSurfaceView *view) const {
    return view && this->view(sessionId) == view;
}

QStringList TerminalSurfaceRegistry::sessionIds() const {
    QStringList ids;
    for (const auto &[id, view] : m_views)
        if (view)
            ids << id;
    return ids;
}

void TerminalSurfaceRegistry::unregister(const QString &sessionId) {
    const auto it = m_views.find(sessionId);
    if (it == m_views.end())
        return;
    // The entry goes before the release, because cleanup emits a signal and its handlers should
    // find the id already free.
    QPointer<TerminalSurfaceView> view = it->second;
    m_views.erase(it);
    if (m_focusedSessionId == sessionId)
        m_focusedSessionId.reset();
    if (view)
        release(view);
}

void TerminalSurfaceRegistry::unregisterIfCurrent(const QString &sessionId, const TerminalSurfaceView *view) {
    if (isCurrent(sessionId, view))
        unregister(sessionId);
}

TerminalSurfaceView *TerminalSurfaceRegistry::take(const QString &sessionId) {
    const auto it = m_views.find(sessionId);
    if (it == m_views.end())
        return nullptr;
    QPointer<TerminalSurfaceView> view = it->second;
    m_views.erase(it);
    if (m_focusedSessionId == sessionId)
        m_focusedSessionId.reset();
    // Nobody owns the view now; the caller has to adopt it.
    if (view)
        view->setParent(nullptr);
    return view;
}

void TerminalSurfaceRegistry::tearDownAll() {
    // Works on a copy, since releasing one view may run handlers that change the map or destroy
    // another view.
    std::vector<QPointer<TerminalSurfaceView>> views;
    for (auto &[id, view] : m_views)
        views.push_back(view);
    m_views.clear();
    m_focusedSessionId.reset();
    for (const auto &view : views)
        if (view)
            release(view);
}

void TerminalSurfaceRegistry::release(TerminalSurfaceView *view) {
    // The deletion below is put off because a release can start inside a call of the view itself,
    // as in handleCloseRequest.
    view->cleanup();
    // The item showing it keeps it until it goes itself.
    if (view->parentItem())
        view->setParent(view->parentItem());
    else
        view->deleteLater();
}

} // namespace Quenlark
