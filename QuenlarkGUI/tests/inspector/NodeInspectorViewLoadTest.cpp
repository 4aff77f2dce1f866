// The node inspector panel loaded offscreen over a store fed by the scripted
// provider: a task on its Output tab, a failed task with its banner, a
// sequence with its role sentence, a ghost with its banner, no selection;
// named items by objectName, copies read back from the clipboard.

#include "InspectorTestSupport.h"

#include "foundation/AppSettings.h"
#include "inspector/NodeInspectorViewModel.h"
#include "inspector/OutputTabController.h"
#include "support/QuickScreen.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Quenlark;
using namespace inspectortest;

namespace {

// An item's own text has to match whole, so "summary:" is found only where one item shows exactly
// that. In Qt Quick, isVisible() is already false under a hidden parent, so text in a hidden
// branch never counts. Visible doesn't mean on screen: a row scrolled out of view still matches.
bool showsVisibleText(QQuickItem *root, const QString &text) {
    if (root->isVisible() && root->property("text").toString() == text)
        return true;
    for (QQuickItem *child : root->childItems())
        if (showsVisibleText(child, text))
            return true;
    return false;
}

// Answers every fetch with the given response.
struct FixedOutputFetcher final : NodeOutputFetching {
    // The strings come in by value, so the coroutine frame owns them. Returning the member copies
    // it, which leaves the same reply ready for the next fetch.
    QCoro::Task<NodeOutputResult> getNodeOutput(std::string, std::string, std::optional<std::int64_t>) override {
        ++fetches;
        co_return reply;
    }
    // A test that wants another answer must replace this before it selects a node, since a fetch
    // takes the reply as it stands at that moment.
    NodeOutputResult reply;
    int fetches = 0;
};

// Builds on the plain tree node and adds a task part, with nodeId also used as the node's name.
// The given props are merged in key by key, so props already on the node stay unless the same key
// is passed.
json taskNode(std::int64_t id, std::string nodeId, std::string state, json props) {
    json node = devtoolstest::node(id, json::array(), state);
    node["task"] = {{"nodeId", nodeId}, {"kind", "agent"}, {"iteration", 0}};
    node["name"] = nodeId;
    for (auto &[key, value] : props.items())
        node["props"][key] = value;
    return node;
}

// A run whose tree has a finished task 2, a failed task 4 and a sequence 3.
struct PanelFixture {
    // The run is connected and settled first because push sends its snapshot through the
    // provider's last stream. The reply and the services are filled in before the model is built,
    // and a test starts with the first tree applied and nothing selected.
    explicit PanelFixture(AppSettings *settings = nullptr) {
        store.connectRun("r1");
        devtoolstest::settle();
        NodeOutputResponse response;
        response.status = NodeOutputStatus::produced;
        // The row has "extra", which the schema below doesn't describe; the Output tab has to mark
        // it as out of schema.
        response.row = *JSONValue::parse(R"({"summary":"Done","extra":1})")->asObject();
        response.schema = OutputSchemaDescriptor{
            {{"summary", OutputSchemaFieldType::string, false, false, std::string("What was done"), std::nullopt}}};
        fetcher->reply = response;
        NodeInspectorServices services;
        services.output = fetcher;
        // Copies go to the real application clipboard, which is where the tests read them back.
        services.pasteboard = std::make_shared<ClipboardTranscriptPasteboard>();
        services.settings = settings;
        model = std::make_unique<NodeInspectorViewModel>(&store, services);
        push(true);
    }
    // Sends a whole new tree, root 1 with its children, and returns once the store has applied it.
    // With false, task 2 is left out, which is how a test makes a selected node disappear. The
    // fatal assertion ends only this method, and it may stand here because the method returns
    // void.
    void push(bool withFinished) {
        json children = json::array();
        if (withFinished)
            children.push_back(
                taskNode(2, "plan", "finished",
                         {{"output", {{"summary", "Done"}}},
                          {"durationMs", 60000},
                          {"prompt", "Plan it"},
                          {"toolCalls", {{{"id", "c1"}, {"name", "grep"}, {"sideEffect", "read-write"}}}}}));
        children.push_back(
            taskNode(4, "build", "failed", {{"error", "<b>2 tests failed</b>"}, {"errorStack", "at test.ts:1"}}));
        json sequence = devtoolstest::node(3, json::array(), "running");
        sequence["type"] = "sequence";
        children.push_back(sequence);
        // Read before the snapshot is sent, so that the wait sees exactly this one event being
        // counted.
        const auto before = store.eventsApplied();
        provider->last().yield(devtoolstest::snapshot("r1", ++seq, devtoolstest::node(1, children, "running")));
        ASSERT_TRUE(devtoolstest::waitUntil([&] { return store.eventsApplied() == before + 1; }));
    }

