// The prompts screen over a scripted engine: selection and the fresh load
// with its snapshot rule, discovery replacing typed values, the unsaved
// guard, saves racing with a switch, the preview's guard, the debounced
// automatic preview, and the source fetched again when a Neovim session ends.

#include "data/PromptsViewModel.h"

#include "foundation/AppSettings.h"
#include "gateway/ProjectFiles.h"
#include "gateway/QuenlarkClient.h"
#include "support/ScriptedDispatcher.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace promptsviewmodeltests {

using namespace Quenlark;
using nlohmann::json;
using testsupport::ScriptedDispatcher;

namespace {

// The file path answered in process (the real rule); everything else scripted.
class PromptEngine final : public LocalDispatcher {
public:
    std::shared_ptr<ScriptedDispatcher> scripted = std::make_shared<ScriptedDispatcher>();
    std::expected<std::string, CallError> perform(const LocalClientCallContext &context) override {
        if (context.method == "localQuenlarkFilePath") {
            auto reply = answerLocalQuenlarkFilePath(context, json::parse(context.argsJSON));
            if (!reply)
                return std::unexpected(reply.error());
            return reply->value_or("null");
        }
        return scripted->perform(context);
    }
    std::expected<std::shared_ptr<EventStream>, CallError> openEventStream(std::string_view method,
                                                                           std::string_view argsJSON) override {
        return scripted->openEventStream(method, argsJSON);
    }
};

json prompt(const std::string &id, const std::string &source) {
    return {{"id", id}, {"entryFile", ".quenlark/prompts/" + id + ".mdx"}, {"source", source}};
}

struct Prompts : ::testing::Test {
    QTemporaryDir folder;
    std::shared_ptr<PromptEngine> engine = std::make_shared<PromptEngine>();
    ScriptedDispatcher &scripted = *engine->scripted;
    QuenlarkClient client{folder.path().toStdString(), engine};
    AppSettings settings{folder.filePath(QStringLiteral("settings.ini"))};
    PromptsViewModel model{&client, &settings, {}, [] { return std::optional<QString>("/usr/bin/nvim"); }};

    void TearDown() override { scripted.releaseAll(); }

    void SetUp() override {
        scripted.answer("listPrompts",
                        json{{"prompts", {prompt("review", "Review {props.topic}"), prompt("plain", "Hello")}}}.dump());
        model.appear();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading() && model.neovimPath(); }, 5000));
    }
    // The engine's usual answers, queued after whatever a test scripted first.
    void answerAsUsual() {
        scripted.answer("getPrompt", json{{"prompt", prompt("review", "Review {props.topic} for {props.who}")}}.dump());
        scripted.answer("discoverPromptProps",
                        json{{"inputs", {{{"name", "topic"}, {"default", "cats"}}, {{"name", "who"}}}}}.dump());
        scripted.answer("previewPrompt", json("Rendered").dump());
    }
    // Selects and waits for the fresh load (two getPrompt calls: the reload's
    // and the discovery's own).
    void select(const QString &id) {
        const int before = scripted.count("discoverPromptProps");
        model.requestSelection(id);
        ASSERT_TRUE(QTest::qWaitFor([&] { return scripted.count("discoverPromptProps") > before; }, 5000));
        QTest::qWait(50);
    }
    std::string source() const { return model.source().toStdString(); }
};

TEST_F(Prompts, SelectionShowsTheEntryThenTheFreshSourceAndDiscoveredInputs) {
    // The fresh load waits until the entry's text has been seen.
    scripted.script("getPrompt",
                    {json{{"prompt", prompt("review", "Review {props.topic} for {props.who}")}}.dump(), true, 1});
    answerAsUsual();
    ASSERT_EQ(model.prompts().size(), 2u);
    model.requestSelection("review");
    EXPECT_EQ(source(), "Review {props.topic}");
    EXPECT_EQ(model.tab(), "Source");
    EXPECT_EQ(model.language(), "mdx");
    scripted.release(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.inputs().size() == 2; }, 5000));
    EXPECT_EQ(source(), "Review {props.topic} for {props.who}");
    EXPECT_FALSE(model.hasUnsavedSource());
    EXPECT_EQ(model.inputValues(), (PromptInputValues{{"topic", "cats"}}));
    EXPECT_FALSE(model.inputValuesChanged());
    // Loading is no edit: no automatic preview.
    QTest::qWait(450);
    EXPECT_EQ(scripted.count("previewPrompt"), 0);
}

