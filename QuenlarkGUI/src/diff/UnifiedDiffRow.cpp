/*
 * Draws one row of a UnifiedDiffModel as a scene graph item and reports presses and drags on line
 * rows as signals. Setters and model signals mark the picture dirty where needed and call
 * update(); updatePaintNode then brings the nodes up to date and asks picture for a new image if
 * the mark is set. Text is painted into an image kept as a texture, while the fill and side
 * borders of a line inside a card are plain rectangles, so selecting such a line needs no new
 * image. The summary, the headers and a card's last line are painted whole.
 */
#include "diff/UnifiedDiffRow.h"

#include "theme/ThemePalette.h"

#include <QCursor>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>

#include <algorithm>
#include <cmath>

namespace Quenlark {

namespace {

// The gutter's two number columns and where the marker and the text begin.
constexpr qreal gutterX = 17;
// The number columns span 17 to 93, which leaves 4 before the marker at 97; the text begins at
// 111.
constexpr qreal gutterWidth = 76;
// A hunk has no marker, so its gutter runs from 17 to 97 and its text begins right there, at
// markerX.
constexpr qreal hunkGutterWidth = 80;
constexpr qreal markerX = 97;
constexpr qreal textX = 111;
constexpr qreal textRightPadding = 25;
constexpr qreal textTop = 1;

// Has to make the same choices as diffFileStatusColorName, which gives these colours by name to
// the statusColor role.
QColor statusColor(DiffFileSection::FileStatus status) {
    const ThemePalette &theme = ThemePalette::shared();
    switch (status) {
    case DiffFileSection::FileStatus::modified: return theme.diffHunkText;
    case DiffFileSection::FileStatus::added: return theme.diffAddedText;
    case DiffFileSection::FileStatus::deleted: return theme.diffRemovedText;
    case DiffFileSection::FileStatus::renamed: return theme.warning;
    case DiffFileSection::FileStatus::unknown: return theme.textTertiary;
    }
    return theme.textTertiary;
}

// `tint` laid over `base` by the tint's own opacity.
QColor tinted(const QColor &base, const QColor &tint) {
    // The two ends need no blending: an opaque tint hides the base and a fully clear one leaves it
    // as it is.
    if (tint.alpha() == 255)
        return tint;
    if (tint.alpha() == 0)
        return base;
    const float a = tint.alphaF();
    const float rest = 1.0f - a;
    return QColor::fromRgbF(tint.redF() * a + base.redF() * rest, tint.greenF() * a + base.greenF() * rest,
                            tint.blueF() * a + base.blueF() * rest, a + rest * base.alphaF());
}

// A rounded rectangle's 1-pixel outline in `border` around its inside in `fill`.
void fillCard(QPainter *painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &border) {
    QPainterPath outer;
    outer.addRoundedRect(rect, radius, radius);
    QPainterPath inner;
    // One pixel in on each side, with the radius one smaller, so the corners stay concentric and
    // the outline keeps its width around them. The clamp stops a radius of 0 from going negative.
    inner.addRoundedRect(rect.adjusted(1, 1, -1, -1), std::max<qreal>(0, radius - 1), std::max<qreal>(0, radius - 1));
    QPainterPath ring = outer;
    ring.addPath(inner); // odd-even: the outline alone
    // Smooths the curves; it is switched off again below so that straight one-pixel rules drawn
    // later stay sharp.
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->fillPath(ring, border);
    if (fill.alpha() > 0)
        painter->fillPath(inner, fill);
    painter->setRenderHint(QPainter::Antialiasing, false);
}

// Draws `text` with its top at `top`, starting at `x`.
void drawAt(QPainter *painter, const QFont &font, const QColor &color, qreal x, qreal top, const QString &text) {
    painter->setFont(font);
    painter->setPen(color);
    // drawText at a point takes the baseline, so the ascent is added to get there from the top.
    painter->drawText(QPointF(x, top + QFontMetricsF(font).ascent()), text);
}

// The height without leading, used to centre the badge letter, the counts and the file name.
qreal lineHeightOf(const QFont &font) {
    const QFontMetricsF metrics(font);
    return metrics.ascent() + metrics.descent();
}

// The advance of `text`: in a fixed-pitch font (`fixedAdvance` > 0) a run of
// printable ASCII is that many glyphs wide, which spares laying it out.
qreal advanceOf(const QString &text, const QFont &font, qreal fixedAdvance) {
    // Forty characters at an advance of 6.5 are 260 wide. A character outside this range may come
    // from a fallback font or, like a tab, have no fixed width, so such a text is measured.
    if (fixedAdvance > 0 &&
        std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; }))
        return text.size() * fixedAdvance;
    return QFontMetricsF(font).horizontalAdvance(text);
}

