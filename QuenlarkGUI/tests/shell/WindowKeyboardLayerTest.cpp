// The window's keyboard layer: keys reach the content model's navigation, the
// palette opens and closes, toasts go to the notifications it is given, the
// palette's engine data loads through the window's client, and the keyboard
// goes back where it was when an overlay closes (or to the screen's main item
// when that is gone).
#include "shell/WindowKeyboardLayer.h"
#include "commands/KeyboardShortcutSettings.h"
#include "foundation/AppSettings.h"
#include "gateway/QuenlarkClient.h"
#include "notifications/AppNotifications.h"
#include "palette/CommandPaletteController.h"
#include "palette/MarkdownFilePicker.h"
#include "shell/PaletteData.h"
#include "terminal/TerminalSurfaceView.h"
#include "workspaces/SessionStore.h"

#include "support/ScriptedDispatcher.h"
#include "support/TestServices.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Quenlark;

namespace {

class FakeContent : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *client MEMBER client CONSTANT)
    Q_PROPERTY(QString workspacePath MEMBER workspacePath CONSTANT)
    Q_PROPERTY(QObject *sessionStore MEMBER sessionStore CONSTANT)
public:
    QObject *client = nullptr;
    QObject *sessionStore = nullptr;
    QString workspacePath;
    QStringList calls;
public slots:
    bool navigate(const QString &caseName) {
        calls << QStringLiteral("navigate:") + caseName;
        return true;
    }
    void openTerminal(const QString &id) { calls << QStringLiteral("terminal:") + id; }
    void openMarkdownFile(const QUrl &url) { calls << QStringLiteral("markdown:") + url.toLocalFile(); }
};

using testsupport::ScriptedDispatcher;

const char *workflowsReply = R"({"workflows": [{"id": "deploy", "name": "Deploy", "relativePath":
    ".quenlark/workflows/deploy.tsx", "status": "active"}]})";
const char *promptsReply = R"({"prompts": [{"id": "review", "entryFile": ".quenlark/prompts/review.mdx"}]})";
const char *filesReply = R"({"files": ["README.md", "docs/guide.md"]})";

std::vector<std::string> names(const std::vector<Workflow> &workflows) {
    std::vector<std::string> result;
    for (const auto &workflow : workflows)
        result.push_back(workflow.name);
    return result;
}

bool waitForCalls(ScriptedDispatcher &dispatcher, const std::string &method, int count) {
    return QTest::qWaitFor([&] { return dispatcher.count(method) == count; }, 5000);
}

} // namespace

