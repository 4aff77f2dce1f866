// The landings screen's view model over the `pellory` stand-in: filters and
// their command lines, overlapping loads, the selection across reloads, the
// detail tabs fetched once, late answers for another landing or from before
// a review or land, reviews, landing and create, with the stand-in's state
// after each.

#include "hosted/LandingsViewModel.h"

#include "VcsTestSupport.h"

#include <QTest>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

using namespace Quenlark;
using vcstest::DemoProject;

namespace {

std::vector<std::string> landingIds(const std::vector<Landing> &landings) {
    std::vector<std::string> list;
    for (const auto &landing : landings)
        list.push_back(landing.id);
    return list;
}

Landing landingNumbered(const LandingsViewModel &model, std::int64_t number) {
    for (const auto &landing : model.landings())
        if (landing.number == number)
            return landing;
    ADD_FAILURE() << "no landing " << number;
    return {};
}

nlohmann::json stateLanding(DemoProject &demo, int number) {
    const auto state = demo.state();
    for (const auto &landing : state["landings"])
        if (landing.value("number", 0) == number)
            return landing;
    return {};
}

bool waitFor(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 20000); }

} // namespace

TEST(LandingsViewModel, FiltersSendTheirStateAndFilterOnTheClient) {
    DemoProject demo;
    LandingsViewModel model(&demo.client);
    EXPECT_TRUE(model.isLoading());
    QCoro::waitFor(model.loadLandings());
    EXPECT_EQ(model.filterLabel(), QStringLiteral("All"));
    EXPECT_EQ(model.landings().size(), 8u);
    EXPECT_EQ(demo.countOf("land list --json"), 1);
    EXPECT_EQ(model.landings().back().id, "Imported from the old tracker");

    QCoro::waitFor(model.setStateFilter(std::string("open")));
    EXPECT_EQ(model.filterLabel(), QStringLiteral("Open"));
    EXPECT_EQ(demo.countOf("land list --json --state open"), 1);
    EXPECT_EQ(landingIds(model.filteredLandings()),
              (std::vector<std::string>{"landing-1", "Imported from the old tracker"}));

    // "Other" lists everything and keeps the unknown words only.
    QCoro::waitFor(model.setStateFilter(std::string("other")));
    EXPECT_EQ(demo.countOf("land list --json"), 2);
    EXPECT_EQ(landingIds(model.filteredLandings()), (std::vector<std::string>{"landing-7"}));
    QCoro::waitFor(model.setStateFilter(std::string("merged")));
    EXPECT_EQ(demo.countOf("land list --json --state merged"), 1);
    EXPECT_EQ(landingIds(model.filteredLandings()), (std::vector<std::string>{"landing-2"}));
    QCoro::waitFor(model.setStateFilter(std::string("merged")));
    EXPECT_EQ(demo.countOf("land list --json --state merged"), 1);

    // Rows: a ready landing counts as open; review colours by exact word.
    QCoro::waitFor(model.setStateFilter(std::nullopt));
    const auto row = landingListRow(landingNumbered(model, 3));
    EXPECT_EQ(row.symbol, QStringLiteral("circle.fill"));
    EXPECT_EQ(row.symbolColor, QStringLiteral("accent"));
    EXPECT_EQ(row.badge, QStringLiteral("READY "));
    EXPECT_EQ(row.reviewColor, QStringLiteral("danger"));
    EXPECT_EQ(landingListRow(landingNumbered(model, 6)).reviewColor, QStringLiteral("textTertiary"));
    const auto draft = landingListRow(landingNumbered(model, 4));
    EXPECT_EQ(draft.badge, QStringLiteral("DRAFT"));
    EXPECT_EQ(draft.symbolColor, QStringLiteral("info"));

    demo.editState([](nlohmann::json &state) { state["landings"] = nlohmann::json::array(); });
    QCoro::waitFor(model.loadLandings());
    EXPECT_TRUE(model.showEmptyState());
}

