#pragma once
// BrowserSurfaceWorkspace: what a browser surface tells the workspace that
// holds it. The terminal workspace implements it: a non-empty address becomes
// the surface's stored address and subtitle, a non-blank title its title, and
// the change is saved with the workspace; its settings choose the search
// engine. The base does nothing and has no settings.

#include <QObject>
#include <QString>
#include <qqmlintegration.h>

#include <optional>

namespace Quenlark {

class AppSettings;

class BrowserSurfaceWorkspace : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Implemented by the terminal workspace")

public:
    using QObject::QObject;
    virtual void updateBrowserSurface(const QString &surfaceId, const std::optional<QString> &address,
                                      const std::optional<QString> &title) {
        Q_UNUSED(surfaceId);
        Q_UNUSED(address);
        Q_UNUSED(title);
    }
    // The user's settings the surface's addresses are read with; none reads defaults.
    virtual const AppSettings *browserSettings() const { return nullptr; }
};

} // namespace Quenlark
