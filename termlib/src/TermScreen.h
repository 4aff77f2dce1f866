// TermScreen: the emulator's screen state. libvterm parses the bytes and keeps
// the visible grid; this class mirrors it into our cell model, keeps the
// scrollback, the viewport (how far the user scrolled back) and the dirty
// flags of viewport rows that the drawing item reads and clears.
// Main thread only (the drawing item reads it while the main thread is
// blocked in the scene graph's sync step).
#pragma once

#include "Cell.h"
#include "RepeatGuard.h"
#include "Scrollback.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace qlt {

enum class CursorShape { Block, Underline, Bar };

class TermScreen : private RepeatGuard::Sink {
public:
    // Receives what the emulator produces besides screen contents.
    class Listener {
    public:
        virtual ~Listener() = default;
        // Bytes the terminal answers to the child (device reports, key input).
        virtual void onTerminalOutput(std::string_view bytes) = 0;
        virtual void onBell() = 0;
    };

    // libvterm 0.1.4 writes through a null pointer on a one-column or one-row
    // screen, so the grid is never smaller than this.
    static constexpr int kMinRows = 2;
    static constexpr int kMinCols = 2;

    TermScreen(int rows, int cols, size_t scrollbackLimit, Listener &listener);
    ~TermScreen() override;
    TermScreen(const TermScreen &) = delete;
    TermScreen &operator=(const TermScreen &) = delete;

    // Parses child output (OSC strings already removed).
    void write(std::string_view bytes);
    void resize(int rows, int cols);
    int rows() const { return m_rows; }
    int cols() const { return m_cols; }

    // Modes set by the child.
    bool altScreen() const { return m_altScreen; }
    int mouseMode() const { return m_mouseMode; } // VTERM_PROP_MOUSE_*
    bool cursorVisible() const { return m_cursorVisible; }
    CursorShape cursorShape() const { return m_cursorShape; }
    bool reverseVideo() const { return m_reverse; }
    // libvterm can leave the cursor outside a shrunk screen (a restored saved
    // position is not clamped); callers get it inside.
    int cursorRow() const { return std::clamp(m_cursorRow, 0, m_rows - 1); }
    int cursorCol() const { return std::clamp(m_cursorCol, 0, m_cols - 1); }
    // True when the child turned on bracketed paste (DECSET 2004).
    bool bracketedPaste();

    // Lines by absolute number: scrollback first, then the screen.
    int64_t firstAbsolute() const { return m_scrollback.firstAbsolute(); }
    int64_t screenTopAbsolute() const { return m_scrollback.firstAbsolute() + int64_t(m_scrollback.size()); }
    int64_t lastAbsolute() const { return screenTopAbsolute() + m_rows - 1; }
    bool lineAt(int64_t absolute, Line &out) const;
    void screenRow(int row, Line &out) const;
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

    // Dirty viewport rows since the last take.
    bool hasDirty() const { return m_anyDirty; }
    // Every row changed (new content ids).
    void markAllDirty();
    // Every viewport row shows other lines, which kept their content.
    void markViewMoved();
    void markAbsoluteDirty(int64_t first, int64_t last);
    // Fills `rows` with one flag per viewport row and clears them.
    void takeDirty(std::vector<uint8_t> &rows);

    VTerm *vterm() const { return m_vt; }

private:
    friend struct TermScreenCallbacks;

    // RepeatGuard::Sink
    void pass(std::string_view bytes) override;
    void repeat(uint32_t count, char32_t last) override;
    int widthOf(char32_t c);

    // Flags the rows for redrawing; new content ids unless `moved` (the rows
    // show lines that only changed place).
    void markScreenRowsDirty(int first, int endExclusive, bool moved = false);
    void renewIds();
    // Resizes libvterm, keeping its saved cursor (DECSC, alternate screen)
    // inside a shrunk screen.
    void resizeVterm(int rows, int cols, bool shrinking);
    bool probeMode(int decMode);
    std::string currentPenAndCursorSequence() const;

    Listener &m_listener;
    RepeatGuard m_guard;
    VTerm *m_vt = nullptr;
    VTerm *m_widthProbe = nullptr; // created on first use
    VTermScreen *m_screen = nullptr;
    int m_rows;
    int m_cols;
    Scrollback m_scrollback;
    int m_viewOffset = 0;
    bool m_altScreen = false;
    int m_mouseMode = 0;
    bool m_cursorVisible = true;
    CursorShape m_cursorShape = CursorShape::Block;
    bool m_cursorBlink = true;
    bool m_reverse = false;
    int m_cursorRow = 0;
    int m_cursorCol = 0;
    std::vector<uint8_t> m_dirty;
    std::vector<uint64_t> m_rowIds; // per screen row
    uint64_t m_nextId = 1;
    bool m_anyDirty = true;
    bool m_probing = false;
    std::string m_probeOutput;
};

} // namespace qlt
