#include "surfaces/MarkdownWebViewRegistry.h"

#include "surfaces/MarkdownSurfaceRegistry.h"

#include <QQmlEngine>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

namespace Quenlark {

MarkdownWebViewRegistry::MarkdownWebViewRegistry(QQmlEngine *engine, QObject *parent)
    : SurfaceWebViewRegistry(engine, QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Surfaces/MarkdownWebView.qml")),
                             parent) {
    connect(&MarkdownSurfaceRegistry::shared(), &MarkdownSurfaceRegistry::webViewReleaseRequested, this,
            &MarkdownWebViewRegistry::removeWebView);
}

MarkdownWebViewRegistry *MarkdownWebViewRegistry::create(QQmlEngine *engine, QJSEngine *) {
    return new MarkdownWebViewRegistry(engine);
}

MarkdownWebViewRegistry *MarkdownWebViewRegistry::forEngine(QQmlEngine *engine) {
    return engine->singletonInstance<MarkdownWebViewRegistry *>(
        qmlTypeId("Quenlark.Surfaces", 1, 0, "MarkdownWebViewRegistry"));
}

QVariantMap MarkdownWebViewRegistry::initialProperties(const QString &surfaceId) {
    QVariantMap properties = SurfaceWebViewRegistry::initialProperties(surfaceId);
    // Off the record: no storage name; it lives and dies with its web view.
    auto *profile = new QQuickWebEngineProfile;
    profile->setOffTheRecord(true);
    profile->setHttpCacheType(QQuickWebEngineProfile::MemoryHttpCache);
    properties.insert(QStringLiteral("profile"), QVariant::fromValue(profile));
    return properties;
}

} // namespace Quenlark
