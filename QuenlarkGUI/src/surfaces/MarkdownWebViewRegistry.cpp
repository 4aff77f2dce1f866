#include "surfaces/MarkdownWebViewRegistry.h"

#include "surfaces/MarkdownSurfaceRegistry.h"

#include <QQmlEngine>

namespace Quenlark {

MarkdownWebViewRegistry::MarkdownWebViewRegistry(QQmlEngine *engine, QObject *parent)
    : SurfaceWebViewRegistry(engine, QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Surfaces/MarkdownWebView.qml")),
                             parent) {
    // The engine's markdown models release their web views here.
    if (MarkdownSurfaceRegistry *models = MarkdownSurfaceRegistry::forEngine(engine))
        connect(models, &MarkdownSurfaceRegistry::webViewReleaseRequested, this,
                &MarkdownWebViewRegistry::removeWebView);
}

MarkdownWebViewRegistry *MarkdownWebViewRegistry::create(QQmlEngine *engine, QJSEngine *) {
    return new MarkdownWebViewRegistry(engine);
}

MarkdownWebViewRegistry *MarkdownWebViewRegistry::forEngine(QQmlEngine *engine) {
    return engine->singletonInstance<MarkdownWebViewRegistry *>(
        qmlTypeId("Quenlark.Surfaces", 1, 0, "MarkdownWebViewRegistry"));
}

} // namespace Quenlark
