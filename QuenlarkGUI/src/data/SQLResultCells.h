#pragma once
// SQLResultCells: the SQL result grid's header row and visible cells drawn by
// one item, so a new result or a scroll costs a repaint of what is in sight
// rather than a QML item per cell. The header row sits at the top and follows
// `contentX`; below a one-pixel divider, row i of `model` starts at
// headerHeight + 1 + i * rowHeight - contentY. Every column is `columnWidth`
// wide; even rows are tinted with `zebraColor` (the model's "zebra" role when
// it has one), and each row ends in a divider. Cells are plain text on one
// line, cut at their end, padded 8 on both sides. Main thread only.

#include <QAbstractItemModel>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QStringList>
#include <qqmlintegration.h>

#include <utility>

namespace Quenlark {

class SQLResultCells : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QStringList columns READ columns WRITE setColumns NOTIFY columnsChanged)
    Q_PROPERTY(qreal contentX READ contentX WRITE setContentX NOTIFY contentXChanged)
    Q_PROPERTY(qreal contentY READ contentY WRITE setContentY NOTIFY contentYChanged)
    Q_PROPERTY(int columnWidth READ columnWidth WRITE setColumnWidth NOTIFY layoutChanged)
    Q_PROPERTY(int rowHeight READ rowHeight WRITE setRowHeight NOTIFY layoutChanged)
    Q_PROPERTY(int headerHeight READ headerHeight WRITE setHeaderHeight NOTIFY layoutChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY lookChanged)
    Q_PROPERTY(QFont headerFont READ headerFont WRITE setHeaderFont NOTIFY lookChanged)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY lookChanged)
    Q_PROPERTY(QColor headerTextColor READ headerTextColor WRITE setHeaderTextColor NOTIFY lookChanged)
    Q_PROPERTY(QColor headerColor READ headerColor WRITE setHeaderColor NOTIFY lookChanged)
    Q_PROPERTY(QColor zebraColor READ zebraColor WRITE setZebraColor NOTIFY lookChanged)
    Q_PROPERTY(QColor dividerColor READ dividerColor WRITE setDividerColor NOTIFY lookChanged)

public:
    explicit SQLResultCells(QQuickItem *parent = nullptr);

    QAbstractItemModel *model() const { return m_model; }
    void setModel(QAbstractItemModel *model);
    QStringList columns() const { return m_columns; }
    void setColumns(const QStringList &columns);
    qreal contentX() const { return m_contentX; }
    void setContentX(qreal x);
    qreal contentY() const { return m_contentY; }
    void setContentY(qreal y);
    int columnWidth() const { return m_columnWidth; }
    void setColumnWidth(int width);
    int rowHeight() const { return m_rowHeight; }
    void setRowHeight(int height);
    int headerHeight() const { return m_headerHeight; }
    void setHeaderHeight(int height);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    QFont headerFont() const { return m_headerFont; }
    void setHeaderFont(const QFont &font);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    QColor headerTextColor() const { return m_headerTextColor; }
    void setHeaderTextColor(const QColor &color);
    QColor headerColor() const { return m_headerColor; }
    void setHeaderColor(const QColor &color);
    QColor zebraColor() const { return m_zebraColor; }
    void setZebraColor(const QColor &color);
    QColor dividerColor() const { return m_dividerColor; }
    void setDividerColor(const QColor &color);

    // The rows [first, last] that touch the cell area at the current scroll,
    // or first > last when none does.
    std::pair<int, int> visibleRows() const;

    void paint(QPainter *painter) override;

signals:
    void modelChanged();
    void columnsChanged();
    void contentXChanged();
    void contentYChanged();
    void layoutChanged();
    void lookChanged();

private:
    void modelRolesChanged();
    void drawCellText(QPainter *painter, const QFont &font, const QFontMetricsF &metrics, qreal x, qreal y,
                      qreal height, QString text) const;

    QPointer<QAbstractItemModel> m_model;
    QList<QMetaObject::Connection> m_modelConnections;
    int m_zebraRole = -1;
    QStringList m_columns;
    qreal m_contentX = 0;
    qreal m_contentY = 0;
    int m_columnWidth = 180;
    int m_rowHeight = 27;
    int m_headerHeight = 27;
    QFont m_font;
    QFont m_headerFont;
    QColor m_textColor{Qt::white};
    QColor m_headerTextColor{Qt::white};
    QColor m_headerColor{Qt::transparent};
    QColor m_zebraColor{Qt::transparent};
    QColor m_dividerColor{Qt::gray};
};

} // namespace Quenlark