QString numberText(const std::optional<std::int64_t> &value) { return value ? QString::number(*value) : QString(); }

// One line of `text`, cut with "…" to `width`: breaks read as spaces; tabs stay.
QString oneLine(const QString &text, const QFontMetricsF &metrics, qreal width) {
    QString line = text;
    bool tabs = false;
    for (QChar &c : line) {
        if (c == u'\t')
            tabs = true;
        else if (c.unicode() < 0x20)
            c = u' ';
    }
    // The widest glyph times the length is an upper bound: 20 characters at a maxWidth of 8 need
    // at most 160, so a column of 300 holds them without measuring. From U+0300 on, characters may
    // combine or come from another font, and the bound no longer holds.
    const bool surelyFits = !tabs && line.size() * metrics.maxWidth() <= width &&
                            std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() < 0x0300; });
    if (surelyFits)
        return line;
    return metrics.elidedText(line, Qt::ElideRight, width, Qt::TextExpandTabs);
}

} // namespace

UnifiedDiffRow::UnifiedDiffRow(QQuickItem *parent) : QQuickItem(parent) {
    // Without this flag the scene graph does not call updatePaintNode.
    setFlag(ItemHasContents, true);
    // No button is taken until refresh finds that the row is a line.
    setAcceptedMouseButtons(Qt::NoButton);
    setFonts();
}

void UnifiedDiffRow::setDiffModel(UnifiedDiffModel *model) {
    if (m_model == model)
        return;
    // The connections are cut one by one, which leaves other links between the same two objects
    // alone.
    for (const auto &connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    m_model = model;
    if (model) {
        const auto again = [this] { refresh(); };
        m_modelConnections << connect(model, &QAbstractItemModel::modelReset, this, again);
        m_modelConnections << connect(model, &QAbstractItemModel::layoutChanged, this, again);
        m_modelConnections << connect(
            model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &first, const QModelIndex &last, const QList<int> &roles) {
                // UnifiedDiffModel::setSelection names exactly this one role. An empty role list,
                // as applyWhole sends, means that anything may have changed and leads to a full
                // repaint.
                if (m_row >= first.row() && m_row <= last.row())
                    refresh(roles == QList<int>{UnifiedDiffModel::SelectedRole});
            });
        m_modelConnections << connect(model, &QAbstractItemModel::rowsInserted, this,
                                      [this](const QModelIndex &, int first) {
                                          // Rows before the insertion keep their index and are
                                          // covered by dataChanged. One at or after it shows other
                                          // content now, or gets its first if it lay past the old
                                          // end.
                                          if (m_row >= first)
                                              refresh();
                                      });
        m_modelConnections << connect(model, &QObject::destroyed, this, again);
    }
    emit diffModelChanged();
    refresh();
}

void UnifiedDiffRow::setRow(int row) {
    if (m_row == row)
        return;
    m_row = row;
    emit rowChanged();
    refresh();
}

void UnifiedDiffRow::setMonospaceFamily(const QString &family) {
    if (m_monospaceFamily == family)
        return;
    m_monospaceFamily = family;
    // Comes before the repaint, because the picture reads both the fonts and the advances computed
    // here.
    setFonts();
    m_pictureDirty = true;
    emit lookChanged();
    update();
}

void UnifiedDiffRow::setCardRadius(int radius) {
    if (m_cardRadius == radius || radius < 0)
        return;
    m_cardRadius = radius;
    m_pictureDirty = true;
    emit lookChanged();
    update();
}

void UnifiedDiffRow::setTextScroll(qreal scroll) {
    scroll = std::max<qreal>(0, scroll);
    // qFuzzyCompare compares relatively and is of no use when a value is 0, so both sides are
    // moved up by one.
    if (qFuzzyCompare(m_textScroll + 1, scroll + 1))
        return;
    m_textScroll = scroll;
    emit textScrollChanged();
    // The summary and the headers do not scroll, so their pictures stay valid.
    if (m_kind == Kind::line) {
        m_pictureDirty = true;
        update();
    }
}

