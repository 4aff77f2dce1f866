// Draws surfaces offscreen and samples the pixels.
#include "termlib/TerminalRenderItem.h"

#include "Config.h"
#include "RowPainter.h"
#include "Surface.h"
#include "quenlark_term.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QQuickWindow>
#include <QWheelEvent>

namespace {

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        config = qlt_config_new();
        qlt_config_finalize(config);
        qlt_runtime_config_s rt{};
        app = qlt_app_new(&rt, config);
        qlt_surface_config_s c = qlt_surface_config_new();
        c.command = "sleep 30";
        surface = qlt_surface_new(app, &c);
        ASSERT_NE(surface, nullptr);
        window.resize(400, 240);
        item = new TerminalRenderItem(window.contentItem());
        item->setSize(QSizeF(400, 240));
        item->setSurface(surface);
        window.show();
    }
    void TearDown() override {
        item->setSurface(nullptr);
        qlt_surface_free(surface);
        qlt_app_free(app);
        qlt_config_free(config);
    }

    qlt::Surface &s() { return *qlt::Surface::from(surface); }
    QImage grab() { return window.grabWindow().convertToFormat(QImage::Format_RGB32); }
    // Device pixels of padding around the cells.
    int pad() { return int(s().padding()); }
    // A point of the window at (col, row) in cells, fractions allowed.
    QPoint at(double col, double row) {
        const QSize c = item->cellSizePixels();
        return QPoint(pad() + int(col * c.width()), pad() + int(row * c.height()));
    }
    QPoint center(int col, int row) { return at(col + 0.5, row + 0.5); }
    static QRgb rgb(const QImage &img, QPoint p) { return img.pixel(p) & 0xffffff; }
    // True when some pixel of the cell has exactly `color`.
    bool cellHas(const QImage &img, int col, int row, QRgb color) {
        const QSize c = item->cellSizePixels();
        const QPoint origin = at(col, row);
        for (int y = origin.y(); y < origin.y() + c.height(); ++y)
            for (int x = origin.x(); x < origin.x() + c.width(); ++x)
                if ((img.pixel(x, y) & 0xffffff) == color)
                    return true;
        return false;
    }

    qlt_config_t config = nullptr;
    qlt_app_t app = nullptr;
    qlt_surface_t surface = nullptr;
    QQuickWindow window;
    TerminalRenderItem *item = nullptr;
};

} // namespace

TEST_F(RenderTest, GridFollowsFontMetrics) {
    const QSize cell = item->cellSizePixels();
    ASSERT_GT(cell.width(), 3);
    ASSERT_GT(cell.height(), cell.width());
    const double dpr = window.effectiveDevicePixelRatio();
    const qlt_surface_size_s size = qlt_surface_size(surface);
    EXPECT_EQ(size.width_px, uint32_t(400 * dpr));
    // The cells fill the item inside the padding.
    ASSERT_EQ(pad(), int(std::lround(s().config().padding * dpr)));
    EXPECT_EQ(size.columns, (int(400 * dpr) - 2 * pad()) / cell.width());
    EXPECT_EQ(size.rows, (int(240 * dpr) - 2 * pad()) / cell.height());
    EXPECT_EQ(size.cell_width_px, uint32_t(cell.width()));
    // Font pixel sizes scale with the display: 13 "points" are 13 * dpr pixels.
    EXPECT_GT(cell.height(), 13 * dpr);
}

