// The shell's windows loaded offscreen: the welcome screen, the main window
// frame with its history buttons and placeholder, the start-up stage with an
// engine that never answers, the editor with its highlighter, the version
// banner and the toolbar chips; and the hand-over to a running instance.
#include "editor/SourceCodeHighlighter.h"
#include "foundation/FileLogWriter.h"
#include "gateway/LocalDispatcher.h"
#include "gateway/QuenlarkClient.h"
#include "launch/SingleInstance.h"
#include "launch/WindowFrameKeeper.h"
#include "palette/MarkdownFilePicker.h"
#include "shell/AppServices.h"
#include "shell/ContentViewModel.h"
#include "shell/DetailScreens.h"
#include "shell/WindowKeyboardLayer.h"
#include "shell/WindowRescue.h"
#include "shell/WorkspaceManager.h"
#include "support/FakeRemoteMode.h"
#include "support/QuickScreen.h"
#include "theme/SymbolIcon.h"
#include "theme/ThemePalette.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <condition_variable>
#include <mutex>

namespace shellwindowtests {

using namespace Quenlark;

namespace {

// An engine whose every call blocks until released, as a hung tool does.
class HangingDispatcher final : public LocalDispatcher {
public:
    std::expected<std::string, CallError> perform(const LocalClientCallContext &) override {
        std::unique_lock lock(m_mutex);
        m_released.wait(lock, [this] { return m_release; });
        return std::unexpected(QuenlarkError::notAvailable("released"));
    }
    std::expected<std::shared_ptr<Quenlark::EventStream>, CallError> openEventStream(std::string_view,
                                                                                     std::string_view) override {
        return std::unexpected(QuenlarkError::notAvailable("no streams"));
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_release = true;
        m_released.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_release = false;
};

// Answers the version query with a fixed text.
class VersionDispatcher final : public LocalDispatcher {
public:
    explicit VersionDispatcher(std::string version) : m_version(std::move(version)) {}
    std::expected<std::string, CallError> perform(const LocalClientCallContext &context) override {
        if (context.method == "getOrchestratorVersion")
            return m_version;
        return std::unexpected(QuenlarkError::notAvailable("not here"));
    }
    std::expected<std::shared_ptr<Quenlark::EventStream>, CallError> openEventStream(std::string_view,
                                                                                     std::string_view) override {
        return std::unexpected(QuenlarkError::notAvailable("no streams"));
    }

private:
    std::string m_version;
};

class FakeToolbarWorkspace final : public ToolbarWorkspace {
public:
    QVariantList surfaces;
    QString focused;
    QVariantList orderedSurfaces() const override { return surfaces; }
    QString focusedSurfaceId() const override { return focused; }
    void focusSurface(const QString &id) override {
        for (const QVariant &surface : surfaces)
            if (surface.toMap().value("id") == id) {
                focused = id;
                emit focusedSurfaceIdChanged();
            }
    }
};

// An item of the window by object name, through the visual tree.
using testsupport::findItem;

template <typename T = QQuickItem> T *find(QQuickWindow *window, const QString &name) {
    return qobject_cast<T *>(findItem(window->contentItem(), name));
}

struct LoadedWindow {
    QTemporaryDir settingsDir;
    AppServices services{AppServices::testOptions()};
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<WorkspaceManager> manager;
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;

    explicit LoadedWindow(const QString &workspace = {}) {
        settings = std::make_unique<QSettings>(settingsDir.filePath("settings.ini"), QSettings::IniFormat);
        manager = std::make_unique<WorkspaceManager>(
            settings.get(), StartupEnvironment{{"QUENLARK_APP_SUPPORT", settingsDir.filePath("support")}}, &services);
        if (!workspace.isEmpty())
            manager->openWorkspace(workspace);
        engine.addImportPath("qrc:/qt/qml");
        engine.setInitialProperties({{"workspaceManager", QVariant::fromValue(manager.get())}});
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Stage/Main.qml")));
        if (!engine.rootObjects().isEmpty())
            window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        // What the window holds is built once its first frame has been drawn.
        if (window && !testsupport::waitForWindowContent(window))
            window = nullptr;
    }
};

// Creates a QML component from text in the Quenlark module's context.
QObject *createItem(QQmlEngine &engine, const QByteArray &qml, const QVariantMap &properties = {}) {
    engine.addImportPath("qrc:/qt/qml");
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quenlark.Shell\nimport Quenlark.Editor\nimport Quenlark.Theme\n" + qml,
                      QUrl("qrc:/test/Item.qml"));
    QObject *object = component.createWithInitialProperties(properties);
    if (!object)
        ADD_FAILURE() << component.errorString().toStdString();
    return object;
}

} // namespace

TEST(ShellWindow, WelcomeWithoutWorkspaceAndThemeMatchesPalette) {
    LoadedWindow loaded;
    ASSERT_NE(loaded.window, nullptr);
    EXPECT_EQ(loaded.window->title(), "Quenlark");
    EXPECT_EQ(loaded.window->color(), QColor("#0C0E16"));
    auto *welcome = find(loaded.window, "view.welcome");
    ASSERT_NE(welcome, nullptr);
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_EQ(find(loaded.window, "app.root"), nullptr);

    // Every QML theme member equals the C++ palette.
    QObject *theme = createItem(loaded.engine, "QtObject { property var t: Theme }");
    ASSERT_NE(theme, nullptr);
    const QObject *themeObject = theme->property("t").value<QObject *>();
    ASSERT_NE(themeObject, nullptr);
    for (const auto &[name, color] : ThemePalette::shared().members()) {
        const QColor qmlColor = themeObject->property(name.toLatin1()).value<QColor>();
        EXPECT_EQ(qmlColor.rgba(), color.rgba()) << name.toStdString();
    }
    delete theme;
}

// The window's first frame shows only its start-up stage: what it holds is
// built once that frame has been drawn and the workspace manager is there,
// and the stage gives way to the welcome screen then.
TEST(ShellWindow, TheWindowDrawsItsStageFirstAndBuildsItsContentAfterwards) {
    QTemporaryDir settingsDir;
    AppServices services(AppServices::testOptions());
    QSettings settings(settingsDir.filePath("settings.ini"), QSettings::IniFormat);
    WorkspaceManager manager(&settings, StartupEnvironment{{"QUENLARK_APP_SUPPORT", settingsDir.filePath("support")}},
                             &services);
    QQmlEngine engine;
    engine.addImportPath("qrc:/qt/qml");
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Stage/Main.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();
    QSignalSpy frames(window, &QQuickWindow::frameSwapped);
    auto *stage = find(window, "app.startupStage");
    ASSERT_NE(stage, nullptr);
    EXPECT_TRUE(stage->isVisible());
    EXPECT_EQ(find(window, "view.welcome"), nullptr);
    // Drawn before the theme has loaded, in its colour all the same.
    EXPECT_EQ(window->color(), ThemePalette::shared().base);

    // Drawn, but no manager yet: still only the stage.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->property("firstFrameDrawn").toBool(); }));
    EXPECT_GE(frames.count(), 1);
    EXPECT_FALSE(window->property("contentReady").toBool());
    EXPECT_TRUE(stage->isVisible());

    root->setProperty("workspaceManager", QVariant::fromValue(static_cast<QObject *>(&manager)));
    ASSERT_TRUE(testsupport::waitForWindowContent(window));
    auto *welcome = find(window, "view.welcome");
    ASSERT_NE(welcome, nullptr);
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_FALSE(stage->isVisible());
    // The controls' palette comes with the content.
    auto *palette = window->property("palette").value<QObject *>();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->property("window").value<QColor>(), ThemePalette::shared().base);
    EXPECT_EQ(palette->property("highlight").value<QColor>(), ThemePalette::shared().accent);
    EXPECT_EQ(palette->property("placeholderText").value<QColor>(), ThemePalette::shared().textTertiary);
}

