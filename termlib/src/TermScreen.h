// TermScreen: the emulator's screen state. Our own parser (VtParser) reads
// the child's bytes; the screen keeps the primary and alternate grids as
// rings of rows (a full-screen scroll moves the ring's head, and the row that
// leaves is copied into the scrollback up to its last non-blank cell, then
// cleared as far as it was written), the cursor, pen, margins, tab
// stops, charsets and modes, the viewport (how far the user scrolled back) and
// the dirty flags of viewport rows that the drawing item reads and clears.
// Lines that wrapped are joined again and re-split when the width changes.
// Main thread only (the drawing item reads it while the main thread is
// blocked in the scene graph's sync step).
#pragma once

#include "Cell.h"
#include "OscCommand.h"
#include "Scrollback.h"
#include "VtParser.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace qlt {

enum class CursorShape { Block, Underline, Bar };

// Modes the child sets that change what input the terminal sends.
struct TermModes {
    enum class MouseEncoding { X10, Utf8, Sgr, Urxvt };
    bool cursorKeysApp = false; // DECCKM
    bool keypadApp = false;     // DECKPAM / DECNKM
    bool newLineMode = false;   // LNM: Enter sends CR LF
    bool bracketedPaste = false;
    bool focusReports = false;
    int mouseMode = 0;     // 0 off, 1 clicks, 2 clicks and drags, 3 all motion
    bool mouseX10 = false; // mode 9: presses only, no modifiers
    MouseEncoding mouseEncoding = MouseEncoding::X10;
};

// The colours cells are drawn in, 0xRRGGBB each: the 256-colour palette,
// xterm's special colours (bold, underline, blink, reverse, italic: kept and
// reported for OSC 5, not drawn) and the default foreground, background and
// cursor colours.
struct TermColours {
    std::array<uint32_t, 256> palette{};
    std::array<uint32_t, 5> special{};
    uint32_t foreground = 0, background = 0, cursor = 0;
    bool operator==(const TermColours &) const = default;
};

class TermScreen : private VtParser::Handler {
public:
    // Receives what the emulator produces besides screen contents.
    class Listener {
    public:
        virtual ~Listener() = default;
        // Bytes the terminal answers to the child (device reports, key input).
        virtual void onTerminalOutput(std::string_view bytes) = 0;
        virtual void onBell() = 0;
        // The child switched between 132 columns and the host's width (DECCOLM).
        virtual void onColumnsChanged() {}
        // The title taken back from the title stack (CSI 23 t).
        virtual void onTitleRestored(const std::string &) {}
        // The text area's cell size in device pixels, for the size reports
        // (CSI 14 t, CSI 16 t); false while it is not known.
        virtual bool cellPixels(int &width, int &height) const {
            (void)width;
            (void)height;
            return false;
        }
    };

    // A wide character needs two columns; a screen is never smaller.
    static constexpr int kMinRows = 2;
    static constexpr int kMinCols = 2;
    // The width of the 132-column mode (DECCOLM).
    static constexpr int kWideModeCols = 132;

    TermScreen(int rows, int cols, size_t scrollbackLimit, Listener &listener);
    ~TermScreen() override;
    TermScreen(const TermScreen &) = delete;
    TermScreen &operator=(const TermScreen &) = delete;

    // Parses child output (OSC strings already removed).
    void write(std::string_view bytes);
    // The host's size; in the 132-column mode the screen keeps 132 columns
    // and takes the host's width again when the mode ends.
    void resize(int rows, int cols);
    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    int hostCols() const { return m_hostCols; }

    // Modes set by the child.
    bool altScreen() const { return m_alt; }
    int mouseMode() const { return m_modes.mouseMode; }
    const TermModes &modes() const { return m_modes; }
    bool cursorVisible() const { return m_cursorVisible; }
    CursorShape cursorShape() const { return m_cursorShape; }
    bool reverseVideo() const { return m_reverse; }
    int cursorRow() const { return m_row; }
    int cursorCol() const { return m_col; }
    // True when the child turned on bracketed paste (DECSET 2004).
    bool bracketedPaste() const { return m_modes.bracketedPaste; }
    // Answers the child with bytes (key and mouse input, focus reports).
    void sendToChild(std::string_view bytes) { m_listener.onTerminalOutput(bytes); }

    // Colours: the configured ones, those in effect (the child may set them;
    // a full reset takes the configured ones again) and a count that changes
    // whenever those in effect do.
    void setConfiguredColours(const TermColours &colours);
    const TermColours &colours() const { return m_colours; }
    uint64_t coloursVersion() const { return m_coloursVersion; }
    // OSC 4, 5, 10-12, 104, 105, 110-112: sets and resets take effect, queries
    // are answered at once, ended with `terminator` as the query was.
    void applyColours(const OscColours &command, std::string_view terminator);

    // The underline colours cells name by slot (Cell::underlineSlot(), 1 for
    // the first): the list only grows, so a slot means one colour for the
    // screen's life.
    const std::vector<uint32_t> &underlineColours() const { return m_underlineColours; }