    // Member order matters: the store's initializer uses the provider, and the model holds a
    // pointer to the store. Members are destroyed in reverse, so the model goes before the store
    // it points to.
    std::shared_ptr<testsupport::ScriptedProvider> provider = std::make_shared<testsupport::ScriptedProvider>();
    DevToolsStore store{provider};
    // The last sequence number sent. A snapshot takes the next number, a delta runs from this
    // number to the next; after the constructor it is 1, so the first delta goes from 1 to 2. A
    // test that sends its own delta must raise it too.
    std::int64_t seq = 0;
    std::shared_ptr<FixedOutputFetcher> fetcher = std::make_shared<FixedOutputFetcher>();
    std::unique_ptr<NodeInspectorViewModel> model;

    // Sends one delta that changes props of a single node and waits until the store has counted
    // it. The number is raised right after sending, so the next delta starts where this one ended.
    void updateProps(std::int64_t id, json props) {
        const auto before = store.eventsApplied();
        provider->last().yield(
            devtoolstest::delta(seq, seq + 1, {{{"op", "updateProps"}, {"id", id}, {"props", std::move(props)}}}));
        ++seq;
        ASSERT_TRUE(devtoolstest::waitUntil([&] { return store.eventsApplied() == before + 1; }));
    }
};

// The panel over the model, 520 x 800.
struct LoadedPanel : testsupport::QuickScreen {
    // The model is handed over as a plain QObject pointer under the name "model". The tests
    // declare the panel after the fixture, so the view is gone before the model it binds to.
    explicit LoadedPanel(NodeInspectorViewModel *model)
        : QuickScreen({{QStringLiteral("model"), QVariant::fromValue(static_cast<QObject *>(model))}},
                      QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Inspector/NodeInspectorView.qml")), QSize(520, 800)) {}
    // False means either hidden or not created at all. Where the difference matters, a test asks
    // item() for null instead.
    bool visible(const QString &name) const {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
};

} // namespace

TEST(NodeInspectorView, EmptyThenATaskOnItsOutputTab) {
    PanelFixture f;
    LoadedPanel panel(f.model.get());
    ASSERT_NE(panel.root, nullptr) << panel.errors().toStdString();
    EXPECT_TRUE(panel.visible("inspector.empty"));
    EXPECT_TRUE(showsVisibleText(panel.root, "Select a node to inspect"));

    // The tab loads and its output arrives through a coroutine, so both are waited for; the names
    // in the loop below can then be checked at once.
    f.store.selectNode(2);
    WAIT_FOR(panel.visible("inspector.tab.content.output"));
    WAIT_FOR(panel.visible("output.field.summary"));
    for (const char *name :
         {"inspector.header", "inspector.header.state", "inspector.header.copyNodeId", "inspector.props.table",
          "inspector.props.copy.output", "inspector.toolCalls", "inspector.toolCall.c1", "inspector.tab.switcher",
          "inspector.tab.output", "output.produced", "output.field.extra", "output.copy.summary",
          "output.field.help.summary"})
        EXPECT_TRUE(panel.visible(name)) << name;
    EXPECT_FALSE(panel.visible("inspector.error.banner"));
    EXPECT_FALSE(panel.visible("inspector.ghost.banner"));
    EXPECT_FALSE(panel.visible("inspector.role.description"));
    EXPECT_FALSE(panel.visible("inspector.props.openPrompt.prompt")); // no host action
    // The node's name is put in angle brackets and must appear as characters, not be taken for a
    // tag.
    EXPECT_TRUE(showsVisibleText(panel.root, "<plan>"));
    EXPECT_TRUE(showsVisibleText(panel.root, "FINISHED"));
    // The durationMs prop of 60000 is 60 seconds, shown as minutes and seconds.
    EXPECT_TRUE(showsVisibleText(panel.root, "1m 0s"));
    EXPECT_TRUE(showsVisibleText(panel.root, "READ-WRITE"));
    EXPECT_TRUE(showsVisibleText(panel.root, "OUT OF SCHEMA"));
    // Selecting the task and showing its tab must ask for the output just once.
    EXPECT_EQ(f.fetcher->fetches, 1);
    // A short string prop is shown whole and can be selected.
    QQuickItem *stateRow = panel.item("inspector.props.row.state");
    ASSERT_NE(stateRow, nullptr);
    QQuickItem *string = testsupport::findItem(stateRow, "inspector.prop.string");
    ASSERT_NE(string, nullptr);
    EXPECT_TRUE(string->isVisible());
    EXPECT_TRUE(string->property("selectByMouse").toBool());
    // Strings are shown as JSON, so the quotes are part of the expected text.
    EXPECT_EQ(string->property("text").toString(), QStringLiteral("\"finished\""));

    f.model->copyNodeId();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "plan");
    // The cast gives null unless the Output tab is the selected one, so this has to come before
    // the switch to Logs.
    auto *output = qobject_cast<OutputTabController *>(f.model->tabController());
    ASSERT_NE(output, nullptr);
    output->copyField("extra");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "1");
    // A structured prop is copied as compact JSON, without spaces or line breaks.
    f.model->copyProp("toolCalls");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), R"([{"id":"c1","name":"grep","sideEffect":"read-write"}])");

    // Diff and Logs replace the Output tab's view.
    f.model->setSelectedTab("logs");
    WAIT_FOR(panel.visible("inspector.tab.content.logs"));
    // Null, not merely hidden: the Output view must be gone, not kept behind the Logs view.
    EXPECT_EQ(panel.item("inspector.tab.content.output"), nullptr);
}

