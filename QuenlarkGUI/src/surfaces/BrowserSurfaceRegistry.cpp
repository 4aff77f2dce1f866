#include "surfaces/BrowserSurfaceRegistry.h"

#include <QQmlEngine>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

namespace Quenlark {

BrowserSurfaceRegistry::BrowserSurfaceRegistry(QQmlEngine *engine, QObject *parent)
    : SurfaceWebViewRegistry(engine, QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Surfaces/BrowserWebView.qml")),
                             parent),
      m_profile(new QQuickWebEngineProfile(this)) {
    m_profile->setStorageName(QStringLiteral("browser"));
    m_profile->setOffTheRecord(false);
    m_profile->setHttpCacheType(QQuickWebEngineProfile::DiskHttpCache);
    m_profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::AllowPersistentCookies);
}

BrowserSurfaceRegistry *BrowserSurfaceRegistry::create(QQmlEngine *engine, QJSEngine *) {
    return new BrowserSurfaceRegistry(engine);
}

BrowserSurfaceRegistry *BrowserSurfaceRegistry::forEngine(QQmlEngine *engine) {
    return engine->singletonInstance<BrowserSurfaceRegistry *>(
        qmlTypeId("Quenlark.Surfaces", 1, 0, "BrowserSurfaceRegistry"));
}

QVariantMap BrowserSurfaceRegistry::initialProperties(const QString &surfaceId) {
    QVariantMap properties = SurfaceWebViewRegistry::initialProperties(surfaceId);
    properties.insert(QStringLiteral("profile"), QVariant::fromValue(m_profile));
    return properties;
}

} // namespace Quenlark
