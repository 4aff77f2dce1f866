/*
 * Builds a live run screen in two steps, session first and then the view model over it, from
 * collaborators kept since construction.
 */
#include "liverun/RunInspectorHost.h"

namespace Quenlark {

RunInspectorHost::RunInspectorHost(LiveRunSessionRegistry &registry, QuenlarkClient *quenlark, LiveRunHooks hooks,
                                   LiveRunServices services)
    : m_registry(registry), m_quenlark(quenlark), m_hooks(std::move(hooks)), m_services(std::move(services)) {}

LiveRunViewModel *RunInspectorHost::makeScreen(const QString &runId, const std::optional<QString> &nodeId,
                                               QObject *parent) const {
    auto session = m_registry.session(runId.toStdString(), m_quenlark);
    // The method is const, so hooks and services stay intact for the next screen.
    return new LiveRunViewModel(m_quenlark, &m_registry, std::move(session), runId, nodeId, m_hooks, m_services,
                                parent);
}

} // namespace Quenlark