TEST_F(RenderTest, ColoursWideTextAttributesAndSelection) {
    const qlt::Config &cfg = s().config();
    s().feed("\x1b[41m  \x1b[0m"              // cols 0-1: palette red background
             "\x1b[38;2;0;255;0m\xe2\x96\x88" // col 2: true-colour full block
             "\x1b[44m\xe4\xb8\xad\x1b[0m"    // cols 3-4: a wide character on blue
             "\x1b[48;5;226m \x1b[0m\r\n"     // col 5: 256-colour yellow
             "\x1b[1;3;4;9mAbc\x1b[0m\r\n"    // row 1: bold italic underlined struck text
             "\x1b[7m \x1b[0m\r\n");          // row 2: reverse video
    const QImage img = grab();
    EXPECT_EQ(rgb(img, center(0, 0)), cfg.palette[1]);
    EXPECT_EQ(rgb(img, QPoint(pad() / 2, center(0, 0).y())), cfg.background); // the padding beside it
    EXPECT_EQ(rgb(img, QPoint(center(0, 0).x(), pad() / 2)), cfg.background);
    EXPECT_EQ(rgb(img, center(1, 0)), cfg.palette[1]);
    EXPECT_EQ(rgb(img, center(2, 0)), 0x00ff00u);
    EXPECT_EQ(rgb(img, at(3, 0) + QPoint(1, 1)), cfg.palette[4]);
    EXPECT_EQ(rgb(img, at(5, 0) + QPoint(-2, 1)), cfg.palette[4]); // the covered half keeps the colour
    EXPECT_EQ(rgb(img, center(5, 0)), 0xffff00u);
    EXPECT_TRUE(cellHas(img, 1, 1, cfg.foreground));   // underline / strike lines in the text colour
    EXPECT_EQ(rgb(img, center(0, 2)), cfg.foreground); // reversed: foreground as background
    EXPECT_EQ(rgb(img, center(20, 5)), cfg.background);

    ASSERT_TRUE(qlt_surface_binding_action(surface, "select_all", 10));
    const QImage selected = grab();
    EXPECT_EQ(rgb(selected, center(20, 5)), cfg.selectionBackground);
    EXPECT_EQ(rgb(selected, center(0, 0)), cfg.selectionBackground);
}

// Faint text is drawn between its colour and the background, concealed text
// not at all (only its background), and each underline shape in its colour
// with a pattern of its own: across a run of underlined blanks, straight
// lines fill whole pixel rows (double ones two rows apart), a curly one
// spans three rows or more and fills none, dots fill half a row in runs of
// the line's width, dashes most of it in longer runs.
TEST_F(RenderTest, FaintConcealedAndUnderlineShapesAreDrawn) {
    const qlt::Config &cfg = s().config();
    s().feed("\x1b[38;2;255;0;0m\xe2\x96\x88\x1b[2m\xe2\x96\x88\x1b[22;8m\xe2\x96\x88\x1b[0m\r\n"
             "\x1b[4;58:2::0:255:0m    \r\n"
             "\x1b[4:2m    \r\n"
             "\x1b[4:3m    \r\n"
             "\x1b[4:4m    \r\n"
             "\x1b[4:5m    \x1b[0m\r\n");
    const QImage img = grab();
    const QRgb bg = cfg.background;
    EXPECT_EQ(rgb(img, center(0, 0)), 0xff0000u);
    EXPECT_EQ(rgb(img, center(1, 0)), qRgb((2 * 255 + qRed(bg)) / 3, qGreen(bg) / 3, qBlue(bg) / 3) & 0xffffff);
    EXPECT_FALSE(cellHas(img, 2, 0, 0xff0000u)); // concealed
    EXPECT_EQ(rgb(img, center(2, 0)), bg);

    const QSize cell = item->cellSizePixels();
    const int width = 4 * cell.width();
    struct Ink {
        std::vector<int> rows;   // pixel rows of the cell row with ink, top first
        std::vector<int> filled; // pixels with ink in each of them
        int longestRun = 0;
        bool green = false; // some pixel in the underline's colour (or mostly, where smoothed)
    };
    auto inkOf = [&](int row) {
        Ink ink;
        const QPoint origin = at(0, row);
        for (int y = 0; y < cell.height(); ++y) {
            int n = 0, run = 0;
            for (int x = 0; x < width; ++x) {
                const QRgb px = rgb(img, origin + QPoint(x, y));
                ink.green = ink.green || (qGreen(px) > qRed(px) + 64 && qGreen(px) > qBlue(px) + 64);
                run = px != bg ? run + 1 : 0;
                n += px != bg;
                ink.longestRun = std::max(ink.longestRun, run);
            }
            if (n > 0) {
                ink.rows.push_back(y);
                ink.filled.push_back(n);
            }
        }
        return ink;
    };
    auto contiguous = [](const std::vector<int> &rows) { return rows.back() - rows.front() + 1 == int(rows.size()); };
    const Ink single = inkOf(1), twice = inkOf(2), curly = inkOf(3), dotted = inkOf(4), dashed = inkOf(5);
    for (const Ink *ink : {&single, &twice, &curly, &dotted, &dashed}) {
        ASSERT_FALSE(ink->rows.empty());
        EXPECT_TRUE(ink->green);
    }
    EXPECT_TRUE(contiguous(single.rows));
    for (const int n : single.filled)
        EXPECT_EQ(n, width);
    EXPECT_EQ(twice.rows.size(), 2 * single.rows.size());
    EXPECT_FALSE(contiguous(twice.rows));
    for (const int n : twice.filled)
        EXPECT_EQ(n, width);
    EXPECT_GE(curly.rows.size(), 3u);
    for (const int n : curly.filled)
        EXPECT_LT(n, width);
    EXPECT_EQ(dotted.rows, single.rows);
    EXPECT_EQ(dotted.filled.front(), width / 2);
    EXPECT_EQ(dotted.longestRun, int(single.rows.size()));
    EXPECT_EQ(dashed.rows, single.rows);
    EXPECT_GT(dashed.filled.front(), width / 2);
    EXPECT_LT(dashed.filled.front(), width);
    EXPECT_GT(dashed.longestRun, 2 * int(single.rows.size()));
}