// An icon is the theme's drawing (made on the icons' threads once its name,
// colour and size are known), in the icon's one colour; a name without a
// drawing is a small circle.
TEST(SymbolIcon, DrawsTheThemesIconInItsColourAndACircleForAnUnknownName) {
    const QColor tint("#4C8DFF");
    const auto draw = [&](const QString &name) {
        SymbolIcon icon;
        icon.setSize(QSizeF(16, 16));
        icon.setColor(tint);
        icon.setName(name);
        QImage out(16, 16, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter painter(&out);
        icon.paint(&painter);
        painter.end();
        return out;
    };
    const auto covered = [](const QImage &image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += qAlpha(image.pixel(x, y)) > 0;
        return count;
    };
    const QImage known = draw("chevron.left");
    const QImage unknown = draw("no.such.symbol");
    EXPECT_GT(covered(known), 8);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (const QRgb pixel = known.pixel(x, y); qAlpha(pixel) == 255) {
                EXPECT_EQ(QColor(pixel), tint) << x << "," << y;
            }
    EXPECT_NE(known, unknown);
    // The circle: filled at the centre, nothing at the corners.
    EXPECT_EQ(QColor(unknown.pixel(8, 8)), tint);
    EXPECT_EQ(qAlpha(unknown.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(unknown.pixel(15, 15)), 0);
}

// The question is built with the first request and asked again for each, in
// the shared confirmation with its texts; Cancel is its marked default, so
// Return (or Escape) keeps the window as it is.
TEST(ShellWindow, AFolderAskedForFromOutsideOpensAfterConfirmation) {
    LoadedWindow loaded;
    ASSERT_NE(loaded.window, nullptr);
    EXPECT_EQ(loaded.window->findChild<QObject *>("openFolder.confirmation"), nullptr);
    QTemporaryDir folder;
    QObject *dialog = nullptr;
    for (const Qt::Key answer : {Qt::Key_Return, Qt::Key_Escape}) {
        loaded.manager->handleOpenURL(QUrl::fromLocalFile(folder.path()));
        if (!dialog)
            dialog = loaded.window->findChild<QObject *>("openFolder.confirmation");
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("visible").toBool(); }));
        EXPECT_EQ(dialog->property("title").toString(), "Open Folder?");
        auto *cancel = dialog->property("defaultButton").value<QQuickItem *>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->objectName(), "openFolder.confirmation.cancel");
        EXPECT_EQ(cancel->property("title").toString(), "Cancel");
        EXPECT_TRUE(cancel->property("isDefault").toBool());
        auto *open = loaded.window->findChild<QQuickItem *>("openFolder.confirmation.open");
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->property("title").toString(), "Open");
        EXPECT_FALSE(open->property("isDefault").toBool());
        EXPECT_TRUE(QTest::qWaitFor([&] { return cancel->hasActiveFocus(); }));
        EXPECT_EQ(loaded.manager->activeWorkspacePath(), "");
        QTest::keyClick(loaded.window, answer);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }));
        EXPECT_EQ(loaded.manager->pendingOpenPath(), "");
        EXPECT_EQ(loaded.manager->activeWorkspacePath(), "");
    }
    loaded.manager->handleOpenURL(QUrl::fromLocalFile(folder.path()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("visible").toBool(); }));
    QMetaObject::invokeMethod(dialog, "accept");
    EXPECT_EQ(loaded.manager->activeWorkspacePath(), folder.path());
}

// A folder name cannot forge the question: new lines and a right-to-left
// override come escaped, a link shows its target (which is what opens), and a
// second request while the dialog is open is dropped, not swapped in.
TEST(ShellWindow, TheOpenFolderQuestionShowsThePathAsItIs) {
    LoadedWindow loaded;
    ASSERT_NE(loaded.window, nullptr);
    QTemporaryDir dir;
    const QString forged = dir.filePath(QStringLiteral("x\n\n(trusted).\u202Egpj.exe"));
    const QString other = dir.filePath(QStringLiteral("other"));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QDir().mkpath(forged));
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(QFile::link(forged, link));

    loaded.manager->handleOpenURL(QUrl::fromLocalFile(link));
    auto *dialog = loaded.window->findChild<QObject *>("openFolder.confirmation");
    auto *text = loaded.window->findChild<QObject *>("openFolder.confirmation.text");
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("visible").toBool(); }));
    const QString escapedTarget = dir.path() + QStringLiteral("/x\\n\\n(trusted).\\u{202E}gpj.exe");
    EXPECT_EQ(loaded.manager->pendingOpenText(), link);
    EXPECT_EQ(loaded.manager->pendingOpenTarget(), escapedTarget);
    const QString shown = text->property("text").toString();
    EXPECT_TRUE(shown.endsWith(link + QStringLiteral("\n\nIt links to:\n\n") + escapedTarget)) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QChar(0x202E)));

    // Another hand-over meanwhile changes nothing; the link changing neither.
    loaded.manager->handleOpenURL(QUrl::fromLocalFile(other));
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(other, link));
    EXPECT_EQ(text->property("text").toString(), shown);
    QMetaObject::invokeMethod(dialog, "accept");
    EXPECT_EQ(loaded.manager->activeWorkspacePath(), forged);
}

