// How soon a markdown surface's page shows a file saved by rename (as sed -i
// and most editors save), beside inotifywait on the same directory. Each
// round writes a temporary file and renames it over the watched one; the
// clock runs from the rename to (a) inotifywait's line for the file and (b)
// the page's heading showing the new text, read back through runJavaScript,
// with (c) the surface model holding the new text on the way.
// Rounds start once the watcher follows the file again (a save by rename
// leaves it checking for the file for 0.5 s, during which a further save shows
// only when it reattaches).
// Runs under Xvfb (see bench/README.md). Usage: surfaces_follow_bench [rounds]
#include "QuenlarkAreaPlugins.h"
#include "surfaces/MarkdownSurfaceRegistry.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

constexpr char hostQml[] = R"(
import QtQuick
import QtQuick.Window
import Quenlark.Surfaces
Window {
    id: host
    width: 900; height: 600; visible: true
    property string filePath
    property string heading
    property int answers: 0
    MarkdownSurfaceView { id: view; anchors.fill: parent; surfaceId: "BENCH"; filePath: host.filePath }
    function poll() {
        if (view.web)
            view.web.runJavaScript("(document.querySelector('#content h1') || {}).textContent || ''",
                                   function (text) { host.heading = text; host.answers++ })
    }
}
)";

void writeByRename(const QString &path, const QByteArray &bytes) {
    QFile temp(path + ".tmp");
    temp.open(QIODevice::WriteOnly);
    temp.write(bytes);
    temp.close();
    std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData());
}

// Runs events until `done` holds, looking every 0.2 ms (QTest::qWaitFor
// sleeps 10 ms between looks, which would blur the figures); false after `ms`.
template <typename Done> bool spinUntil(Done done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::usleep(200);
    }
    return true;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char **argv) {
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 50;

    QTemporaryDir dir;
    const QString path = dir.filePath("bench.md");
    writeByRename(path, "# Round 0\n\nSome text.\n");

    QProcess peer;
    peer.start("inotifywait", {"-m", "-q", "-e", "moved_to,close_write", "--format", "%f", dir.path()});
    if (!peer.waitForStarted(5000)) {
        std::fprintf(stderr, "inotifywait did not start (install inotify-tools)\n");
        return 1;
    }

    QQmlEngine engine;
    engine.addImportPath("qrc:/qt/qml");
    QQmlComponent component(&engine);
    component.setData(hostQml, QUrl("qrc:/bench/Host.qml"));
    std::unique_ptr<QObject> host(component.createWithInitialProperties({{"filePath", path}}));
    if (!host) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto pollHeading = [&]() {
        const int before = host->property("answers").toInt();
        QMetaObject::invokeMethod(host.get(), "poll");
        (void)spinUntil([&] { return host->property("answers").toInt() > before; }, 5000);
        return host->property("heading").toString();
    };
    if (!QTest::qWaitFor([&] { return pollHeading() == "Round 0"; }, 30000)) {
        std::fprintf(stderr, "the page did not render\n");
        return 1;
    }
    // inotifywait sets its watches after it starts; wait for its first line.
    (void)QTest::qWaitFor(
        [&] {
            writeByRename(path, "# Round 0\n");
            return peer.waitForReadyRead(200);
        },
        10000);
    peer.readAll();

    // A save by rename leaves the watcher checking for the file again for
    // 0.5 s; each round starts once it watches the file again.
    Quenlark::MarkdownSurfaceRegistry &models = *Quenlark::MarkdownSurfaceRegistry::forEngine(&engine);
    auto settled = [&models] {
        auto *model = models.existingModel("BENCH");
        return model && model->watcherState() == Quenlark::MarkdownFileWatcherState::watchingFile();
    };
    std::vector<double> page, inotify, model;
    for (int round = 1; round <= rounds; ++round) {
        if (!QTest::qWaitFor(settled, 5000)) {
            auto *model = models.existingModel("BENCH");
            std::fprintf(stderr, "the watcher did not settle: %s\n",
                         model ? qPrintable(model->watcherStateText()) : "no model");
            return 1;
        }
        const QString heading = QString("Round %1").arg(round);
        QElapsedTimer clock;
        clock.start();
        writeByRename(path, ("# " + heading + "\n\nSome text.\n").toUtf8());
        double peerMs = -1, pageMs = -1, modelMs = -1;
        auto *surface = models.existingModel("BENCH");
        QMetaObject::Connection textArrived =
            QObject::connect(surface, &Quenlark::MarkdownSurfaceModel::contentChanged, [&] {
                if (modelMs < 0 && surface->content().startsWith("# " + heading))
                    modelMs = double(clock.nsecsElapsed()) / 1e6;
            });
        (void)spinUntil(
            [&] {
                if (peerMs < 0 && (peer.bytesAvailable() || peer.waitForReadyRead(0)) &&
                    peer.readAll().contains("bench.md\n"))
                    peerMs = double(clock.nsecsElapsed()) / 1e6;
                if (pageMs < 0 && pollHeading() == heading)
                    pageMs = double(clock.nsecsElapsed()) / 1e6;
                return peerMs >= 0 && pageMs >= 0;
            },
            10000);
        QObject::disconnect(textArrived);
        if (peerMs < 0 || pageMs < 0 || modelMs < 0) {
            std::fprintf(stderr, "round %d did not finish\n", round);
            return 1;
        }
        page.push_back(pageMs);
        model.push_back(modelMs);
        inotify.push_back(peerMs);
    }
    peer.kill();
    peer.waitForFinished(2000);
    std::printf("rounds: %d\n", rounds);
    std::printf("rename -> updated page:     p50 %.1f ms  p90 %.1f ms  max %.1f ms\n", percentile(page, 0.5),
                percentile(page, 0.9), percentile(page, 1.0));
    std::printf("rename -> model's new text: p50 %.1f ms  p90 %.1f ms  max %.1f ms\n", percentile(model, 0.5),
                percentile(model, 0.9), percentile(model, 1.0));
    std::printf("rename -> inotifywait line: p50 %.1f ms  p90 %.1f ms  max %.1f ms\n", percentile(inotify, 0.5),
                percentile(inotify, 0.9), percentile(inotify, 1.0));
    return 0;
}
