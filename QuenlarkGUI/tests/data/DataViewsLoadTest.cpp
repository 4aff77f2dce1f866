// The memory and prompts screens loaded offscreen over a scripted engine:
// their named items show the loaded facts and prompts, Return opens a fact
// and Escape goes back, the recall pane lists hits, a prompt's source shows
// in the highlighted editor with its inputs discovered, and the screens'
// files warn of nothing.

#include "data/MemoryViewModel.h"
#include "data/PromptsViewModel.h"

#include "foundation/AppSettings.h"
#include "gateway/QuenlarkClient.h"
#include "support/ScriptedDispatcher.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

using namespace Quenlark;
using nlohmann::json;
using testsupport::ScriptedDispatcher;

namespace {

QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

QStringList qmlWarnings;

void collectQmlWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type != QtDebugMsg && type != QtInfoMsg &&
        (message.contains(QLatin1String("qrc:/qt/qml/Quenlark/Data/")) ||
         QString::fromUtf8(context.file ? context.file : "").contains(QLatin1String("Quenlark/Data/"))))
        qmlWarnings << message;
}

struct DataScreenView : ::testing::Test {
    QTemporaryDir folder;
    std::shared_ptr<ScriptedDispatcher> scripted = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{folder.path().toStdString(), scripted};
    AppSettings settings{folder.filePath(QStringLiteral("settings.ini"))};
    // The screen's model outlives its view.
    std::unique_ptr<QObject> model;
    QQuickView view;
    QQuickItem *root = nullptr;
    QtMessageHandler previousHandler = qInstallMessageHandler(collectQmlWarnings);

    void TearDown() override {
        scripted->releaseAll();
        qInstallMessageHandler(previousHandler);
        EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
        qmlWarnings.clear();
    }
    template <typename Model> Model *load(std::unique_ptr<Model> screenModel, const char *file) {
        Model *shown = screenModel.get();
        model = std::move(screenModel);
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(shown)}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1100, 700);
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Data/") + QLatin1String(file)));
        EXPECT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
        view.show();
        root = view.rootObject();
        return shown;
    }
    QQuickItem *item(const QString &name) const { return findItem(root, name); }
    bool shows(const QString &name) const {
        QQuickItem *found = item(name);
        for (QQuickItem *i = found; i; i = i->parentItem())
            if (!i->isVisible())
                return false;
        return found && found->width() > 0;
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
    void key(Qt::Key key) { QTest::keyClick(&view, key); }
};

json fact(const std::string &ns, const std::string &key, const std::string &value) {
    return {{"namespace", ns}, {"key", key}, {"valueJson", value}, {"createdAtMs", 1000}, {"updatedAtMs", 2000}};
}

TEST_F(DataScreenView, MemoryListsFactsOpensOneAndRecalls) {
    scripted->answer(
        "listAllMemoryFacts",
        json{{"facts", {fact("agent", "style", "{\"tone\":\"calm\"}"), fact("project", "lang", "\"C++\"")}}}.dump());
    load(std::make_unique<MemoryViewModel>(&client), "MemoryView.qml");
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(waitShows("memory.fact.agent:style"));
    EXPECT_TRUE(waitShows("memory.fact.project:lang"));
    EXPECT_EQ(item("memory.count")->property("text").toString(), "2 facts");
    EXPECT_FALSE(shows("memory.emptyState"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return item("memory.facts")->hasActiveFocus(); }, 5000));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitShows("memory.detail.value"));
    EXPECT_EQ(item("memory.detail.value")->property("text").toString(), "{\n  \"tone\": \"calm\"\n}");
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitShows("memory.fact.agent:style"));

    scripted->answer("recallMemory", json{{"results", {{{"score", 0.91}, {"content", "Prefers calm"}}}}}.dump());
    click("memory.mode.recall");
    ASSERT_TRUE(waitShows("memory.recall.emptyState"));
    for (char c : std::string("tone"))
        QTest::keyClick(&view, c);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitShows("memory.recall.hit.0"));
    EXPECT_FALSE(shows("memory.recall.emptyState"));
}

TEST_F(DataScreenView, MemoryShowsTheNotAvailableTextAndRetries) {
    load(std::make_unique<MemoryViewModel>(&client), "MemoryView.qml");
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(waitShows("memory.errorState"));
    scripted->answer("listAllMemoryFacts", json{{"facts", json::array()}}.dump());
    click("memory.retryButton");
    ASSERT_TRUE(waitShows("memory.emptyState"));
}

TEST_F(DataScreenView, PromptsShowsTheSourceInTheEditorAndTheInputs) {
    const json review = {
        {"id", "review"}, {"entryFile", ".quenlark/prompts/review.mdx"}, {"source", "Review {props.topic}"}};
    scripted->answer("listPrompts", json{{"prompts", {review}}}.dump());
    scripted->answer("getPrompt", json{{"prompt", review}}.dump());
    scripted->answer("discoverPromptProps", json{{"inputs", {{{"name", "topic"}, {"default", "cats"}}}}}.dump());
    load(std::make_unique<PromptsViewModel>(&client, &settings, TerminalServices{}, PromptsViewModel::NeovimLookup{}),
         "PromptsView.qml");
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(waitShows("prompts.placeholder"));
    ASSERT_TRUE(waitShows("prompts.row.review"));
    // Keys reach the list only once the window has given it the keyboard.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("prompts.list")->hasActiveFocus(); }, 5000));
    key(Qt::Key_Down);
    ASSERT_TRUE(waitShows("prompts.sourceEditor"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return item("prompts.sourceEditor")->property("text").toString() == "Review {props.topic}"; }, 5000));
    EXPECT_FALSE(shows("prompts.saveButton"));
    click("prompts.tab.inputs");
    ASSERT_TRUE(waitShows("prompts.input.topic.value"));
    // The source names the input at once; its default comes with the engine's discovery.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return item("prompts.input.topic.value")->property("placeholderText").toString() == "cats"; }, 5000))
        << item("prompts.input.topic.value")->property("placeholderText").toString().toStdString();
}

} // namespace