TEST(PaletteDataTest, LoadsAtMostEveryThirtySecondsAndDropsSupersededLoads) {
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    dispatcher->answer("listWorkflows", workflowsReply);
    dispatcher->answer("listPrompts", promptsReply);
    dispatcher->fail("listIssues", "no repository");
    dispatcher->answer("listTickets", R"({"tickets": [{"id": "T-1"}]})");
    dispatcher->answer("listLandings", R"({"landings": [{"id": "L-1", "number": 3, "title": "Land"}]})");
    dispatcher->answer("listAgents", R"({"agents": [{"id": "claude", "name": "Claude", "command": "claude",
        "binaryPath": "/usr/bin/claude", "status": "ready", "hasAuth": true, "hasAPIKey": false, "usable": true,
        "roles": ["coding"]}]})");
    dispatcher->answer("listProjectFiles", filesReply);
    QuenlarkClient client(std::string("/tmp"), dispatcher);
    auto now = std::chrono::steady_clock::time_point{};
    PaletteData data([&now] { return now; });
    QSignalSpy changed(&data, &PaletteData::changed);
    // Counted rather than awaited: a load whose calls all finish at once is
    // applied before refresh() returns.
    const auto appliedLoads = [&changed](int count) {
        return QTest::qWaitFor([&] { return changed.count() >= count; }, 5000) && changed.count() == count;
    };

    // A failing call gives an empty list; the others still land, once.
    data.refresh(&client);
    ASSERT_TRUE(appliedLoads(1));
    EXPECT_EQ(names(data.workflows()), std::vector<std::string>{"Deploy"});
    EXPECT_EQ(data.prompts().size(), 1u);
    EXPECT_TRUE(data.issues().empty());
    ASSERT_EQ(data.tickets().size(), 1u);
    EXPECT_EQ(data.tickets()[0].id, "T-1");
    ASSERT_EQ(data.landings().size(), 1u);
    EXPECT_EQ(data.landings()[0].title, "Land");
    ASSERT_EQ(data.agents().size(), 1u);
    EXPECT_EQ(data.agents()[0].name, "Claude");
    EXPECT_EQ(data.files(), (std::vector<std::string>{"README.md", "docs/guide.md"}));
    EXPECT_EQ(dispatcher->argumentsOf("listProjectFiles").front().value("limit", 0), PaletteData::fileLimit);
    // Issues and landings are asked for the open ones.
    EXPECT_EQ(dispatcher->argumentsOf("listIssues").front().value("state", ""), "open");
    EXPECT_EQ(dispatcher->argumentsOf("listLandings").front().value("state", ""), "open");

    // Within 30 s nothing is asked again.
    now += std::chrono::seconds(29);
    data.refresh(&client);
    for (const char *method : {"listWorkflows", "listPrompts", "listIssues", "listTickets", "listLandings",
                               "listAgents", "listProjectFiles"})
        EXPECT_EQ(dispatcher->count(method), 1) << method;

    // A load that a newer one superseded is dropped when it ends late.
    dispatcher->script("listWorkflows", {R"({"workflows": [{"id": "old", "name": "Old"}]})", true, 1});
    now += std::chrono::seconds(1);
    data.refresh(&client);
    ASSERT_TRUE(waitForCalls(*dispatcher, "listWorkflows", 2));
    dispatcher->script("listWorkflows", {R"({"workflows": [{"id": "new", "name": "New"}]})"});
    dispatcher->answer("listIssues", R"({"issues": [{"id": "I-1", "number": 7, "title": "Crash"}]})");
    now += std::chrono::seconds(30);
    data.refresh(&client);
    ASSERT_TRUE(appliedLoads(2));
    EXPECT_EQ(names(data.workflows()), std::vector<std::string>{"New"});
    ASSERT_EQ(data.issues().size(), 1u);
    dispatcher->release(1);
    EXPECT_FALSE(QTest::qWaitFor([&changed] { return changed.count() > 2; }, 300));
    EXPECT_EQ(names(data.workflows()), std::vector<std::string>{"New"});
    dispatcher->releaseAll();
}

TEST(WindowKeyboardLayerTest, PaletteListsOpenTabsWorkflowsPromptsAndFiles) {
    QTemporaryDir dir;
    AppSettings settings(dir.filePath(QStringLiteral("app.ini")));
    KeyboardShortcutSettings shortcuts(settings, nullptr);
    AppNotifications notifications(nullptr);
    WindowKeyboardLayer layer(shortcuts, settings, notifications);
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    dispatcher->answer("listWorkflows", workflowsReply);
    dispatcher->answer("listPrompts", promptsReply);
    dispatcher->answer("listProjectFiles", filesReply);
    QuenlarkClient client(std::string("/tmp"), dispatcher);
    TestServices services;
    SessionStore::Dependencies noFile; // nothing loaded or saved
    noFile.workspaces = services.workspaces();
    SessionStore store(dir.path(), noFile);
    store.addRunTab(QStringLiteral("run-7"), QStringLiteral("Nightly deploy"));
    FakeContent content;
    content.client = &client;
    content.sessionStore = &store;
    layer.setContent(&content);

    const auto ids = [&layer] {
        std::vector<std::string> result;
        for (const auto &item : layer.palette()->palette()->items())
            result.push_back(item.id);
        return result;
    };
    const auto shows = [&ids](const std::string &id) { return std::ranges::count(ids(), id) == 1; };

    // The list shown when the data lands is rebuilt with it.
    layer.palette()->open(QStringLiteral("deploy"));
    layer.palette()->palette()->appear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows("workflow:.quenlark/workflows/deploy.tsx"); }, 5000));
    layer.palette()->close();

    // Open tabs: the sidebar's entry and the run tab, found by their title.
    layer.palette()->open(QStringLiteral("nightly"));
    layer.palette()->palette()->appear();
    EXPECT_EQ(ids(), (std::vector<std::string>{"tab:run:run-7", "run:run-7"}));
    layer.palette()->close();

    layer.palette()->open(QStringLiteral("/prompt"));
    layer.palette()->palette()->appear();
    EXPECT_TRUE(shows("slash:prompt:review"));
    layer.palette()->close();

    // Files are searched with the typed text.
    layer.palette()->open(QStringLiteral("@guide"));
    layer.palette()->palette()->appear();
    EXPECT_EQ(ids(), std::vector<std::string>{"file:docs/guide.md"});
    layer.palette()->close();
    EXPECT_EQ(dispatcher->count("listWorkflows"), 1);
    dispatcher->releaseAll();
}

