// The question a run screen holds until it is answered: asking, asking again,
// answering yes (the question handed over) and no, each saying whether
// anything changed.

#include "runkit/PendingConfirmation.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Quenlark;

namespace {

RunConfirmation denyOn(const char *runId, const char *nodeId, std::optional<std::int64_t> iteration) {
    return {RunConfirmationAction::denyGate,
            runId,
            nodeId,
            iteration,
            std::nullopt,
            QStringLiteral("Deny %1 on %2?").arg(QString::fromLatin1(nodeId), QString::fromLatin1(runId))};
}

} // namespace

TEST(PendingConfirmation, AskAgainAnswerAndForget) {
    const RunConfirmation gate = denyOn("run-1", "review", 2);
    const RunConfirmation otherIteration = denyOn("run-1", "review", 3);
    const RunConfirmation cancel{RunConfirmationAction::cancelRun, "run-2", {}, std::nullopt, std::nullopt,
                                 QStringLiteral("Cancel run-2?")};
    enum class Op { set, take, clear };
    struct Step {
        Op op;
        const RunConfirmation *asked; // for set
        bool changed;                 // set and clear: the answer; take: whether it handed one over
        const RunConfirmation *pendingAfter;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"nothing to answer", {{Op::clear, nullptr, false, nullptr}, {Op::take, nullptr, false, nullptr}}},
        {"asked, then yes",
         {{Op::set, &gate, true, &gate}, {Op::take, nullptr, true, nullptr}, {Op::take, nullptr, false, nullptr}}},
        {"asked, then no",
         {{Op::set, &gate, true, &gate}, {Op::clear, nullptr, true, nullptr}, {Op::clear, nullptr, false, nullptr}}},
        {"the same question twice changes nothing", {{Op::set, &gate, true, &gate}, {Op::set, &gate, false, &gate}}},
        {"another iteration of the gate replaces it",
         {{Op::set, &gate, true, &gate}, {Op::set, &otherIteration, true, &otherIteration}}},
        {"another action replaces it", {{Op::set, &gate, true, &gate}, {Op::set, &cancel, true, &cancel}}},
    };
    for (const Case &c : cases) {
        PendingConfirmation pending;
        for (const Step &step : c.steps) {
            switch (step.op) {
            case Op::set: EXPECT_EQ(pending.set(*step.asked), step.changed) << c.name; break;
            case Op::clear: EXPECT_EQ(pending.clear(), step.changed) << c.name; break;
            case Op::take: {
                const std::optional<RunConfirmation> before = pending.pending();
                const std::optional<RunConfirmation> taken = pending.take();
                EXPECT_EQ(taken.has_value(), step.changed) << c.name;
                EXPECT_EQ(taken, before) << c.name; // the question handed over whole
                break;
            }
            }
            EXPECT_EQ(pending.isPending(), step.pendingAfter != nullptr) << c.name;
            if (step.pendingAfter) {
                EXPECT_EQ(*pending.pending(), *step.pendingAfter) << c.name;
            }
            EXPECT_EQ(pending.message(QStringLiteral("nothing asked")),
                      step.pendingAfter ? step.pendingAfter->message : QStringLiteral("nothing asked"))
                << c.name;
        }
    }
}
