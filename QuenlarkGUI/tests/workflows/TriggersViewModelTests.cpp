// The cron triggers screen over a scripted engine: only the latest load
// applies, busy rows, the delete confirmation, the create form's validation
// and submit, and a toggle that ends after a reload.

#include "workflows/TriggersViewModel.h"

#include "gateway/QuenlarkClient.h"
#include "support/ScriptedDispatcher.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace Quenlark;
using nlohmann::json;
using testsupport::ScriptedDispatcher;

namespace {

json cron(const char *id, bool enabled = true) {
    return {{"id", id}, {"pattern", "0 8 * * *"}, {"workflowPath", "wf/nightly.tsx"}, {"enabled", enabled}};
}

std::string list(const std::vector<json> &crons) { return json{{"crons", crons}}.dump(); }

struct Triggers : ::testing::Test {
    std::shared_ptr<ScriptedDispatcher> engine = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/tmp"), engine};
    TriggersViewModel model{&client};
    QAbstractItemModelTester tester{model.rowsModel()};

    void TearDown() override { engine->releaseAll(); }

    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto &c : model.crons())
            out.push_back(c.id);
        return out;
    }
    QVariant row(int index, TriggerListRow::Role role) {
        return model.rowsModel()->data(model.rowsModel()->index(index, 0), role);
    }
    void load(const std::vector<json> &crons) {
        engine->answer("listCrons", list(crons));
        QCoro::waitFor(model.loadCrons());
    }
};

} // namespace

TEST_F(Triggers, StartsLoadingAndShowsListEmptyOrError) {
    EXPECT_TRUE(model.isLoading());
    EXPECT_EQ(model.contentState(), QStringLiteral("loading"));
    load({});
    EXPECT_EQ(model.contentState(), QStringLiteral("empty"));
    load({cron("cron-1"), cron("cron-2", false)});
    EXPECT_EQ(model.contentState(), QStringLiteral("list"));
    EXPECT_EQ(ids(), (std::vector<std::string>{"cron-1", "cron-2"}));
    EXPECT_EQ(row(1, TriggerListRow::BadgeRole).toString(), QStringLiteral("DISABLED"));
    EXPECT_EQ(row(0, TriggerListRow::NextRole).toString(), QStringLiteral("-"));

    // A failed reload keeps the rows behind the error view; Retry leaves it at once.
    engine->fail("listCrons", "Local method listCrons is unavailable without the Quenlark runtime");
    QCoro::waitFor(model.loadCrons());
    EXPECT_EQ(model.contentState(), QStringLiteral("error"));
    EXPECT_EQ(model.loadErrorText(),
              QStringLiteral("Local method listCrons is unavailable without the Quenlark runtime"));
    EXPECT_EQ(model.crons().size(), 2u);
    engine->script("listCrons", {list({cron("cron-1")}), true, 1});
    auto retry = model.loadCrons();
    EXPECT_EQ(model.contentState(), QStringLiteral("list"));
    EXPECT_TRUE(model.isLoading());
    engine->release(1);
    QCoro::waitFor(std::move(retry));
    EXPECT_EQ(ids(), std::vector<std::string>{"cron-1"});
}

TEST_F(Triggers, OnlyTheLatestLoadApplies) {
    for (bool firstFails : {false, true}) {
        engine->script("listCrons", {firstFails ? "old error" : list({cron("old")}), !firstFails, 1});
        engine->script("listCrons", {list({cron("new")}), true, 2});
        const int before = engine->count("listCrons");
        auto first = model.loadCrons();
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("listCrons") == before + 1; }, 5000));
        auto second = model.loadCrons();
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("listCrons") == before + 2; }, 5000));
        engine->release(2);
        QCoro::waitFor(std::move(second));
        EXPECT_FALSE(model.isLoading());
        EXPECT_EQ(ids(), std::vector<std::string>{"new"});
        engine->release(1);
        QCoro::waitFor(std::move(first));
        EXPECT_EQ(ids(), std::vector<std::string>{"new"}) << firstFails;
        EXPECT_FALSE(model.loadError().has_value()) << firstFails;
    }
}

TEST_F(Triggers, BusyRowsAndToggleResults) {
    load({cron("a"), cron("b", false)});
    engine->script("toggleCron", {"{}", true, 1});
    auto toggle = model.toggleTrigger(model.crons()[0]);
    EXPECT_TRUE(model.isBusy("a"));
    EXPECT_EQ(row(0, TriggerListRow::BadgeRole).toString(), QStringLiteral("UPDATING"));
    EXPECT_FALSE(row(1, TriggerListRow::BusyRole).toBool()); // the other row keeps its buttons
    model.scheduleToggle(QStringLiteral("a"));               // a busy row starts nothing
    model.requestDelete(QStringLiteral("a"));
    EXPECT_FALSE(model.hasDeleteTarget());
    engine->release(1);
    QCoro::waitFor(std::move(toggle));
    EXPECT_FALSE(model.isBusy("a"));
    EXPECT_FALSE(model.crons()[0].enabled);
    EXPECT_EQ(engine->count("toggleCron"), 1);
    EXPECT_EQ(engine->argumentsOf("toggleCron")[0], (json{{"cronID", "a"}, {"enabled", false}}));

    engine->fail("toggleCron", "engine said no");
    QCoro::waitFor(model.toggleTrigger(model.crons()[1]));
    EXPECT_EQ(model.actionErrorText(), QStringLiteral("Toggle failed: engine said no"));
    EXPECT_FALSE(model.crons()[1].enabled);
    EXPECT_FALSE(model.isBusy("b"));

    // A success clears the banner; a trigger that left the list changes nothing.
    engine->answer("toggleCron", "{}");
    CronSchedule gone;
    gone.id = "gone";
    QCoro::waitFor(model.toggleTrigger(gone));
    EXPECT_FALSE(model.actionError().has_value());
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(Triggers, AToggleEndingAfterAReloadSetsTheStateThatWasSent) {
    load({cron("a", true)});
    engine->script("toggleCron", {"{}", true, 1});
    auto toggle = model.toggleTrigger(model.crons()[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("toggleCron") == 1; }, 5000));
    load({cron("a", false)}); // the engine already lists the new state
    engine->release(1);
    QCoro::waitFor(std::move(toggle));
    EXPECT_FALSE(model.crons()[0].enabled);
}