void UnifiedDiffRow::setFonts() {
    const auto mono = [this](int pixelSize, QFont::Weight weight) {
        QFont font(m_monospaceFamily.isEmpty() ? QStringLiteral("monospace") : m_monospaceFamily);
        // Steers the font matching to another fixed-pitch font when the family is not installed.
        font.setStyleHint(QFont::Monospace);
        font.setPixelSize(pixelSize);
        font.setWeight(weight);
        // advanceOf multiplies one advance by the number of characters, which fits only while
        // ligatures do not join glyphs.
        font.setStyleStrategy(QFont::PreferNoShaping);
        return font;
    };
    m_gutterFont = mono(10, QFont::Normal);
    m_markerFont = mono(11, QFont::Bold);
    m_textFont = mono(11, QFont::Normal);
    m_nameFont = mono(12, QFont::DemiBold);
    m_countFont = mono(10, QFont::Bold);
    m_badgeFont = mono(9, QFont::Bold);
    m_summaryCountFont = mono(11, QFont::Bold);
    const auto fixedAdvance = [](const QFont &font) {
        // Zero marks a proportional font and sends advanceOf to real measuring.
        return QFontInfo(font).fixedPitch() ? QFontMetricsF(font).horizontalAdvance(u'0') : qreal(0);
    };
    m_textAdvance = fixedAdvance(m_textFont);
    m_gutterAdvance = fixedAdvance(m_gutterFont);
    m_summaryFont = QGuiApplication::font();
    m_summaryFont.setPixelSize(11);
    m_summaryFont.setWeight(QFont::Medium);
}

// Works out what the row is now and, from that, its height, mouse handling and whether its picture
// is stale. With `selectionOnly` the caller vouches that nothing but the selection changed.
void UnifiedDiffRow::refresh(bool selectionOnly) {
    Kind kind = Kind::none;
    bool lastInCard = false;
    // A row past the model's end, or no model, leaves the kind at none and the height at 0.
    if (m_model && m_row >= 0 && m_row < m_model->count()) {
        const auto &layout = m_model->layout();
        const UnifiedDiffModel::Row row = layout.rows[std::size_t(m_row)];
        if (row.section < 0) {
            kind = Kind::summary;
        } else {
            const auto &lines = layout.sections[std::size_t(row.section)].lines;
            kind = row.line < 0 ? Kind::header : Kind::line;
            // A header without lines closes its own card.
            lastInCard = row.line < 0 ? lines.empty() : std::size_t(row.line) + 1 == lines.size();
        }
    }
    // The gap between two cards belongs to the last row of the upper one, so that row is cardGap
    // taller than its picture.
    const int height = (kind == Kind::summary  ? summaryHeight
                        : kind == Kind::header ? headerHeight
                        : kind == Kind::line   ? lineHeight
                                               : 0) +
                       (lastInCard ? cardGap : 0);
    setImplicitHeight(height);
    m_lastInCard = lastInCard;
    if (kind != m_kind) {
        const bool wasLine = isLine();
        m_kind = kind;
        // Going from one line to another keeps the buttons and the cursor as they are; they change
        // just when the row becomes a line or stops being one.
        if (wasLine != isLine()) {
            setAcceptedMouseButtons(isLine() ? Qt::LeftButton : Qt::NoButton);
            if (isLine())
                setCursor(Qt::IBeamCursor);
            else
                unsetCursor();
        }
        emit contentChanged();
    }
    // A line between its card's ends takes the selection in its fill alone.
    if (!selectionOnly || paintedWhole())
        m_pictureDirty = true;
    // Needed even when the picture is still valid, because the fill rectangle takes its colour in
    // updatePaintNode.
    update();
}

// True when the row's background is part of its image and not a separate node. refresh asks this
// after storing the new m_kind and m_lastInCard, on which the answer depends.
bool UnifiedDiffRow::paintedWhole() const { return m_kind != Kind::line || m_lastInCard; }

