// The approvals and agents screens loaded offscreen over a scripted engine:
// their named items exist and show the loaded data, the keys walk the list
// and reach the buttons, the deny dialog opens from the Deny button and its
// Cancel sends nothing, and the agents' sections, tags and detail rows show.

#include "dashboard/AgentsViewModel.h"
#include "dashboard/ApprovalsViewModel.h"

#include "gateway/QuenlarkClient.h"
#include "notifications/AppNotifications.h"
#include "support/QuickScreen.h"
#include "support/ScriptedDispatcher.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

using namespace Quenlark;
using nlohmann::json;
using testsupport::ScriptedDispatcher;

namespace {

// The screen's items are searched under its root; "shows" asks the item's own
// visibility and width.
struct LoadedApprovalsView : testsupport::QuickScreen {
    LoadedApprovalsView(QObject *model, const char *source) : QuickScreen(model, QUrl(QString::fromUtf8(source))) {}
    QQuickItem *item(const QString &name) const { return testsupport::findItem(root, name); }
    bool shows(const QString &name) const {
        QQuickItem *found = item(name);
        return found && found->isVisible() && found->width() > 0;
    }
    bool waitShows(const QString &name) const {
        return QTest::qWaitFor([&] { return shows(name); }, 5000);
    }
    void click(const QString &name) {
        ASSERT_TRUE(QQuickTest::qWaitForPolish(&view, 5000));
        QQuickItem *target = item(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        QTest::mouseClick(&view, Qt::LeftButton, {},
                          target->mapToScene({target->width() / 2, target->height() / 2}).toPoint());
    }
};

// The texts of the items under `item`, in the order they are laid out in
// the tree (a Repeater's rows follow it in model order).
QStringList agentCardTexts(QQuickItem *item) {
    QStringList texts;
    for (QQuickItem *child : item->childItems()) {
        const QVariant text = child->property("text");
        if (text.isValid())
            texts << text.toString();
        texts << agentCardTexts(child);
    }
    return texts;
}

json pendingApprovalJson(const char *id, const char *gate) {
    return {{"id", id},
            {"runId", std::string("run-") + id},
            {"nodeId", "gate"},
            {"gate", gate},
            {"status", "pending"},
            {"requestedAt", 1},
            {"source", "synthetic"},
            {"payload", R"({"topic":"retries"})"}};
}

} // namespace

TEST(ApprovalsView, ListsDetailsWalksAndAsksBeforeDenying) {
    auto engine = std::make_shared<ScriptedDispatcher>();
    engine->answer(
        "listPendingApprovals",
        json{{"approvals", {pendingApprovalJson("a1", "Review the plan"), pendingApprovalJson("a2", "Ship it")}}}
            .dump());
    QuenlarkClient client(std::string("/tmp"), engine);
    AppNotifications toasts(nullptr);
    ApprovalsViewModel model(&client, &toasts);
    LoadedApprovalsView loaded(&model, "qrc:/qt/qml/Quenlark/Dashboard/ApprovalsView.qml");
    ASSERT_NE(loaded.root, nullptr) << loaded.errors().toStdString();
    EXPECT_EQ(loaded.root->objectName(), QStringLiteral("approvals.root"));
    EXPECT_TRUE(model.clockRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));

    for (const char *name : {"approvals.pendingList", "approval.row.a1", "approval.row.a2", "approval.approveButton",
                             "approval.denyButton", "approvals.historyToggle", "approvals.detail.payload"})
        EXPECT_TRUE(loaded.waitShows(QString::fromUtf8(name))) << name;
    EXPECT_FALSE(loaded.shows(QStringLiteral("approvals.detail.placeholder")));
    EXPECT_EQ(loaded.item("approvals.detail.title")->property("text").toString(), QStringLiteral("Review the plan"));
    EXPECT_EQ(loaded.item("approvals.detail.payload")->property("text").toString(),
              QStringLiteral("{\n  \"topic\": \"retries\"\n}"));
    EXPECT_TRUE(loaded.shows(QStringLiteral("approvals.detail.row.Source")));