TEST(NodeInspectorView, FailedSequenceAndGhostNodes) {
    PanelFixture f;
    LoadedPanel panel(f.model.get());
    ASSERT_NE(panel.root, nullptr) << panel.errors().toStdString();

    f.store.selectNode(4);
    WAIT_FOR(panel.visible("inspector.error.banner"));
    EXPECT_EQ(f.model->selectedTab(), "logs"); // failed without "output"
    // Engine text is shown as characters, never as markup.
    EXPECT_TRUE(showsVisibleText(panel.root, "<b>2 tests failed</b>"));
    QQuickItem *retry = panel.item("inspector.error.retry");
    ASSERT_NE(retry, nullptr);
    EXPECT_FALSE(retry->isEnabled());
    EXPECT_TRUE(showsVisibleText(panel.root, "Show Stack"));
    EXPECT_FALSE(panel.visible("inspector.error.stack"));

    // Unlike taskNode, push adds neither a task nor a name to node 3. The panel then shows a role
    // sentence and "node:3", has no tabs, and must drop the banner left from the failed node.
    f.store.selectNode(3);
    WAIT_FOR(panel.visible("inspector.role.description"));
    EXPECT_TRUE(showsVisibleText(panel.root, "Runs children in order, one after another."));
    EXPECT_FALSE(panel.visible("inspector.tab.switcher"));
    EXPECT_FALSE(panel.visible("inspector.error.banner"));
    EXPECT_TRUE(showsVisibleText(panel.root, "node:3"));

    // The finished task leaves the tree while selected: its ghost stays.
    f.store.selectNode(2);
    // The selection has to reach the panel while the node is still in the tree; only then does the
    // next snapshot turn it into a ghost.
    WAIT_FOR(panel.visible("inspector.tab.switcher"));
    f.push(false);
    WAIT_FOR(panel.visible("inspector.ghost.banner"));
    // Fatal, because the expected text below dereferences this optional.
    ASSERT_TRUE(f.model->ghostUnmountedFrameNo());
    EXPECT_TRUE(showsVisibleText(panel.root,
                                 QStringLiteral("This node is no longer in the running tree (unmounted at frame %1).")
                                     .arg(*f.model->ghostUnmountedFrameNo())));
    EXPECT_TRUE(panel.visible("inspector.header"));
    f.model->clearSelection();
    WAIT_FOR(panel.visible("inspector.empty"));
}