    // An OSC string the scanner took out of the stream came here: like any
    // control, it leaves REP nothing to repeat.
    void controlString() { m_lastGraphic = 0; }

    // The window title the child set last (OSC 0 and 2), for the title stack.
    void setTitle(std::string title) { m_title = std::move(title); }
    const std::string &title() const { return m_title; }

    // Lines by absolute number: scrollback first, then the screen.
    int64_t firstAbsolute() const { return m_scrollback.firstAbsolute(); }
    int64_t screenTopAbsolute() const { return m_scrollback.firstAbsolute() + int64_t(m_scrollback.size()); }
    int64_t lastAbsolute() const { return screenTopAbsolute() + m_rows - 1; }
    bool lineAt(int64_t absolute, Line &out) const;
    uint8_t lineSizeAt(int64_t absolute) const; // Line::LineSize

    void screenRow(int row, Line &out) const { out = rowAt(row).line; }
    const Scrollback &scrollback() const { return m_scrollback; }
    void clearScrollback();

    // Viewport: 0 shows the live screen; n shows n lines of scrollback on top.
    int viewOffset() const { return m_viewOffset; }
    void scrollViewport(int lines); // positive: towards older lines
    void scrollToBottom();
    int64_t viewRowAbsolute(int row) const { return screenTopAbsolute() - m_viewOffset + row; }
    void viewRow(int row, Line &out) const { lineAt(viewRowAbsolute(row), out); }

    // Content id of the line shown in a viewport row: it changes whenever the
    // line's cells change and moves with the line when the screen scrolls, so
    // the drawing item can reuse a row it already painted.
    uint64_t viewRowId(int row) const;

    // Dirty viewport rows since the last take (a moved cursor dirties its rows).
    bool hasDirty() const { return m_anyDirty || cursorKey() != m_drawnCursor; }
    // Every row changed (new content ids).
    void markAllDirty();
    // Every viewport row shows other lines, which kept their content.
    void markViewMoved();
    void markAbsoluteDirty(int64_t first, int64_t last);
    // Fills `rows` with one flag per viewport row and clears them.
    void takeDirty(std::vector<uint8_t> &rows);

private:
    struct Row {
        Line line;
        uint64_t id = 0;
    };
    // One screen's rows as a ring: row r lives at rows[(head + r) % rows].
    struct Grid {
        std::vector<Row> rows;
        int head = 0;
    };
    struct Pen {
        uint32_t fg = color::kDefault;
        uint32_t bg = color::kDefault;
        uint16_t attrs = 0;
    };
    struct SavedCursor {
        int row = 0, col = 0;
        bool pendingWrap = false;
        Pen pen;
        bool originMode = false;
        char charsets[4] = {'B', 'B', 'B', 'B'};
        int gl = 0;
        bool saved = false; // DECSC (or 1048, 1049) ran on this screen since the last reset
    };
    // Which erasures spare protected cells: DECSED and DECSEL always; ED, EL
    // and ECH only after SPA chose ISO protection (DECSCA chose DEC's).
    enum class Protection : uint8_t { None, Dec, Iso };

    // VtParser::Handler
    void printAscii(const char *bytes, size_t n) override;
    void printLoneAscii(char byte) override;
    bool writeLoneAscii(char byte);
    void printCodepoints(const char32_t *cps, size_t n) override;
    void execute(uint32_t control) override;
    void escDispatch(std::string_view intermediates, char final) override;
    void csiDispatch(char prefix, const CsiParams &params, std::string_view intermediates, char final) override;
    void selectColours(const SgrColour *colours, int n) override;
    void dcsDispatch(std::string_view body) override;
    void csiSequence(char prefix, const CsiParams &params, std::string_view intermediates, char final);
    void setLineSize(uint8_t size);

    Row &rowAt(int r) {
        int i = m_grid->head + r;
        if (i >= m_rows)
            i -= m_rows;
        return m_grid->rows[size_t(i)];
    }
    const Row &rowAt(int r) const { return const_cast<TermScreen *>(this)->rowAt(r); }

    // Text.
    void printChar(char32_t c, int width);
    // Writes characters of their own cells a row at a time, up to the first
    // that printChar must take (a mark, a wide character at the right edge);
    // returns how many it wrote.
    size_t printRun(const char32_t *cps, size_t n);
    void combine(char32_t mark);
    void repeatLast(char32_t c, int count);
    char32_t translate(char32_t c);
    void prepareWrite(Line &line, int from, int to);
    void wrapToNextLine(uint8_t how = 1); // how: Line::wrapped's value
    // The last column text and cursor movements reach: the right margin
    // while the cursor is not beyond it (left of the left margin too, as in
    // xterm), else the screen's edge.
    int rightEdge() const {
        int right = m_cols - 1;
        if (m_leftRightMarginMode && m_col <= m_right) [[unlikely]] // keeps the usual case in line
            right = m_right;
        return std::min(right, cursorRowWidth() - 1);
    }
    // Half the columns on a double-size row.
    int cursorRowWidth() const { return rowAt(m_row).line.lineSize ? m_cols / 2 : m_cols; }
    void startText(); // ends a pending wrap; steps off a double-width row's hidden half
    int leftEdge() const;

