#include "RowPainter.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <string>

namespace qlt {

QSize RowPainter::setFont(const Config &config, double pointSize, double dpr) {
    m_config = &config;
    m_colours.palette = config.palette;
    m_colours.foreground = config.foreground;
    m_colours.background = config.background;
    m_colours.cursor = config.cursorColor;
    m_dpr = dpr > 0 ? dpr : 1;
    for (int i = 0; i < 4; ++i) {
        QFont f;
        f.setFamilies({QString::fromStdString(config.fontFamily), QStringLiteral("JetBrains Mono"),
                       QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
        f.setStyleHint(QFont::Monospace);
        f.setFixedPitch(true);
        f.setKerning(false);
        // Point sizes of the design are pixel sizes here; we paint in device pixels.
        f.setPixelSize(std::max(1, int(std::lround(pointSize * m_dpr))));
        f.setBold(i & 1);
        f.setItalic(i & 2);
        m_fonts[size_t(i)] = f;
    }
    m_glyphFonts.clear();
    for (const QFont &f : m_fonts)
        m_glyphFonts.push_back(QRawFont::fromFont(f));
    m_glyphPages.clear();
    m_glyphPageCount = 0;
    const QFontMetricsF fm(m_fonts[0]);
    m_cell = QSize(std::max(1, int(std::ceil(fm.horizontalAdvance(QLatin1Char('M'))))),
                   std::max(1, int(std::ceil(fm.height()))));
    // The text is centred in the cell's whole pixels.
    m_baseline = fm.ascent() + (m_cell.height() - fm.height()) / 2.0;
    m_underlinePos = std::max(1.0, fm.underlinePos());
    m_strikePos = fm.strikeOutPos();
    m_lineWidth = std::max(1, int(std::lround(fm.lineWidth())));
    return m_cell;
}

RowPainter::Glyph RowPainter::glyphFor(char32_t c, int face) const {
    if (c > 0x10FFFF)
        return findGlyph(c, face);
    const size_t page = (size_t(c) >> 8) * 4 + size_t(face);
    if (page >= m_glyphPages.size())
        m_glyphPages.resize((0x10FFFF >> 8) * 4 + 4);
    std::unique_ptr<GlyphPage> &entries = m_glyphPages[page];
    if (!entries) {
        if (m_glyphPageCount >= 512) {
            // A bound (1 MiB of pages) for children that print every code point.
            for (auto &p : m_glyphPages)
                p.reset();
            m_glyphPageCount = 0;
        }
        entries = std::make_unique<GlyphPage>();
        entries->fill(Glyph{kUnknown, 0});
        ++m_glyphPageCount;
    }
    Glyph &glyph = (*entries)[c & 0xff];
    if (glyph.font == kUnknown) {
        glyph = findGlyph(c, face);
        if (glyph.font == kFallback)
            findFallbackGlyphs(c & ~char32_t(0xff), face, *entries);
    }
    return glyph;
}

namespace {

// Characters laid out together when the face lacks them: any that takes a
// cell of its own. Marks and format characters attach to or act on their
// neighbours, so they are laid out alone.
bool standsAlone(char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c < 0x20 || (c >= 0x7F && c < 0xA0))
        return false;
    switch (QChar::category(uint(c))) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Separator_Space: return false;
    default: return true;
    }
}

} // namespace

// The glyph of one character laid out as text: the font Qt falls back to
// for it and its glyph there.
RowPainter::Glyph RowPainter::glyphOf(const QList<QGlyphRun> &runs) const {
    if (runs.size() != 1 || runs.front().glyphIndexes().size() != 1)
        return Glyph{};
    const QRawFont fallback = runs.front().rawFont();
    auto it = std::find(m_glyphFonts.begin(), m_glyphFonts.end(), fallback);
    if (it == m_glyphFonts.end() && m_glyphFonts.size() < 64)
        it = m_glyphFonts.insert(m_glyphFonts.end(), fallback);
    if (it == m_glyphFonts.end())
        return Glyph{};
    return Glyph{int16_t(it - m_glyphFonts.begin()), runs.front().glyphIndexes().front()};
}

std::optional<RowPainter::Glyph> RowPainter::glyphInFace(char32_t c, int face) const {
    const QRawFont &raw = m_glyphFonts[size_t(face)];
    if (raw.isValid() && raw.supportsCharacter(uint(c))) {
        const QList<quint32> found = raw.glyphIndexesForString(QString::fromUcs4(&c, 1));
        if (found.size() == 1 && found.front() != 0)
            return Glyph{int16_t(face), found.front()};
    }
    return std::nullopt;
}

RowPainter::Glyph RowPainter::findGlyph(char32_t c, int face) const {
    if (const auto glyph = glyphInFace(c, face))
        return *glyph;
    if (c <= 0x10FFFF && standsAlone(c))
        return Glyph{kFallback, 0}; // looked up with the rest of its page
    // Not in the face: the font Qt falls back to, found once by laying the
    // character out. A character that no font holds comes back as the
    // missing-glyph box (index 0) of the font Qt picked; it is cached like
    // any glyph, as text drawing would show that box anyway (drawn as
    // text, every such cell was shaped and looked up in the fallback
    // fonts again on each paint).
    QTextLayout layout(QString::fromUcs4(&c, 1), m_fonts[size_t(face)]);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    return glyphOf(layout.glyphRuns());
}

// The characters of a page the face lacks, laid out once together, each
// between spaces and all left to right (none joins or mirrors against
// another), instead of one layout (shaping, the fallback fonts' search) per
// character: a flood of text that no font holds meets thousands of them.
void RowPainter::findFallbackGlyphs(char32_t base, int face, GlyphPage &page) const {
    std::vector<int> offsets; // each character's place in the text
    std::vector<size_t> laidOut;
    QString text = QStringLiteral("\u202d");
    for (size_t i = 0; i < page.size(); ++i) {
        const char32_t c = base + char32_t(i);
        if (page[i].font == kUnknown && standsAlone(c)) {
            if (const auto glyph = glyphInFace(c, face))
                page[i] = *glyph;
            else
                page[i].font = kFallback;
        }
        if (page[i].font != kFallback)
            continue;
        text += u' ';
        offsets.push_back(int(text.size()));
        laidOut.push_back(i);
        text += QString::fromUcs4(&c, 1);
    }
    text += QStringLiteral(" \u202c");
    QTextLayout layout(text, m_fonts[size_t(face)]);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const int length = base >= 0x10000 ? 2 : 1;
    for (size_t k = 0; k < laidOut.size(); ++k)
        page[laidOut[k]] = glyphOf(layout.glyphRuns(offsets[k], length));
}

QRgb RowPainter::resolve(uint32_t c, bool foreground, bool reverseScreen) const {
    if (color::isDefault(c)) {
        const bool fg = foreground != reverseScreen;
        return 0xff000000u | (fg ? m_colours.foreground : m_colours.background);
    }
    if (color::isIndexed(c))
        return 0xff000000u | m_colours.palette[c & 0xff];
    return 0xff000000u | (c & 0xffffff);
}

void RowPainter::drawUnderline(QPainter &p, const Cell &c, int from, int to, int y, QColor colour) const {
    const int lw = m_lineWidth, cw = m_cell.width(), ch = m_cell.height();
    switch (c.underlineShape()) {
    case UnderlineShape::Straight:
        p.fillRect(from, y, to - from, lw, colour);
        if (c.attrs & kDoubleUnderline)
            p.fillRect(from, std::max(0, y - 2 * lw), to - from, lw, colour);
        break;
    case UnderlineShape::Curly: {
        // One wave a cell, up then down about the line's middle, so that
        // neighbouring cells join; lifted to stay inside the row.
        const double amplitude = std::max(1.0, 0.75 * lw + 0.5);
        const double middle = std::min(y + lw / 2.0, ch - amplitude - lw / 2.0);
        QPainterPath wave(QPointF(from, middle));
        for (int x = from; x < to; x += cw) {
            wave.quadTo(x + cw / 4.0, middle - 2 * amplitude, x + cw / 2.0, middle);
            wave.quadTo(x + 3 * cw / 4.0, middle + 2 * amplitude, x + cw, middle);
        }
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipRect(from, 0, to - from, ch);
        p.strokePath(wave, QPen(colour, lw));
        p.restore();
        break;
    }
    case UnderlineShape::Dotted:
        // Dots of the line's width a width apart, on a grid of the whole row.
        for (int x = (from + 2 * lw - 1) / (2 * lw) * (2 * lw); x < to; x += 2 * lw)
            p.fillRect(x, y, std::min(lw, to - x), lw, colour);
        break;
    case UnderlineShape::Dashed: {
        // A dash a cell, a third of it left open between dashes.
        const int gap = std::max(lw, cw / 3);
        for (int x = from; x < to; x += cw)
            p.fillRect(x + gap / 2, y, cw - gap, lw, colour);
        break;
    }
    }
}

void RowPainter::paint(QImage &image, const Line &line, int cols, const Decor &decor) const {
    const QSize size(cols * m_cell.width(), m_cell.height());
    if (image.size() != size)
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    const int cw = m_cell.width(), ch = m_cell.height();
    const Cell blank;
    auto cellAt = [&](int col) -> const Cell & { return col < int(line.size()) ? line[size_t(col)] : blank; };
    auto selected = [&](int col) { return decor.selectFrom >= 0 && col >= decor.selectFrom && col <= decor.selectTo; };

    struct Colors {
        QRgb fg, bg;
    };
    auto colorsOf = [&](int col) {
        const Cell &c = cellAt(col);
        Colors k{resolve(c.fg, true, decor.reverseScreen), resolve(c.bg, false, decor.reverseScreen)};
        if (c.attrs & kReverse)
            std::swap(k.fg, k.bg);
        if (selected(col))
            k.bg = 0xff000000u | m_config->selectionBackground;
        if (c.faint()) // two thirds of the way from the background to the text's colour
            k.fg = qRgb((2 * qRed(k.fg) + qRed(k.bg)) / 3, (2 * qGreen(k.fg) + qGreen(k.bg)) / 3,
                        (2 * qBlue(k.fg) + qBlue(k.bg)) / 3);
        return k;
    };

    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (line.lineSize != Line::kSingleSize) {
        // A double-size row: its first half of cells fills the row twice as
        // wide; a half of a double-height row shows the top or bottom half of
        // characters twice as tall. Cells beyond the half fall outside.
        p.fillRect(image.rect(), QColor::fromRgb(resolve(color::kDefault, false, decor.reverseScreen)));
        if (line.lineSize == Line::kDoubleBottom)
            p.translate(0, -ch);
        p.scale(2, line.lineSize == Line::kDoubleWidth ? 1 : 2);
    }
    // Backgrounds, in runs of one colour.
    for (int col = 0; col < cols;) {
        const QRgb bg = colorsOf(col).bg;
        int end = col + 1;
        while (end < cols && colorsOf(end).bg == bg)
            ++end;
        p.fillRect(col * cw, 0, (end - col) * cw, ch, QColor::fromRgb(bg));
        col = end;
    }

    const bool blockCursor = decor.cursorCol >= 0 && decor.cursorShape == CursorShape::Block && decor.focused;
    if (blockCursor) {
        const int w = cellAt(decor.cursorCol).width == 2 ? 2 * cw : cw;
        p.fillRect(decor.cursorCol * cw, 0, w, ch, QColor::fromRgb(0xff000000u | m_colours.cursor));
    }

    // Glyphs: cells whose character the face holds are drawn as glyph runs
    // from cached glyph indexes (no text shaping per row); a run goes on while
    // face and colour stay. Anything else (characters from fallback fonts,
    // combining marks) is drawn as text, cell by cell.
    const double baseline = m_baseline;
    QList<quint32> indexes;
    QList<QPointF> positions;
    int runFont = -1;
    QRgb runColor = 0;
    auto flush = [&] {
        if (indexes.isEmpty())
            return;
        QGlyphRun glyphs;
        glyphs.setRawFont(m_glyphFonts[size_t(runFont)]);
        glyphs.setGlyphIndexes(indexes);
        glyphs.setPositions(positions);
        p.setPen(QColor::fromRgb(runColor));
        p.drawGlyphRun(QPointF(0, 0), glyphs);
        indexes.clear();
        positions.clear();
    };
    for (int col = 0; col < cols; ++col) {
        const Cell &c = cellAt(col);
        if (c.width == 0 || c.ch == 0 || c.ch == U' ' || c.concealed())
            continue;
        const Colors k = colorsOf(col);
        const int face = ((c.attrs & kBold) ? 1 : 0) | ((c.attrs & kItalic) ? 2 : 0);
        const bool underCursor = blockCursor && col == decor.cursorCol;
        const QRgb fg = underCursor ? k.bg : k.fg;
        const Glyph glyph = (c.attrs & kHasMarks) ? Glyph{} : glyphFor(c.ch, face);
        if (glyph.font >= 0) {
            if (glyph.font != runFont || fg != runColor) {
                flush();
                runFont = glyph.font;
                runColor = fg;
            }
            indexes.append(glyph.index);
            positions.append(QPointF(col * cw, baseline));
            continue;
        }
        flush();
        const char32_t ch = c.ch;
        QString text = QString::fromUcs4(&ch, 1);
        if (c.attrs & kHasMarks) {
            std::u32string marks;
            line.marksOf(col, marks);
            text += QString::fromStdU32String(marks);
        }
        p.setFont(m_fonts[size_t(face)]);
        p.setPen(QColor::fromRgb(fg));
        p.drawText(QPointF(col * cw, baseline), text);
    }
    flush();

    // Underline and strike-through, per cell so they follow each cell's
    // colour; a concealed cell shows neither.
    for (int col = 0; col < cols; ++col) {
        const Cell &c = cellAt(col);
        if (!(c.attrs & (kUnderline | kStrike)) || c.concealed())
            continue;
        const QColor fg = QColor::fromRgb(colorsOf(col).fg);
        const int w = c.width == 2 ? 2 * cw : cw;
        if (c.attrs & kUnderline) {
            const int y = std::min(ch - m_lineWidth, int(std::lround(baseline + m_underlinePos)));
            const size_t slot = size_t(c.underlineSlot());
            const QColor colour = slot > 0 && slot <= m_underlineColours.size()
                                      ? QColor::fromRgb(resolve(m_underlineColours[slot - 1], true, false))
                                      : fg;
            drawUnderline(p, c, col * cw, col * cw + w, y, colour);
        }
        if (c.attrs & kStrike)
            p.fillRect(col * cw, int(std::lround(baseline - m_strikePos)), w, m_lineWidth, fg);
    }

    if (decor.cursorCol >= 0 && !blockCursor) {
        const QColor cursor = QColor::fromRgb(0xff000000u | m_colours.cursor);
        const int x = decor.cursorCol * cw;
        const int w = cellAt(decor.cursorCol).width == 2 ? 2 * cw : cw;
        const int thick = std::max(1, int(std::lround(2 * m_dpr)));
        if (!decor.focused) {
            p.setPen(QPen(cursor, m_lineWidth));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(x + 0.5, 0.5, w - 1, ch - 1));
        } else if (decor.cursorShape == CursorShape::Bar) {
            p.fillRect(x, 0, thick, ch, cursor);
        } else {
            p.fillRect(x, ch - thick, w, thick, cursor);
        }
    }
}

} // namespace qlt