void UnifiedDiffRow::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The picture is painted at fixed row heights, so a change of height alone does not make it
    // stale.
    if (newGeometry.width() != oldGeometry.width()) {
        m_pictureDirty = true;
        update();
    }
}

// Gives null when the row is not a line and then leaves `lastInCard` untouched, so the caller has
// to initialise it. The pointer leads into the model's current layout and must not be kept after
// that layout is replaced.
const DiffLine *UnifiedDiffRow::currentLine(bool *lastInCard) const {
    if (!m_model || m_row < 0 || m_row >= m_model->count())
        return nullptr;
    const auto &layout = m_model->layout();
    const UnifiedDiffModel::Row row = layout.rows[std::size_t(m_row)];
    if (row.section < 0 || row.line < 0)
        return nullptr;
    const auto &lines = layout.sections[std::size_t(row.section)].lines;
    *lastInCard = std::size_t(row.line) + 1 == lines.size();
    return &lines[std::size_t(row.line)];
}

// Reads m_model without a check; the callers have made sure that it is set.
QColor UnifiedDiffRow::lineFill(const DiffLine &line) const {
    const ThemePalette &theme = ThemePalette::shared();
    const QColor fill = line.kind == DiffLine::Kind::addition   ? theme.diffAddedBackground
                        : line.kind == DiffLine::Kind::deletion ? theme.diffRemovedBackground
                        : line.kind == DiffLine::Kind::hunk     ? theme.diffHunkBackground
                                                                : QColor(Qt::transparent);
    return m_model->isRowSelected(m_row) ? tinted(fill, theme.rowSelected) : fill;
}

