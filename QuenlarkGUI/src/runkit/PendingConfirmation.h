#pragma once
// PendingConfirmation: the question a run screen asks before it acts on a
// run (cancel it, deny one of its gates, rewind it to a frame), held until it
// is answered. The runs screen, the run inspector and the live run each hold
// one per question they can ask. Main thread; no Qt object.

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

// `set` asks (or asks again about something else), `take` answers yes and
// hands the question over, `clear` answers no. Each says whether anything
// changed, so a view model emits its change signal only then.
class PendingConfirmation {
public:
    bool isPending() const { return m_pending.has_value(); }
    const std::optional<RunConfirmation> &pending() const { return m_pending; }
    // The pending question's message, `otherwise` when none is pending.
    QString message(const QString &otherwise) const;

    bool set(RunConfirmation confirmation);
    std::optional<RunConfirmation> take();
    bool clear();

private:
    std::optional<RunConfirmation> m_pending;
};

} // namespace Quenlark
