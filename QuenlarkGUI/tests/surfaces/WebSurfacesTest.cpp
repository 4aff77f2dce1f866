// Browser and markdown surfaces in a real window under Xvfb: the markdown
// page rendered from a fixture file (its DOM read back through runJavaScript;
// a script in the file does not run) and following `sed -i`, and the browser
// on a page that python3 -m http.server serves on 127.0.0.1 (title and address
// reported, history kept while the view is away) and on a page from disk
// (it opens, its script reads no file), each kind on its profile.
// The process is readied for web views as the application does it: the web
// engine is not linked and loads with the first web view.
// The second argument, when given, is a directory for the acceptance pictures.
#include "launch/SceneRenderer.h"
#include "surfaces/BrowserSurfaceRegistry.h"
#include "surfaces/BrowserSurfaceWorkspace.h"
#include "surfaces/MarkdownSurfaceRegistry.h"
#include "surfaces/MarkdownWebViewRegistry.h"

#include "QuenlarkAreaPlugins.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace Quenlark;

namespace {

QString g_tourDirectory;

bool waitUntil(const std::function<bool()> &condition, int ms = 20000) { return QTest::qWaitFor(condition, ms); }

// A window holding one surface view, with a helper that evaluates script in
// a web view and keeps the answer.
constexpr char hostQml[] = R"(
import QtQuick
import QtQuick.Window
import Quenlark.Surfaces

Window {
    id: host
    width: 1000
    height: 680
    visible: true
    color: "#0C0E16"
    property var answer
    property int answers: 0
    property bool shown: true
    property string kind
    property string surfaceId
    property string filePath
    property string address
    property BrowserSurfaceWorkspace workspace
    property Item surface: loader.item

    function evaluate(web, script) {
        web.runJavaScript(script, function (result) { host.answer = result; host.answers++ })
    }

    Loader {
        id: loader
        anchors.fill: parent
        active: host.shown
        sourceComponent: host.kind === "markdown" ? markdown : browser
    }
    Component {
        id: markdown
        MarkdownSurfaceView { surfaceId: host.surfaceId; filePath: host.filePath }
    }
    Component {
        id: browser
        BrowserSurfaceView { surfaceId: host.surfaceId; storedAddress: host.address; workspace: host.workspace }
    }
}
)";

class Host {
public:
    explicit Host(const QVariantMap &properties) {
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&m_engine);
        component.setData(hostQml, QUrl(QStringLiteral("qrc:/test/Host.qml")));
        m_window.reset(qobject_cast<QQuickWindow *>(component.createWithInitialProperties(properties)));
        EXPECT_TRUE(m_window) << component.errorString().toStdString();
    }
    QQuickWindow *window() const { return m_window.get(); }
    QQmlEngine &engine() { return m_engine; }
    QQuickItem *surface() const { return m_window->property("surface").value<QQuickItem *>(); }
    QObject *web() const { return surface() ? surface()->property("web").value<QObject *>() : nullptr; }

    // The value of `script` in the surface's page.
    QVariant evaluate(const QString &script) {
        const int before = m_window->property("answers").toInt();
        QMetaObject::invokeMethod(m_window.get(), "evaluate", Q_ARG(QVariant, QVariant::fromValue(web())),
                                  Q_ARG(QVariant, script));
        EXPECT_TRUE(waitUntil([&] { return m_window->property("answers").toInt() > before; }, 10000))
            << qPrintable(script);
        return m_window->property("answer");
    }
    bool waitForPage(const QString &script, const QVariant &expected) {
        return waitUntil([&] { return evaluate(script) == expected; });
    }
    void shoot(const QString &name) {
        if (g_tourDirectory.isEmpty())
            return;
        QDir().mkpath(g_tourDirectory);
        // Two frames, so the web content has been composed into the window.
        for (int i = 0; i < 2; ++i) {
            QSignalSpy swapped(m_window.get(), &QQuickWindow::frameSwapped);
            m_window->update();
            swapped.wait(2000);
        }
        const QImage image = m_window->grabWindow();
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(QDir(g_tourDirectory).filePath(name))) << qPrintable(name);
    }

private:
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

class RecordingWorkspace : public BrowserSurfaceWorkspace {
public:
    void updateBrowserSurface(const QString &, const std::optional<QString> &address,
                              const std::optional<QString> &title) override {
        if (address)
            lastAddress = *address;
        if (title)
            lastTitle = *title;
    }
    QString lastAddress, lastTitle;
};