TEST(LandingsViewModel, OnlyTheNewestLoadAppliesItsListOrFailure) {
    DemoProject demo;
    LandingsViewModel model(&demo.client);
    demo.setFaults("land list --json --state draft=1500", "land list --json --state draft");
    auto draft = model.setStateFilter(std::string("draft"));
    auto merged = model.setStateFilter(std::string("merged"));
    QCoro::waitFor(std::move(merged));
    EXPECT_FALSE(model.isLoading());
    QCoro::waitFor(std::move(draft));
    EXPECT_FALSE(model.hasError());
    EXPECT_EQ(landingIds(model.filteredLandings()), (std::vector<std::string>{"landing-2"}));

    demo.setFaults("", "land list");
    QCoro::waitFor(model.loadLandings());
    EXPECT_EQ(model.errorText(), QStringLiteral("pellory: land list failed on purpose"));
    EXPECT_EQ(model.landings().size(), 1u);
    demo.setFaults("", "");
    QCoro::waitFor(model.loadLandings());
    EXPECT_FALSE(model.hasError());
}

TEST(LandingsViewModel, SelectionFollowsNumberThenIdAcrossReloads) {
    DemoProject demo;
    LandingsViewModel model(&demo.client);
    QCoro::waitFor(model.loadLandings());
    model.selectLanding(landingNumbered(model, 3));
    ASSERT_TRUE(waitFor([&] { return model.diffText().has_value(); }));
    // The same number under a new id: kept, the record replaced only by id.
    demo.editState([](nlohmann::json &state) { state["landings"][2]["id"] = "lnd_new"; });
    QCoro::waitFor(model.loadLandings());
    EXPECT_EQ(model.selectedId(), "lnd_new");
    EXPECT_EQ(model.selectedNumber(), 3);
    EXPECT_TRUE(model.diffText().has_value());
    // Gone: the selection and the texts are cleared.
    demo.editState([](nlohmann::json &state) { state["landings"].erase(2); });
    QCoro::waitFor(model.loadLandings());
    EXPECT_EQ(model.selectedId(), std::nullopt);
    EXPECT_EQ(model.diffText(), std::nullopt);
    EXPECT_FALSE(model.hasSelectedLanding());

    // A landing without a number: nothing is fetched.
    model.selectLanding(model.landings().back());
    EXPECT_EQ(model.diffText(), std::optional<QString>(QStringLiteral("No diff available")));
    EXPECT_EQ(model.checksText(), std::optional<QString>(QStringLiteral("No checks available")));
    QCoro::waitFor(model.land(model.landings().back()));
    const auto lines = demo.pelloryLines();
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string &line) {
        return line.starts_with("land land") || (line.starts_with("land diff") && line != "land diff 3");
    }));
}

TEST(LandingsViewModel, TabsFetchTheirTextOnceAndLateAnswersAreDropped) {
    DemoProject demo;
    LandingsViewModel model(&demo.client);
    QCoro::waitFor(model.loadLandings());
    model.selectLanding(landingNumbered(model, 1));
    ASSERT_TRUE(waitFor([&] { return model.diffText().has_value(); }));
    EXPECT_EQ(demo.countOf("land view 1 --json"), 1);
    model.selectTab(LandingDetailTab::diff);
    model.selectTab(LandingDetailTab::info);
    model.selectTab(LandingDetailTab::diff);
    EXPECT_EQ(demo.countOf("land diff 1"), 1);
    const auto chunks = model.diffChunks();
    ASSERT_EQ(chunks.size(), 2);
    EXPECT_EQ(chunks[0].toMap()["id"].toString(), QStringLiteral("0:Change kxqpmzvt: Add the review workflow"));
    model.selectTab(LandingDetailTab::checks);
    ASSERT_TRUE(waitFor([&] { return model.checksText().has_value(); }));
    model.selectTab(LandingDetailTab::info);
    model.selectTab(LandingDetailTab::checks);
    EXPECT_EQ(demo.countOf("land checks 1"), 1);

    // Landing 1's late diff and failed checks arrive while landing 3 shows.
    demo.setFaults("land diff 1=1200,land checks 1=1200", "land checks 1");
    auto lateDiff = model.loadDiff(1);
    auto lateChecks = model.loadChecks(1);
    model.selectLanding(landingNumbered(model, 3));
    QCoro::waitFor(std::move(lateDiff));
    QCoro::waitFor(std::move(lateChecks));
    ASSERT_TRUE(waitFor([&] { return model.diffText().has_value(); }));
    EXPECT_EQ(model.diffChunks().size(), 3);
    EXPECT_EQ(model.checksText(), std::nullopt);
    EXPECT_EQ(model.detailLanding()->title, "Keep frames of long runs");

    // Failures of the tab texts are messages in place, not banners.
    demo.setFaults("", "land diff,land checks");
    model.selectLanding(landingNumbered(model, 2));
    ASSERT_TRUE(waitFor([&] { return model.diffText().has_value(); }));
    EXPECT_EQ(*model.diffText(), QStringLiteral("Failed to load diff"));
    model.selectTab(LandingDetailTab::checks);
    ASSERT_TRUE(waitFor([&] { return model.checksText().has_value(); }));
    EXPECT_EQ(*model.checksText(), QStringLiteral("Failed to load checks"));
    EXPECT_FALSE(model.hasActionError());
}

