#pragma once
// WorkflowAppSection: the App tab. Looks up the selected workflow's own
// front-end and runs its server exactly while the tab shows it (a new
// manifest path: a new server). The tab is offered while the look-up runs or
// once it found one; `offerChanged` tells the screen when that may change.

#include "workflows/WorkflowFrontend.h"
#include "workflows/WorkflowFrontendServerController.h"
#include "workflows/WorkflowSectionContext.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class WorkflowAppSection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the workflows screen")
    // "frontend" (the front-end view over controller), "loading" or "empty";
    // the header texts {name, subtitle, startingDetail}; the load's error
    // (shown in the empty state); the controller of the shown front-end,
    // present only while the App tab shows one.
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QVariantMap header READ header NOTIFY changed)
    Q_PROPERTY(QString loadError READ loadErrorText NOTIFY changed)
    Q_PROPERTY(QString surfaceId READ surfaceId NOTIFY changed)
    Q_PROPERTY(QString directory READ directory NOTIFY changed)
    Q_PROPERTY(Quenlark::WorkflowFrontendServerController *controller READ controller NOTIFY changed)

public:
    explicit WorkflowAppSection(WorkflowSectionContext context, QObject *parent = nullptr);

    const std::optional<WorkflowFrontendDescriptor> &frontend() const { return m_frontend; }
    bool isLoading() const { return m_isLoading; }
    // Whether the App tab is offered: while the look-up runs or once it found one.
    bool offered() const { return m_isLoading || m_frontend.has_value(); }
    const std::optional<QString> &loadError() const { return m_loadError; }
    QString loadErrorText() const { return m_loadError.value_or(QString()); }
    QString state() const;
    QVariantMap header() const;
    QString surfaceId() const;
    QString directory() const;
    WorkflowFrontendServerController *controller() const { return m_controller; }

    // Looks up the workflow's front-end; its answer counts only while the
    // workflow is still selected.
    QCoro::Task<void> load(Workflow workflow);
    // Whether the App tab is the one shown.
    void setShown(bool shown);

    // A new selection, or the selection went away: no front-end, and no
    // server for it.
    void reset();

signals:
    void changed();
    void offerChanged();

private:
    // Makes, keeps or ends the controller so that one runs exactly while the
    // tab shows a front-end.
    void syncController();

    WorkflowSectionContext m_context;
    bool m_shown = false;
    std::optional<WorkflowFrontendDescriptor> m_frontend;
    bool m_isLoading = false;
    std::optional<QString> m_loadError;
    QPointer<WorkflowFrontendServerController> m_controller;
};

} // namespace Quenlark
