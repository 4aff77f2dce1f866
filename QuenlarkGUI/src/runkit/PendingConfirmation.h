#pragma once
// PendingConfirmation: the question a run screen asks before it acts on a
// run (cancel it, deny one of its gates, rewind it to a frame), held until it
// is answered (controls/PendingQuestion). The runs screen, the run inspector
// and the live run each hold one per question they can ask. Main thread; no
// Qt object.

#include "controls/PendingQuestion.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace Quenlark {

enum class RunConfirmationAction { cancelRun, denyGate, rewind };

// The action asked about and what it acts on: the run, the gate it denies
// (node and iteration) or the frame it rewinds to; and the message the
// confirmation shows (empty when the dialog words it itself).
struct RunConfirmation {
    RunConfirmationAction action = RunConfirmationAction::cancelRun;
    std::string runId;
    std::string nodeId;
    std::optional<std::int64_t> iteration;
    std::optional<std::int64_t> frameNo;
    QString message;

    friend bool operator==(const RunConfirmation &, const RunConfirmation &) = default;
};

using PendingConfirmation = PendingQuestion<RunConfirmation>;

} // namespace Quenlark
