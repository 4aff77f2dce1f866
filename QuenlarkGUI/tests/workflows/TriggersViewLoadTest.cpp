// The triggers screen and the quick-launch sheet offscreen over a scripted
// engine: the triggers screen shows its rows, walks them with the shared list keys,
// toggles with Return and asks before a delete; its create form opens with
// the validation message and Return in it creates without toggling a row. The sheet shows the suggested inputs,
// launches with Return and cancels with Escape.

#include "workflows/QuickLaunchConfirmSheet.h"
#include "workflows/TriggersViewModel.h"

#include "gateway/QuenlarkClient.h"
#include "support/QuickScreen.h"
#include "support/ScriptedDispatcher.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Quenlark;
using nlohmann::json;
using testsupport::ScriptedDispatcher;

namespace {

using testsupport::QuickScreen;

QUrl workflowsFile(const char *file) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Workflows/") + QLatin1String(file));
}
const QSize screenSize(1000, 720);

json cronJson(const char *id, bool enabled) {
    return {{"id", id},           {"pattern", "0 8 * * *"},       {"workflowPath", ".quenlark/workflows/nightly.tsx"},
            {"enabled", enabled}, {"nextRunAtMs", 1760000000000}, {"errorJson", "{\"message\":\"timeout\"}"}};
}

struct Screens : ::testing::Test {
    std::shared_ptr<ScriptedDispatcher> engine = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/tmp"), engine};
    void TearDown() override { engine->releaseAll(); }
};

} // namespace

TEST_F(Screens, TriggersListToggleDeleteAndCreateForm) {
    engine->answer("listCrons", json{{"crons", {cronJson("cron-1", true), cronJson("cron-2", false)}}}.dump());
    engine->answer("toggleCron", "{}");
    TriggersViewModel model(&client);
    QuickScreen screen(&model, workflowsFile("TriggersView.qml"), screenSize);
    ASSERT_NE(screen.root, nullptr) << screen.errors().toStdString();
    EXPECT_EQ(screen.root->objectName(), "triggers.root");
    ASSERT_TRUE(screen.waitShows(QStringLiteral("trigger.row.cron-2")));
    EXPECT_TRUE(screen.shows(QStringLiteral("trigger.error.cron-1")));
    EXPECT_TRUE(screen.shows(QStringLiteral("trigger.toggle.cron-1")));

    // Down to the second row; Return enables it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.item(QStringLiteral("triggers.list"))->hasActiveFocus(); }, 5000));
    screen.key(Qt::Key_Down);
    screen.key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("toggleCron") == 1; }, 5000));
    EXPECT_EQ(engine->argumentsOf("toggleCron")[0], (json{{"cronID", "cron-2"}, {"enabled", true}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.crons()[1].enabled; }, 5000));

    // The delete button asks first; Cancel deletes nothing.
    screen.click(QStringLiteral("trigger.delete.cron-1"));
    ASSERT_TRUE(screen.waitShows(QStringLiteral("triggers.delete.cancel")));
    EXPECT_EQ(model.deleteMessage(), QStringLiteral("Delete trigger \"cron-1\"? This cannot be undone."));
    screen.click(QStringLiteral("triggers.delete.cancel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.hasDeleteTarget(); }, 5000));
    EXPECT_EQ(engine->count("deleteCron"), 0);
    // Asked again, Return keeps it too: Cancel is the default.
    screen.click(QStringLiteral("trigger.delete.cron-1"));
    ASSERT_TRUE(screen.waitShows(QStringLiteral("triggers.delete.cancel")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return screen.item(QStringLiteral("triggers.delete.cancel"))->hasActiveFocus(); }, 5000));
    screen.key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.hasDeleteTarget(); }, 5000));
    EXPECT_EQ(engine->count("deleteCron"), 0);

    screen.click(QStringLiteral("triggers.newButton"));
    ASSERT_TRUE(screen.waitShows(QStringLiteral("triggers.create.form")));
    EXPECT_TRUE(screen.shows(QStringLiteral("triggers.create.validation")));
    EXPECT_FALSE(screen.item(QStringLiteral("triggers.create.submit"))->isEnabled());
    for (char c : std::string("0 9 * * *"))
        QTest::keyClick(&screen.view, c);
    EXPECT_EQ(model.newPattern(), QStringLiteral("0 9 * * *"));
    EXPECT_EQ(model.createValidationMessage(), QStringLiteral("Workflow path is required."));

    // Return in a field of the form creates the trigger and goes no further:
    // the selected row behind the form keeps its state.
    engine->answer("createCron", json{{"cron", cronJson("cron-3", true)}}.dump());
    screen.key(Qt::Key_Tab);
    for (char c : std::string("a.tsx"))
        QTest::keyClick(&screen.view, c);
    ASSERT_EQ(model.newWorkflowPath(), QStringLiteral("a.tsx"));
    screen.key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("createCron") == 1 && !model.showCreateForm(); }, 5000));
    EXPECT_EQ(engine->count("toggleCron"), 1);
}

