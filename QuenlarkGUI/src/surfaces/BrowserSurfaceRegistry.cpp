#include "surfaces/BrowserSurfaceRegistry.h"

#include "foundation/CategoryLogger.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace Quenlark {

BrowserSurfaceRegistry::BrowserSurfaceRegistry(QQmlEngine *engine, QObject *parent)
    : SurfaceWebViewRegistry(engine, QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Surfaces/BrowserWebView.qml")), parent) {
}

BrowserSurfaceRegistry *BrowserSurfaceRegistry::create(QQmlEngine *engine, QJSEngine *) {
    return new BrowserSurfaceRegistry(engine);
}

BrowserSurfaceRegistry *BrowserSurfaceRegistry::forEngine(QQmlEngine *engine) {
    return engine->singletonInstance<BrowserSurfaceRegistry *>(
        qmlTypeId("Quenlark.Surfaces", 1, 0, "BrowserSurfaceRegistry"));
}

QObject *BrowserSurfaceRegistry::profile() {
    if (m_profile || !engine())
        return m_profile;
    readyWebEngine();
    const QUrl url(QStringLiteral("qrc:/qt/qml/Quenlark/Surfaces/BrowserProfile.qml"));
    QQmlComponent component(engine(), url, QQmlComponent::PreferSynchronous);
    m_profile = component.create();
    if (!m_profile) {
        CategoryLogger::ui().log(LogLevel::error, "Browser profile could not be created",
                                 {{"error", component.errorString().toStdString()}});
        return nullptr;
    }
    m_profile->setParent(this);
    QQmlEngine::setObjectOwnership(m_profile, QQmlEngine::CppOwnership);
    return m_profile;
}

QVariantMap BrowserSurfaceRegistry::initialProperties(const QString &surfaceId) {
    QVariantMap properties = SurfaceWebViewRegistry::initialProperties(surfaceId);
    if (QObject *shared = profile())
        properties.insert(QStringLiteral("profile"), QVariant::fromValue(shared));
    return properties;
}

} // namespace Quenlark
