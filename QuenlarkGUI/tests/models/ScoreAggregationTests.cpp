/*
 * Checks how score rows are grouped by scorer and reduced to count, mean, minimum, maximum and
 * median. Names are first collected by scorer id, so a row that has just an id can join the group
 * of a named row. Group keys ignore case and surrounding blanks, and the results come back ordered
 * by name.
 */
#include "models/AggregateScore.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Quenlark;

namespace {

ScoreRow row(std::optional<std::string> name, std::optional<std::string> id, double score) {
    ScoreRow r;
    r.id = "s";
    r.scorerName = std::move(name);
    r.scorerId = std::move(id);
    r.score = score;
    return r;
}

} // namespace

TEST(AggregateScore, GroupsByNameAndAttributesIds) {
    EXPECT_TRUE(AggregateScore::compute({}).empty());

    // The first row ties "acc" to Accuracy, the second has just that id in another spelling, and
    // the third matches by name. All three form one group with mean (0.5 + 1 + 0) / 3 = 0.5.
    const auto result = AggregateScore::compute({
        row("Accuracy", "acc", 0.5),
        row(std::nullopt, "ACC ", 1.0),
        row("accuracy ", std::nullopt, 0.0),
    });
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].scorerName, "Accuracy");
    EXPECT_EQ(result[0].count, 3);
    EXPECT_DOUBLE_EQ(result[0].mean, 0.5);
    EXPECT_DOUBLE_EQ(result[0].min, 0.0);
    EXPECT_DOUBLE_EQ(result[0].max, 1.0);
    EXPECT_EQ(result[0].p50, 0.5);
}

TEST(AggregateScore, GroupKeysAndNames) {
    const ScorerNameById names = scorerNamesById({row("First", "x", 1), row("Second", "X", 1), row(" ", "y", 1)});
    // The first name seen for an id wins, ids are compared in lower case, and a blank name leaves
    // y without an entry.
    EXPECT_EQ(names, (ScorerNameById{{"x", "First"}}));
    EXPECT_EQ(scorerGroupKey(row(std::nullopt, " X ", 0), names), "first");
    EXPECT_EQ(scorerGroupKey(row(std::nullopt, "Other", 0), names), "other");
    EXPECT_EQ(scorerGroupKey(row(std::nullopt, "  ", 0), names), "unknown");
    EXPECT_EQ(scorerGroupKey(row(std::nullopt, std::nullopt, 0), names), "unknown");

    const auto unknown = AggregateScore::compute({row(std::nullopt, std::nullopt, 2)});
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0].scorerName, "Unknown");
    // Only an id that no row names: the id, trimmed.
    const auto byId = AggregateScore::compute({row(std::nullopt, " lat ", 2)});
    ASSERT_EQ(byId.size(), 1u);
    EXPECT_EQ(byId[0].scorerName, "lat");
}

TEST(AggregateScore, StatisticsAndOrder) {
    const auto even = AggregateScore::compute({row("m", {}, 4), row("m", {}, 1), row("m", {}, 3), row("m", {}, 2)});
    ASSERT_EQ(even.size(), 1u);
    EXPECT_DOUBLE_EQ(even[0].mean, 2.5);
    EXPECT_DOUBLE_EQ(even[0].min, 1);
    EXPECT_DOUBLE_EQ(even[0].max, 4);
    // Sorted, the scores are 1, 2, 3, 4, and an even count takes the middle pair: (2 + 3) / 2 =
    // 2.5.
    EXPECT_EQ(even[0].p50, 2.5);

    const auto single = AggregateScore::compute({row("m", {}, 7)});
    EXPECT_EQ(single[0].mean, 7);
    EXPECT_EQ(single[0].p50, 7);

    const auto sorted = AggregateScore::compute({row("beta", {}, 1), row("Alpha", {}, 1), row("gamma", {}, 1)});
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].scorerName, "Alpha");
    EXPECT_EQ(sorted[1].scorerName, "beta");
    EXPECT_EQ(sorted[2].scorerName, "gamma");

    // A NaN score must not break the sort.
    const auto withNaN = AggregateScore::compute({row("m", {}, NAN), row("m", {}, 1), row("m", {}, 0)});
    // NaN compares false with any number, so a plain less-than is no valid sort order. Just the
    // count is checked.
    EXPECT_EQ(withNaN[0].count, 3);
}
