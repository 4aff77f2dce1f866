#pragma once
// UnifiedDiffRow: one row of UnifiedDiffView drawn by a single item: the
// summary (its text and counts), a card's header (the rounded top, status
// badge, file name and counts) or a line (its fill, selection tint, the card's
// side borders, both line numbers, the marker and the text, and the card's
// rounded bottom on its last line). It reads row `row` of `diffModel`
// directly, redraws when that row changes, and takes its height from the
// row's kind. A line's fill and borders are flat scene-graph rectangles (the
// renderer draws those of all rows at once) and its numbers, marker and text
// one small texture cut to the text's width, which the window may pack into
// its atlas; a selection change only recolours the fill. The summary, headers
// and a card's last line are painted whole. A press on a line row emits
// linePressed (Shift extends); moving with the button held emits lineDragged
// with the point in the item. Main thread only, apart from the drawing in
// updatePaintNode.

#include "diff/UnifiedDiffModel.h"

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <qqmlintegration.h>

namespace Quenlark {

class UnifiedDiffRow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Quenlark::UnifiedDiffModel *diffModel READ diffModel WRITE setDiffModel NOTIFY diffModelChanged)
    Q_PROPERTY(int row READ row WRITE setRow NOTIFY rowChanged)
    Q_PROPERTY(QString monospaceFamily READ monospaceFamily WRITE setMonospaceFamily NOTIFY lookChanged)
    Q_PROPERTY(int cardRadius READ cardRadius WRITE setCardRadius NOTIFY lookChanged)
    // How far a line's text (and a hunk line's) is scrolled to the left.
    Q_PROPERTY(qreal textScroll READ textScroll WRITE setTextScroll NOTIFY textScrollChanged)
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
    qreal textScroll() const { return m_textScroll; }
    void setTextScroll(qreal scroll);

signals:
    void diffModelChanged();
    void rowChanged();
    void lookChanged();
    void contentChanged();
    void textScrollChanged();
    void linePressed(bool extend);
    void lineDragged(QPointF point);

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class Kind { none, summary, header, line };
    // Reads the row's kind and height again and redraws it (or with
    // `selectionOnly`, only what the selection changes).
    void refresh(bool selectionOnly = false);
    // Whether the row is painted whole (not a line between a card's ends).
    bool paintedWhole() const;
    // The row's picture and where it goes: the whole row, or a line's
    // numbers, marker and text from the gutter on; null when it has none.
    QImage picture(qreal devicePixelRatio, QPointF *at) const;
    void paintSummary(QPainter *painter, const UnifiedDiffModel::Layout &layout) const;
    void paintHeader(QPainter *painter, const DiffFileSection &section, bool lastInCard) const;
    // The card's last line: its fill and rounded bottom.
    void paintLastLineFill(QPainter *painter, const QColor &fill) const;
    // Numbers, marker and text, `left` pixels left of the row's own origin.
    void paintLineText(QPainter *painter, const DiffLine &line) const;
    QColor lineFill(const DiffLine &line) const;
    const DiffLine *currentLine(bool *lastInCard) const;
    void setFonts();

    QPointer<UnifiedDiffModel> m_model;
    QList<QMetaObject::Connection> m_modelConnections;
    int m_row = -1;
    Kind m_kind = Kind::none;
    bool m_lastInCard = false;
    bool m_pictureDirty = true;
    QString m_monospaceFamily;
    int m_cardRadius = 8;
    qreal m_textScroll = 0;
    // Gutter, marker, line text, header name, header counts, badge, summary counts.
    QFont m_gutterFont, m_markerFont, m_textFont, m_nameFont, m_countFont, m_badgeFont, m_summaryCountFont;
    QFont m_summaryFont;
    // One glyph's advance in the line text's and the gutter's fonts when
    // they are fixed-pitch, else 0.
    qreal m_textAdvance = 0;
    qreal m_gutterAdvance = 0;
};

} // namespace Quenlark