// The shared list keys: Home, End and the page keys reach the ends, and
// Return and Delete act on the row they reached.
TEST_F(Screens, TriggersWalkWithTheSharedListKeys) {
    engine->answer(
        "listCrons",
        json{{"crons", {cronJson("cron-1", true), cronJson("cron-2", true), cronJson("cron-3", true)}}}.dump());
    engine->answer("toggleCron", "{}");
    TriggersViewModel model(&client);
    QuickScreen screen(&model, workflowsFile("TriggersView.qml"), screenSize);
    ASSERT_NE(screen.root, nullptr) << screen.errors().toStdString();
    ASSERT_TRUE(screen.waitShows(QStringLiteral("trigger.row.cron-3")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.item(QStringLiteral("triggers.list"))->hasActiveFocus(); }, 5000));
    for (const auto &[key, row] : std::vector<std::pair<Qt::Key, int>>{
             {Qt::Key_End, 2}, {Qt::Key_Up, 1}, {Qt::Key_Home, 0}, {Qt::Key_PageDown, 2}, {Qt::Key_PageUp, 0}}) {
        screen.key(key);
        EXPECT_EQ(screen.root->property("currentIndex").toInt(), row) << key;
    }
    screen.key(Qt::Key_End);
    screen.key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("toggleCron") == 1; }, 5000));
    EXPECT_EQ(engine->argumentsOf("toggleCron")[0], (json{{"cronID", "cron-3"}, {"enabled", false}}));
    screen.key(Qt::Key_Home);
    screen.key(Qt::Key_Delete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.hasDeleteTarget(); }, 5000));
    EXPECT_EQ(model.deleteTarget()->id, "cron-1");
}

TEST_F(Screens, TriggersShowsTheLoadError) {
    TriggersViewModel model(&client); // listCrons is not served: the local road's error
    QuickScreen screen(&model, workflowsFile("TriggersView.qml"), screenSize);
    ASSERT_NE(screen.root, nullptr) << screen.errors().toStdString();
    ASSERT_TRUE(screen.waitShows(QStringLiteral("triggers.retry")));
    EXPECT_EQ(model.loadErrorText(),
              QStringLiteral("Local method listCrons is unavailable without the Quenlark runtime"));
}

TEST_F(Screens, QuickLaunchSheetLaunchesWithReturnAndCancelsWithEscape) {
    engine->answer("runWorkflow", R"({"runId":"run-7"})");
    Workflow workflow;
    workflow.id = "nightly";
    workflow.name = "Nightly";
    workflow.relativePath = ".quenlark/workflows/nightly.tsx";
    QStringList launched;
    int dismissed = 0;
    QuickLaunchConfirmSheet sheet(
        &client, workflow,
        {{"Environment", "env", "string", std::nullopt, true}, {"Replicas", "replicas", "number", "2", false}},
        {{"env", JSONValue::string("staging")}}, QStringLiteral("Picked staging."),
        QStringLiteral("ship it to staging"), {[&](const QString &id) { launched << id; }, [&] { ++dismissed; }});
    QuickScreen screen({{QStringLiteral("sheet"), QVariant::fromValue(static_cast<QObject *>(&sheet))}},
                       workflowsFile("QuickLaunchConfirmSheetView.qml"), screenSize);
    ASSERT_NE(screen.root, nullptr) << screen.errors().toStdString();
    EXPECT_TRUE(screen.waitShows(QStringLiteral("quickLaunch.notes")));
    EXPECT_TRUE(screen.shows(QStringLiteral("quickLaunch.prompt")));
    EXPECT_FALSE(screen.shows(QStringLiteral("quickLaunch.noInputs")));
    QQuickItem *env = screen.item(QStringLiteral("quickLaunch.field.env"));
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->property("text").toString(), QStringLiteral("staging"));
    EXPECT_EQ(screen.item(QStringLiteral("quickLaunch.field.replicas"))->property("text").toString(),
              QStringLiteral("2"));

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return screen.item(QStringLiteral("quickLaunch.card"))->hasActiveFocus(); }, 5000));
    screen.key(Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1);
    screen.key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launched.isEmpty(); }, 5000));
    EXPECT_EQ(launched, QStringList{QStringLiteral("run-7")});
    EXPECT_EQ(engine->argumentsOf("runWorkflow")[0].at("inputs"), (json{{"env", "staging"}, {"replicas", 2}}));
    QTest::mouseClick(&screen.view, Qt::LeftButton, {}, QPoint(8, screen.view.height() - 8)); // the backdrop
    EXPECT_EQ(dismissed, 2);
}

// The quick launch's two cards: their texts, and a long failure cut after six lines.
TEST(QuickLaunchProgressCard, ParsingAndFailureTexts) {
    struct Case {
        bool failed;
        QString message;
        const char *shown;
        const char *hidden;
        QString text;
    };
    const QString longMessage = QString(QStringLiteral("The prompt names no input this workflow takes. ")).repeated(30);
    const std::vector<Case> cases = {
        {false, {}, "quickLaunch.parsing.text", "quickLaunch.error", QStringLiteral("Parsing prompt for Deploy…")},
        {true, longMessage, "quickLaunch.error.title", "quickLaunch.parsing", QStringLiteral("Quick-launch failed")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        testsupport::QuickScreen screen(
            {{"workflowName", QStringLiteral("Deploy")}, {"failed", c.failed}, {"message", c.message}},
            QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Workflows/QuickLaunchProgressCard.qml")), {900, 700});
        ASSERT_TRUE(screen.ready()) << screen.errors().toStdString();
        ASSERT_TRUE(screen.waitShows(QString::fromLatin1(c.shown)));
        EXPECT_EQ(screen.item(QString::fromLatin1(c.shown))->property("text").toString(), c.text);
        EXPECT_FALSE(screen.shows(QString::fromLatin1(c.hidden)));
        if (c.failed) {
            QQuickItem *message = screen.item(QStringLiteral("quickLaunch.progress.message"));
            EXPECT_EQ(message->property("lineCount").toInt(), 6);
            EXPECT_TRUE(message->property("truncated").toBool());
            EXPECT_LE(screen.item(QStringLiteral("quickLaunch.error"))->width(), 520);
            EXPECT_EQ(screen.item(QStringLiteral("quickLaunch.error"))->y(), 160);
        }
    }
}