TEST_F(Triggers, DeleteAfterConfirmation) {
    EXPECT_EQ(model.deleteMessage(), QStringLiteral("This cannot be undone."));
    load({cron("cron-1"), cron("cron-2")});
    model.requestDelete(QStringLiteral("cron-1"));
    EXPECT_EQ(model.deleteMessage(), QStringLiteral("Delete trigger \"cron-1\"? This cannot be undone."));
    model.cancelDelete();
    EXPECT_FALSE(model.hasDeleteTarget());
    EXPECT_EQ(engine->count("deleteCron"), 0);

    engine->fail("deleteCron", "locked");
    model.requestDelete(QStringLiteral("cron-2"));
    QCoro::waitFor(model.deleteTrigger(*model.deleteTarget()));
    EXPECT_EQ(model.actionErrorText(), QStringLiteral("Delete failed: locked"));
    EXPECT_EQ(model.crons().size(), 2u);

    // A success removes every entry with that id and clears the banner.
    load({cron("cron-1"), cron("cron-2"), cron("cron-1")});
    engine->answer("deleteCron", "{}");
    model.requestDelete(QStringLiteral("cron-1"));
    auto target = *model.deleteTarget();
    auto deletion = model.deleteTrigger(target);
    EXPECT_FALSE(model.hasDeleteTarget());
    QCoro::waitFor(std::move(deletion));
    EXPECT_EQ(ids(), std::vector<std::string>{"cron-2"});
    EXPECT_FALSE(model.actionError().has_value());
    EXPECT_EQ(engine->argumentsOf("deleteCron").back(), (json{{"cronID", "cron-1"}}));
}

TEST_F(Triggers, CreateFormValidationAndSubmit) {
    struct Case {
        const char *pattern, *path, *message;
    };
    for (const Case &c : std::initializer_list<Case>{
             {"", "", "Cron pattern and workflow path are required."},
             {"  \n", "wf.tsx", "Cron pattern is required."},
             {"0 8 * * *", " \t", "Workflow path is required."},
             {"0 8 * * *", "wf.tsx", ""},
         })
        EXPECT_EQ(triggerCreateValidationMessage(QString::fromUtf8(c.pattern), QString::fromUtf8(c.path)),
                  QString::fromUtf8(c.message))
            << c.pattern << "|" << c.path;

    load({cron("old")});
    model.toggleCreateForm();
    QCoro::waitFor(model.submitCreate()); // invalid: nothing sent
    EXPECT_EQ(engine->count("createCron"), 0);

    model.setNewPattern(QStringLiteral("  0 8 * * *\n"));
    model.setNewWorkflowPath(QStringLiteral(" wf/new.tsx "));
    engine->fail("createCron", "Local method createCron is unavailable without the Quenlark runtime");
    QCoro::waitFor(model.submitCreate());
    EXPECT_EQ(model.createErrorText(),
              QStringLiteral("Local method createCron is unavailable without the Quenlark runtime"));
    EXPECT_TRUE(model.showCreateForm());
    EXPECT_EQ(model.newPattern(), QStringLiteral("  0 8 * * *\n"));
    model.toggleCreateForm();
    model.toggleCreateForm();
    EXPECT_FALSE(model.createError().has_value());
    EXPECT_EQ(model.newWorkflowPath(), QStringLiteral(" wf/new.tsx "));

    engine->script("createCron", {json{{"cron", cron("new")}}.dump(), true, 1});
    auto create = model.submitCreate();
    EXPECT_TRUE(model.isCreating());
    model.cancelCreate(); // closes and empties the form; the create goes on
    engine->release(1);
    QCoro::waitFor(std::move(create));
    EXPECT_EQ(engine->argumentsOf("createCron").back(),
              (json{{"pattern", "0 8 * * *"}, {"workflowPath", "wf/new.tsx"}}));
    EXPECT_EQ(ids(), (std::vector<std::string>{"new", "old"}));
    EXPECT_FALSE(model.showCreateForm());
    EXPECT_FALSE(model.isCreating());
    EXPECT_TRUE(model.newPattern().isEmpty());
}

TEST(TriggerRows, TimesAndErrorJson) {
    CronSchedule c;
    c.id = "x";
    c.errorJson = " \n ";
    const auto role = [&](bool busy, TriggerListRow::Role r) {
        return TriggerListRow::roleData({c, busy}, r).toString();
    };
    EXPECT_EQ(role(false, TriggerListRow::ErrorJsonRole), QString());
    c.errorJson = " {\"e\":1}";
    EXPECT_EQ(role(false, TriggerListRow::ErrorJsonRole), QStringLiteral(" {\"e\":1}"));
    c.nextRunAtMs = 0;
    EXPECT_EQ(role(false, TriggerListRow::NextRole).size(), 16); // yyyy-MM-dd HH:mm
    EXPECT_EQ(role(false, TriggerListRow::LastRole), QStringLiteral("-"));
    EXPECT_EQ(role(true, TriggerListRow::BadgeRole), QStringLiteral("UPDATING"));
}