TEST(WindowKeyboardLayerTest, NewTabEntriesJoinThePaletteWithTheDetectedAgents) {
    QTemporaryDir dir;
    AppSettings settings(dir.filePath(QStringLiteral("app.ini")));
    KeyboardShortcutSettings shortcuts(settings, nullptr);
    AppNotifications notifications(nullptr);
    WindowKeyboardLayer layer(shortcuts, settings, notifications);
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    dispatcher->answer("listAgents", R"({"agents": [
        {"id": "claude", "name": "Claude Code", "command": "claude", "binaryPath": "/opt/bin/claude",
         "status": "api-key", "hasAuth": true, "hasAPIKey": true, "usable": true, "roles": ["coding"]},
        {"id": "aider", "name": "Aider", "command": "aider", "binaryPath": "", "status": "binary-only",
         "hasAuth": false, "hasAPIKey": false, "usable": false, "roles": []}]})");
    QuenlarkClient client(std::string("/tmp"), dispatcher);
    FakeContent content;
    content.client = &client;
    layer.setContent(&content);
    const auto ids = [&layer](const QString &text) {
        layer.palette()->open(text);
        layer.palette()->palette()->appear();
        std::vector<std::string> result;
        for (const auto &item : layer.palette()->palette()->items())
            result.push_back(item.id);
        layer.palette()->close();
        return result;
    };
    // The agents load when the palette first opens.
    ids("new ");
    ASSERT_TRUE(QTest::qWaitFor([&] { return layer.paletteData()->agents().size() == 2; }, 5000));

    EXPECT_EQ(ids("new "), (std::vector<std::string>{"new-tab.terminal", "new-tab.browser", "new-tab.agent.claude"}));
    EXPECT_EQ(ids("new web"), std::vector<std::string>{"new-tab.browser"});
    EXPECT_EQ(ids("claude").front(), "new-tab.agent.claude");
    EXPECT_EQ(ids("").front(), "command.new");
    const auto commandMode = ids(">new");
    EXPECT_EQ(std::ranges::count_if(commandMode, [](const std::string &id) { return id.starts_with("new-tab."); }), 0);
    EXPECT_EQ(std::ranges::count(commandMode, "command.new"), 0);
    dispatcher->releaseAll();
}

TEST(WindowKeyboardLayerTest, MarkdownPickerOpensOnTheWorkspaceAndHandsTheFileToTheWindow) {
    QTemporaryDir dir;
    AppSettings settings(dir.filePath(QStringLiteral("app.ini")));
    KeyboardShortcutSettings shortcuts(settings, nullptr);
    AppNotifications notifications(nullptr);
    WindowKeyboardLayer layer(shortcuts, settings, notifications);
    FakeContent content;
    content.workspacePath = dir.path();
    layer.setContent(&content);

    EXPECT_TRUE(layer.palette()->perform(CommandPaletteAction::of(CommandPaletteAction::Kind::openMarkdownFilePicker)));
    MarkdownFilePicker *picker = layer.markdownPicker();
    ASSERT_TRUE(picker->active());
    EXPECT_EQ(picker->folder(), QUrl::fromLocalFile(dir.path()));
    picker->accept(QUrl::fromLocalFile(dir.filePath(QStringLiteral("notes.md"))));
    EXPECT_EQ(content.calls, QStringList{QStringLiteral("markdown:") + dir.filePath(QStringLiteral("notes.md"))});
}

