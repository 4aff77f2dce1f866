#include "surfaces/SurfaceWebViewRegistry.h"

#include "foundation/CategoryLogger.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

// Qt's own setter of the global share context (exported by QtGui; declared in
// its private headers only).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace Quenlark {

namespace {

QOpenGLContext *ownShareContext = nullptr;

void dropShareContext() {
    if (QOpenGLContext::globalShareContext() == ownShareContext)
        qt_gl_set_global_share_context(nullptr);
    delete ownShareContext;
    ownShareContext = nullptr;
}

} // namespace

void SurfaceWebViewRegistry::readyWebEngine() {
    // With Qt::AA_ShareOpenGLContexts the application made it already.
    if (QOpenGLContext::globalShareContext() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    ownShareContext = new QOpenGLContext;
    if (!ownShareContext->create())
        CategoryLogger::ui().log(LogLevel::warning, "No OpenGL context for the web engine to share");
    qt_gl_set_global_share_context(ownShareContext);
    qAddPostRoutine(dropShareContext);
}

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
    readyWebEngine();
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