TEST(ShellWindow, MainWindowWithHistoryButtonsAndPlaceholder) {
    QTemporaryDir workspace;
    LoadedWindow loaded(workspace.path());
    ASSERT_NE(loaded.window, nullptr);
    auto *model = qobject_cast<ContentViewModel *>(loaded.window->property("contentModel").value<QObject *>());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->workspacePath(), workspace.path());
    ASSERT_NE(find(loaded.window, "app.root"), nullptr);
    // The start-up stage shows until the engine check ends (no engine here).
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->bootstrap()->isLoading(); }, 15000));
    auto *back = find(loaded.window, "nav.back");
    auto *forward = find(loaded.window, "nav.forward");
    ASSERT_NE(back, nullptr);
    ASSERT_NE(forward, nullptr);
    EXPECT_FALSE(back->isEnabled());
    // Their tips name the keys of the key map.
    EXPECT_EQ(back->property("helpText").toString(), QStringLiteral("Back (Ctrl+[)"));
    EXPECT_EQ(forward->property("helpText").toString(), QStringLiteral("Forward (Ctrl+])"));
    // A screen not built yet shows the router's empty state under the screen's name;
    // with every screen built, a built one stands in for the walk through history.
    std::optional<NavDestination> unbuilt;
    for (int i = 0; i < NavDestination::kindCount && !unbuilt; ++i)
        if (const NavDestination d(static_cast<NavDestination::Kind>(i)); d.kind() != NavDestination::Kind::terminal &&
                                                                          detailScreenSource(d.kind()).isEmpty() &&
                                                                          NavDestination::fromCaseName(d.caseName()))
            unbuilt = d;
    const NavDestination shown = unbuilt.value_or(NavDestination(NavDestination::Kind::dashboard));
    ASSERT_TRUE(model->navigate(shown.caseName()));
    EXPECT_TRUE(back->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(loaded.window, detailScreenObjectName(shown)); }));
    if (unbuilt)
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return (find<QObject>(loaded.window, "detail.placeholder.title")->property("text").toString()) ==
                   (unbuilt->title());
        }));
    model->goBack();
    EXPECT_EQ(model->destinationCase(), "home");
    EXPECT_TRUE(forward->isEnabled());
    // Home shows the palette inline; the sidebar and the hidden buttons are there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(loaded.window, "view.home"); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(loaded.window, "commandPalette.input"); }));
    for (const char *name : {"sidebar", "nav.Settings", "sidebar.guiVersion", "sidebar.newTabPlus",
                             "shortcut.openLauncher", "shortcut.navBack", "shortcut.switchWorkspace.9"})
        EXPECT_NE(find(loaded.window, name), nullptr) << name;
    EXPECT_EQ(find(loaded.window, "sidebar.remote.section")->isVisible(), false);

    // Signed in with two sandboxes open: a row for each in list order; a row
    // shows the workspaces screen, and "Close sandbox" on the first leaves the second.
    testsupport::FakeRemoteMode remote(true, RemoteModePhase::active);
    remote.tabs = {{u"ws-a"_qs, u"api-migration"_qs, std::nullopt}, {u"ws-b"_qs, u"docs-preview"_qs, std::nullopt}};
    model->sidebar()->setRemoteMode(&remote);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(loaded.window, "sidebar.remote.row.ws-b"); }));
    // In list order once the section has laid them out.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return find(loaded.window, "sidebar.remote.row.ws-a")->mapToScene({}).y() <
               find(loaded.window, "sidebar.remote.row.ws-b")->mapToScene({}).y();
    }));
    EXPECT_FALSE(find(loaded.window, "sidebar.remote.empty")->isVisible());
    QMetaObject::invokeMethod(find(loaded.window, "sidebar.remote.row.ws-b"), "clicked");
    EXPECT_EQ(model->destinationCase(), "workspaces");
    EXPECT_TRUE(model->sidebar()->browseSandboxesSelected());
    model->sidebar()->closeRemoteTab(u"ws-a"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !find(loaded.window, "sidebar.remote.row.ws-a"); }));
    EXPECT_NE(find(loaded.window, "sidebar.remote.row.ws-b"), nullptr);
    model->sidebar()->closeRemoteTab(u"ws-b"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(loaded.window, "sidebar.remote.empty")->isVisible(); }));
    model->sidebar()->setRemoteMode(nullptr);
    model->goBack();

    // A run tab of the window's session store shows in the sidebar and opens its run.
    model->tabs()->addRunTab(QStringLiteral("run-12345678"), QStringLiteral("Deploy"), std::nullopt);
    QString entryId;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !(entryId =
                     [&] {
                         for (const QVariant &row : model->sidebar()->rows())
                             if (row.toMap().value("kind") == "entry")
                                 return row.toMap().value("id").toString();
                         return QString();
                     }())
                    .isEmpty();
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(loaded.window, "workspace." + entryId); }));
    model->sidebar()->selectEntry(entryId);
    EXPECT_EQ(model->destination(), NavDestination::liveRun(QStringLiteral("run-12345678")));
    EXPECT_TRUE(model->sidebar()->contextMenu(entryId).isEmpty());

    // The snapshots destination builds its screen (no engine: its error state).
    ASSERT_TRUE(model->navigate("snapshots"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(loaded.window, "view.snapshots"); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(loaded.window, "snapshots.refresh"); }));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QQuickItem *retry = find(loaded.window, "snapshots.retry");
        return retry && retry->isVisible();
    }));
    // The failed load left no list behind the error.
    QQuickItem *list = find(loaded.window, "snapshots.list");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->property("count").toInt(), 0);
    EXPECT_FALSE(list->isVisible());
}