TEST(WindowKeyboardLayerTest, KeysPaletteAndNotices) {
    QTemporaryDir dir;
    AppSettings settings(dir.filePath(QStringLiteral("app.ini")));
    KeyboardShortcutSettings shortcuts(settings, nullptr);
    AppNotifications notifications(nullptr);
    WindowKeyboardLayer layer(shortcuts, settings, notifications);
    FakeContent content;
    layer.setContent(&content);

    QQuickWindow window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    layer.setWindow(&window);

    QTest::keyClick(&window, Qt::Key_G);
    QTest::keyClick(&window, Qt::Key_R);
    QTest::keyClick(&window, Qt::Key_G);
    QTest::keyClick(&window, Qt::Key_T);
    EXPECT_EQ(content.calls, (QStringList{"navigate:runs", "terminal:default"}));

    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(layer.palette()->visible());
    EXPECT_EQ(layer.palette()->palette()->query(), QStringLiteral(">"));
    layer.palette()->close();

    // A chord's notice becomes a toast.
    QTest::keyClick(&window, Qt::Key_B, Qt::MetaModifier);
    QTest::keyClick(&window, Qt::Key_Comma);
    ASSERT_EQ(notifications.toasts().size(), 1u);
    EXPECT_EQ(notifications.toasts()[0].title, QStringLiteral("Command Palette"));
    EXPECT_EQ(notifications.toasts()[0].message, QStringLiteral("Rename tab is not available yet."));

    // A key the window cannot perform yet is left alone.
    QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(content.calls.size(), 2);
}

namespace {

// The frame of a main window as the keyboard layer sees it: the terminal
// layer, the current screen (a field Tab reaches, then its list, then the
// item that has the focus before an overlay opens, in the screen's loader
// with the screen's own confirmation dialog) and an overlay's loader with a
// field.
const char *focusScene = R"(
import QtQuick
import Quenlark.Controls as Shared
Item {
    width: 400; height: 300
    Item {
        id: terminals
        objectName: "terminal.layer"
        property bool active: false
        anchors.fill: parent
        visible: active
    }
    Item {
        objectName: "app.screen"
        anchors.fill: parent
        visible: !terminals.active
        Loader {
            anchors.fill: parent
            sourceComponent: Item {
                Column {
                    TextInput { objectName: "screen.search"; width: 100; height: 20; activeFocusOnTab: true }
                    ListView {
                        objectName: "screen.list"
                        width: 100; height: 100
                        model: 3
                        delegate: Text { text: index }
                    }
                    Item { objectName: "screen.prior"; width: 100; height: 20 }
                }
                // The screen's own confirmation, hidden when answered.
                Shared.ConfirmDialog {
                    objectName: "screen.confirmation"
                    visible: false
                    title: "Delete?"
                    confirmText: "Delete"
                    confirmObjectName: "screen.confirmation.action"
                    dismissObjectName: "screen.confirmation.button"
                }
            }
        }
    }
    Loader {
        objectName: "overlay"
        property bool focusReturnsWhenClosed: true
        anchors.fill: parent
        active: false
        sourceComponent: TextInput { objectName: "overlay.field"; width: 100; height: 20 }
    }
}
)";

} // namespace

