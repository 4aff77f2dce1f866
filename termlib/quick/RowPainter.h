// RowPainter: paints one row of terminal cells into an image in device
// pixels: background runs, glyphs (bold/italic faces, wide characters; faint
// ones at reduced intensity, concealed ones not at all), underlines (single,
// double, curly, dotted, dashed, in the text's colour or their own) and
// strike-through, reverse video, the selection and the cursor.
// Glyph indexes are cached per character and face, so rows draw as glyph
// runs without shaping text.
// Owns the fonts and the resolved colours; used on the scene graph's render
// thread while the main thread is blocked (so it may read the surface).
#pragma once

#include "Cell.h"
#include "Config.h"
#include "TermScreen.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QRawFont>
#include <QSize>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace qlt {

class RowPainter {
public:
    struct Decor {
        int cursorCol = -1; // -1: no cursor on this row
        CursorShape cursorShape = CursorShape::Block;
        bool focused = true;
        int selectFrom = -1; // selected columns [selectFrom, selectTo], -1: none
        int selectTo = -1;
        bool reverseScreen = false;
    };

    // Sets the fonts for `pointSize` at device pixel ratio `dpr`; returns the
    // cell size in device pixels.
    QSize setFont(const Config &config, double pointSize, double dpr);
    QSize cellSize() const { return m_cell; }
    // The font of a face (bit 0 bold, bit 1 italic) and the text's baseline in
    // a row, in device pixels.
    const QFont &font(int face) const { return m_fonts[size_t(face & 3)]; }
    double baseline() const { return m_baseline; }

    // Paints `line` (padded to `cols`) into `image`, which is resized as needed.
    void paint(QImage &image, const Line &line, int cols, const Decor &decor) const;

    QRgb resolve(uint32_t color, bool foreground, bool reverseScreen) const;
    // The palette and default colours cells are drawn in (setFont starts
    // them from the configuration; the surface's screen holds those in effect).
    void setColours(const TermColours &colours) { m_colours = colours; }
    // The screen's underline colours, by slot - 1 (TermScreen::underlineColours).
    void setUnderlineColours(const std::vector<uint32_t> &colours) { m_underlineColours = colours; }
    size_t underlineColourCount() const { return m_underlineColours.size(); }

private:
    // A character's glyph: the font it comes from (an index into
    // m_glyphFonts: the four faces, then fallbacks) and its index there;
    // font -1 when no single glyph shows it.
    struct Glyph {
        int16_t font = -1;
        quint32 index = 0;
    };
    Glyph glyphFor(char32_t c, int face) const; // cached
    // The glyph of the face, or one laid out alone; kFallback for a
    // character to look up with the rest of its page.
    Glyph findGlyph(char32_t c, int face) const;
    std::optional<Glyph> glyphInFace(char32_t c, int face) const;

    // The underline of cells [from, to) in `colour`, `y` its top (a straight line's).
    void drawUnderline(QPainter &p, const Cell &c, int from, int to, int y, QColor colour) const;

    const Config *m_config = nullptr;
    TermColours m_colours;
    std::vector<uint32_t> m_underlineColours;
    std::array<QFont, 4> m_fonts; // regular, bold, italic, bold italic
    mutable std::vector<QRawFont> m_glyphFonts;
    // The glyph cache: pages of 256 code points of one face, made as characters
    // of them are first drawn, indexed by (code point / 256) * 4 + face. An
    // entry of font kUnknown has not been looked up yet.
    static constexpr int16_t kUnknown = -2;
    static constexpr int16_t kFallback = -3;
    using GlyphPage = std::array<Glyph, 256>;
    // Looks up every character of the page at `base` that the face lacks.
    void findFallbackGlyphs(char32_t base, int face, GlyphPage &page) const;
    Glyph glyphOf(const QList<QGlyphRun> &runs) const;
    mutable std::vector<std::unique_ptr<GlyphPage>> m_glyphPages;
    mutable int m_glyphPageCount = 0;
    QSize m_cell{8, 16};
    double m_baseline = 12;
    double m_dpr = 1;
    double m_underlinePos = 2;
    double m_strikePos = 4;
    int m_lineWidth = 1;
};

} // namespace qlt