// The home screen is plain Qt Quick: the controls' and layouts' modules load
// only with the first use of what needs them (a button's tooltip, a list's
// scroll bar), and the palette's field has the keyboard as before.
TEST(ShellWindow, TheHomeScreenLoadsNoControlsUntilTheirFirstUse) {
    const auto controlsLoaded = [] {
        return qmlTypeId("QtQuick.Templates", 6, 0, "Control") != -1 ||
               qmlTypeId("QtQuick.Layouts", 6, 0, "RowLayout") != -1;
    };
    if (controlsLoaded())
        GTEST_SKIP() << "an earlier test of this process loaded the controls";
    QTemporaryDir workspace;
    LoadedWindow loaded(workspace.path());
    ASSERT_NE(loaded.window, nullptr);
    auto *model = qobject_cast<ContentViewModel *>(loaded.window->property("contentModel").value<QObject *>());
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->bootstrap()->isLoading(); }, 15000));
    QQuickItem *input = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        input = find(loaded.window, "commandPalette.input");
        return input && input->hasActiveFocus() && find(loaded.window, "sidebar.guiVersion");
    }));
    EXPECT_FALSE(controlsLoaded());

    // The pointer at the list's trailing edge: its scroll bar, attached as
    // ScrollBar.vertical would be.
    QQuickItem *results = nullptr;
    for (QQuickItem *item : find(loaded.window, "commandPalette.root")->findChildren<QQuickItem *>())
        if (!results && item->inherits("QQuickListView"))
            results = item;
    ASSERT_NE(results, nullptr);
    const QPointF edge = results->mapToScene(QPointF(results->width() - 6, results->height() / 2));
    QTest::mouseMove(loaded.window, edge.toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto bars = results->findChildren<QQuickItem *>();
        return std::any_of(bars.begin(), bars.end(), [&](QQuickItem *bar) {
            return bar->inherits("QQuickScrollBar") && bar->parentItem() == results;
        });
    }));
    EXPECT_TRUE(input->hasActiveFocus());

    // A history button's tooltip with the first hover.
    ASSERT_TRUE(model->navigate("logs"));
    auto *back = find(loaded.window, "nav.back");
    ASSERT_TRUE(back && back->isEnabled());
    QTest::mouseMove(loaded.window, back->mapToScene(QPointF(back->width() / 2, back->height() / 2)).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto objects = back->findChildren<QObject *>();
        return std::any_of(objects.begin(), objects.end(), [](QObject *tip) {
            return tip->inherits("QQuickToolTip") && tip->property("visible").toBool() &&
                   tip->property("text").toString() == QStringLiteral("Back (Ctrl+[)");
        });
    }));

    // Space presses a history button on its release, as the controls' buttons do.
    back->forceActiveFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return back->hasActiveFocus(); }));
    QTest::keyPress(loaded.window, Qt::Key_Space);
    EXPECT_EQ(model->destinationCase(), QStringLiteral("logs"));
    QTest::keyRelease(loaded.window, Qt::Key_Space);
    EXPECT_EQ(model->destinationCase(), QStringLiteral("home"));
}

TEST(ContentViewModel, HistoryNonceAndVersionWarning) {
    auto dispatcher = std::make_shared<VersionDispatcher>("\"0.15.2\"");
    QuenlarkClient client(std::string("/tmp"), dispatcher);
    AppServices services(AppServices::testOptions());
    ContentViewModel model(services, "/tmp", NavDestination(NavDestination::Kind::workspaces), &client);
    QSignalSpy identity(&model, &ContentViewModel::detailIdentityChanged);
    const QString first = model.detailIdentity();
    model.refreshDetail();
    EXPECT_EQ(identity.count(), 1);
    EXPECT_NE(model.detailIdentity(), first);
    EXPECT_EQ(model.destinationCase(), "workspaces");
    // The first recorded visit can go back to home.
    model.navigate("logs");
    model.goBack();
    EXPECT_EQ(model.destinationCase(), "home");

    QSignalSpy warning(&model, &ContentViewModel::versionWarningChanged);
    model.startBootstrap();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.bootstrap()->isLoading(); }));
    // Home never shows the warning; the logs screen does.
    EXPECT_FALSE(model.showVersionWarning());
    model.navigate("logs");
    EXPECT_TRUE(model.showVersionWarning());
    EXPECT_EQ(model.installedVersion(), "0.15.2");
    EXPECT_EQ(model.versionWarningText(), QString::fromUtf8("Quenlark 0.15.2 is too old — update to ≥ 0.16.0."));
    model.setVersionWarningAllowed(false);
    EXPECT_FALSE(model.showVersionWarning());
}

// The factory gives a window the process's remote mode after the window has
// built its first screen: the workspaces screen, which the window never
// reaches into, follows it (its boot panel and cancel), and stays the same
// screen over the same status object.
TEST(ContentViewModel, TheFirstScreenFollowsTheRemoteModeGivenAfterIt) {
    QuenlarkClient client(std::string("/tmp"), std::make_shared<VersionDispatcher>("\"0.16.0\""));
    AppServices services(AppServices::testOptions());
    testsupport::FakeRemoteMode remote(true, RemoteModePhase::slowBoot);
    ContentViewModel model(services, "/tmp", NavDestination(NavDestination::Kind::workspaces), &client);
    QObject *screen = model.screenModel();
    ASSERT_NE(screen, nullptr);
    RemoteModeStatus *seen = model.remoteMode();
    EXPECT_FALSE(screen->property("bootBlocked").toBool());

    model.setRemoteMode(&remote);
    EXPECT_EQ(model.screenModel(), screen);
    EXPECT_EQ(model.remoteMode(), seen);
    EXPECT_TRUE(screen->property("bootBlocked").toBool());
    remote.setPhase(RemoteModePhase::stalledBoot);
    EXPECT_TRUE(screen->property("showsCancelBoot").toBool());
    QMetaObject::invokeMethod(screen, "cancelBoot");
    EXPECT_EQ(remote.cancels, 1);
}

TEST(BootstrapStage, AHungEngineEndsNotConnectedWithTheContentShown) {
    auto dispatcher = std::make_shared<HangingDispatcher>();
    {
        QuenlarkClient client(std::string("/tmp"), dispatcher);
        QTemporaryDir logs;
        FileLogWriter log(logs.path().toStdString());
        BootstrapStage stage(log);
        QSignalSpy ready(&stage, &BootstrapStage::ready);
        stage.start(&client, std::chrono::milliseconds(300));
        EXPECT_TRUE(stage.isLoading());
        ASSERT_TRUE(ready.wait(5000));
        EXPECT_FALSE(stage.isLoading());
        EXPECT_FALSE(client.isConnected());
        EXPECT_EQ(ready.count(), 1);
        dispatcher->release();
        QTest::qWait(50);
        EXPECT_EQ(ready.count(), 1);
    }
}