    // Down selects the second gate; Return moves to Approve.
    loaded.key(Qt::Key_Down);
    EXPECT_EQ(model.selectedId(), std::optional<std::string>("a2"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return loaded.item("approvals.detail.title")->property("text").toString() == "Ship it"; }, 5000));
    loaded.key(Qt::Key_Return);
    EXPECT_TRUE(loaded.item("approval.approveButton")->hasActiveFocus());

    // Deny asks first; Cancel sends nothing.
    loaded.click(QStringLiteral("approval.denyButton"));
    ASSERT_TRUE(model.denyDialogOpen());
    ASSERT_TRUE(loaded.waitShows(QStringLiteral("approval.cancelDenyButton")));
    loaded.click(QStringLiteral("approval.cancelDenyButton"));
    EXPECT_FALSE(model.denyDialogOpen());
    EXPECT_EQ(engine->count("denyNode"), 0);

    // History: an empty one says so; nothing selected shows the placeholder.
    engine->answer("listRecentDecisions", R"({"decisions":[]})");
    loaded.click(QStringLiteral("approvals.historyToggle"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.showHistory() && !model.isLoading(); }, 5000));
    EXPECT_TRUE(loaded.waitShows(QStringLiteral("approvals.historyList")));
    EXPECT_TRUE(loaded.waitShows(QStringLiteral("approvals.detail.placeholder")));
    EXPECT_EQ(model.emptyMessage(), QStringLiteral("No recent decisions"));
}

TEST(ApprovalsView, AFailureReplacesBothColumnsWithRetry) {
    auto engine = std::make_shared<ScriptedDispatcher>();
    engine->fail("listPendingApprovals", "engine unreachable");
    QuenlarkClient client(std::string("/tmp"), engine);
    ApprovalsViewModel model(&client, nullptr);
    LoadedApprovalsView loaded(&model, "qrc:/qt/qml/Quenlark/Dashboard/ApprovalsView.qml");
    ASSERT_NE(loaded.root, nullptr) << loaded.errors().toStdString();
    ASSERT_TRUE(loaded.waitShows(QStringLiteral("approvals.retry")));
    EXPECT_FALSE(loaded.shows(QStringLiteral("approvals.pendingList")));
    engine->answer("listPendingApprovals", R"({"approvals":[]})");
    loaded.click(QStringLiteral("approvals.retry"));
    ASSERT_TRUE(loaded.waitShows(QStringLiteral("approvals.pendingList")));
    EXPECT_TRUE(loaded.waitShows(QStringLiteral("approvals.detail.placeholder")));
}

TEST(AgentsView, ShowsBothSectionsWithTheirTags) {
    auto engine = std::make_shared<ScriptedDispatcher>();
    auto agent = [](const char *id, bool usable) {
        return json{{"id", id},
                    {"name", id},
                    {"command", id},
                    {"binaryPath", usable ? std::string("/usr/bin/") + id : ""},
                    {"status", usable ? "api-key" : "unavailable"},
                    {"hasAuth", false},
                    {"hasAPIKey", usable},
                    {"usable", usable},
                    {"roles", {"coding"}}};
    };
    engine->answer("listAgents", json{{"agents", {agent("claude-code", true), agent("kimi", false)}}}.dump());
    QuenlarkClient client(std::string("/tmp"), engine);
    AgentsViewModel model(&client);
    LoadedApprovalsView loaded(&model, "qrc:/qt/qml/Quenlark/Dashboard/AgentsView.qml");
    ASSERT_NE(loaded.root, nullptr) << loaded.errors().toStdString();
    for (const char *name : {"agents.section.available", "agents.section.notDetected", "agents.tag.usable.claude-code",
                             "agents.tag.availability.kimi", "agents.card.kimi"})
        EXPECT_TRUE(loaded.waitShows(QString::fromUtf8(name))) << name;
    EXPECT_EQ(loaded.item("agents.section.available")->property("text").toString(), QStringLiteral("Available (1)"));
    EXPECT_FALSE(loaded.shows(QStringLiteral("agents.loading")));

    // Each card shows its detail rows, label then value, in order; only the
    // tool not detected is dimmed.
    const QStringList texts = agentCardTexts(loaded.item(QStringLiteral("agents.card.claude-code")));
    const QStringList details{"Status",  "api-key",     "Roles",   "Coding",
                              "Command", "claude-code", "Binary",  "/usr/bin/claude-code",
                              "Auth",    "No",          "API Key", "Yes"};
    const qsizetype first = texts.indexOf(QStringLiteral("Status"));
    ASSERT_GE(first, 0) << texts.join(u'|').toStdString();
    EXPECT_EQ(texts.mid(first, details.size()), details);
    EXPECT_FALSE(loaded.item(QStringLiteral("agents.card.claude-code"))->property("dimmed").toBool());
    EXPECT_TRUE(loaded.item(QStringLiteral("agents.card.kimi"))->property("dimmed").toBool());

    engine->fail("listAgents", "detection failed");
    loaded.click(QStringLiteral("agents.refresh"));
    ASSERT_TRUE(loaded.waitShows(QStringLiteral("agents.retry")));
    EXPECT_FALSE(loaded.shows(QStringLiteral("agents.section.available")));
}
