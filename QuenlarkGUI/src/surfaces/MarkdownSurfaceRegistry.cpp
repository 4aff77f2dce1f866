/*
 * Keeps one model per surface identifier and decides whether a request reuses it or replaces it.
 * model() retires a model that shows another file, asks for the web view's release, then creates,
 * loads and watches the new one. removeSurface() retires models through the same dispose().
 */
#include "surfaces/MarkdownSurfaceRegistry.h"

#include <QQmlEngine>

namespace Quenlark {

MarkdownSurfaceRegistry::MarkdownSurfaceRegistry(MarkdownFileWatcherRetryPolicy policy, QObject *parent)
    : QObject(parent), m_policy(policy) {}

MarkdownSurfaceRegistry *MarkdownSurfaceRegistry::create(QQmlEngine *, QJSEngine *) {
    return new MarkdownSurfaceRegistry(MarkdownFileWatcherRetryPolicy{});
}

MarkdownSurfaceRegistry *MarkdownSurfaceRegistry::forEngine(QQmlEngine *engine) {
    return engine->singletonInstance<MarkdownSurfaceRegistry *>(
        qmlTypeId("Quenlark.Surfaces", 1, 0, "MarkdownSurfaceRegistry"));
}

MarkdownSurfaceModel *MarkdownSurfaceRegistry::model(const QString &surfaceId, const QString &filePath) {
    const QString path = standardizedPath(filePath);
    if (MarkdownSurfaceModel *existing = m_models.value(surfaceId); existing && existing->filePath() == path)
        return existing;
    // The entry leaves the hash before dispose(), whose stopWatching() may emit signals, so a
    // handler can't look up the model being retired.
    if (MarkdownSurfaceModel *old = m_models.take(surfaceId))
        dispose(old);
    // Emitted for a surface's first model too, not just for a replacement.
    emit webViewReleaseRequested(surfaceId);
    auto *model = new MarkdownSurfaceModel(surfaceId, path, m_policy, this);
    // Keeps the QML garbage collector from deleting a model that m_models still points to.
    QJSEngine::setObjectOwnership(model, QJSEngine::CppOwnership);
    model->reload(true);
    model->startWatching();
    m_models.insert(surfaceId, model);
    return model;
}

MarkdownSurfaceModel *MarkdownSurfaceRegistry::existingModel(const QString &surfaceId) const {
    return m_models.value(surfaceId);
}

void MarkdownSurfaceRegistry::removeSurface(const QString &surfaceId) {
    if (MarkdownSurfaceModel *model = m_models.take(surfaceId))
        dispose(model);
    emit webViewReleaseRequested(surfaceId);
}

// Views may still hold the model until they go, so it is deleted later.
void MarkdownSurfaceRegistry::dispose(MarkdownSurfaceModel *model) {
    model->stopWatching();
    model->deleteLater();
}

} // namespace Quenlark
