#pragma once
// SurfaceWebViewRegistry: keeps the web view of each browser or markdown
// surface alive by the text of its surface identifier, so its page, history
// and scroll position outlive every rebuild of the view that shows it. Views
// borrow a web view (they set its parent item) and leave it behind when they
// go; only removeWebView ends it. One registry of each kind per QML engine,
// made by the engine as a singleton; main thread only.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <qqmlintegration.h>

class QQmlComponent;
class QQmlEngine;
class QQuickItem;

namespace Quenlark {

class SurfaceWebViewRegistry : public QObject {
    Q_OBJECT
    // Known to QML as the base of each registry singleton, so their methods
    // are typed for the tools.
    QML_ANONYMOUS

public:
    SurfaceWebViewRegistry(QQmlEngine *engine, QUrl component, QObject *parent = nullptr);
    ~SurfaceWebViewRegistry() override;

    // The surface's web view, made on first request.
    Q_INVOKABLE QQuickItem *webView(const QString &surfaceId);
    Q_INVOKABLE bool hasWebView(const QString &surfaceId) const { return m_views.contains(surfaceId); }
    // Forgets the surface's web view, stops it and discards its page; an
    // unknown surface does nothing.
    Q_INVOKABLE void removeWebView(const QString &surfaceId);
    int count() const { return int(m_views.size()); }

    // Readies the application for the web engine, which loads with the first
    // web view or profile: the context Qt shares between OpenGL users, which
    // the engine reads as it starts. Made here, not with the application, where
    // the windows draw in software (they need none, and it costs start-up).
    static void readyWebEngine();

protected:
    QQmlEngine *engine() const;
    // Properties given to a new web view before it completes (its profile).
    virtual QVariantMap initialProperties(const QString &surfaceId);

private:
    QPointer<QQmlEngine> m_engine;
    QUrl m_componentUrl;
    QQmlComponent *m_component = nullptr;
    QHash<QString, QPointer<QQuickItem>> m_views;
};

} // namespace Quenlark