TEST(LandingsViewModel, ReviewsSendTrimmedBodiesAndReselect) {
    DemoProject demo;
    LandingsViewModel model(&demo.client);
    QCoro::waitFor(model.loadLandings());
    model.selectLanding(landingNumbered(model, 3));
    ASSERT_TRUE(waitFor([&] { return model.diffText().has_value(); }));
    model.selectTab(LandingDetailTab::checks);
    ASSERT_TRUE(waitFor([&] { return model.checksText().has_value(); }));

    model.openReview(ReviewAction::approve);
    EXPECT_TRUE(model.reviewSheetShown());
    model.setReviewBody(QStringLiteral("  looks good \n"));
    QCoro::waitFor(model.submitReviewRequest(ReviewAction::approve));
    EXPECT_EQ(demo.countOf("land review 3 approve --json --body looks good"), 1);
    EXPECT_FALSE(model.reviewSheetShown());
    EXPECT_EQ(model.reviewBody(), QString());
    EXPECT_EQ(stateLanding(demo, 3)["reviewStatus"], "approved");
    EXPECT_EQ(model.selectedNumber(), 3);
    // The landing is fetched again, with its checks since that tab shows.
    ASSERT_TRUE(waitFor([&] { return model.checksText().has_value() && model.diffText().has_value(); }));
    EXPECT_EQ(demo.countOf("land view 3 --json"), 2);
    EXPECT_EQ(demo.countOf("land checks 3"), 2);
    EXPECT_EQ(model.detailTab(), LandingDetailTab::checks);

    model.openReview(ReviewAction::comment);
    model.setReviewBody(QStringLiteral("   "));
    QCoro::waitFor(model.submitReviewRequest(ReviewAction::comment));
    EXPECT_EQ(demo.countOf("land review 3 comment --json"), 1);

    // Request changes needs a body; without one nothing is sent.
    model.openReview(ReviewAction::requestChanges);
    model.setReviewBody(QStringLiteral("  "));
    EXPECT_FALSE(model.canSubmitReview());
    QCoro::waitFor(model.submitReviewRequest(ReviewAction::requestChanges));
    EXPECT_EQ(model.actionErrorText(), QStringLiteral("A review body is required when requesting changes"));
    EXPECT_TRUE(model.reviewSheetShown());

    // A failed review keeps the sheet and its text.
    demo.setFaults("", "land review");
    model.setReviewBody(QStringLiteral("split the store"));
    EXPECT_TRUE(model.canSubmitReview());
    QCoro::waitFor(model.submitReviewRequest(ReviewAction::requestChanges));
    EXPECT_EQ(model.actionErrorText(), QStringLiteral("pellory: land review failed on purpose"));
    EXPECT_TRUE(model.reviewSheetShown());
    EXPECT_EQ(model.reviewBody(), QStringLiteral("split the store"));
    EXPECT_FALSE(model.isSubmittingReview());
}