// Colours the child sets (OSC 4, 10, 11, 12) are drawn: cells already on the
// screen, the padding and the cursor; a full reset draws the configured ones.
TEST_F(RenderTest, ColoursTheChildSetsAreDrawn) {
    const qlt::Config &cfg = s().config();
    s().feed("\x1b[41m \x1b[0mx");
    item->setTerminalFocused(true);
    grab();
    s().feed("\x1b]4;1;#123456\x07\x1b]11;rgb:20/40/60\x1b\\\x1b]12;#00ff80\x07");
    QImage img = grab();
    EXPECT_EQ(rgb(img, center(0, 0)), 0x123456u);
    EXPECT_EQ(rgb(img, center(20, 5)), 0x204060u);
    EXPECT_EQ(rgb(img, QPoint(pad() / 2, center(0, 0).y())), 0x204060u); // the padding
    EXPECT_EQ(rgb(img, center(2, 0)), 0x00ff80u);                        // the cursor
    s().feed("\x1b\x63\x1b[41m \x1b[0mx");                               // RIS
    img = grab();
    EXPECT_EQ(rgb(img, center(0, 0)), cfg.palette[1]);
    EXPECT_EQ(rgb(img, center(20, 5)), cfg.background);
    EXPECT_EQ(rgb(img, center(2, 0)), cfg.cursorColor);
}

TEST_F(RenderTest, DoubleSizeRows) {
    s().feed("\x1b[38;2;0;255;0m"
             "\x1b#6\xe2\x96\x88\r\n"            // row 0: a full block, double width
             "\x1b#3\xe2\x96\x80\r\n"            // rows 1 and 2: an upper half block,
             "\x1b#4\xe2\x96\x80\r\n"            // double width and height
             "\xe2\x96\x80\xe2\x96\x88\x1b[0m"); // row 3: the same at single size
    const QImage img = grab();
    auto green = [&](double col, double row) { return rgb(img, at(col, row)) == 0x00ff00u; };
    EXPECT_TRUE(green(0.5, 0.5));
    EXPECT_TRUE(green(1.5, 0.5)); // the block's right half
    EXPECT_FALSE(green(2.5, 0.5));
    EXPECT_TRUE(green(0.5, 1.25)); // the top half of the tall upper block fills the first row
    EXPECT_TRUE(green(1.5, 1.75));
    EXPECT_FALSE(green(0.5, 2.25)); // its empty lower half is the second row
    EXPECT_FALSE(green(1.5, 2.75));
    EXPECT_TRUE(green(0.5, 3.25)); // at single size: half a cell high, one wide
    EXPECT_FALSE(green(0.5, 3.75));
    EXPECT_TRUE(green(1.5, 3.5));
}

TEST_F(RenderTest, ColumnModeSqueezesTheColumnsIntoTheWidth) {
    const qlt::Config &cfg = s().config();
    ASSERT_LT(qlt_surface_size(surface).columns, 132);
    s().feed("\x1b[?3h\x1b[1;132H\x1b[41m \x1b[0m"); // the last of 132 columns in red
    ASSERT_EQ(qlt_surface_size(surface).columns, 132);
    const QImage img = grab();
    EXPECT_EQ(rgb(img, QPoint(img.width() - pad() - 2, at(0, 0.5).y())), cfg.palette[1]);
    EXPECT_EQ(rgb(img, QPoint(img.width() - pad() - 2, at(0, 1.5).y())), cfg.background);
    s().feed("\x1b[?3l\x1b[1;1H\x1b[41m \x1b[0m");
    EXPECT_EQ(rgb(grab(), center(0, 0)), cfg.palette[1]); // the cells have their size again
}

