// The SQL result grid drawn offscreen over black and read back pixel by
// pixel: even rows tinted up to the last column, cells as literal text, long
// texts cut inside their column, short rows leaving their last cells empty,
// and the rows in sight following the scroll.

#include "data/SQLBrowserViewModel.h"

#include "models/SQLResult.h"
#include "support/QuickScreen.h"

#include <QImage>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Quenlark;

namespace {

// The grid's geometry: a 1-pixel outline, a 27-pixel header and its divider,
// then rows of 27 (26 of cell and a divider), columns of 180.
constexpr int cellsTop = 1 + 27 + 1;
constexpr int rowHeight = 27;
int columnLeft(int column) { return 1 + column * 180; }
int rowTop(int row) { return cellsTop + row * rowHeight; }

bool sameColour(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) < 12;
}

// The rightmost x in [left, right) of the row's text band holding a pixel
// unlike `background`, or -1.
int rightmostInk(const QImage &image, int row, int left, int right, QRgb background) {
    for (int x = right - 1; x >= left; --x)
        for (int y = rowTop(row) + 4; y < rowTop(row) + rowHeight - 4; ++y)
            if (!sameColour(image.pixel(x, y), background))
                return x;
    return -1;
}

bool inkIn(const QImage &image, const QRect &area, QRgb background) {
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (!sameColour(image.pixel(x, y), background))
                return true;
    return false;
}

struct SQLResultGridView : ::testing::Test {
    SQLResult result;
    SQLResultTableModel model;

    void SetUp() override {
        result.columns = {"a", "b", "c"};
        result.rows = {{"<b>1</b>", "NULL", std::string(60, 'W')}, {"only"}};
        for (int row = 2; row < 40; ++row)
            result.rows.push_back({"x", "y", "z"});
        model.setResult(&result);
    }
};

TEST_F(SQLResultGridView, DrawsTintedRowsLiteralCutTextsAndFollowsTheScroll) {
    testsupport::QuickScreen screen({{"columns", QStringList{"a", "b", "c"}},
                                     {"rowCount", static_cast<int>(result.rows.size())},
                                     {"tableModel", QVariant::fromValue(static_cast<QObject *>(&model))}},
                                    QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Data/SQLResultGrid.qml")),
                                    QSize(640, 300));
    ASSERT_TRUE(screen.ready()) << screen.errors().toStdString();
    screen.view.setColor(Qt::black);
    ASSERT_TRUE(screen.waitShows("sql.table"));

    QImage image = screen.view.grabWindow();
    ASSERT_EQ(image.width(), 640);
    // Even rows tinted, odd rows not, and nothing right of the last column.
    const QRgb tinted = image.pixel(150, rowTop(0) + 13);
    const QRgb plain = image.pixel(150, rowTop(1) + 13);
    EXPECT_FALSE(sameColour(tinted, plain));
    EXPECT_TRUE(sameColour(image.pixel(150, rowTop(2) + 13), tinted));
    EXPECT_TRUE(sameColour(image.pixel(600, rowTop(0) + 13), plain));

    // "<b>1</b>" is eight characters of text, not a bold "1".
    const int markupEnd = rightmostInk(image, 0, columnLeft(0), columnLeft(1), tinted);
    EXPECT_GT(markupEnd, columnLeft(0) + 8 + 30);
    // Sixty W's are cut before the column's right padding and end in an
    // ellipsis: its last glyph has dots on the baseline and nothing above.
    const int longEnd = rightmostInk(image, 0, columnLeft(2), columnLeft(3), tinted);
    EXPECT_GT(longEnd, columnLeft(3) - 8 - 30);
    EXPECT_LT(longEnd, columnLeft(3) - 8);
    EXPECT_FALSE(inkIn(image, QRect(longEnd - 2, rowTop(0) + 4, 3, 7), tinted));
    EXPECT_TRUE(inkIn(image, QRect(longEnd - 2, rowTop(0) + 11, 3, 10), tinted));
    // The short row's missing cells stay empty.
    EXPECT_GE(rightmostInk(image, 1, columnLeft(0), columnLeft(1), plain), 0);
    EXPECT_EQ(rightmostInk(image, 1, columnLeft(1), columnLeft(3), plain), -1);

    // Scrolled down one row, the short untinted row is on top.
    screen.item("sql.table")->setProperty("contentY", rowHeight);
    image = screen.view.grabWindow();
    EXPECT_TRUE(sameColour(image.pixel(150, rowTop(0) + 13), plain));
    EXPECT_GE(rightmostInk(image, 0, columnLeft(0), columnLeft(1), plain), 0);
    EXPECT_EQ(rightmostInk(image, 0, columnLeft(1), columnLeft(3), plain), -1);
    EXPECT_GE(rightmostInk(image, 1, columnLeft(1), columnLeft(2), tinted), 0);
}

} // namespace