QString fixture(const char *name) {
    return QString::fromUtf8(QUENLARK_SURFACES_FIXTURES) + QStringLiteral("/") + QLatin1String(name);
}

// A property of the web view's profile: its value, enums by their key.
QVariant profileProperty(QObject *web, const char *name) {
    QObject *profile = web ? web->property("profile").value<QObject *>() : nullptr;
    if (!profile)
        return {};
    const QMetaProperty property = profile->metaObject()->property(profile->metaObject()->indexOfProperty(name));
    const QVariant value = property.read(profile);
    return property.isEnumType() ? QVariant(QString::fromLatin1(property.enumerator().valueToKey(value.toInt())))
                                 : value;
}

// Whether the web engine's library is in this process.
bool webEngineLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

} // namespace

// The surfaces' files name none of the web engine's types, so a screen that can
// hold them starts without the engine; the first web view brings it in.
TEST(WebSurfaces, TheWebEngineLoadsWithTheFirstWebView) {
    if (webEngineLoaded())
        GTEST_SKIP() << "an earlier test has opened a web view";
    for (const char *kind : {"markdown", "browser"}) {
        Host host({{"kind", kind}, {"surfaceId", "LAZY-1"}, {"filePath", fixture("surface.md")}, {"shown", false}});
        ASSERT_TRUE(host.window());
        EXPECT_FALSE(webEngineLoaded()) << kind;
    }
    Host host({{"kind", "markdown"}, {"surfaceId", "LAZY-2"}, {"filePath", fixture("surface.md")}});
    ASSERT_TRUE(waitUntil([&] { return host.surface() && !host.surface()->property("loading").toBool(); }));
    EXPECT_TRUE(host.web());
    EXPECT_TRUE(webEngineLoaded());
    EXPECT_TRUE(host.waitForPage("document.querySelector('#content h1') ? "
                                 "document.querySelector('#content h1').textContent : ''",
                                 QStringLiteral("Fixture Heading")));
}

