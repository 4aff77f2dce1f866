#pragma once
// MarkdownSurfaceRegistry: one MarkdownSurfaceModel per markdown surface
// (keyed by the surface identifier's text), so a rebuilt view finds its model
// again. Asking for another file replaces the model, and the surface's web
// view is released with it. One registry per QML engine (the engine's
// singleton, like the web-view registries), which the workspace code reaches
// through the engine its views run in; main thread only.

#include "surfaces/MarkdownSurfaceModel.h"

#include <QHash>
#include <QObject>
#include <qqmlintegration.h>

class QQmlEngine;
class QJSEngine;

namespace Quenlark {

class MarkdownSurfaceRegistry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Not default-constructible, so that QML's instance comes from create().
    explicit MarkdownSurfaceRegistry(MarkdownFileWatcherRetryPolicy policy, QObject *parent = nullptr);

    // The engine's instance, made with the default retry policy and owned by the engine.
    static MarkdownSurfaceRegistry *create(QQmlEngine *, QJSEngine *);
    static MarkdownSurfaceRegistry *forEngine(QQmlEngine *engine);

    // The surface's model for the file, made (read at once, then watched)
    // when there is none or it shows another file. Paths compare standardised.
    Q_INVOKABLE Quenlark::MarkdownSurfaceModel *model(const QString &surfaceId, const QString &filePath);
    Q_INVOKABLE Quenlark::MarkdownSurfaceModel *existingModel(const QString &surfaceId) const;
    // A markdown surface closed: its model stops watching and goes, and its web view is released.
    Q_INVOKABLE void removeSurface(const QString &surfaceId);
    int count() const { return int(m_models.size()); }

signals:
    // The surface's web view must be released (its model was replaced or removed).
    void webViewReleaseRequested(const QString &surfaceId);

private:
    void dispose(MarkdownSurfaceModel *model);

    const MarkdownFileWatcherRetryPolicy m_policy;
    QHash<QString, MarkdownSurfaceModel *> m_models;
};

} // namespace Quenlark
