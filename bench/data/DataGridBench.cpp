// The SQL browser's result grid on the main thread, against the 16.7 ms of a
// 60 Hz frame, for results of 100, 10,000 and 100,000 rows of 10 columns:
// 1. first frame: from handing the grid (loaded and shown empty, as the
//    screen keeps it) its result to the first frame that shows it (model
//    reset, the visible cells built and drawn);
// 2. scrolling: 200 frames, each scrolled down by 600 pixels (about 22 rows,
//    every visible cell rebuilt or reused), median and worst frame.
// The first frame is split into polish (items built and laid out), sync
// (their scene graph nodes) and drawing. The first round (the grid's QML
// compiled) is given apart as "cold".
// Beside it, `sqlite3 -json` printing the same rows from a database file to
// /dev/null (the engine's own output step for such a query).

#include "data/SQLBrowserViewModel.h"

#include "QuenlarkAreaPlugins.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace Quenlark;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

SQLResult makeResult(int rows) {
    SQLResult result;
    for (int c = 0; c < 10; ++c)
        result.columns.push_back("column_" + std::to_string(c));
    result.rows.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        std::vector<std::string> cells;
        cells.reserve(10);
        for (int c = 0; c < 10; ++c)
            cells.push_back(c == 3 && r % 7 == 0 ? "NULL"
                                                 : "r" + std::to_string(r) + "c" + std::to_string(c) + " value");
        result.rows.push_back(std::move(cells));
    }
    return result;
}

QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

void measureGrid(int rows, const char *note = "") {
    const SQLResult result = makeResult(rows);
    SQLResultTableModel model;
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.resize(1000, 700);
    view.show();
    QCoreApplication::processEvents();
    view.grabWindow();
    QStringList columns;
    for (const auto &name : result.columns)
        columns << QString::fromStdString(name);

    // The screen keeps one grid and hands it each result: the grid is loaded
    // empty first, and the first frame counts from the result handed over.
    view.setInitialProperties({{"columns", QStringList()},
                               {"rowCount", 0},
                               {"tableModel", QVariant::fromValue(static_cast<QObject *>(&model))}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Data/SQLResultGrid.qml")));
    if (view.status() != QQuickView::Ready) {
        std::fprintf(stderr, "load failed: %s\n", qPrintable(view.errors().value(0).toString()));
        return;
    }
    view.grabWindow();

    // Where the first frame goes: items built and laid out (polish), their
    // scene graph nodes made (sync), and drawing.
    Clock::time_point synchronizing, rendering;
    const auto atSync =
        QObject::connect(&view, &QQuickWindow::beforeSynchronizing, [&] { synchronizing = Clock::now(); });
    const auto atRender = QObject::connect(&view, &QQuickWindow::beforeRendering, [&] { rendering = Clock::now(); });
    const auto start = Clock::now();
    model.setResult(&result);
    view.rootObject()->setProperty("columns", columns);
    view.rootObject()->setProperty("rowCount", rows);
    view.grabWindow();
    const auto end = Clock::now();
    const double first = ms(end - start);
    QObject::disconnect(atSync);
    QObject::disconnect(atRender);
    QQuickItem *table = findItem(view.rootObject(), QStringLiteral("sql.table"));
    std::vector<double> frames;
    for (int i = 0; i < 200 && table; ++i) {
        const auto frameStart = Clock::now();
        const double maxY = std::max(0.0, table->property("contentHeight").toDouble() - table->height());
        double next = table->property("contentY").toDouble() + 600;
        if (next > maxY)
            next = 0;
        table->setProperty("contentY", next);
        view.grabWindow();
        frames.push_back(ms(Clock::now() - frameStart));
    }
    std::sort(frames.begin(), frames.end());
    std::printf("grid %7d rows x 10%s: first frame %7.2f ms (polish %.2f, sync %.2f, draw %.2f); scrolled frame median "
                "%5.2f ms, worst %6.2f ms\n",
                rows, note, first, ms(synchronizing - start), ms(rendering - synchronizing), ms(end - rendering),
                frames.empty() ? 0.0 : frames[frames.size() / 2], frames.empty() ? 0.0 : frames.back());
}

void measureSqlite(int rows, const QString &folder) {
    const QString db = folder + QStringLiteral("/bench-%1.db").arg(rows);
    QString script = QStringLiteral("CREATE TABLE t(");
    for (int c = 0; c < 10; ++c)
        script += QStringLiteral("column_%1 TEXT%2").arg(c).arg(c < 9 ? "," : ");");
    script += QStringLiteral("WITH RECURSIVE n(r) AS (SELECT 0 UNION ALL SELECT r + 1 FROM n WHERE r < %1) "
                             "INSERT INTO t SELECT ")
                  .arg(rows - 1);
    for (int c = 0; c < 10; ++c)
        script += (c == 3 ? QStringLiteral("CASE WHEN r % 7 = 0 THEN NULL ELSE 'r' || r || 'c3 value' END")
                          : QStringLiteral("'r' || r || 'c%1 value'").arg(c)) +
                  (c < 9 ? QStringLiteral(",") : QStringLiteral(" FROM n;"));
    QProcess make;
    make.start(QStringLiteral("sqlite3"), {db, script});
    make.waitForFinished(-1);
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        QProcess print;
        print.setStandardOutputFile(QProcess::nullDevice());
        const auto start = Clock::now();
        print.start(QStringLiteral("sqlite3"), {QStringLiteral("-json"), db, QStringLiteral("SELECT * FROM t")});
        print.waitForFinished(-1);
        runs.push_back(ms(Clock::now() - start));
    }
    std::sort(runs.begin(), runs.end());
    std::printf("sqlite3 -json %7d rows x 10: %7.2f ms (median of 3)\n", rows, runs[1]);
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir folder;
    // The first load compiles the grid's QML; the figures below are warm.
    measureGrid(100, " (cold)");
    for (const int rows : {100, 10000, 100000}) {
        measureGrid(rows);
        measureSqlite(rows, folder.path());
    }
    return 0;
}