TEST(MarkdownSurfaceView, RendersTheFileAndFollowsSedInPlace) {
    QTemporaryDir dir;
    const QString path = dir.filePath("surface.md");
    ASSERT_TRUE(QFile::copy(fixture("surface.md"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    Host host({{"kind", "markdown"}, {"surfaceId", "MARKDOWN-1"}, {"filePath", path}});
    ASSERT_TRUE(host.window());
    ASSERT_TRUE(waitUntil([&] { return host.surface() && !host.surface()->property("loading").toBool(); }));
    ASSERT_TRUE(host.web());
    // Its page keeps nothing: an off-the-record profile in memory.
    EXPECT_EQ(profileProperty(host.web(), "offTheRecord"), QVariant(true));
    EXPECT_EQ(profileProperty(host.web(), "storageName"), QVariant(QString()));
    EXPECT_EQ(profileProperty(host.web(), "httpCacheType"), QVariant(QStringLiteral("MemoryHttpCache")));

    ASSERT_TRUE(host.waitForPage("document.querySelector('#content h1') ? "
                                 "document.querySelector('#content h1').textContent : ''",
                                 QStringLiteral("Fixture Heading")));
    EXPECT_EQ(host.evaluate("document.querySelectorAll('#content li').length").toInt(), 2);
    EXPECT_EQ(host.evaluate("document.querySelector('#content a').getAttribute('href')").toString(),
              "https://example.org/docs");
    EXPECT_EQ(host.evaluate("document.querySelector('#content pre code').textContent").toString(),
              "const answer = 42;\n");
    // The file's HTML is text: no element made from it, nothing of it ran.
    EXPECT_EQ(host.evaluate("typeof window.pwned").toString(), "undefined");
    EXPECT_EQ(host.evaluate("document.querySelectorAll('#content script, #content img').length").toInt(), 0);
    EXPECT_TRUE(host.evaluate("document.getElementById('content').textContent").toString().contains("<script>"));
    // The page's policy refuses any script but the shell's own files.
    EXPECT_EQ(host.evaluate("var s = document.createElement('script'); s.textContent = 'window.injected = 1';"
                            "document.body.appendChild(s); typeof window.injected")
                  .toString(),
              "undefined");

    QProcess sed;
    sed.start("sed", {"-i", "s/Fixture Heading/Rewritten Heading/", path});
    ASSERT_TRUE(sed.waitForFinished(10000));
    ASSERT_EQ(sed.exitCode(), 0);
    EXPECT_TRUE(
        host.waitForPage("document.querySelector('#content h1').textContent", QStringLiteral("Rewritten Heading")));

    // Deleted: the notice; back: the page again.
    ASSERT_TRUE(QFile::remove(path));
    QQuickItem *notice = host.window()->findChild<QQuickItem *>("markdownSurface.unavailable.MARKDOWN-1");
    ASSERT_TRUE(notice);
    EXPECT_TRUE(waitUntil([&] { return notice->isVisible(); }));
    ASSERT_TRUE(QFile::copy(fixture("surface.md"), path));
    EXPECT_TRUE(waitUntil([&] { return !notice->isVisible(); }));
    EXPECT_TRUE(
        host.waitForPage("document.querySelector('#content h1').textContent", QStringLiteral("Fixture Heading")));

    MarkdownSurfaceRegistry::forEngine(&host.engine())->removeSurface("MARKDOWN-1");
    EXPECT_FALSE(MarkdownWebViewRegistry::forEngine(&host.engine())->hasWebView("MARKDOWN-1"));
}

TEST(MarkdownSurfaceView, DemoReadmePicture) {
    const QString readme = QString::fromUtf8(QUENLARK_DEMO_DIR) + QStringLiteral("/README.md");
    Host host({{"kind", "markdown"}, {"surfaceId", "MARKDOWN-DEMO"}, {"filePath", readme}});
    ASSERT_TRUE(host.window());
    ASSERT_TRUE(waitUntil([&] { return host.surface() && !host.surface()->property("loading").toBool(); }));
    ASSERT_TRUE(host.waitForPage("document.querySelector('#content h1') ? "
                                 "document.querySelector('#content h1').textContent : ''",
                                 QStringLiteral("Demo project")));
    host.shoot("surface-markdown-demo-readme.png");
    MarkdownSurfaceRegistry::forEngine(&host.engine())->removeSurface("MARKDOWN-DEMO");
}

TEST(BrowserSurfaceView, LoopbackPageTitleAddressAndHistory) {
    QTemporaryDir site;
    const auto page = [&](const char *name, const char *title, const char *body) {
        QFile file(site.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<!doctype html><html><head><title>%1</title><style>body{font:15px sans-serif;"
                                  "background:#fff;color:#222;margin:40px}</style></head><body>%2</body></html>")
                       .arg(QLatin1String(title), QLatin1String(body))
                       .toUtf8());
    };
    page("index.html", "Loopback Page",
         "<h1>Loopback Page</h1><p>Served by python3 -m http.server on 127.0.0.1.</p>"
         "<p><a href=\"second.html\">Second page</a></p>");
    page("second.html", "Second Page", "<h1>Second Page</h1>");

    QProcess server;
    server.setWorkingDirectory(site.path());
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start("python3", {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1"});
    ASSERT_TRUE(server.waitForStarted(10000));
    QString port;
    ASSERT_TRUE(waitUntil([&] {
        server.waitForReadyRead(100);
        const auto match = QRegularExpression("port (\\d+)").match(QString::fromUtf8(server.peek(4096)));
        port = match.captured(1);
        return !port.isEmpty();
    }));
    const QString base = "http://127.0.0.1:" + port;

    RecordingWorkspace workspace;
    Host host({{"kind", "browser"},
               {"surfaceId", "BROWSER-1"},
               {"address", "127.0.0.1:" + port + "/index.html"},
               {"workspace", QVariant::fromValue(static_cast<BrowserSurfaceWorkspace *>(&workspace))}});
    ASSERT_TRUE(host.window());
    EXPECT_TRUE(waitUntil([&] { return workspace.lastTitle == "Loopback Page"; })) << qPrintable(workspace.lastTitle);
    EXPECT_EQ(workspace.lastAddress, base + "/index.html");
    host.window()->setProperty("address", workspace.lastAddress);
    auto *field = host.window()->findChild<QQuickItem *>("browser.address.BROWSER-1");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->property("text").toString(), base + "/index.html");
    host.shoot("surface-browser-loopback.png");
    // The browser's one profile keeps cookies, cache and storage under "browser".
    EXPECT_EQ(profileProperty(host.web(), "storageName"), QVariant(QStringLiteral("browser")));
    EXPECT_EQ(profileProperty(host.web(), "offTheRecord"), QVariant(false));
    EXPECT_EQ(profileProperty(host.web(), "httpCacheType"), QVariant(QStringLiteral("DiskHttpCache")));
    EXPECT_EQ(profileProperty(host.web(), "persistentCookiesPolicy"),
              QVariant(QStringLiteral("AllowPersistentCookies")));

    // Go to the second page through the address field.
    field->setProperty("text", "127.0.0.1:" + port + "/second.html");
    QMetaObject::invokeMethod(field, "textEdited");
    QMetaObject::invokeMethod(field, "accepted");
    EXPECT_TRUE(waitUntil([&] { return workspace.lastTitle == "Second Page"; }));
    host.window()->setProperty("address", workspace.lastAddress);

    // Away and back: the same page, not reloaded, and its history intact.
    QObject *web = host.web();
    host.window()->setProperty("shown", false);
    ASSERT_TRUE(waitUntil([&] { return host.surface() == nullptr; }));
    EXPECT_TRUE(BrowserSurfaceRegistry::forEngine(&host.engine())->hasWebView("BROWSER-1"));
    host.window()->setProperty("shown", true);
    ASSERT_TRUE(waitUntil([&] { return host.surface() != nullptr; }));
    EXPECT_EQ(host.web(), web);
    EXPECT_EQ(host.evaluate("document.title").toString(), "Second Page");
    auto *back = host.window()->findChild<QQuickItem *>("browser.Back");
    ASSERT_TRUE(back);
    QMetaObject::invokeMethod(back, "clicked");
    EXPECT_TRUE(waitUntil([&] { return workspace.lastTitle == "Loopback Page"; }));
    EXPECT_EQ(workspace.lastAddress, base + "/index.html");

    BrowserSurfaceRegistry::forEngine(&host.engine())->removeWebView("BROWSER-1");
    server.kill();
    server.waitForFinished(5000);
}

// A page of a cloned repository opened from disk opens and its script runs,
// but it reads no file: neither one beside it nor one elsewhere that the user
// can read (with file access on, both were read).
TEST(BrowserSurfaceView, ALocalPageOpensButReadsNoFile) {
    QTemporaryDir dir;
    const QString secret = dir.filePath(QStringLiteral("secret.txt"));
    const auto write = [&](const QString &path, const QByteArray &content) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write(secret, "the user's secret");
    const QString repo = dir.filePath(QStringLiteral("repo"));
    write(repo + QStringLiteral("/data.json"), "{\"own\": true}");
    // Each read ends as "read: <text>" or "refused".
    const QString script =
        QStringLiteral("window.reads = {};"
                       "function tryRead(key, url) { fetch(url).then(r => r.text())"
                       ".then(t => { window.reads[key] = 'read: ' + t; }, () => { window.reads[key] = 'refused'; }); }"
                       "tryRead('elsewhere', %1); tryRead('beside', 'data.json');")
            .arg(QStringLiteral("'") + QUrl::fromLocalFile(secret).toString() + QStringLiteral("'"));
    write(repo + QStringLiteral("/index.html"),
          ("<!doctype html><html><head><title>Local Page</title></head><body><h1>Local Page</h1><script>" + script +
           "</script></body></html>")
              .toUtf8());

    RecordingWorkspace workspace;
    Host host({{"kind", "browser"},
               {"surfaceId", "BROWSER-LOCAL"},
               {"address", QUrl::fromLocalFile(repo + QStringLiteral("/index.html")).toString()},
               {"workspace", QVariant::fromValue(static_cast<BrowserSurfaceWorkspace *>(&workspace))}});
    ASSERT_TRUE(host.window());
    ASSERT_TRUE(waitUntil([&] { return workspace.lastTitle == "Local Page"; })) << qPrintable(workspace.lastTitle);
    EXPECT_TRUE(host.waitForPage("window.reads.elsewhere || ''", QStringLiteral("refused")))
        << host.evaluate("window.reads.elsewhere || ''").toString().toStdString();
    EXPECT_TRUE(host.waitForPage("window.reads.beside || ''", QStringLiteral("refused")))
        << host.evaluate("window.reads.beside || ''").toString().toStdString();
    BrowserSurfaceRegistry::forEngine(&host.engine())->removeWebView("BROWSER-LOCAL");
}

int main(int argc, char **argv) {
    // Chromium's sandbox cannot start as root; tests may run as root in CI.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    prepareWebViews(chooseSceneRenderer());
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1)
        g_tourDirectory = QString::fromLocal8Bit(argv[1]);
    return RUN_ALL_TESTS();
}