TEST(NodeInspectorView, ValuesOpenByPlaceAndStopAtDepthFifty) {
    PanelFixture f;
    LoadedPanel panel(f.model.get());
    ASSERT_NE(panel.root, nullptr) << panel.errors().toStdString();
    f.store.selectNode(2);
    WAIT_FOR(panel.visible("inspector.props.table"));
    // Opening the "output" prop shows its member; its place is kept.
    ValueExpansion *expansion = f.model->propsExpansion();
    // A place is a path that starts with the prop's key. Expansion is kept in the model under that
    // path, not in the QML item, so the test can open a value without clicking.
    expansion->setExpanded("output", true);
    WAIT_FOR(showsVisibleText(panel.root, "summary:"));
    EXPECT_TRUE(showsVisibleText(panel.root, "\"Done\""));

    // A chain of 60 nested arrays, every level opened.
    json nested = "bottom";
    for (int i = 0; i < 60; ++i)
        nested = json::array({nested});
    // The places are opened before the "deep" prop exists, which works because they are only
    // paths. "deep" and 55 child places make 56 open levels, enough to get past the limit of fifty
    // in a chain of 60.
    QString place = "deep";
    expansion->setExpanded(place, true);
    for (int i = 0; i < 55; ++i) {
        place = ValueExpansion::childPlace(place, "0");
        expansion->setExpanded(place, true);
    }
    const auto before = f.store.eventsApplied();
    f.provider->last().yield(
        devtoolstest::delta(f.seq, f.seq + 1, {{{"op", "updateProps"}, {"id", 2}, {"props", {{"deep", nested}}}}}));
    ++f.seq;
    ASSERT_TRUE(devtoolstest::waitUntil([&] { return f.store.eventsApplied() == before + 1; }));
    WAIT_FOR(showsVisibleText(panel.root, "[Depth limit reached]"));
    // The string lies inside all 60 arrays, below the point where the limit text takes over.
    EXPECT_FALSE(showsVisibleText(panel.root, "\"bottom\""));

    // More than 100 children scroll in a list built as it comes into view.
    json big = json::array();
    // 150 numbers, from 0 to 149, put the value above the 100 children at which the scrolling list
    // is used. The first label must be built while the last, far below the visible part, must not.
    for (int i = 0; i < 150; ++i)
        big.push_back(i);
    expansion->setExpanded("big", true);
    const auto beforeBig = f.store.eventsApplied();
    f.provider->last().yield(
        devtoolstest::delta(f.seq, f.seq + 1, {{{"op", "updateProps"}, {"id", 2}, {"props", {{"big", big}}}}}));
    ++f.seq;
    ASSERT_TRUE(devtoolstest::waitUntil([&] { return f.store.eventsApplied() == beforeBig + 1; }));
    WAIT_FOR(panel.visible("inspector.value.children") && showsVisibleText(panel.root, "0:"));
    EXPECT_FALSE(showsVisibleText(panel.root, "149:"));
}