// The first frame shows only the start-up stage; the window's frame is built
// right after it, behind the stage while the engine check runs, and shows
// when the check ends.
TEST(ShellWindow, TheFrameIsBuiltBehindTheStartUpStageAfterTheFirstFrame) {
    auto dispatcher = std::make_shared<HangingDispatcher>();
    QuenlarkClient client(std::string("/tmp"), dispatcher);
    AppServices services(AppServices::testOptions());
    ContentViewModel model(services, "/tmp", NavDestination(NavDestination::Kind::home), &client);
    QQmlEngine engine;
    QQuickWindow window;
    window.resize(1000, 700);
    std::unique_ptr<QObject> view(createItem(engine, "MainWindowView { width: 1000; height: 700 }"));
    auto *item = qobject_cast<QQuickItem *>(view.get());
    ASSERT_NE(item, nullptr);
    item->setParentItem(window.contentItem());
    QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
    item->setProperty("model", QVariant::fromValue(&model));
    ASSERT_TRUE(model.bootstrap()->isLoading());
    EXPECT_EQ(findItem(item, "nav.back"), nullptr);

    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return findItem(item, "nav.back"); }));
    EXPECT_GE(frames.count(), 1);
    EXPECT_TRUE(model.bootstrap()->isLoading());
    EXPECT_TRUE(findItem(item, "bootstrap.stage")->isVisible());
    EXPECT_FALSE(findItem(item, "nav.back")->isVisible());
    // Its shortcut buttons are there before the check ends.
    EXPECT_NE(findItem(item, "shortcut.openLauncher"), nullptr);

    dispatcher->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.bootstrap()->isLoading(); }, 15000));
    EXPECT_TRUE(findItem(item, "nav.back")->isVisible());
    EXPECT_FALSE(findItem(item, "bootstrap.stage")->isVisible());
    view.reset();
}

// The window's two file pickers are built with the first request for them
// (so that their dialog modules load only then), open for it and for later
// ones, and the keyboard goes back to the palette's field when they close.
TEST(ShellWindow, TheFilePickersAreBuiltWhenFirstAskedForAndGiveTheKeyboardBack) {
    auto dispatcher = std::make_shared<VersionDispatcher>("\"0.16.0\"");
    QuenlarkClient client(std::string("/tmp"), dispatcher);
    AppServices services(AppServices::testOptions());
    ContentViewModel model(services, "/tmp", NavDestination(NavDestination::Kind::home), &client);
    QQmlEngine engine;
    QQuickWindow window;
    window.resize(1200, 700);
    std::unique_ptr<QObject> view(createItem(engine, "MainWindowView { width: 1200; height: 700 }"));
    auto *item = qobject_cast<QQuickItem *>(view.get());
    ASSERT_NE(item, nullptr);
    item->setParentItem(window.contentItem());
    item->setProperty("model", QVariant::fromValue(&model));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.bootstrap()->isLoading() && findItem(item, "sidebar"); }, 15000));
    QQuickItem *input = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        input = findItem(item, "commandPalette.input");
        return input && input->hasActiveFocus();
    }));
    EXPECT_EQ(item->findChild<QObject *>("markdownFilePicker.dialog"), nullptr);
    EXPECT_EQ(item->findChild<QObject *>("folderPicker"), nullptr);

    const auto shown = [](QObject *dialog) {
        return dialog && QTest::qWaitFor([dialog] { return dialog->property("visible").toBool(); });
    };
    const auto closedWithTheKeyboardBack = [&](QObject *dialog) {
        return QTest::qWaitFor([&] { return !dialog->property("visible").toBool() && input->hasActiveFocus(); });
    };
    model.keyboard()->presentMarkdownFilePicker();
    QObject *markdown = item->findChild<QObject *>("markdownFilePicker.dialog");
    ASSERT_TRUE(shown(markdown));
    model.keyboard()->markdownPicker()->cancel();
    QMetaObject::invokeMethod(markdown, "close");
    EXPECT_TRUE(closedWithTheKeyboardBack(markdown));
    model.keyboard()->presentMarkdownFilePicker();
    EXPECT_EQ(item->findChild<QObject *>("markdownFilePicker.dialog"), markdown);
    EXPECT_TRUE(shown(markdown));
    QMetaObject::invokeMethod(markdown, "reject");
    EXPECT_TRUE(closedWithTheKeyboardBack(markdown));
    EXPECT_FALSE(model.keyboard()->markdownPicker()->active());

    QQuickItem *sidebar = findItem(item, "sidebar");
    QMetaObject::invokeMethod(sidebar, "openLocalFolderPicker");
    QObject *folders = item->findChild<QObject *>("folderPicker");
    ASSERT_TRUE(shown(folders));
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(closedWithTheKeyboardBack(folders));
    QMetaObject::invokeMethod(sidebar, "openLocalFolderPicker");
    EXPECT_EQ(item->findChild<QObject *>("folderPicker"), folders);
    EXPECT_TRUE(shown(folders));
    view.reset();
}

// The shared hovers that rows and cards draw with: a selectable row's fill
// (selection wins over hover, which eases in; selection shows at once) and a
// card's lift to 1.01 with its accent outline.
TEST(ShellWindow, TheSharedRowAndCardHoversFollowThePointer) {
    QQmlEngine engine;
    QQuickWindow window;
    window.resize(400, 200);
    std::unique_ptr<QObject> root(createItem(engine, R"(import Quenlark.Controls as Shared
Item {
    width: 400; height: 200
    property alias row: row
    property alias card: card
    Shared.SidebarRowBackground { id: row; width: 200; height: 40; defaultFill: Theme.surface2 }
    Rectangle { id: card; y: 100; width: 200; height: 60; color: Theme.surface2; Shared.CardHover { objectName: "hover" } }
})"));
    auto *item = qobject_cast<QQuickItem *>(root.get());
    ASSERT_NE(item, nullptr);
    item->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *row = root->property("row").value<QQuickItem *>();
    auto *card = root->property("card").value<QQuickItem *>();
    const ThemePalette &theme = ThemePalette::shared();
    const auto fill = [&] { return row->property("color").value<QColor>().rgba(); };
    EXPECT_EQ(fill(), theme.surface2.rgba());

    QTest::mouseMove(&window, QPoint(100, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fill() == theme.rowHover.rgba(); }));
    row->setProperty("isSelected", true);
    EXPECT_EQ(fill(), theme.rowSelected.rgba());
    row->setProperty("isSelected", false);
    EXPECT_EQ(fill(), theme.rowHover.rgba());
    EXPECT_EQ(card->scale(), 1.0);

    QTest::mouseMove(&window, QPoint(100, 130));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fill() == theme.surface2.rgba() && card->scale() == 1.01; }));
    QQuickItem *outline = card->findChild<QQuickItem *>("hover")->childItems().constLast();
    QColor accent = theme.accent;
    accent.setAlphaF(0.25);
    EXPECT_EQ(outline->property("border").value<QObject *>()->property("color").value<QColor>().rgba(), accent.rgba());
}

