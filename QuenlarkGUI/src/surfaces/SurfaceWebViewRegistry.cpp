#include "surfaces/SurfaceWebViewRegistry.h"

#include "foundation/CategoryLogger.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace Quenlark {

SurfaceWebViewRegistry::SurfaceWebViewRegistry(QQmlEngine *engine, QUrl component, QObject *parent)
    : QObject(parent), m_engine(engine), m_componentUrl(std::move(component)) {}

SurfaceWebViewRegistry::~SurfaceWebViewRegistry() {
    for (const auto &view : std::as_const(m_views))
        delete view.get();
}

QQmlEngine *SurfaceWebViewRegistry::engine() const { return m_engine; }

QVariantMap SurfaceWebViewRegistry::initialProperties(const QString &surfaceId) {
    return {{QStringLiteral("surfaceId"), surfaceId}};
}

QQuickItem *SurfaceWebViewRegistry::webView(const QString &surfaceId) {
    if (QQuickItem *existing = m_views.value(surfaceId))
        return existing;
    if (!m_engine)
        return nullptr;
    if (!m_component)
        m_component = new QQmlComponent(m_engine, m_componentUrl, QQmlComponent::PreferSynchronous, this);
    const QVariantMap properties = initialProperties(surfaceId);
    QObject *object = m_component->createWithInitialProperties(properties);
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        CategoryLogger::ui().log(LogLevel::error, "Web view could not be created",
                                 {{"component", m_componentUrl.toString().toStdString()},
                                  {"error", m_component->errorString().toStdString()}});
        delete object;
        return nullptr;
    }
    item->setParent(this);
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    m_views.insert(surfaceId, item);
    return item;
}

void SurfaceWebViewRegistry::removeWebView(const QString &surfaceId) {
    QPointer<QQuickItem> item = m_views.take(surfaceId);
    if (!item)
        return;
    QMetaObject::invokeMethod(item.get(), "release");
    item->setParentItem(nullptr);
    item->deleteLater();
}

} // namespace Quenlark