TEST(NodeInspectorView, PropsRowsWalkWithKeysAndValuesOpenOverTheAnimation) {
    PanelFixture f;
    LoadedPanel panel(f.model.get());
    ASSERT_NE(panel.root, nullptr) << panel.errors().toStdString();
    f.store.selectNode(2);
    // Rows follow the sorted keys of the JSON object, so durationMs comes first and output next.
    // The key presses below rely on that order.
    WAIT_FOR(panel.visible("inspector.props.row.durationMs") && panel.visible("inspector.props.row.output"));
    QQuickItem *duration = panel.item("inspector.props.row.durationMs");
    QQuickItem *output = panel.item("inspector.props.row.output");
    // Key events sent to the window go to the item with active focus, so a row must hold it before
    // the first key.
    duration->forceActiveFocus();
    WAIT_FOR(duration->hasActiveFocus());

    // Down walks to the next row; Return opens its object over 0.15 s and
    // Space closes it again.
    QTest::keyClick(&panel.view, Qt::Key_Down);
    WAIT_FOR(output->hasActiveFocus());
    // Searched inside this row only, since the name isn't unique to one prop.
    QQuickItem *body = testsupport::findItem(output, "inspector.value.body");
    ASSERT_NE(body, nullptr);
    // An animation is a QObject but not a visual item, so it is found among the object's children
    // rather than among the child items.
    QObject *animation = body->findChild<QObject *>("inspector.value.animation");
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->property("duration").toInt(), 150);
    const qreal closedHeight = body->height();
    // The spy must exist before the key press to catch the start. Each run signals twice, at start
    // and at stop: 2 after opening, 4 after closing again.
    QSignalSpy runs(animation, SIGNAL(runningChanged(bool)));
    QTest::keyClick(&panel.view, Qt::Key_Return);
    // The model changes within the key press itself; only the height follows over time.
    EXPECT_TRUE(f.model->propsExpansion()->isExpanded("output"));
    WAIT_FOR(runs.count() >= 2 && !animation->property("running").toBool());
    WAIT_FOR(showsVisibleText(panel.root, "summary:"));
    EXPECT_GT(body->height(), closedHeight);
    QTest::keyClick(&panel.view, Qt::Key_Space);
    EXPECT_FALSE(f.model->propsExpansion()->isExpanded("output"));
    WAIT_FOR(runs.count() >= 4 && !animation->property("running").toBool());
    WAIT_FOR(!showsVisibleText(panel.root, "summary:"));
    // An exact comparison: closing must return to the very height measured before, with nothing
    // left over.
    EXPECT_EQ(body->height(), closedHeight);

    // Up walks back; a number doesn't open, so Return copies it. Up at the
    // first row stays.
    QTest::keyClick(&panel.view, Qt::Key_Up);
    WAIT_FOR(duration->hasActiveFocus());
    QTest::keyClick(&panel.view, Qt::Key_Up);
    EXPECT_TRUE(duration->hasActiveFocus());
    QTest::keyClick(&panel.view, Qt::Key_Return);
    // The raw number is copied, not the "1m 0s" shown for it elsewhere.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "60000");
}

// Show Stack and the last partial output open and close over 0.15 s, at once
// under reduce motion; the stack closes with the selection; the partial
// output, closed, opens again collapsed; the stack toggle shows for any
// string stack and for nothing else.
TEST(NodeInspectorView, StackAndPartialOutputOpenAndCloseOverTheirAnimation) {
    for (const bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion ? "reduce motion" : "animated");
        // Each pass gets its own settings file. The directory, the settings, the fixture and the
        // panel are declared in this order so that each outlives what uses it.
        QTemporaryDir dir;
        AppSettings settings(dir.filePath(QStringLiteral("app.ini")));
        settings.setReduceMotion(reduceMotion);
        PanelFixture f(&settings);
        NodeOutputResponse failed;
        failed.status = NodeOutputStatus::failed;
        failed.partial = *JSONValue::parse(R"({"draft":{"a":1}})")->asObject();
        // Replaces the fixture's produced reply before any node is selected, so the first fetch
        // already gets the failure with its partial output.
        f.fetcher->reply = failed;
        LoadedPanel panel(f.model.get());
        ASSERT_NE(panel.root, nullptr) << panel.errors().toStdString();

        f.store.selectNode(4);
        WAIT_FOR(panel.visible("inspector.error.toggleStack"));
        QQuickItem *banner = panel.item("inspector.error.banner");
        // Runs from 0, closed, to 1, fully open.
        const auto opening = [&] { return banner->property("stackOpening").toReal(); };
        // Calls the QML function by name. On the same thread this is a direct call, so the two
        // checks after it see the state before the event loop has run.
        QMetaObject::invokeMethod(banner, "toggleStack");
        EXPECT_TRUE(panel.visible("inspector.error.stack"));
        // Under reduce motion the value is 1 at once; when animated it must still be short of 1,
        // as no time has passed.
        EXPECT_EQ(opening() == 1, reduceMotion);
        WAIT_FOR(opening() == 1);
        EXPECT_TRUE(showsVisibleText(panel.root, "Hide Stack"));
        QMetaObject::invokeMethod(banner, "toggleStack");
        // While the closing animation runs the stack stays visible; under reduce motion it is gone
        // at once.
        EXPECT_EQ(panel.visible("inspector.error.stack"), !reduceMotion); // closing
        WAIT_FOR(!panel.visible("inspector.error.stack"));

        // Opened, then nothing selected: the failed node comes back closed.
        QMetaObject::invokeMethod(banner, "toggleStack");
        WAIT_FOR(opening() == 1);
        // From here on the old banner pointer isn't used again; the banner is looked up by name
        // after the node is selected anew.
        f.model->clearSelection();
        WAIT_FOR(panel.visible("inspector.empty"));
        f.store.selectNode(4);
        WAIT_FOR(panel.visible("inspector.error.banner"));
        EXPECT_TRUE(showsVisibleText(panel.root, "Show Stack"));
        WAIT_FOR(!panel.visible("inspector.error.stack"));

        // The partial output starts open; closed and opened again, what was
        // opened inside it is closed.
        f.model->setSelectedTab("output");
        WAIT_FOR(panel.visible("output.failed.partial.value"));
        auto *output = qobject_cast<OutputTabController *>(f.model->tabController());
        ASSERT_NE(output, nullptr);
        output->expansion()->setExpanded("partial", true);
        WAIT_FOR(showsVisibleText(panel.root, "draft:"));
        QQuickItem *failedView = panel.item("output.failed");
        QMetaObject::invokeMethod(failedView, "togglePartial");
        EXPECT_EQ(panel.visible("output.failed.partial.value"), !reduceMotion);
        WAIT_FOR(!panel.visible("output.failed.partial.value"));
        // Closing the partial output also forgets what was open inside it, so opening it again
        // shows the collapsed "Object(1)", one member, and not "draft:".
        EXPECT_FALSE(output->expansion()->isExpanded("partial"));
        QMetaObject::invokeMethod(failedView, "togglePartial");
        WAIT_FOR(panel.visible("output.failed.partial.value") && showsVisibleText(panel.root, "Object(1)"));
        EXPECT_FALSE(showsVisibleText(panel.root, "draft:"));
    }

    PanelFixture f;
    LoadedPanel panel(f.model.get());
    f.store.selectNode(4);
    WAIT_FOR(panel.visible("inspector.error.toggleStack"));
    const struct {
        json stack;
        // Any string counts, even an empty one; a number, an array and null must hide the toggle.
        // All are sent to the same selected node, so the banner has to follow live prop changes.
        bool toggle;
    } stacks[] = {{"", true}, {"at a.ts:2", true}, {12, false}, {json::array({"at a.ts:2"}), false}, {nullptr, false}};
    for (const auto &c : stacks) {
        f.updateProps(4, {{"errorStack", c.stack}});
        WAIT_FOR(panel.visible("inspector.error.toggleStack") == c.toggle) << c.stack.dump();
    }
}