// Paints the row's image and puts its position within the item in `at`. The image is null when
// there is no such row or the item is too narrow for a card.
QImage UnifiedDiffRow::picture(qreal devicePixelRatio, QPointF *at) const {
    *at = QPointF();
    if (!m_model || m_row < 0 || m_row >= m_model->count() || width() <= 2 * cardInset)
        return {};
    const auto &layout = m_model->layout();
    const UnifiedDiffModel::Row row = layout.rows[std::size_t(m_row)];
    const auto canvas = [&](qreal w, qreal h) {
        // Rounded up to whole device pixels: 145 wide at a ratio of 1.5 is 217.5, so 218. The
        // ratio set on the image lets the painting code go on in item units.
        QImage image(QSize(int(std::ceil(w * devicePixelRatio)), int(std::ceil(h * devicePixelRatio))),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(devicePixelRatio);
        image.fill(Qt::transparent);
        return image;
    };
    if (row.section < 0 || row.line < 0) {
        const bool summary = row.section < 0;
        QImage image = canvas(width(), summary ? summaryHeight : headerHeight);
        QPainter painter(&image);
        if (summary)
            paintSummary(&painter, layout);
        else
            paintHeader(&painter, layout.sections[std::size_t(row.section)], m_lastInCard);
        return image;
    }
    const DiffLine &line = layout.sections[std::size_t(row.section)].lines[std::size_t(row.line)];
    // The rounded bottom corners cannot be made from rectangle nodes, so this line has its fill
    // and outline in the image.
    if (m_lastInCard) {
        QImage image = canvas(width(), lineHeight);
        QPainter painter(&image);
        paintLastLineFill(&painter, lineFill(line));
        paintLineText(&painter, line);
        return image;
    }
    // From the gutter to the text's end.
    const qreal left = line.kind == DiffLine::Kind::hunk ? markerX : textX;
    const qreal textWidth = std::max<qreal>(0, width() - left - textRightPadding);
    // (Tabs stretch the text beyond its glyphs' advance: those take the whole width.)
    const QString text = QString::fromStdString(line.text);
    // The image ends with the visible text, which keeps textures of short lines small. At a width
    // of 800 the column is 800 - 111 - 25 = 664; a text 70 wide scrolled by 20 ends at 111 + 50 +
    // 2 = 163, so the image is 163 - 17 = 146 wide.
    const qreal textEnd =
        left +
        (text.contains(u'\t')
             ? textWidth
             : std::min(textWidth, std::max<qreal>(0, advanceOf(text, m_textFont, m_textAdvance) - m_textScroll) + 2));
    *at = QPointF(gutterX, 0);
    QImage image = canvas(std::max(textEnd, textX) - gutterX, lineHeight);
    QPainter painter(&image);
    // The image begins at the gutter, while paintLineText works in item coordinates.
    painter.translate(-gutterX, 0);
    paintLineText(&painter, line);
    return image;
}

namespace {

// A row's nodes: a line's fill and the card's two side borders, and the
// row's picture.
struct RowNode : QSGNode {
    // Plain pointers for quick access: the nodes are children in the tree and are deleted with
    // this one.
    QSGRectangleNode *fill = nullptr;
    QSGRectangleNode *leftBorder = nullptr;
    QSGRectangleNode *rightBorder = nullptr;
    QSGImageNode *picture = nullptr;
};

} // namespace

// Qt Quick calls this while the GUI thread is held, so the model and the members can be read here.
QSGNode *UnifiedDiffRow::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    // The cast holds because the node passed in is the one this method returned before.
    auto *node = static_cast<RowNode *>(old);
    if (!m_model || m_row < 0 || m_row >= m_model->count() || width() <= 2 * cardInset || !window()) {
        delete node;
        // A node made later starts without a texture, so the picture must be painted again for it.
        m_pictureDirty = true;
        return nullptr;
    }
    if (!node) {
        node = new RowNode;
        node->fill = window()->createRectangleNode();
        node->leftBorder = window()->createRectangleNode();
        node->rightBorder = window()->createRectangleNode();
        node->picture = window()->createImageNode();
        node->picture->setOwnsTexture(true);
        // The image is drawn pixel for pixel, and smoothing would only blur the text.
        node->picture->setFiltering(QSGTexture::Nearest);
        node->appendChildNode(node->fill);
        node->appendChildNode(node->leftBorder);
        node->appendChildNode(node->rightBorder);
        node->appendChildNode(node->picture);
        m_pictureDirty = true;
    }

    // A line between its card's ends: the fill and the side borders.
    bool lastInCard = false;
    const DiffLine *line = currentLine(&lastInCard);
    const bool flat = line && !lastInCard;
    const qreal cardWidth = width() - 2 * cardInset;
    const QColor fill = flat ? lineFill(*line) : QColor(Qt::transparent);
    // An empty rectangle draws nothing. Emptying it instead of removing the node lets a reused
    // item turn from a header into a line without rebuilding the tree.
    node->fill->setRect(flat && fill.alpha() > 0 ? QRectF(cardInset, 0, cardWidth, lineHeight) : QRectF());
    node->fill->setColor(fill);
    const QColor border = ThemePalette::shared().border;
    node->leftBorder->setRect(flat ? QRectF(cardInset, 0, 1, lineHeight) : QRectF());
    node->leftBorder->setColor(border);
    node->rightBorder->setRect(flat ? QRectF(cardInset + cardWidth - 1, 0, 1, lineHeight) : QRectF());
    node->rightBorder->setColor(border);

    if (m_pictureDirty) {
        m_pictureDirty = false;
        QPointF at;
        const qreal ratio = window()->effectiveDevicePixelRatio();
        const QImage image = picture(ratio, &at);
        if (image.isNull()) {
            node->picture->setRect(QRectF());
        } else {
            // Owned: setting the new texture deletes the old one.
            node->picture->setTexture(window()->createTextureFromImage(image, QQuickWindow::TextureCanUseAtlas));
            // Uses the image's rounded size and not the size asked for: 218 pixels at a ratio of
            // 1.5 are 145.33 wide, so a texture pixel still meets one screen pixel.
            node->picture->setRect(QRectF(at, QSizeF(image.width() / ratio, image.height() / ratio)));
        }
    }
    return node;
}

void UnifiedDiffRow::paintSummary(QPainter *painter, const UnifiedDiffModel::Layout &layout) const {
    const ThemePalette &theme = ThemePalette::shared();
    constexpr qreal top = 16;
    constexpr qreal spacing = 12;
    qreal x = cardInset;
    const QString summary = QString::fromStdString(diffSummaryText(layout.sections.size()));
    drawAt(painter, m_summaryFont, theme.textSecondary, x, top, summary);
    // x runs along the row, so without additions the deletions move up to their place.
    x += QFontMetricsF(m_summaryFont).horizontalAdvance(summary) + spacing;
    const QFontMetricsF countMetrics(m_summaryCountFont);
    if (layout.additions > 0) {
        const QString added = u'+' + QString::number(layout.additions);
        drawAt(painter, m_summaryCountFont, theme.diffAddedText, x, top, added);
        x += countMetrics.horizontalAdvance(added) + spacing;
    }
    if (layout.deletions > 0)
        drawAt(painter, m_summaryCountFont, theme.diffRemovedText, x, top, u'-' + QString::number(layout.deletions));
}