// The developer debug panel and the cheat-sheet footer leave before they go:
// hidden, each stays on screen while it slides out and fades (the panel's
// model alive until its view has gone), then it is gone.
TEST(ShellWindow, TheDebugPanelAndTheFooterLeaveBeforeTheyGo) {
    auto dispatcher = std::make_shared<VersionDispatcher>("\"0.16.0\"");
    QuenlarkClient client(std::string("/tmp"), dispatcher);
    AppServices services(AppServices::testOptions());
    services.settings().setDeveloperToolsEnabled(true);
    ContentViewModel model(services, "/tmp", NavDestination(NavDestination::Kind::home), &client);
    QQmlEngine engine;
    QQuickWindow window;
    window.resize(1200, 700);
    std::unique_ptr<QObject> view(createItem(engine, "MainWindowView { width: 1200; height: 700 }"));
    auto *item = qobject_cast<QQuickItem *>(view.get());
    ASSERT_NE(item, nullptr);
    item->setParentItem(window.contentItem());
    item->setProperty("model", QVariant::fromValue(&model));
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.bootstrap()->isLoading(); }, 15000));

    model.setDeveloperDebugPanelVisible(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return findItem(item, "developerDebug.panel"); }));
    QPointer<QObject> panel = model.developerDebugPanel();
    QQuickItem *panelSlot = findItem(item, "app.developerDebugPanel")->parentItem();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelSlot->property("reveal").toReal() == 1.0; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return qAbs(panelSlot->width() - 480) < 0.5; })) << panelSlot->width();
    model.setDeveloperDebugPanelVisible(false);
    EXPECT_EQ(model.developerDebugPanel(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(panel.isNull());
    EXPECT_NE(findItem(item, "developerDebug.panel"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return findItem(item, "developerDebug.panel") == nullptr; }));
    EXPECT_FALSE(panelSlot->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.isNull(); }));

    services.settings().setShortcutCheatSheetFooterEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return findItem(item, "shortcutFooter"); }));
    QQuickItem *footerSlot = findItem(item, "app.shortcutFooter")->parentItem();
    ASSERT_TRUE(QTest::qWaitFor([&] { return footerSlot->property("reveal").toReal() == 1.0; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return footerSlot->height() > 0; }));
    services.settings().setShortcutCheatSheetFooterEnabled(false);
    EXPECT_NE(findItem(item, "shortcutFooter"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return findItem(item, "shortcutFooter") == nullptr; }));
    EXPECT_FALSE(footerSlot->isVisible());
    view.reset();
}

TEST(ShellWindow, EditorHighlightsAfterAPauseAndKeepsSelection) {
    QQmlEngine engine;
    std::unique_ptr<QObject> editor(
        createItem(engine, "SyntaxHighlightedTextEditor { width: 400; height: 300; language: 'typeScript'; "
                           "accessibilityIdentifier: 'workflows.editor' }"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->objectName(), "workflows.editor");
    auto *area = editor->findChild<QQuickItem *>("workflows.editor.text");
    ASSERT_NE(area, nullptr);
    auto *highlighter = editor->property("highlighter").value<QObject *>();
    ASSERT_NE(highlighter, nullptr);

    const int initial = highlighter->property("passes").toInt();
    editor->setProperty("text", "const answer = 42");
    ASSERT_TRUE(QTest::qWaitFor([&] { return highlighter->property("passes").toInt() > initial; }));
    auto *document = area->property("textDocument").value<QQuickTextDocument *>()->textDocument();
    const auto formats = document->firstBlock().layout()->formats();
    ASSERT_FALSE(formats.isEmpty());
    EXPECT_EQ(formats.first().start, 0);
    EXPECT_EQ(formats.first().length, 5);
    EXPECT_EQ(formats.first().format.foreground().color(), ThemePalette::shared().syntaxKeyword);
    // Highlighting stays out of the undo stack.
    EXPECT_FALSE(document->isUndoAvailable());

    // Typing writes through at once; colouring waits for the pause.
    const int before = highlighter->property("passes").toInt();
    QMetaObject::invokeMethod(area, "insert", Q_ARG(int, 0), Q_ARG(QString, "x"));
    QMetaObject::invokeMethod(area, "insert", Q_ARG(int, 0), Q_ARG(QString, "y"));
    EXPECT_EQ(editor->property("text").toString(), "yxconst answer = 42");
    EXPECT_EQ(highlighter->property("passes").toInt(), before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (highlighter->property("passes").toInt()) == (before + 1); }));
    QTest::qWait(3 * SourceCodeHighlighter::debounceMs);
    EXPECT_EQ(highlighter->property("passes").toInt(), before + 1);

    // A shorter text from outside keeps the selection inside it.
    QMetaObject::invokeMethod(area, "select", Q_ARG(int, 4), Q_ARG(int, 12));
    editor->setProperty("text", "short");
    EXPECT_EQ(area->property("selectionStart").toInt(), 4);
    EXPECT_EQ(area->property("selectionEnd").toInt(), 5);
    editor->setProperty("text", "");
    EXPECT_EQ(area->property("selectionStart").toInt(), 0);
}

// The colours of the first block as (start, length, colour) triples.
std::vector<std::tuple<int, int, QColor>> firstBlockColours(QTextDocument *document) {
    std::vector<std::tuple<int, int, QColor>> colours;
    for (const auto &range : document->firstBlock().layout()->formats())
        colours.emplace_back(range.start, range.length, range.format.foreground().color());
    return colours;
}