TEST_F(Prompts, AFreshLoadReplyAfterAnEditOrANewSelectionIsDropped) {
    scripted.script("getPrompt", {json{{"prompt", prompt("review", "fresh")}}.dump(), true, 1});
    model.requestSelection("review");
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted.count("getPrompt") == 1; }, 5000));
    model.updateSource("typed");
    scripted.release(1);
    QTest::qWait(150);
    EXPECT_EQ(source(), "typed");
    EXPECT_EQ(scripted.count("discoverPromptProps"), 0);

    model.cancelPendingSelection();
    scripted.script("getPrompt", {json{{"prompt", prompt("review", "late review")}}.dump(), true, 2});
    scripted.script("getPrompt", {json{{"prompt", prompt("plain", "fresh plain")}}.dump()});
    model.updateSource(model.originalSource()); // clean again
    model.requestSelection("review");
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted.count("getPrompt") == 2; }, 5000));
    model.requestSelection("plain");
    ASSERT_TRUE(QTest::qWaitFor([&] { return source() == "fresh plain"; }, 5000));
    scripted.release(2);
    QTest::qWait(150);
    EXPECT_EQ(source(), "fresh plain");
    EXPECT_EQ(model.selectedIdText(), "plain");
}

TEST_F(Prompts, DiscoveryReplacesValuesTypedBeforeItArrives) {
    scripted.script("discoverPromptProps",
                    {json{{"inputs", {{{"name", "topic"}, {"default", "dogs"}}}}}.dump(), true, 1});
    answerAsUsual();
    model.requestSelection("review");
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted.count("discoverPromptProps") == 1; }, 5000));
    model.setInputValue("topic", "typed early");
    EXPECT_TRUE(model.inputValuesChanged());
    scripted.release(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.inputValues() == PromptInputValues{{"topic", "dogs"}}; }, 5000));
    EXPECT_FALSE(model.inputValuesChanged());
}

TEST_F(Prompts, OnlySourceEditsRaiseTheUnsavedGuard) {
    answerAsUsual();
    select("review");
    model.setInputValue("topic", "changed");
    model.requestSelection("plain");
    EXPECT_FALSE(model.showUnsavedAlert());
    EXPECT_EQ(model.selectedIdText(), "plain");

    model.updateSource("Hello edited");
    model.requestSelection("review");
    EXPECT_TRUE(model.showUnsavedAlert());
    EXPECT_EQ(model.selectedIdText(), "plain");
    model.cancelPendingSelection();
    EXPECT_FALSE(model.showUnsavedAlert());
    EXPECT_EQ(source(), "Hello edited");

    // The selected row too asks first.
    model.requestSelection("plain");
    EXPECT_TRUE(model.showUnsavedAlert());
    model.discardAndSelectPending();
    EXPECT_FALSE(model.showUnsavedAlert());
    EXPECT_EQ(model.selectedIdText(), "plain");
    EXPECT_FALSE(model.hasUnsavedSource());
}

TEST_F(Prompts, ASaveEndingAfterASwitchLeavesTheNewPromptAlone) {
    answerAsUsual();
    select("review");
    model.updateSource("edited review");
    scripted.fail("updatePrompt", "disk full");
    scripted.script("updatePrompt", {"{\"ok\": false, \"error\": {\"message\": \"late\"}}", true, 1});
    model.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.saveError().has_value(); }, 5000));
    EXPECT_TRUE(model.hasUnsavedSource());
    EXPECT_FALSE(model.isSavingSelectedPrompt());

    model.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted.count("updatePrompt") == 2; }, 5000));
    EXPECT_TRUE(model.isSavingSelectedPrompt());
    model.requestSelection("plain");
    model.discardAndSelectPending();
    EXPECT_FALSE(model.isSavingSelectedPrompt());
    scripted.release(1);
    QTest::qWait(150);
    EXPECT_FALSE(model.saveError());
    EXPECT_FALSE(model.hasUnsavedSource());

    // Typing during a save: the sent text becomes the original, the rest stays edited.
    scripted.script("updatePrompt", {json{{"ok", true}}.dump(), true, 2});
    select("plain");
    model.updateSource("one");
    model.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted.count("updatePrompt") == 3; }, 5000));
    model.updateSource("one two");
    scripted.release(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isSavingSelectedPrompt(); }, 5000));
    EXPECT_EQ(model.originalSource(), "one");
    EXPECT_TRUE(model.hasUnsavedSource());
    EXPECT_EQ(scripted.argumentsOf("updatePrompt").back(), (json{{"promptId", "plain"}, {"source", "one"}}));
}