void UnifiedDiffRow::paintHeader(QPainter *painter, const DiffFileSection &section, bool lastInCard) const {
    const ThemePalette &theme = ThemePalette::shared();
    const qreal cardWidth = width() - 2 * cardInset;

    // The card's top: its rounded corners, or its whole outline when it has no lines.
    painter->save();
    painter->setClipRect(QRectF(cardInset, 0, cardWidth, headerHeight));
    // With lines below, the card is drawn taller than the clip, so its bottom corners and outline
    // fall outside: at a radius of 8 it reaches 10 past the header and the corners begin 2 below
    // the clip. The rule that closes the header is drawn separately.
    fillCard(painter, QRectF(cardInset, 0, cardWidth, headerHeight + (lastInCard ? 0 : m_cardRadius + 2)), m_cardRadius,
             theme.diffHeaderBackground, theme.border);
    painter->restore();
    if (!lastInCard)
        painter->fillRect(QRectF(cardInset, headerHeight - 1, cardWidth, 1), theme.border);

    // The status badge.
    const QColor tint = statusColor(section.status);
    QColor badgeFill = tint;
    badgeFill.setAlphaF(0.15f);
    const QRectF badge(28, 8, 18, 18);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(badgeFill);
    painter->drawRoundedRect(badge, 4, 4);
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QString status = QString::fromLatin1(diffFileStatusRawValue(section.status));
    const QFontMetricsF badgeMetrics(m_badgeFont);
    // Centred by measured width and height, as the letters of a proportional fallback font differ.
    drawAt(painter, m_badgeFont, tint, badge.x() + (badge.width() - badgeMetrics.horizontalAdvance(status)) / 2,
           badge.y() + (badge.height() - lineHeightOf(m_badgeFont)) / 2, status);

    // The counts, right-aligned, then the file name cut in its middle before them.
    const QFontMetricsF countMetrics(m_countFont);
    const int additions = section.additions();
    const int deletions = section.deletions();
    const QString added = additions > 0 ? u'+' + QString::number(additions) : QString();
    const QString removed = deletions > 0 ? u'-' + QString::number(deletions) : QString();
    constexpr qreal countSpacing = 6;
    const qreal addedWidth = added.isEmpty() ? 0 : countMetrics.horizontalAdvance(added);
    const qreal removedWidth = removed.isEmpty() ? 0 : countMetrics.horizontalAdvance(removed);
    const qreal countsWidth = addedWidth + removedWidth + (!added.isEmpty() && !removed.isEmpty() ? countSpacing : 0);
    // The counts end 28 before the right edge. At a width of 600 with counts 18 and 12 wide they
    // take 18 + 6 + 12 = 36 and start at 536, which leaves 536 - 54 - 8 = 474 for the name.
    const qreal countsX = width() - 28 - countsWidth;
    const qreal countTop = (headerHeight - lineHeightOf(m_countFont)) / 2;
    if (!added.isEmpty())
        drawAt(painter, m_countFont, theme.diffAddedText, countsX, countTop, added);
    if (!removed.isEmpty())
        drawAt(painter, m_countFont, theme.diffRemovedText, countsX + addedWidth + (added.isEmpty() ? 0 : countSpacing),
               countTop, removed);

    constexpr qreal nameX = 54;
    const qreal nameWidth = countsX - nameX - 8;
    // In a narrow item the counts may leave no room, and the name is then left out.
    if (nameWidth > 0) {
        const QString name =
            QFontMetricsF(m_nameFont).elidedText(QString::fromStdString(section.fileName), Qt::ElideMiddle, nameWidth);
        drawAt(painter, m_nameFont, theme.diffHeaderText, nameX, (headerHeight - lineHeightOf(m_nameFont)) / 2, name);
    }
}