    // Cursor and scrolling.
    void lineFeed();
    void reverseIndex();
    void carriageReturn();
    void moveTo(int row, int col);       // absolute, clamped to the screen
    void moveToOrigin(int row, int col); // CUP: relative to the margins under DECOM
    // `history`: lines leaving the top of the primary screen go to the scrollback.
    void scrollUp(int top, int bottom, int n, bool history = true);
    void scrollDown(int top, int bottom, int n);
    bool inMargins() const;
    void tab(int count);
    void backTab(int count);
    void resetTabs();

    // Editing.
    Cell blank() const;
    const Line &blankRow(); // m_cols blank cells
    // m_cols blank cells, no marks, not wrapped; `written`: the cells from
    // there on are `Cell{}` already.
    void blankLine(Line &line, size_t written = SIZE_MAX);
    void eraseCells(int row, int from, int to); // [from, to)
    void eraseRows(int from, int to);           // [from, to)
    // The same, sparing protected cells when `spare`.
    void eraseCells(int row, int from, int to, bool spare);
    void eraseRows(int from, int to, bool spare);
    void insertCells(int n);
    void deleteCells(int n);
    // `selective`: DECSED and DECSEL, which spare protected cells.
    void eraseDisplay(int mode, bool selective = false);
    void eraseLine(int mode, bool selective = false);

    // Modes, state and reports.
    void setMode(char prefix, const CsiParams &params, bool on);
    void setDecMode(int mode, bool on);
    int modeState(char prefix, int mode) const;
    void selectGraphicRendition(const CsiParams &params);
    void saveCursor();
    void restoreCursor();
    void switchScreen(bool alt);
    void fullReset();
    void softReset();
    void report(const std::string &bytes) { m_listener.onTerminalOutput(bytes); }
    void requestStatus(std::string_view setting); // DECRQSS
    std::string sgrReport() const;
    uint32_t underlineSlot(uint32_t colour);
    // The underline colour a background word names (kDefault: the text's).
    uint32_t underlineColourOf(uint32_t bgWord) const {
        const uint32_t slot = (bgWord & look::kSlotMask) >> look::kSlotShift;
        return slot ? m_underlineColours[slot - 1] : color::kDefault;
    }
    void windowOperation(const CsiParams &params); // CSI t
    void coloursChanged();

    // Resizing.
    void applySize(int rows, int cols);
    void reflowPrimary(int rows, int cols, int &cursorRow, int &cursorCol, int &savedRow, int &savedCol);
    void resizeGrid(Grid &grid, int rows, int cols);

    // Dirty tracking.
    void touchRow(int r); // content changed
    void markViewRowDirty(int r) {
        if (const int v = r + m_viewOffset; v < m_rows) {
            m_dirty[size_t(v)] = 1;
            m_anyDirty = true;
        }
    }
    void touchRows(int from, int to, bool moved); // [from, to)
    void renewIds();
    uint64_t cursorKey() const;
    void lineScrolledIntoHistory();

    Listener &m_listener;
    VtParser m_parser;
    int m_rows;
    int m_cols;
    int m_hostCols;
    bool m_wideMode = false; // DECCOLM set: 132 columns
    Scrollback m_scrollback;
    Grid m_primary, m_alternate;
    Grid *m_grid = &m_primary;
    bool m_alt = false;

    int m_row = 0, m_col = 0;
    bool m_pendingWrap = false;
    Pen m_pen;
    int m_top = 0, m_bottom = 0, m_left = 0, m_right = 0;
    bool m_originMode = false;
    bool m_autoWrap = true;
    bool m_insertMode = false;
    bool m_leftRightMarginMode = false;
    char m_charsets[4] = {'B', 'B', 'B', 'B'};
    int m_gl = 0;
    int m_singleShift = -1;
    std::vector<uint8_t> m_tabStops;
    SavedCursor m_saved[2]; // per screen: primary, alternate
    // The graphic character just written, for REP; any control ends it.
    // kLastWithMarks: m_lastBase followed by the marks m_lastMarks.
    static constexpr char32_t kLastWithMarks = 0x110000;
    char32_t m_lastGraphic = 0;
    char32_t m_lastBase = 0;
    std::u32string m_lastMarks;
    Protection m_protection = Protection::None;
    TermColours m_configuredColours, m_colours;
    std::vector<uint32_t> m_underlineColours; // by slot - 1
    uint64_t m_coloursVersion = 0;
    std::string m_title;
    std::deque<std::string> m_titles; // the title stack, newest last
    TermModes m_modes;

    int m_viewOffset = 0;
    bool m_cursorVisible = true;
    CursorShape m_cursorShape = CursorShape::Block;
    bool m_cursorBlink = true;
    bool m_reverse = false;
    std::vector<uint8_t> m_dirty;
    Line m_blankRow;
    uint64_t m_nextId = 1;
    bool m_anyDirty = true;
    bool m_allDirty = false; // every row of the view, whatever m_dirty says
    uint64_t m_drawnCursor = ~uint64_t(0);
    uint64_t m_drawnCursorViewRow = ~uint64_t(0);
};

} // namespace qlt
