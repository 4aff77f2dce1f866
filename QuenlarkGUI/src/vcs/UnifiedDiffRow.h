#pragma once
// UnifiedDiffRow: one row of UnifiedDiffView drawn by a single item: the
// summary (its text and counts), a card's header (the rounded top, status
// badge, file name and counts) or a line (its fill, selection tint, the card's
// side borders, both line numbers, the marker and the text, and the card's
// rounded bottom on its last line). It reads row `row` of `diffModel`
// directly, repaints when that row changes, and takes its height from the
// row's kind. A press on a line row emits linePressed (Shift extends); moving
// with the button held emits lineDragged with the point in the item. Main
// thread only.

#include "vcs/UnifiedDiffModel.h"

#include <QFont>
#include <QPointer>
#include <QQuickPaintedItem>
#include <qqmlintegration.h>

namespace Quenlark {

class UnifiedDiffRow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Quenlark::UnifiedDiffModel *diffModel READ diffModel WRITE setDiffModel NOTIFY diffModelChanged)
    Q_PROPERTY(int row READ row WRITE setRow NOTIFY rowChanged)
    Q_PROPERTY(QString monospaceFamily READ monospaceFamily WRITE setMonospaceFamily NOTIFY lookChanged)
    Q_PROPERTY(int cardRadius READ cardRadius WRITE setCardRadius NOTIFY lookChanged)
    // The row is a line (it takes the mouse); its kind as the model names it.
    Q_PROPERTY(bool isLine READ isLine NOTIFY contentChanged)

public:
    // Row heights: the summary, a header and a line; the gap below a card.
    static constexpr int summaryHeight = 40;
    static constexpr int headerHeight = 34;
    static constexpr int lineHeight = 17;
    static constexpr int cardGap = 16;
    // The card's inset from both sides of the row.
    static constexpr int cardInset = 16;

    explicit UnifiedDiffRow(QQuickItem *parent = nullptr);

    UnifiedDiffModel *diffModel() const { return m_model; }
    void setDiffModel(UnifiedDiffModel *model);
    int row() const { return m_row; }
    void setRow(int row);
    QString monospaceFamily() const { return m_monospaceFamily; }
    void setMonospaceFamily(const QString &family);
    int cardRadius() const { return m_cardRadius; }
    void setCardRadius(int radius);
    bool isLine() const { return m_kind == Kind::line; }

    void paint(QPainter *painter) override;

signals:
    void diffModelChanged();
    void rowChanged();
    void lookChanged();
    void contentChanged();
    void linePressed(bool extend);
    void lineDragged(QPointF point);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class Kind { none, summary, header, line };
    // Reads the row's kind and height again and repaints.
    void refresh();
    void paintSummary(QPainter *painter, const UnifiedDiffModel::Layout &layout);
    void paintHeader(QPainter *painter, const DiffFileSection &section, bool lastInCard);
    void paintLine(QPainter *painter, const DiffLine &line, bool lastInCard);
    void setFonts();

    QPointer<UnifiedDiffModel> m_model;
    QList<QMetaObject::Connection> m_modelConnections;
    int m_row = -1;
    Kind m_kind = Kind::none;
    QString m_monospaceFamily;
    int m_cardRadius = 8;
    // Gutter, marker, line text, header name, header counts, badge, summary counts.
    QFont m_gutterFont, m_markerFont, m_textFont, m_nameFont, m_countFont, m_badgeFont, m_summaryCountFont;
    QFont m_summaryFont;
};

} // namespace Quenlark
