#pragma once
// BrowserSurfaceRegistry: the web views of browser surfaces, all on one named
// persistent profile ("browser": cookies, cache and storage kept between
// runs, shared by every browser surface and by nothing else). The main window
// asks it for a surface's web view to go back, forward or reload, and asks a
// surface's view to focus its address field through it.

#include "surfaces/SurfaceWebViewRegistry.h"

#include <qqmlintegration.h>

class QJSEngine;

namespace Quenlark {

// The base is named with its namespace: the QML type registration looks a
// base up by its full name.
class BrowserSurfaceRegistry : public Quenlark::SurfaceWebViewRegistry {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit BrowserSurfaceRegistry(QQmlEngine *engine, QObject *parent = nullptr);
    static BrowserSurfaceRegistry *create(QQmlEngine *engine, QJSEngine *);
    // The engine's registry (made on first use).
    static BrowserSurfaceRegistry *forEngine(QQmlEngine *engine);

    // The view of that surface takes focus and focuses its address field.
    Q_INVOKABLE void focusAddressBar(const QString &surfaceId) { emit addressBarFocusRequested(surfaceId); }

signals:
    void addressBarFocusRequested(const QString &surfaceId);

protected:
    QVariantMap initialProperties(const QString &surfaceId) override;

private:
    // The "browser" profile (BrowserProfile.qml), made on first use.
    QObject *profile();

    QObject *m_profile = nullptr;
};

} // namespace Quenlark