TEST(ShellWindow, EditorColoursFollowEveryTextChange) {
    QQmlEngine engine;
    std::unique_ptr<QObject> editor(
        createItem(engine, "SyntaxHighlightedTextEditor { width: 400; height: 300; language: 'typeScript' }"));
    ASSERT_NE(editor, nullptr);
    auto *area = editor->findChild<QQuickItem *>("sourceEditor.text");
    ASSERT_NE(area, nullptr);
    auto *document = area->property("textDocument").value<QQuickTextDocument *>()->textDocument();
    const QColor keyword = ThemePalette::shared().syntaxKeyword;
    const QColor number = ThemePalette::shared().syntaxNumber;
    const auto coloursBecome = [&](const std::vector<std::tuple<int, int, QColor>> &expected) {
        (void)QTest::qWaitFor([&] { return firstBlockColours(document) == expected; }, 2000);
        return firstBlockColours(document) == expected;
    };

    editor->setProperty("text", "const a = 1");
    EXPECT_TRUE(coloursBecome({{0, 5, keyword}, {10, 1, number}}));

    // A text from outside is coloured for itself at once, never with the old spans.
    editor->setProperty("text", "1 + let");
    EXPECT_EQ(firstBlockColours(document),
              (std::vector<std::tuple<int, int, QColor>>{{0, 1, number}, {4, 3, keyword}}));

    // Typing and undoing it: the colours end on the text shown.
    QMetaObject::invokeMethod(area, "insert", Q_ARG(int, 0), Q_ARG(QString, "var "));
    EXPECT_TRUE(coloursBecome({{0, 3, keyword}, {4, 1, number}, {8, 3, keyword}}));
    QMetaObject::invokeMethod(area, "undo");
    EXPECT_EQ(area->property("text").toString(), "1 + let");
    EXPECT_TRUE(coloursBecome({{0, 1, number}, {4, 3, keyword}}));
}

TEST(ShellWindow, VersionBannerAndToolbarChips) {
    QQmlEngine engine;
    std::unique_ptr<QObject> banner(
        createItem(engine, "VersionWarningBanner { width: 600; installed: '0.15.2'; required: '0.16.0' }"));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->objectName(), "quenlarkVersion.banner");
    EXPECT_EQ(banner->findChild<QObject *>("quenlarkVersion.message")->property("text").toString(),
              QString::fromUtf8("Quenlark 0.15.2 is too old — update to ≥ 0.16.0."));

    FakeToolbarWorkspace workspace;
    workspace.surfaces = {
        QVariantMap{{"id", "AAAAAAAA-0000-0000-0000-000000000001"}, {"title", "zsh"}, {"subtitle", ""}},
        QVariantMap{{"id", "AAAAAAAA-0000-0000-0000-000000000002"}, {"title", "vim"}, {"subtitle", "~/src/project"}}};
    std::unique_ptr<QObject> row(createItem(engine, "WorkspaceToolbarTitleView { }",
                                            {{"workspace", QVariant::fromValue<QObject *>(&workspace)}}));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->objectName(), "toolbar.workspace.title");
    auto *chip =
        findItem(qobject_cast<QQuickItem *>(row.get()), "toolbar.workspace.chip.AAAAAAAA-0000-0000-0000-000000000002");
    ASSERT_NE(chip, nullptr);
    EXPECT_FALSE(chip->property("isFocused").toBool());
    QMetaObject::invokeMethod(chip, "clicked");
    EXPECT_EQ(workspace.focused, "AAAAAAAA-0000-0000-0000-000000000002");
    EXPECT_TRUE(chip->property("isFocused").toBool());
}

TEST(WorkspaceManager, RecentsOutsideRequestsAndStateChanges) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    settings.setValue("quenlark.recentWorkspaces", QByteArray("not json"));
    WorkspaceManager manager(&settings, {{"QUENLARK_APP_SUPPORT", dir.filePath("support")}});
    manager.loadRecents();
    EXPECT_TRUE(manager.recents().empty());
    ASSERT_NE(manager.app()->persistenceStore(), nullptr);

    QSignalSpy changed(&manager, &WorkspaceManager::stateChanged);
    const QString known = dir.filePath("known");
    QDir().mkpath(known);
    manager.openWorkspace(known + "/../known/");
    EXPECT_EQ(manager.activeWorkspacePath(), known);
    EXPECT_EQ(changed.count(), 1);

    // A stranger folder waits for confirmation; a missing one is ignored.
    const QString stranger = dir.filePath("stranger");
    QDir().mkpath(stranger);
    manager.handleOpenURL(QUrl("quenlark-gui://open?path=" + QUrl::toPercentEncoding(dir.filePath("missing"))));
    EXPECT_EQ(manager.pendingOpenPath(), "");
    manager.handleOpenURL(QUrl::fromLocalFile(stranger));
    EXPECT_EQ(manager.pendingOpenPath(), stranger);
    EXPECT_EQ(manager.activeWorkspacePath(), known);
    manager.confirmPendingOpen();
    EXPECT_EQ(manager.activeWorkspacePath(), stranger);
    // A folder among the recents opens at once.
    manager.handleOpenURL(QUrl("quenlark-gui://open?path=" + QUrl::toPercentEncoding(known)));
    EXPECT_EQ(manager.activeWorkspacePath(), known);
    EXPECT_EQ(manager.pendingOpenPath(), "");

    manager.removeRecent(stranger);
    WorkspaceManager reloaded(&settings, {});
    reloaded.loadRecents();
    ASSERT_EQ(reloaded.recents().size(), 1u);
    EXPECT_EQ(reloaded.recents().front().path, known);
}

// While saves are held, the list changes at once but the file only when they
// are released: once, with everything recorded meanwhile; nothing waiting,
// releasing writes nothing.
TEST(WorkspaceManager, HeldSavesWriteOnceWhenReleased) {
    QTemporaryDir dir;
    const QString file = dir.filePath("s.ini");
    QSettings settings(file, QSettings::IniFormat);
    WorkspaceManager manager(&settings, {{"QUENLARK_APP_SUPPORT", dir.filePath("support")}});
    manager.loadRecents();
    const auto stored = [&file] {
        QSettings written(file, QSettings::IniFormat);
        WorkspaceManager reader(&written, {});
        reader.loadRecents();
        QStringList paths;
        for (const RecentWorkspace &recent : reader.recents())
            paths.append(recent.path);
        return paths;
    };
    QSignalSpy saved(&manager, &WorkspaceManager::stateChanged);
    QSignalSpy listed(&manager, &WorkspaceManager::recentsChanged);
    const QString first = dir.filePath("first");
    const QString second = dir.filePath("second");
    QDir().mkpath(first);
    QDir().mkpath(second);

    manager.releaseSaves();
    EXPECT_EQ(saved.count(), 0);
    manager.holdSaves();
    manager.openWorkspace(first);
    manager.openWorkspace(second);
    EXPECT_EQ(manager.activeWorkspacePath(), second);
    EXPECT_EQ(listed.count(), 2);
    ASSERT_EQ(manager.recents().size(), 2u);
    EXPECT_EQ(saved.count(), 0);
    EXPECT_TRUE(stored().isEmpty());

    manager.releaseSaves();
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(stored(), (QStringList{second, first}));
    manager.releaseSaves();
    EXPECT_EQ(saved.count(), 1);
    // Released, every change is saved as it happens.
    manager.removeRecent(first);
    EXPECT_EQ(saved.count(), 2);
    EXPECT_EQ(stored(), QStringList{second});
}

