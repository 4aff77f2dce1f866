// Vim mode with a stand-in `nvim` that writes its arguments to a file and
// exits, in a project folder whose name holds a single quote: selecting a
// workflow opens the terminal on the workflow's file (the path arrives
// unchanged), the end of Neovim reloads the list, and turning vim mode off
// ends the terminal and brings the editor back.

#include "workflows/WorkflowSourceSection.h"
#include "workflows/WorkflowsViewModel.h"

#include "foundation/AppSettings.h"
#include "gateway/QuenlarkClient.h"
#include "support/ScriptedDispatcher.h"
#include "support/TestServices.h"
#include "terminal/TerminalSurfaceRegistry.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quenlark;
using nlohmann::json;

namespace {

// Searches depth first, testing the root before its children, and follows childItems(), the visual
// tree, not QObject children. The first match wins, so a repeated name yields the earliest one.
// The root must not be null; a missing name gives nullptr.
QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// A missing item skips the loop and is caught by the last line, so false means either absent or
// hidden somewhere up the parent chain. Opacity and scroll position play no part.
bool shown(QQuickView &view, const QString &name) {
    QQuickItem *item = findItem(view.contentItem(), name);
    for (QQuickItem *i = item; i; i = i->parentItem())
        if (!i->isVisible())
            return false;
    return item != nullptr;
}

// Returns void because ASSERT_TRUE leaves by a plain return. A failed open therefore ends this
// helper and marks the test failed, but the caller runs on.
void writeFile(const QString &path, const QByteArray &text, bool executable = false) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    if (executable)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A file that can't be opened reads as empty, which lets the test poll the log before the script
// has created it.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(WorkflowsNeovim, OpensTheWorkflowFileAndReloadsWhenNeovimEnds) {
    TestServices services(TerminalHost::StartMode::start);
    ASSERT_TRUE(services.terminalSet().host().hasApp());
    QTemporaryDir dir;
    // The quote would end a single-quoted shell word early, and the blanks would split an unquoted
    // one, so a path pasted into a command line without escaping can't arrive whole.
    const QString project = dir.filePath(QStringLiteral("it's a project"));
    ASSERT_TRUE(QDir().mkpath(project + QStringLiteral("/.quenlark/workflows")));
    const QString source = project + QStringLiteral("/.quenlark/workflows/deploy.tsx");
    writeFile(source, "export default 1;\n");
    const QString log = dir.filePath(QStringLiteral("nvim-argv.log"));
    const QString nvim = dir.filePath(QStringLiteral("nvim"));
    // Quoting "$@" keeps each argument whole, one per line. The log sits beside the project
    // folder, not in it, so the project's quote can't cut short the quoted redirect target.
    writeFile(nvim, QByteArray("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '") + log.toUtf8() + "'\n",
              true);

    auto engine = std::make_shared<testsupport::ScriptedDispatcher>();
    engine->answer("listWorkflows",
                   json{{"workflows",
                         {{{"id", "deploy"}, {"name", "deploy"}, {"relativePath", ".quenlark/workflows/deploy.tsx"}}}}}
                       .dump());
    engine->answer("listRuns", R"({"runs":[]})");
    engine->answer("getWorkflowDAG", R"({"tasks":[]})");
    engine->answer("readWorkflowSource", json("export default 1;\n").dump());
    engine->answer("localQuenlarkFilePath", json(source.toStdString()).dump());
    QuenlarkClient client(project.toStdString(), engine);
    // The model keeps working through the client's address, so the client is declared first and
    // destroyed last. Naming "deploy" here is the test's selection; no row is clicked later.
    WorkflowsViewModel model(&client, {}, std::string("deploy"));
    services.settings().setValue(QString::fromLatin1(SettingsKey::vimModeEnabled), true);
    model.source()->setUpVimMode(&services.settings(), services.terminal(), [nvim] { return nvim.toStdString(); });

    // Declared after the model so that it is destroyed before it, while the QML bindings still
    // have a live object.
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Has to come before setSource(), which creates the root object with these properties.
    view.setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(&model)}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1000, 700);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Workflows/WorkflowsView.qml")));
    ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
    view.show();

    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(view, QStringLiteral("workflows.nvimTerminal")); }, 20000));
    EXPECT_FALSE(shown(view, QStringLiteral("workflows.sourceEditor")));
    ASSERT_TRUE(model.source()->nvimSessionId().has_value());
    // The id's tail depends on the file's path, which changes with each temporary folder, so the
    // fixed start is what can be compared.
    EXPECT_TRUE(model.source()->nvimSessionId()->startsWith(QStringLiteral("workflow-nvim-deploy-")));
    EXPECT_TRUE(services.terminalSet().registry().sessionIds().contains(*model.source()->nvimSessionId()));

    // The stand-in wrote the one argument it got, the file's absolute path.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !readFile(log).isEmpty(); }, 20000));
    // The newline comes from printf. A path split at its blanks would fill three lines, the first
    // ending in "it's".
    EXPECT_EQ(readFile(log), source.toUtf8() + "\n");
    // Its end reloads the workflow list.
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine->count("listWorkflows") >= 2; }, 20000));

    // Vim mode off: the terminal ends, the editor returns.
    services.settings().setValue(QString::fromLatin1(SettingsKey::vimModeEnabled), false);
    // Checked without waiting: the session id must be gone by the time setValue() returns, while
    // the view may take a few event loop turns to follow.
    EXPECT_FALSE(model.source()->nvimSessionId().has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(view, QStringLiteral("workflows.sourceEditor")); }, 5000));
    EXPECT_TRUE(services.terminalSet().registry().sessionIds().isEmpty());
    engine->releaseAll();
}
