// The prompts screen in vim mode against the `quenlark` stand-in as the engine
// runtime, on a copy of the demo project, with the real `nvim` in a real
// terminal: a prompt edited and written in Neovim, then vim mode switched off,
// shows the written text in the built-in editor, and a save from there keeps
// it (the editor never holds the text of the load before Neovim).

#include "data/PromptsViewModel.h"

#include "foundation/AppSettings.h"
#include "gateway/QuenlarkClient.h"
#include "gateway/RuntimeDispatcher.h"
#include "process/LoginShellEnvironment.h"
#include "support/QuickScreen.h"
#include "support/TestServices.h"
#include "terminal/NeovimSession.h"
#include "terminal/TerminalSurfaceRegistry.h"
#include "terminal/TerminalSurfaceView.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace Quenlark;
namespace fs = std::filesystem;

namespace {

constexpr int waitMs = 30000;

std::string readFile(const fs::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(PromptsNeovim, TextWrittenInNeovimReachesTheEditorAndASaveKeepsIt) {
    if (!findNeovim(processEnvironment()))
        GTEST_SKIP() << "nvim is not installed (scripts/setup installs it)";
    QTemporaryDir home;
    // Neovim's configuration, data and swap files stay in the test's folder.
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, home.filePath(QString::fromLatin1(variable)).toUtf8());
    const fs::path project = fs::path(home.filePath(QStringLiteral("project")).toStdString());
    fs::copy(QUENLARK_DEMO_DIR, project, fs::copy_options::recursive);
    fs::remove(project / ".quenlark/quenlark-standin.db");
    const fs::path file = project / ".quenlark/prompts/review.mdx";
    const std::string original = readFile(file);
    ASSERT_NE(original.find("Review prompt"), std::string::npos);

    TestServices services(TerminalHost::StartMode::start);
    // The terminals end after the screen and its view model are gone.
    const auto shutDown = qScopeGuard([&] { services.terminalSet().host().shutdown(); });
    services.settings().setValue(QString::fromLatin1(SettingsKey::vimModeEnabled), true);
    QuenlarkClient client(project.string(), std::make_shared<RuntimeDispatcher>(QUENLARK_STANDIN_QUENLARK));
    PromptsViewModel model(&client, &services.settings(), services.terminal(), [] {
        auto path = findNeovim(processEnvironment());
        return path ? std::optional(QString::fromStdString(*path)) : std::nullopt;
    });
    testsupport::QuickScreen screen(&model, QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Data/PromptsView.qml")));
    ASSERT_TRUE(screen.ready()) << screen.errors().toStdString();

    model.appear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading() && model.neovimPath().has_value(); }, waitMs))
        << model.errorText().toStdString();
    ASSERT_FALSE(model.hasError()) << model.errorText().toStdString();
    model.requestSelection(QStringLiteral("review"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.nvimSessionId().has_value(); }, waitMs));
    const QString sessionId = *model.nvimSessionId();
    const auto neovimScreen = [&] {
        TerminalSurfaceView *surface = services.terminalSet().registry().view(sessionId);
        return surface ? surface->screenText() : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return neovimScreen().contains(QStringLiteral("Review prompt")); }, waitMs))
        << "Neovim shows the prompt's file";
    ASSERT_TRUE(screen.shows(QStringLiteral("prompts.nvimTerminal")));

    // A line added at the top and written; Neovim stays open.
    services.terminalSet().registry().view(sessionId)->sendText(QStringLiteral("ggOwritten-in-neovim\x1b:w\r"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(file) == "written-in-neovim\n" + original; }, waitMs))
        << readFile(file);

    // Vim mode off: the built-in editor shows what Neovim wrote.
    services.settings().setValue(QString::fromLatin1(SettingsKey::vimModeEnabled), false);
    const QString written = QString::fromStdString("written-in-neovim\n" + original);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QQuickItem *editor = screen.item(QStringLiteral("prompts.sourceEditor"));
            return !model.isRefetchingSource() && screen.shows(QStringLiteral("prompts.sourceEditor")) && editor &&
                   editor->property("text").toString() == written;
        },
        waitMs))
        << model.source().toStdString();
    EXPECT_EQ(model.source(), written);
    EXPECT_FALSE(model.hasUnsavedSource());
    EXPECT_FALSE(model.nvimSessionId().has_value());

    // Saving from the editor keeps Neovim's line, and an edit made there.
    model.updateSource(written + QStringLiteral("Edited in the editor.\n"));
    model.save();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !model.isSavingSelectedPrompt() &&
                   readFile(file) == "written-in-neovim\n" + original + "Edited in the editor.\n";
        },
        waitMs))
        << readFile(file) << model.saveErrorText().toStdString();
    EXPECT_FALSE(model.hasUnsavedSource());
}