void UnifiedDiffRow::paintLastLineFill(QPainter *painter, const QColor &fill) const {
    const qreal cardWidth = width() - 2 * cardInset;
    painter->save();
    painter->setClipRect(QRectF(cardInset, 0, cardWidth, lineHeight));
    // The counterpart of the header's card: it starts above the clip, at -10 for a radius of 8, so
    // the top corners and the top outline are cut off and its bottom edge lies exactly at
    // lineHeight.
    fillCard(painter, QRectF(cardInset, -m_cardRadius - 2, cardWidth, lineHeight + m_cardRadius + 2), m_cardRadius,
             fill, ThemePalette::shared().border);
    painter->restore();
}

void UnifiedDiffRow::paintLineText(QPainter *painter, const DiffLine &line) const {
    const ThemePalette &theme = ThemePalette::shared();
    const bool hunk = line.kind == DiffLine::Kind::hunk;
    const QColor ink = line.kind == DiffLine::Kind::addition   ? theme.diffAddedText
                       : line.kind == DiffLine::Kind::deletion ? theme.diffRemovedText
                       : hunk                                  ? theme.diffHunkText
                                                               : QColor::fromRgbF(1, 1, 1, 0.88f * 0.75f);

    // Both numbers in two right-aligned columns, or "···" centred for a hunk.
    const QFontMetricsF gutterMetrics(m_gutterFont);
    QString gutter;
    qreal gutterLeft = gutterX;
    if (hunk) {
        gutter = QStringLiteral("\u00B7\u00B7\u00B7");
        gutterLeft += (hunkGutterWidth - gutterMetrics.horizontalAdvance(gutter)) / 2;
    } else {
        // An absent number keeps its six blanks, so old 7 without a new number stays in the left
        // column of the twelve characters.
        gutter =
            numberText(line.oldLineNum).rightJustified(6, u' ') + numberText(line.newLineNum).rightJustified(6, u' ');
        // Aligned to the right edge at 93: twelve characters at an advance of 6 are 72 wide and
        // start at 17 + 4 = 21. A wider text grows to the left.
        gutterLeft += gutterWidth - advanceOf(gutter, m_gutterFont, m_gutterAdvance);
    }
    drawAt(painter, m_gutterFont, theme.diffLineNumber, gutterLeft, textTop, gutter);

    const QChar marker = line.kind == DiffLine::Kind::addition   ? u'+'
                         : line.kind == DiffLine::Kind::deletion ? u'-'
                                                                 : u' ';
    if (!hunk && marker != u' ')
        drawAt(painter, m_markerFont, ink, markerX, textTop, QString(marker));

    const qreal left = hunk ? markerX : textX;
    const qreal textWidth = width() - left - textRightPadding;
    if (textWidth <= 0 || line.text.empty())
        return;
    const QFontMetricsF metrics(m_textFont);
    // Scrolled sideways: drawn that far left of the column, which cuts it.
    const QString text = oneLine(QString::fromStdString(line.text), metrics, textWidth + m_textScroll);
    painter->save();
    painter->setClipRect(QRectF(left, 0, textWidth, lineHeight));
    painter->setFont(m_textFont);
    painter->setPen(ink);
    // Tabs are expanded by the rectangle form of drawText, which takes the top of the text; the
    // point form below takes the baseline.
    if (text.contains(u'\t'))
        painter->drawText(QRectF(left - m_textScroll, textTop, textWidth + m_textScroll, lineHeight),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextExpandTabs, text);
    else
        painter->drawText(QPointF(left - m_textScroll, textTop + metrics.ascent()), text);
    painter->restore();
}

void UnifiedDiffRow::mousePressEvent(QMouseEvent *event) {
    // An ignored press goes on to the items beneath this one.
    if (!isLine() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Keeps a surrounding Flickable from taking over the drag as a scroll while lines are being
    // selected.
    setKeepMouseGrab(true);
    emit linePressed((event->modifiers() & Qt::ShiftModifier) != 0);
    event->accept();
}

void UnifiedDiffRow::mouseMoveEvent(QMouseEvent *event) {
    // The position is in this item's coordinates and can lie outside it, so the receiver has to
    // work out which row is under the pointer.
    emit lineDragged(event->position());
    event->accept();
}

void UnifiedDiffRow::mouseReleaseEvent(QMouseEvent *event) {
    setKeepMouseGrab(false);
    event->accept();
}

} // namespace Quenlark