// Of many props only the rows near the visible part are built; the others
// are built as they scroll into view, and built rows stay.
TEST(NodeInspectorView, PropsRowsAreBuiltAsTheyScrollIntoView) {
    PanelFixture f;
    LoadedPanel panel(f.model.get());
    ASSERT_NE(panel.root, nullptr) << panel.errors().toStdString();
    json props = json::object();
    // The numbers are padded to three digits, p000 to p299, so that sorted key order is also
    // number order.
    for (int i = 0; i < 300; ++i)
        props[QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0')).toStdString()] = "value " + std::to_string(i);
    f.updateProps(3, props);
    f.store.selectNode(3);
    // All 300 rows exist as items from the start; what is built late is their content.
    WAIT_FOR(panel.visible("inspector.props.row.p299"));
    // A row counts as built once it holds the item that shows its string value.
    const auto built = [&](const char *name) {
        QQuickItem *row = panel.item(QStringLiteral("inspector.props.row.") + name);
        return row && testsupport::findItem(row, "inspector.prop.string");
    };
    WAIT_FOR(built("p000"));
    EXPECT_FALSE(built("p150"));
    EXPECT_FALSE(built("p299"));

    QQuickItem *table = panel.item("inspector.props.table")->parentItem();
    auto *viewport = table->property("viewport").value<QQuickItem *>();
    ASSERT_NE(viewport, nullptr);
    // Waits until the layout is taller than 300 * 17 = 5100 pixels; scrolling earlier would use a
    // height that is still growing.
    WAIT_FOR(viewport->property("contentHeight").toReal() > 300 * 17);
    // Jumps straight to the end. The rows in the middle never come into view, which is why p150
    // must still be unbuilt below.
    viewport->setProperty("contentY", viewport->property("contentHeight").toReal() - viewport->height());
    WAIT_FOR(built("p299"));
    EXPECT_TRUE(built("p000"));
    EXPECT_FALSE(built("p150"));
}
