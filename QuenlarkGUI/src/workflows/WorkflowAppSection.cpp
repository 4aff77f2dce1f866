#include "workflows/WorkflowAppSection.h"

#include "foundation/QtText.h"
#include "gateway/QuenlarkClient.h"

#include <qcoro/qcorotask.h>

namespace Quenlark {

WorkflowAppSection::WorkflowAppSection(WorkflowSectionContext context, QObject *parent)
    : QObject(parent), m_context(std::move(context)) {}

void WorkflowAppSection::reset() {
    m_frontend.reset();
    m_isLoading = false;
    m_loadError.reset();
    syncController();
    emit changed();
}

void WorkflowAppSection::setShown(bool shown) {
    m_shown = shown;
    syncController();
}

QCoro::Task<void> WorkflowAppSection::load(Workflow workflow) {
    if (!m_context.client || !m_context.isSelected(workflow.id))
        co_return;
    m_isLoading = true;
    m_loadError.reset();
    emit changed();
    emit offerChanged();
    auto answer = m_context.client->getWorkflowFrontend<WorkflowFrontendDescriptor>(workflow);
    if (!m_context.isSelected(workflow.id))
        co_return; // a later selection set the state
    if (answer) {
        m_frontend = std::move(*answer);
    } else {
        m_frontend.reset();
        m_loadError = QString::fromStdString(answer.error().description());
    }
    m_isLoading = false;
    // The screen leaves the tab first when nothing was found.
    emit offerChanged();
    syncController();
    emit changed();
}

QString WorkflowAppSection::state() const {
    if (m_frontend)
        return QStringLiteral("frontend");
    return m_isLoading ? QStringLiteral("loading") : QStringLiteral("empty");
}

QVariantMap WorkflowAppSection::header() const {
    if (!m_frontend)
        return {};
    const auto &d = *m_frontend;
    const std::string detail = d.serverScriptPath ? *d.serverScriptPath
                               : d.entryPath      ? *d.entryPath
                                                  : d.frontendDirectoryPath;
    return {{QStringLiteral("name"), qs(d.manifest.name)},
            {QStringLiteral("subtitle"), qs(d.manifest.framework.value_or("html")) +
                                             QStringLiteral(" frontend served from ") + qs(d.frontendDirectoryPath)},
            {QStringLiteral("startingDetail"), qs(detail)}};
}

QString WorkflowAppSection::surfaceId() const {
    const auto &selected = m_context.selected();
    if (!m_frontend || !selected)
        return {};
    return QStringLiteral("workflow-frontend-") + qs(selected->id) + u'-' + qs(m_frontend->manifest.id);
}

QString WorkflowAppSection::directory() const { return m_frontend ? qs(m_frontend->frontendDirectoryPath) : QString(); }

void WorkflowAppSection::syncController() {
    const bool shown = m_shown && m_frontend && m_context.client;
    if (m_controller && (!shown || m_controller->descriptor().manifestPath != m_frontend->manifestPath)) {
        m_controller->stop();
        m_controller->deleteLater();
        m_controller = nullptr;
        emit changed();
    }
    if (shown && !m_controller) {
        m_controller = new WorkflowFrontendServerController(*m_frontend, qs(m_context.client->cwd()), this);
        m_controller->start();
        emit changed();
    }
}

} // namespace Quenlark
