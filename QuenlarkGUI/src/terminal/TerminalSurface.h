#pragma once
// TerminalSurface: a terminal surface backed by a TerminalSurfaceModel and an
// optional byte transport. While it is in a window the model's connection is
// prepared and the transport attached; when it leaves the window the model
// stops (which stops the transport). Its content is a TerminalView running
// the command itself (the transport's bytes go only to the model), given the
// model's callbacks. Main thread.

#include "terminal/TerminalServices.h"
#include "terminal/TerminalSurfaceModel.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace Quenlark {

class TerminalView;

class TerminalSurface : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created with its transport in C++")

public:
    // The view runs with `services`.
    TerminalSurface(const TerminalServices &services, TerminalPTYTransport *transport, const QString &sessionId,
                    const QString &command, const QString &workingDirectory, TerminalCallbacks callbacks,
                    QQuickItem *parent = nullptr);
    ~TerminalSurface() override;

    TerminalSurfaceModel &model() { return m_model; }
    TerminalView *terminalView() const { return m_view; }

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void shown();
    void removed();

    TerminalSurfaceModel m_model;
    QPointer<TerminalPTYTransport> m_transport;
    QPointer<TerminalView> m_view;
    bool m_shown = false;
};

} // namespace Quenlark