TEST(WindowKeyboardLayerTest, AClosedOverlayGivesTheKeyboardBackOrToTheScreensMainItem) {
    TestServices services;
    WindowKeyboardLayer layer(services.shortcuts(), services.settings(), services.toasts());
    FakeContent content;
    layer.setContent(&content);

    // What happens to the item that had the focus while the overlay is open,
    // and which item has the focus once it has closed.
    enum class Opened { overlay, cheatSheet, palette, screenConfirmation, screenConfirmationActionDefault };
    struct Case {
        const char *name;
        Opened opened;
        std::function<void(QQuickItem *scene, QQuickItem *prior)> meanwhile;
        const char *expected;
    };
    const std::function<QQuickItem *(QQuickItem *, const char *)> named = [&named](QQuickItem *item,
                                                                                   const char *name) -> QQuickItem * {
        if (item->objectName() == QLatin1String(name))
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = named(child, name))
                return found;
        return nullptr;
    };
    const std::vector<Case> cases{
        {"kept", Opened::overlay, [](QQuickItem *, QQuickItem *) {}, "screen.prior"},
        {"kept, cheat sheet", Opened::cheatSheet, [](QQuickItem *, QQuickItem *) {}, "screen.prior"},
        {"kept, palette", Opened::palette, [](QQuickItem *, QQuickItem *) {}, "screen.prior"},
        {"destroyed", Opened::overlay, [](QQuickItem *, QQuickItem *prior) { delete prior; }, "screen.list"},
        {"destroyed, cheat sheet", Opened::cheatSheet, [](QQuickItem *, QQuickItem *prior) { delete prior; },
         "screen.list"},
        {"destroyed, palette", Opened::palette, [](QQuickItem *, QQuickItem *prior) { delete prior; }, "screen.list"},
        {"kept, screen's confirmation", Opened::screenConfirmation, [](QQuickItem *, QQuickItem *) {}, "screen.prior"},
        {"destroyed, screen's confirmation", Opened::screenConfirmation,
         [](QQuickItem *, QQuickItem *prior) { delete prior; }, "screen.list"},
        // The action has the keyboard while the dialog shows, and lets it go.
        {"kept, screen's confirmation with its action the default", Opened::screenConfirmationActionDefault,
         [](QQuickItem *, QQuickItem *) {}, "screen.prior"},
        {"hidden", Opened::overlay, [](QQuickItem *, QQuickItem *prior) { prior->setVisible(false); }, "screen.list"},
        // The screen was replaced by one that names its main item.
        {"screen replaced, marked item", Opened::overlay,
         [named](QQuickItem *scene, QQuickItem *prior) {
             delete prior;
             delete named(scene, "screen.list");
             named(scene, "screen.search")->setProperty("mainFocusItem", true);
         },
         "screen.search"},
        // Without a list, the first item Tab reaches.
        {"no list", Opened::overlay,
         [named](QQuickItem *scene, QQuickItem *prior) {
             delete prior;
             delete named(scene, "screen.list");
         },
         "screen.search"},
        // A terminal tab came to the front: its focused pane, not the first one.
        {"terminal tab", Opened::overlay,
         [&services, named](QQuickItem *scene, QQuickItem *prior) {
             delete prior;
             QQuickItem *terminals = named(scene, "terminal.layer");
             for (const char *pane : {"pane.other", "pane.focused"}) {
                 auto *view =
                     new TerminalSurfaceView(services.terminal(), std::nullopt, std::nullopt, std::nullopt, terminals);
                 view->setObjectName(QLatin1String(pane));
                 view->setSize({100, 100});
                 view->setTakesKeyboardWhenShown(std::string_view(pane) == "pane.focused");
             }
             terminals->setProperty("active", true);
         },
         "pane.focused"},
    };

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(focusScene, QUrl(QStringLiteral("qrc:/focus-scene.qml")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QQuickWindow window;
        window.resize(400, 300);
        std::unique_ptr<QQuickItem> scene(qobject_cast<QQuickItem *>(component.create()));
        ASSERT_TRUE(scene) << component.errorString().toStdString();
        scene->setParentItem(window.contentItem());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        layer.setWindow(&window);

        QQuickItem *prior = named(scene.get(), "screen.prior");
        prior->forceActiveFocus();
        ASSERT_EQ(window.activeFocusItem(), prior);
        QQuickItem *overlay = named(scene.get(), "overlay");
        switch (c.opened) {
        case Opened::overlay:
            overlay->setProperty("active", true);
            overlay->property("item").value<QQuickItem *>()->forceActiveFocus();
            break;
        case Opened::cheatSheet: layer.toggleCheatSheet(); break;
        case Opened::palette: QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier); break;
        case Opened::screenConfirmation:
            named(scene.get(), "screen.confirmation")->setVisible(true);
            ASSERT_EQ(window.activeFocusItem(), named(scene.get(), "screen.confirmation.button"));
            break;
        case Opened::screenConfirmationActionDefault:
            named(scene.get(), "screen.confirmation")->setProperty("confirmIsDefault", true);
            named(scene.get(), "screen.confirmation")->setVisible(true);
            ASSERT_EQ(window.activeFocusItem(), named(scene.get(), "screen.confirmation.action"));
            break;
        }
        c.meanwhile(scene.get(), prior);
        switch (c.opened) {
        case Opened::overlay: overlay->setProperty("active", false); break;
        case Opened::cheatSheet: layer.toggleCheatSheet(); break;
        case Opened::palette: layer.palette()->close(); break;
        case Opened::screenConfirmation:
        case Opened::screenConfirmationActionDefault:
            named(scene.get(), "screen.confirmation")->setVisible(false);
            break;
        }
        QQuickItem *expected = named(scene.get(), c.expected);
        ASSERT_TRUE(expected);
        // A list passes the focus on to its current row.
        const auto focused = [&] {
            QQuickItem *item = window.activeFocusItem();
            return item && (item == expected || expected->isAncestorOf(item));
        };
        EXPECT_TRUE(QTest::qWaitFor(focused, 5000))
            << "the focus is on "
            << (window.activeFocusItem() ? window.activeFocusItem()->objectName().toStdString() : "nothing");
        layer.setWindow(nullptr);
    }
}

#include "WindowKeyboardLayerTest.moc"