// A detail that read the landing before a review or land and answers after
// the detail fetched again for it: the newer detail stays.
TEST(LandingsViewModel, ADetailReadBeforeAReviewOrLandDoesNotUndoIt) {
    struct Case {
        const char *action;
        std::function<QCoro::Task<void>(LandingsViewModel &)> act;
        std::function<std::optional<std::string>(const Landing &)> field;
        std::string after;
    };
    const Case cases[] = {
        {"review",
         [](LandingsViewModel &model) {
             model.openReview(ReviewAction::approve);
             return model.submitReviewRequest(ReviewAction::approve);
         },
         [](const Landing &landing) { return landing.reviewStatus; }, "approved"},
        {"land", [](LandingsViewModel &model) { return model.land(landingNumbered(model, 1)); },
         [](const Landing &landing) { return landing.state; }, "landed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        DemoProject demo;
        LandingsViewModel model(&demo.client);
        QCoro::waitFor(model.loadLandings());
        const std::string held = demo.workspace / "held";
        demo.setHolds("land view=" + held);
        model.selectLanding(landingNumbered(model, 1));
        ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(held); }));
        const auto diffsAsked = [&] {
            const auto lines = demo.pelloryLines();
            return std::count(lines.begin(), lines.end(), std::string("land diff 1"));
        };

        // The answer, the list and a second detail with its diff come first.
        QCoro::waitFor(c.act(model));
        ASSERT_TRUE(waitFor([&] { return model.diffText().has_value(); }));
        ASSERT_EQ(c.field(*model.selectedLanding()), c.after);
        // Then the first detail, which asks for the diff once it has been applied.
        gatewaytest::writeFile(held, "answer");
        ASSERT_TRUE(waitFor([&] { return diffsAsked() == 2 && model.diffText().has_value(); }));
        EXPECT_EQ(c.field(*model.selectedLanding()), c.after);
        EXPECT_EQ(c.field(landingNumbered(model, 1)), c.after);
        EXPECT_FALSE(model.hasActionError());
    }
}

TEST(LandingsViewModel, LandAfterConfirmationAndCreateUnderAnotherFilter) {
    DemoProject demo;
    LandingsViewModel model(&demo.client);
    QCoro::waitFor(model.loadLandings());
    model.selectLanding(landingNumbered(model, 1));
    model.requestLand();
    EXPECT_EQ(model.landDialogMessage(),
              QStringLiteral("Land #1 \"Add the review workflow\"? This will merge it and cannot be undone."));
    model.cancelLand();
    EXPECT_FALSE(model.landDialogShown());
    EXPECT_EQ(demo.countOf("land land 1 --json"), 0);
    model.requestLand();
    model.confirmLand();
    ASSERT_TRUE(waitFor([&] { return landingNumbered(model, 1).state == std::optional<std::string>("landed"); }));
    EXPECT_EQ(stateLanding(demo, 1)["state"], "landed");
    EXPECT_EQ(model.selectedNumber(), 1);
    EXPECT_FALSE(model.selectedLandingFields()["showLand"].toBool());
    EXPECT_FALSE(model.selectedLandingFields()["showReview"].toBool());

    // A failed land reports in the banner.
    demo.setFaults("", "land land");
    QCoro::waitFor(model.land(landingNumbered(model, 3)));
    EXPECT_EQ(model.actionErrorText(), QStringLiteral("pellory: land land failed on purpose"));
    demo.setFaults("", "");
    model.dismissActionError();

    // Create under "Merged": the open list is loaded once and the new one selected.
    QCoro::waitFor(model.setStateFilter(std::string("merged")));
    model.toggleCreate();
    model.setNewTitle(QStringLiteral("  Ship it  "));
    model.setNewBody(QStringLiteral("  "));
    model.setNewTarget(QStringLiteral("schema"));
    QCoro::waitFor(model.submitCreateRequest());
    EXPECT_EQ(demo.countOf("land create --json --title Ship it --target schema --stack"), 1);
    EXPECT_EQ(model.stateFilter(), std::optional<std::string>("open"));
    EXPECT_EQ(demo.countOf("land list --json --state open"), 1);
    EXPECT_EQ(model.selectedNumber(), 8);
    EXPECT_FALSE(model.showCreate());
    EXPECT_EQ(model.newTitle(), QString());
    EXPECT_FALSE(model.isCreating());

    // A blank title sends nothing.
    model.setNewTitle(QStringLiteral("  "));
    QCoro::waitFor(model.submitCreateRequest());
    EXPECT_EQ(model.actionErrorText(), QStringLiteral("Landing title is required"));
    const auto lines = demo.pelloryLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &line) { return line.starts_with("land create"); }),
              1);
}
