#include "data/SQLResultCells.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Quenlark {

namespace {

constexpr qreal cellPadding = 8;

// Whether `text` surely fits `width` without measuring it: every character
// is below the combining marks (so the font's widest glyph bounds it) and
// that many widest glyphs fit.
bool surelyFits(const QString &text, qreal width, qreal widestGlyph) {
    if (text.size() * widestGlyph > width)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x0300 && c.unicode() >= 0x20; });
}

} // namespace

SQLResultCells::SQLResultCells(QQuickItem *parent) : QQuickPaintedItem(parent) { setFlag(ItemHasContents, true); }

void SQLResultCells::setModel(QAbstractItemModel *model) {
    if (m_model == model)
        return;
    for (const auto &connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    m_model = model;
    if (model) {
        const auto repaint = [this] { update(); };
        m_modelConnections << connect(model, &QAbstractItemModel::modelReset, this, [this] {
            modelRolesChanged();
            update();
        });
        m_modelConnections << connect(model, &QAbstractItemModel::dataChanged, this, repaint);
        m_modelConnections << connect(model, &QAbstractItemModel::layoutChanged, this, repaint);
        m_modelConnections << connect(model, &QAbstractItemModel::rowsInserted, this, repaint);
        m_modelConnections << connect(model, &QAbstractItemModel::rowsRemoved, this, repaint);
        m_modelConnections << connect(model, &QAbstractItemModel::rowsMoved, this, repaint);
        m_modelConnections << connect(model, &QAbstractItemModel::columnsInserted, this, repaint);
        m_modelConnections << connect(model, &QAbstractItemModel::columnsRemoved, this, repaint);
        m_modelConnections << connect(model, &QAbstractItemModel::columnsMoved, this, repaint);
        m_modelConnections << connect(model, &QObject::destroyed, this, repaint);
    }
    modelRolesChanged();
    emit modelChanged();
    update();
}

void SQLResultCells::modelRolesChanged() {
    m_zebraRole = m_model ? m_model->roleNames().key(QByteArrayLiteral("zebra"), -1) : -1;
}

void SQLResultCells::setColumns(const QStringList &columns) {
    if (m_columns == columns)
        return;
    m_columns = columns;
    emit columnsChanged();
    update();
}

void SQLResultCells::setContentX(qreal x) {
    if (qFuzzyCompare(m_contentX, x))
        return;
    m_contentX = x;
    emit contentXChanged();
    update();
}

void SQLResultCells::setContentY(qreal y) {
    if (qFuzzyCompare(m_contentY, y))
        return;
    m_contentY = y;
    emit contentYChanged();
    update();
}

void SQLResultCells::setColumnWidth(int width) {
    if (m_columnWidth == width || width <= 0)
        return;
    m_columnWidth = width;
    emit layoutChanged();
    update();
}

void SQLResultCells::setRowHeight(int height) {
    if (m_rowHeight == height || height <= 1)
        return;
    m_rowHeight = height;
    emit layoutChanged();
    update();
}

void SQLResultCells::setHeaderHeight(int height) {
    if (m_headerHeight == height || height < 0)
        return;
    m_headerHeight = height;
    emit layoutChanged();
    update();
}

#define QUENLARK_LOOK_SETTER(setter, member, type)                                                                     \
    void SQLResultCells::setter(const type &value) {                                                                   \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        emit lookChanged();                                                                                            \
        update();                                                                                                      \
    }
QUENLARK_LOOK_SETTER(setFont, m_font, QFont)
QUENLARK_LOOK_SETTER(setHeaderFont, m_headerFont, QFont)
QUENLARK_LOOK_SETTER(setTextColor, m_textColor, QColor)
QUENLARK_LOOK_SETTER(setHeaderTextColor, m_headerTextColor, QColor)
QUENLARK_LOOK_SETTER(setHeaderColor, m_headerColor, QColor)
QUENLARK_LOOK_SETTER(setZebraColor, m_zebraColor, QColor)
QUENLARK_LOOK_SETTER(setDividerColor, m_dividerColor, QColor)
#undef QUENLARK_LOOK_SETTER

std::pair<int, int> SQLResultCells::visibleRows() const {
    const int rows = m_model ? m_model->rowCount() : 0;
    const qreal cellAreaHeight = height() - m_headerHeight - 1;
    if (rows <= 0 || cellAreaHeight <= 0)
        return {0, -1};
    const int first = std::max(0, static_cast<int>(std::floor(m_contentY / m_rowHeight)));
    const int last = std::min(rows - 1, static_cast<int>(std::ceil((m_contentY + cellAreaHeight) / m_rowHeight)) - 1);
    return {first, last};
}

void SQLResultCells::drawCellText(QPainter *painter, const QFont &font, const QFontMetricsF &metrics, qreal x, qreal y,
                                  qreal height, QString text) const {
    const qreal width = m_columnWidth - 2 * cellPadding;
    if (text.isEmpty() || width <= 0)
        return;
    if (!surelyFits(text, width, metrics.maxWidth())) {
        // One line: breaks and tabs read as spaces, as a single-line label shows them.
        for (QChar &c : text)
            if (c.unicode() < 0x20)
                c = u' ';
        text = metrics.elidedText(text, Qt::ElideRight, width);
    }
    painter->setFont(font);
    painter->drawText(QRectF(x + cellPadding, y, width, height), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      text);
}

void SQLResultCells::paint(QPainter *painter) {
    const qreal fullWidth = width();
    const int columnCount = std::max<int>(static_cast<int>(m_columns.size()), m_model ? m_model->columnCount() : 0);
    if (columnCount == 0 || fullWidth <= 0)
        return;
    const int firstColumn = std::max(0, static_cast<int>(std::floor(m_contentX / m_columnWidth)));
    const int lastColumn =
        std::min(columnCount - 1, static_cast<int>(std::ceil((m_contentX + fullWidth) / m_columnWidth)) - 1);
    const qreal gridRight = std::min(fullWidth, columnCount * qreal(m_columnWidth) - m_contentX);

    // The header row and its divider.
    painter->fillRect(QRectF(0, 0, fullWidth, m_headerHeight), m_headerColor);
    const QFontMetricsF headerMetrics(m_headerFont);
    painter->setPen(m_headerTextColor);
    for (int column = firstColumn; column <= lastColumn && column < m_columns.size(); ++column)
        drawCellText(painter, m_headerFont, headerMetrics, column * qreal(m_columnWidth) - m_contentX, 0,
                     m_headerHeight, m_columns.at(column));
    painter->fillRect(QRectF(0, m_headerHeight, fullWidth, 1), m_dividerColor);

    // The cells in sight, clipped below the header.
    const auto [firstRow, lastRow] = visibleRows();
    if (firstRow > lastRow || !m_model)
        return;
    const qreal top = m_headerHeight + 1;
    painter->setClipRect(QRectF(0, top, fullWidth, height() - top));
    const QFontMetricsF metrics(m_font);
    const int modelColumns = m_model->columnCount();
    for (int row = firstRow; row <= lastRow; ++row) {
        const qreal y = top + row * qreal(m_rowHeight) - m_contentY;
        const bool tinted = m_zebraRole >= 0 ? m_model->index(row, 0).data(m_zebraRole).toBool() : row % 2 == 0;
        if (tinted)
            painter->fillRect(QRectF(0, y, gridRight, m_rowHeight), m_zebraColor);
        painter->fillRect(QRectF(0, y + m_rowHeight - 1, gridRight, 1), m_dividerColor);
        painter->setPen(m_textColor);
        for (int column = firstColumn; column <= lastColumn && column < modelColumns; ++column)
            drawCellText(painter, m_font, metrics, column * qreal(m_columnWidth) - m_contentX, y, m_rowHeight - 1,
                         m_model->index(row, column).data(Qt::DisplayRole).toString());
    }
}

} // namespace Quenlark
