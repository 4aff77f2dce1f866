#pragma once
// WorkflowSectionContext: what every section of the workflows screen reads
// from the screen that owns it: the engine's client and the screen's
// selection. Each answer a section waits for counts only while the workflow
// it was asked for is still the selected one.

#include "models/Workflow.h"

#include <QPointer>

#include <optional>
#include <string>

namespace Quenlark {

class QuenlarkClient;

struct WorkflowSectionContext {
    QPointer<QuenlarkClient> client;
    // The screen's selection; it outlives every section of that screen.
    const std::optional<Workflow> *selection = nullptr;

    const std::optional<Workflow> &selected() const { return *selection; }
    bool isSelected(const std::string &workflowId) const { return *selection && (*selection)->id == workflowId; }
};

} // namespace Quenlark