// The window's frame across starts: the normal frame (not the maximised one)
// and whether it was maximised are kept; a damaged or missing setting gives
// none; a window restored off every screen (a monitor unplugged since) is
// brought back onto the primary screen by the rescue.
TEST(WindowFrameKeeper, KeepsRestoresAndRescuesTheFrame) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("frame.conf"), QSettings::IniFormat);
    EXPECT_EQ(readKeptWindowFrame(settings), std::nullopt);
    {
        QWindow window;
        window.setGeometry(40, 30, 700, 500);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        WindowFrameKeeper keeper(&window, settings, std::nullopt);
        window.setGeometry(60, 50, 640, 420);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return keeper.frame() == KeptWindowFrame{QRect(60, 50, 640, 420), false};
            },
            5000));
        window.setWindowStates(Qt::WindowMaximized);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.geometry() != QRect(60, 50, 640, 420); }, 5000));
        EXPECT_TRUE(keeper.frame() == (KeptWindowFrame{QRect(60, 50, 640, 420), true}));
        keeper.save();
    }
    QSettings reread(dir.filePath("frame.conf"), QSettings::IniFormat);
    EXPECT_TRUE(readKeptWindowFrame(reread) == (KeptWindowFrame{QRect(60, 50, 640, 420), true}));

    for (const QVariant &damaged :
         {QVariant(QRect(0, 0, 0, 400)), QVariant(QRect(0, 0, 900000, 400)), QVariant(QStringLiteral("wide"))}) {
        settings.setValue("quenlark.windowFrame", damaged);
        EXPECT_EQ(readKeptWindowFrame(settings), std::nullopt) << damaged.toString().toStdString();
    }

    // Kept while a second monitor stood to the right; restored as kept, then rescued.
    writeKeptWindowFrame(settings, KeptWindowFrame{QRect(5000, 4000, 640, 2000), false});
    const auto kept = readKeptWindowFrame(settings);
    ASSERT_TRUE(kept);
    QWindow window;
    window.setGeometry(kept->geometry);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.geometry(), kept->geometry);
    const QSize margins = window.frameGeometry().size() - window.geometry().size();
    rescueOffscreenWindows();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.contains(window.frameGeometry()); }, 5000))
        << window.frameGeometry().x() << "," << window.frameGeometry().y();
    const QRect frame = window.frameGeometry();
    EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y();
    // Its width kept (never enlarged by its frame), its height cut to fit.
    EXPECT_EQ(window.geometry().width(), 640);
    EXPECT_EQ(frame.height(), int(0.9 * screen.height()));
    EXPECT_EQ(window.geometry().height(), frame.height() - margins.height());
}

TEST(SingleInstance, ASecondStartHandsItsFolderOverAndExits) {
    QTemporaryDir runtime;
    const QString directory = runtime.filePath("quenlark");
    SingleInstance primary(directory);
    ASSERT_EQ(primary.start(QUrl()), SingleInstance::Role::primary);
    QSignalSpy received(&primary, &SingleInstance::urlReceived);

    QTemporaryDir folder;
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", runtime.filePath("config"));
    environment.insert("QUENLARK_APP_SUPPORT", runtime.filePath("support"));
    second.setProcessEnvironment(environment);
    second.setWorkingDirectory(folder.path());
    second.start(QUENLARK_GUI_BINARY, {"."});
    ASSERT_TRUE(received.wait(15000));
    EXPECT_EQ(received.first().first().toUrl(), QUrl::fromLocalFile(folder.path()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
}

// A first instance that does not answer (stopped here) keeps its socket: the
// later start exits as unreachable instead of serving beside it on the same
// files; a socket nobody listens on any more is taken over.
TEST(SingleInstance, AStoppedFirstInstanceKeepsItsSocket) {
    QTemporaryDir runtime;
    const QString directory = runtime.filePath("quenlark");
    QProcess first;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", runtime.filePath("config"));
    environment.insert("QUENLARK_APP_SUPPORT", runtime.filePath("support"));
    environment.remove("QUENLARK_OPEN_WORKSPACE");
    first.setProcessEnvironment(environment);
    first.setWorkingDirectory(runtime.path());
    first.start(QUENLARK_GUI_BINARY, {});
    SingleInstance probe(directory);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(probe.socketPath()); }, 20000));
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGSTOP), 0);

    SingleInstance second(directory);
    EXPECT_EQ(second.start(QUrl()), SingleInstance::Role::unreachable);
    EXPECT_TRUE(QFile::exists(second.socketPath()));
    ASSERT_EQ(second.warnings().size(), 1u);
    EXPECT_EQ(second.warnings()[0].value, second.socketPath());

    ::kill(pid_t(first.processId()), SIGCONT);
    first.kill();
    ASSERT_TRUE(first.waitForFinished(15000));
    // Its socket file stays behind; nobody listens there now.
    ASSERT_TRUE(QFile::exists(second.socketPath()));
    SingleInstance third(directory);
    EXPECT_EQ(third.start(QUrl()), SingleInstance::Role::primary);
}

TEST(SingleInstance, WithoutARuntimeDirectoryItLivesInTheUsersCache) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), cache = qgetenv("XDG_CACHE_HOME");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_CACHE_HOME", "/home/someone/.cache");
    EXPECT_EQ(SingleInstance::defaultDirectory(), "/home/someone/.cache/quenlark-instance");
    qputenv("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(SingleInstance::defaultDirectory(), "/run/user/1000/quenlark");
    runtime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", runtime);
    cache.isNull() ? qunsetenv("XDG_CACHE_HOME") : qputenv("XDG_CACHE_HOME", cache);
}

TEST(SingleInstance, RefusesADirectoryOthersCanEnter) {
    QTemporaryDir runtime;
    const QString directory = runtime.filePath("open");
    QDir().mkpath(directory);
    QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                         QFileDevice::ReadOther | QFileDevice::ExeOther);
    SingleInstance instance(directory);
    EXPECT_EQ(instance.start(QUrl()), SingleInstance::Role::standalone);
    // Kept for the application's log, which is not loaded yet.
    ASSERT_EQ(instance.warnings().size(), 1u);
    EXPECT_EQ(instance.warnings()[0].message, "Single-instance directory is not private; running alone");
    EXPECT_EQ(instance.warnings()[0].value, directory);
}

} // namespace shellwindowtests