TEST_F(RenderTest, CursorShapesAndFocus) {
    const qlt::Config &cfg = s().config();
    s().feed("ab"); // cursor at column 2 of row 0
    item->setTerminalFocused(true);
    EXPECT_EQ(rgb(grab(), center(2, 0)), cfg.cursorColor); // focused block
    item->setTerminalFocused(false);
    QImage img = grab();
    EXPECT_EQ(rgb(img, center(2, 0)), cfg.background); // hollow when unfocused
    EXPECT_TRUE(cellHas(img, 2, 0, cfg.cursorColor));
    s().feed("\x1b[?25l");
    EXPECT_FALSE(cellHas(grab(), 2, 0, cfg.cursorColor));
}

TEST_F(RenderTest, RepaintsOnlyDamagedRowsAndNothingWhenIdle) {
    grab();
    const int rowsBefore = item->rowsPainted();
    s().feed("\x1b[6;1Hx"); // cursor leaves row 0, row 5 gets a character
    grab();
    EXPECT_EQ(item->rowsPainted() - rowsBefore, 2);

    // No change, no frame: let the event loop run a while and count.
    const int frames = item->framesPainted();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300) {
        qlt_app_tick(app);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(item->framesPainted(), frames);

    s().feed("y");
    QElapsedTimer wait;
    wait.start();
    while (item->framesPainted() == frames && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GT(item->framesPainted(), frames); // a change asks for a frame by itself
}

TEST_F(RenderTest, ScrollingPaintsOnlyTheNewLines) {
    const int rows = s().screen().rows();
    std::string fill;
    for (int i = 0; i < rows; ++i)
        fill += "line " + std::to_string(i) + (i + 1 < rows ? "\r\n" : "");
    s().feed(fill);
    const QImage before = grab();
    const int rowsBefore = item->rowsPainted();
    s().feed("\r\nnew one\r\nnew two"); // the screen scrolls by two lines
    const QImage after = grab();
    // The two new lines and the row the cursor left; the moved lines are reused.
    EXPECT_LE(item->rowsPainted() - rowsBefore, 3);
    const int h = item->cellSizePixels().height();
    EXPECT_EQ(after.copy(0, pad(), after.width(), h), before.copy(0, pad() + 2 * h, before.width(), h));
}

TEST_F(RenderTest, WheelScrollsTheScrollback) {
    std::string lines;
    for (int i = 0; i < 100; ++i)
        lines += std::to_string(i) + "\r\n";
    s().feed(lines);
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(item, &wheel);
    EXPECT_EQ(s().screen().viewOffset(), 3);
    const int rowsBefore = item->rowsPainted();
    grab();
    EXPECT_EQ(item->rowsPainted() - rowsBefore, s().screen().rows()); // the whole view moved
}

// A wheel event's horizontal delta and its modifier bits reach the surface.
TEST(TerminalRenderItemWheel, DeltasAndModifierBits) {
    struct Case {
        QPoint pixel, angle;
        Qt::ScrollPhase phase;
        double dx, dy;
        int mods;
    };
    const Case cases[] = {
        {{}, {240, -120}, Qt::NoScrollPhase, 2, -1, 0},
        {{-6, 9}, {-72, 108}, Qt::ScrollUpdate, -6, 9, 1},
        {{4, 0}, {48, 0}, Qt::ScrollMomentum, 4, 0, 1 | (3 << 1)},
        {{}, {0, 120}, Qt::ScrollMomentum, 0, 1, 3 << 1},
    };
    for (const Case &c : cases) {
        const QWheelEvent event(QPointF(1, 1), QPointF(1, 1), c.pixel, c.angle, Qt::NoButton, Qt::NoModifier, c.phase,
                                false);
        const auto scroll = TerminalRenderItem::wheelScroll(event);
        EXPECT_EQ(scroll.dx, c.dx) << c.angle.x();
        EXPECT_EQ(scroll.dy, c.dy) << c.angle.y();
        EXPECT_EQ(scroll.mods, c.mods) << c.phase;
    }
}

// Rows draw glyphs from a cache of glyph indexes per character and face; each
// must look exactly as the character drawn as text in that face: one the face
// holds, ones from fallback fonts, and ones that may be in no font at all (the
// missing-glyph box), wide or not. The characters a face lacks are looked up
// a page of 256 at a time: neighbours in one page (CJK, emoji, right-to-left
// letters that would join, a mirrored sign), each the first of its page or
// found with another.
TEST_F(RenderTest, CachedGlyphsLookAsTextDrawnInTheFace) {
    const qlt::Config &cfg = s().config();
    qlt::RowPainter painter;
    const QSize cell = painter.setFont(cfg, s().fontSize(), window.effectiveDevicePixelRatio());
    const char32_t characters[] = {U'A',          U'\u00e9',     U'\u0416',     U'\u2603', U'\u4e2d',
                                   U'\u4e00',     U'\U0001f600', U'\U0001f64f', U'\ue000', U'\ufffd',
                                   U'\U0010fffd', U'\u05d0',     U'\u0628',     U'\u062c', U'\u2208'};
    const char *faces[] = {"\x1b[0m", "\x1b[0;1m", "\x1b[0;3m", "\x1b[0;1;3m"};
    for (const char32_t c : characters) {
        const QString text = QString::fromUcs4(&c, 1);
        for (int face = 0; face < 4; ++face) {
            SCOPED_TRACE(QStringLiteral("U+%1, face %2").arg(uint(c), 4, 16, QLatin1Char('0')).arg(face).toStdString());
            s().feed(std::string("\x1b[H\x1b[2K") + faces[face] + text.toStdString());
            qlt::Line line;
            ASSERT_TRUE(s().screen().lineAt(s().screen().viewRowAbsolute(0), line));
            // Twice: the second paint comes from the cache the first filled.
            for (int pass = 0; pass < 2; ++pass) {
                QImage row;
                painter.paint(row, line, 4, {});
                QImage expected(row.size(), row.format());
                expected.fill(QColor::fromRgb(cfg.background));
                QPainter p(&expected);
                p.setRenderHint(QPainter::TextAntialiasing);
                p.setFont(painter.font(face));
                p.setPen(QColor::fromRgb(cfg.foreground));
                p.drawText(QPointF(0, painter.baseline()), text);
                p.end();
                ASSERT_EQ(row.size(), QSize(4 * cell.width(), cell.height()));
                EXPECT_EQ(row, expected) << "pass " << pass;
            }
        }
    }
}

// A new width repaints every row at the new size while the old textures are
// still held by the row nodes; lines keep arriving between the resizes.
TEST_F(RenderTest, ResizingColumnsWhileRowsChange) {
    const qlt::Config &cfg = s().config();
    const int rows = s().screen().rows();
    for (int i = 0; i < 30; ++i) {
        s().feed("\x1b[41m" + std::to_string(i) + "\x1b[0m\r\n");
        item->setSize(QSizeF(400 - (i % 4) * 30, 240));
        grab();
        ASSERT_EQ(s().screen().rows(), rows);
    }
    item->setSize(QSizeF(400, 240));
    s().feed("\x1b[2J\x1b[H\x1b[41m \x1b[0m");
    const QImage img = grab();
    EXPECT_EQ(rgb(img, center(0, 0)), cfg.palette[1]);
    EXPECT_EQ(rgb(img, center(0, 1)), cfg.background);
}

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifndef TERMLIB_TEST_HARDWARE
    qputenv("QT_QUICK_BACKEND", "software");
#endif
#ifdef TERMLIB_TEST_SCALE
    qputenv("QT_SCALE_FACTOR", TERMLIB_TEST_SCALE);
#endif
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

TEST_F(RenderTest, AHiddenItemNeverDrawsWhatItsSurfaceParsesOnItsThread) {
    // A surface parsing on its own thread asks for frames from there; while
    // the item or an ancestor is hidden (a tab behind another is at opacity
    // 0) no frame is drawn, and what changed is drawn once it shows.
    qlt_surface_config_s c = qlt_surface_config_new();
    c.command = "exec cat";
    c.parse_on_thread = true;
    qlt_surface_t threaded = qlt_surface_new(app, &c);
    ASSERT_NE(threaded, nullptr);
    auto *tab = new QQuickItem(window.contentItem());
    item->setParentItem(tab);
    item->setSurface(threaded);
    const auto waitUntil = [](const std::function<bool()> &done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };
    auto &model = *qlt::Surface::from(threaded);
    const auto shows = [&](const std::string &text) {
        const auto lock = model.lockModel();
        qlt::Line line;
        for (int r = 0; r < model.screen().rows(); ++r) {
            model.screen().screenRow(r, line);
            std::string row;
            for (const qlt::Cell &cell : line)
                row.push_back(cell.ch ? char(cell.ch) : ' ');
            if (row.find(text) != std::string::npos)
                return true;
        }
        return false;
    };
    grab();

    const std::vector<std::pair<const char *, std::function<void(bool)>>> hides = {
        {"an ancestor at opacity 0", [&](bool hidden) { tab->setOpacity(hidden ? 0 : 1); }},
        {"an ancestor invisible", [&](bool hidden) { tab->setVisible(!hidden); }},
        {"the item at opacity 0", [&](bool hidden) { item->setOpacity(hidden ? 0 : 1); }},
    };
    int round = 0;
    for (const auto &[name, hide] : hides) {
        SCOPED_TRACE(name);
        hide(true);
        QCoreApplication::processEvents();
        const int frames = item->framesPainted();
        const std::string text = "typed" + std::to_string(++round);
        qlt_surface_text(threaded, (text + "\r").c_str(), text.size() + 1);
        ASSERT_TRUE(waitUntil([&] { return shows(text); }));
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(item->framesPainted(), frames);

        const int rows = item->rowsPainted();
        hide(false);
        EXPECT_TRUE(waitUntil([&] { return item->framesPainted() > frames; }));
        EXPECT_GT(item->rowsPainted(), rows);
    }
    item->setSurface(surface);
    qlt_surface_free(threaded);
}

TEST_F(RenderTest, AFloodIsDrawnAtTheDisplaysPace) {
    // A child printing without pause, parsed on its own thread: every frame
    // paints most rows, and the frames it asks for come about one refresh
    // of the display apart, on average no closer than three quarters of it
    // (each is asked for ahead of its time by at most a quarter; later, on a
    // loaded machine, is fine).
    qlt_surface_config_s c = qlt_surface_config_new();
    c.command = "exec yes flooding";
    c.parse_on_thread = true;
    qlt_surface_t flood = qlt_surface_new(app, &c);
    ASSERT_NE(flood, nullptr);
    item->setSurface(flood);
    std::vector<qint64> frameTimes;
    QElapsedTimer clock;
    clock.start();
    int seen = item->framesPainted();
    const auto connection = QObject::connect(&window, &QQuickWindow::afterRendering, [&] {
        if (item->framesPainted() != seen) {
            seen = item->framesPainted();
            frameTimes.push_back(clock.elapsed());
        }
    });
    while (frameTimes.size() < 12 && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(connection);
    ASSERT_GE(frameTimes.size(), 12u);
    // The first frames come at once (nothing was painted before them); the later ones are paced.
    // One frame held up by a loaded machine may be followed by a closer one that catches up, so
    // the pace is judged over the run of paced frames: unpaced, a flood paints several times a
    // refresh.
    const auto interval = item->floodFrameInterval();
    const qint64 floor = interval.count() * 3 / 4 / 1000 - 3; // ms; the clocks differ a little
    const size_t first = 3;
    const qint64 span = frameTimes.back() - frameTimes[first];
    const auto gaps = static_cast<qint64>(frameTimes.size() - 1 - first);
    EXPECT_GE(span, floor * gaps) << "frames " << first << " to " << frameTimes.size() - 1;
    item->setSurface(surface);
    qlt_surface_free(flood);
}

TEST_F(RenderTest, OutputWhileAFrameIsOwedIsDrawnByTheNextOne) {
    // The parse thread asks for no frame while one is on its way; output it
    // parses while that frame reads the model is drawn by the one after. A
    // flood that stops at any moment leaves no row undrawn.
    qlt_surface_config_s c = qlt_surface_config_new();
    c.command = "exec sh -c 'stty -echo; i=0; while read x; do i=$((i+1)); seq 1 $((i * 400)); echo end$i; done'";
    c.parse_on_thread = true;
    qlt_surface_t threaded = qlt_surface_new(app, &c);
    ASSERT_NE(threaded, nullptr);
    item->setSurface(threaded);
    auto &model = *qlt::Surface::from(threaded);
    const auto drawn = [&](const std::string &last) {
        const auto lock = model.lockModel();
        if (model.screen().hasDirty())
            return false;
        qlt::Line line;
        for (int r = 0; r < model.screen().rows(); ++r) {
            model.screen().screenRow(r, line);
            std::string row;
            for (const qlt::Cell &cell : line)
                row.push_back(cell.ch ? char(cell.ch) : ' ');
            if (row.find(last) != std::string::npos)
                return true;
        }
        return false;
    };
    for (int burst = 1; burst <= 12; ++burst) {
        SCOPED_TRACE(burst);
        qlt_surface_text(threaded, "\r", 1);
        const std::string last = "end" + std::to_string(burst);
        QElapsedTimer timer;
        timer.start();
        while (!drawn(last) && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_TRUE(drawn(last));
    }
    item->setSurface(surface);
    qlt_surface_free(threaded);
}
