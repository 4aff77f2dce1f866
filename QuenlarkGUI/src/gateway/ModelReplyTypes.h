/*
 * Gives reply-decoding code a printable name for each listed model, through one specialisation of
 * ReplyTypeName per type. The models are only forward declared, which is enough to specialise a
 * template on them, so including this header brings in no model definition. A macro writes the
 * specialisations and is undefined at the end, so it does not spread to the files that include
 * this one.
 */
#pragma once
// The names of the engine's models in reply-decoding messages ("Unable to
// decode libquenlark response as Workspace"). Declarations only: include the
// model's own header to decode it.

#include "gateway/ReplyDecoding.h"

#include <string>

namespace Quenlark {

// These must sit in the same namespace as the models' definitions; elsewhere they would name
// different types, and the specialisations would not apply to the real ones.
struct Workflow;
struct WorkflowDAG;
struct WorkflowDoctorIssue;
struct RunSummary;
struct RunInspection;
struct QuenlarkAgent;
struct MemoryFact;
struct MemoryRecallResult;
struct ScoreRow;
struct AggregateScore;
struct TokenMetrics;
struct LatencyMetrics;
struct CostReport;
struct Ticket;
struct QuenlarkPrompt;
struct PromptInput;
struct Snapshot;
struct PelloryRepo;
struct PelloryWorkflow;
struct PelloryWorkflowRun;
struct PelloryChange;
struct PelloryBookmark;
struct SQLTableInfo;
struct SQLTableSchema;
struct SQLResult;
struct CronSchedule;
struct Approval;
struct ApprovalDecision;
struct Landing;
struct QuenlarkIssue;
struct Workspace;
struct WorkspaceSnapshot;
struct ChatBlock;
struct HijackSession;
struct SearchResult;

// The # operator turns the argument into text exactly as written, so Ticket makes value() return
// "Ticket".
#define QUENLARK_REPLY_TYPE_NAME(Type)                                                                                 \
    template <> struct ReplyTypeName<Type> {                                                                           \
        static std::string value() { return #Type; }                                                                   \
    };

// A specialisation must be visible before the first use that would instantiate ReplyTypeName for
// its type. A new model needs a declaration above and a line here.
QUENLARK_REPLY_TYPE_NAME(Workflow)
QUENLARK_REPLY_TYPE_NAME(WorkflowDAG)
QUENLARK_REPLY_TYPE_NAME(WorkflowDoctorIssue)
QUENLARK_REPLY_TYPE_NAME(RunSummary)
QUENLARK_REPLY_TYPE_NAME(RunInspection)
QUENLARK_REPLY_TYPE_NAME(QuenlarkAgent)
QUENLARK_REPLY_TYPE_NAME(MemoryFact)
QUENLARK_REPLY_TYPE_NAME(MemoryRecallResult)
QUENLARK_REPLY_TYPE_NAME(ScoreRow)
QUENLARK_REPLY_TYPE_NAME(AggregateScore)
QUENLARK_REPLY_TYPE_NAME(TokenMetrics)
QUENLARK_REPLY_TYPE_NAME(LatencyMetrics)
QUENLARK_REPLY_TYPE_NAME(CostReport)
QUENLARK_REPLY_TYPE_NAME(Ticket)
QUENLARK_REPLY_TYPE_NAME(QuenlarkPrompt)
QUENLARK_REPLY_TYPE_NAME(PromptInput)
QUENLARK_REPLY_TYPE_NAME(Snapshot)
QUENLARK_REPLY_TYPE_NAME(PelloryRepo)
QUENLARK_REPLY_TYPE_NAME(PelloryWorkflow)
QUENLARK_REPLY_TYPE_NAME(PelloryWorkflowRun)
QUENLARK_REPLY_TYPE_NAME(PelloryChange)
QUENLARK_REPLY_TYPE_NAME(PelloryBookmark)
QUENLARK_REPLY_TYPE_NAME(SQLTableInfo)
QUENLARK_REPLY_TYPE_NAME(SQLTableSchema)
QUENLARK_REPLY_TYPE_NAME(SQLResult)
QUENLARK_REPLY_TYPE_NAME(CronSchedule)
QUENLARK_REPLY_TYPE_NAME(Approval)
QUENLARK_REPLY_TYPE_NAME(ApprovalDecision)
QUENLARK_REPLY_TYPE_NAME(Landing)
QUENLARK_REPLY_TYPE_NAME(QuenlarkIssue)
QUENLARK_REPLY_TYPE_NAME(Workspace)
QUENLARK_REPLY_TYPE_NAME(WorkspaceSnapshot)
QUENLARK_REPLY_TYPE_NAME(ChatBlock)
QUENLARK_REPLY_TYPE_NAME(HijackSession)
QUENLARK_REPLY_TYPE_NAME(SearchResult)

#undef QUENLARK_REPLY_TYPE_NAME

} // namespace Quenlark
