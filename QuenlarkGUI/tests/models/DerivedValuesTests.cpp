/*
 * Checks values that models work out from their fields: wait labels, pending state, display names,
 * snippets and paths. Objects are filled in directly, without decoding, and are often changed step
 * by step, so an expectation also depends on the fields set above it.
 */
#include "models/Approval.h"
#include "models/ScoreRow.h"
#include "models/SearchResult.h"
#include "models/Workflow.h"

#include <gtest/gtest.h>

using namespace Quenlark;

TEST(Approval, WaitTimeLabel) {
    Approval approval;
    approval.requestedAt = 1'000'000;
    EXPECT_EQ(approval.waitTimeLabel(1'000'000 + 45'000), "45s");
    // 3 * 3600 + 5 * 60 is 11100 seconds, shown as hours and minutes.
    EXPECT_EQ(approval.waitTimeLabel(1'000'000 + (3 * 3600 + 5 * 60) * 1000), "3h 5m");
    // A clock reading before the request gives zero, not a negative wait.
    EXPECT_EQ(approval.waitTimeLabel(1'000'000 - 10'000), "0s");
}

TEST(Approval, PendingAndSynthetic) {
    // Case, outer blanks and the separator between words do not matter. An empty status counts as
    // pending, but "-" does not.
    const std::pair<const char *, bool> statuses[] = {
        {"Waiting Approval", true}, {"waiting_approval", true}, {"", true},
        {"PAUSED", true},           {" blocked ", true},        {"waitingapproval", true},
        {"approved", false},        {"denied", false},          {"-", false},
    };
    Approval approval;
    for (const auto &[status, pending] : statuses) {
        approval.status = status;
        EXPECT_EQ(approval.isPending(), pending) << status;
    }
    EXPECT_FALSE(approval.isSynthetic());
    approval.source = " Synthetic ";
    EXPECT_TRUE(approval.isSynthetic());
    approval.source = "electric";
    EXPECT_FALSE(approval.isSynthetic());
}

TEST(ScoreRow, DisplayScorerName) {
    ScoreRow row;
    EXPECT_EQ(row.displayScorerName(), "Unknown");
    // A blank name counts as missing, so the scorer id is shown.
    row.scorerName = "   ";
    row.scorerId = "acc";
    EXPECT_EQ(row.displayScorerName(), "acc");
    row.scorerName = " Accuracy ";
    EXPECT_EQ(row.displayScorerName(), "Accuracy");
}

TEST(SearchResult, DisplaySnippet) {
    SearchResult hit;
    EXPECT_EQ(hit.displaySnippet(), std::nullopt);
    // The blank second range is dropped, leaving no empty L20 line.
    hit.snippetRanges = std::vector<SearchSnippetRange>{{"a\nb", 10}, {"   ", 20}};
    EXPECT_EQ(hit.displaySnippet(), "L10: a\nL11: b");
    // "x\n" has an empty second line, hence the gap before L3.
    hit.snippetRanges = std::vector<SearchSnippetRange>{{"x\n", std::nullopt}, {"y", 3}};
    EXPECT_EQ(hit.displaySnippet(), "x\n\nL3: y");

    // An empty range list falls back to snippet and lineNumber.
    hit.snippetRanges = std::vector<SearchSnippetRange>{};
    hit.snippet = "x";
    hit.lineNumber = 3;
    EXPECT_EQ(hit.displaySnippet(), "L3: x");
    hit.lineNumber.reset();
    EXPECT_EQ(hit.displaySnippet(), "x");
    hit.snippet = " \n ";
    EXPECT_EQ(hit.displaySnippet(), std::nullopt);

    EXPECT_EQ(numberedSnippetLines("a\n\nb", std::nullopt), (std::vector<std::string>{"a", "", "b"}));
}

TEST(Workflow, NormalizedRelativePath) {
    Workflow workflow;
    EXPECT_EQ(workflow.normalizedRelativePath(), std::nullopt);
    workflow.relativePath = "  \n";
    EXPECT_EQ(workflow.normalizedRelativePath(), std::nullopt);
    workflow.relativePath = " flows/a.tsx ";
    EXPECT_EQ(workflow.normalizedRelativePath(), "flows/a.tsx");
}