TEST_F(Prompts, APreviewAppliesOnlyWhileAllFiveConditionsHold) {
    answerAsUsual();
    select("review");
    model.preview(true);
    EXPECT_EQ(model.tab(), "Preview");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isPreviewing(); }, 5000));
    EXPECT_EQ(model.previewText(), QString("Rendered"));
    EXPECT_EQ(scripted.argumentsOf("previewPrompt").back(), (json{{"promptId", "review"},
                                                                  {"source", "Review {props.topic} for {props.who}"},
                                                                  {"input", {{"topic", "cats"}}}}));

    struct Change {
        const char *name;
        std::function<void(PromptsViewModel &)> apply;
        int laterCalls; // the newer request, or the automatic one after an edit
    };
    const std::vector<Change> changes = {
        {"another prompt selected", [](PromptsViewModel &m) { m.requestSelection("plain"); }, 0},
        {"value changed", [](PromptsViewModel &m) { m.setInputValue("topic", "other"); }, 0},
        {"newer request", [](PromptsViewModel &m) { m.preview(false); }, 1},
        {"source edited", [](PromptsViewModel &m) { m.updateSource(m.source() + "!"); }, 1},
    };
    int gate = 10;
    for (const auto &change : changes) {
        select("review");
        const int before = scripted.count("previewPrompt");
        scripted.script("previewPrompt", {json("stale").dump(), true, ++gate});
        if (change.laterCalls)
            scripted.script("previewPrompt", {json("newer").dump()});
        model.preview(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return scripted.count("previewPrompt") == before + 1; }, 5000))
            << change.name;
        change.apply(model);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return scripted.count("previewPrompt") == before + 1 + change.laterCalls; }, 5000))
            << change.name;
        scripted.release(gate);
        QTest::qWait(150);
        EXPECT_NE(model.previewText(), std::optional<QString>("stale")) << change.name;
        if (change.laterCalls) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isPreviewing(); }, 5000)) << change.name;
            EXPECT_EQ(model.previewText(), std::optional<QString>("newer")) << change.name;
        }
    }

    scripted.fail("previewPrompt", "no renderer");
    model.preview(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.previewText() && !model.isPreviewing(); }, 5000));
    EXPECT_TRUE(model.previewText()->startsWith("Error: "));
}

TEST_F(Prompts, OneAutomaticPreview300msAfterTheLastOfEditsHundredMsApart) {
    answerAsUsual();
    select("review");
    QElapsedTimer clock;
    for (const char *text : {"a", "ab", "abc"}) {
        model.updateSource(text);
        clock.start();
        QTest::qWait(100);
    }
    EXPECT_EQ(scripted.count("previewPrompt"), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted.count("previewPrompt") == 1; }, 5000));
    EXPECT_GE(clock.elapsed(), 290);
    QTest::qWait(400);
    EXPECT_EQ(scripted.count("previewPrompt"), 1);
    EXPECT_EQ(scripted.argumentsOf("previewPrompt").back()["source"], "abc");
    EXPECT_EQ(model.tab(), "Source");
}

TEST_F(Prompts, EndingTheNeovimSessionFetchesTheSourceBeforeEditingOrSaving) {
    answerAsUsual();
    scripted.answer("updatePrompt", json{{"ok", true}}.dump());
    settings.setValue(QString::fromLatin1(SettingsKey::vimModeEnabled), true);
    select("review");
    ASSERT_TRUE(model.nvimSessionId());
    EXPECT_TRUE(model.nvimSessionId()->startsWith("prompt-nvim-review-"));
    bool ok = false;
    model.nvimSessionId()->mid(QString("prompt-nvim-review-").size()).toLongLong(&ok);
    EXPECT_TRUE(ok);

    // Written in Neovim meanwhile; vim mode off ends the session.
    scripted.answer("getPrompt", json{{"prompt", prompt("review", "written in nvim")}}.dump());
    settings.setValue(QString::fromLatin1(SettingsKey::vimModeEnabled), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.nvimSessionId(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isRefetchingSource() && source() == "written in nvim"; }, 5000));
    EXPECT_FALSE(model.hasUnsavedSource());

    model.updateSource("written in nvim, then here");
    model.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.hasUnsavedSource(); }, 5000));
    EXPECT_EQ(scripted.argumentsOf("updatePrompt").back()["source"], "written in nvim, then here");

    // A prompt without a resolvable file gets no session.
    settings.setValue(QString::fromLatin1(SettingsKey::vimModeEnabled), true);
    scripted.answer("listPrompts", json{{"prompts", {{{"id", "bare"}, {"source", "x"}}}}}.dump());
    model.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.prompts().size() == 1; }, 5000));
    model.requestSelection("bare");
    EXPECT_FALSE(model.nvimSessionId());
}

} // namespace

} // namespace promptsviewmodeltests
