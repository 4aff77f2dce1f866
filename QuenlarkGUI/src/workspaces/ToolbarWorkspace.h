#pragma once
// What the toolbar's workspace title reads of the active terminal tab's
// workspace: its surfaces in layout order, the focused one, and a way to
// focus one. TerminalWorkspaceToolbar implements it over a live
// TerminalWorkspace; the shell's tests fake it.

#include <QObject>
#include <QVariantList>
#include <qqmlintegration.h>

namespace Quenlark {

class ToolbarWorkspace : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Implemented by the terminal workspace")
    // Each entry: {"id": canonical upper-case UUID text, "title", "subtitle"}.
    Q_PROPERTY(QVariantList orderedSurfaces READ orderedSurfaces NOTIFY surfacesChanged)
    // The focused surface's id text; empty when none is focused.
    Q_PROPERTY(QString focusedSurfaceId READ focusedSurfaceId NOTIFY focusedSurfaceIdChanged)

public:
    using QObject::QObject;

    virtual QVariantList orderedSurfaces() const = 0;
    virtual QString focusedSurfaceId() const = 0;
    // Does nothing for an id that names no surface of the workspace.
    Q_INVOKABLE virtual void focusSurface(const QString &surfaceId) = 0;

signals:
    void surfacesChanged();
    void focusedSurfaceIdChanged();
};

} // namespace Quenlark
