// Surface: one terminal. Owns the child on its pty, the emulator screen, the
// OSC scanner, the selection and the host's clipboard requests; turns input
// into bytes for the child and child output into callbacks.
//
// The host calls it on its main thread. Child output is parsed either there,
// in tick() (the default, and what tests drive), or, for a surface created with
// `parse_on_thread`, on a thread of the surface's own that takes the pty's
// output as it arrives. Either way callbacks raised by output run on the main
// thread after the bytes are parsed (in tick(), never from inside the parser),
// and a callback may free the surface (see aliveToken).
//
// The model lock (lockModel) guards the screen, the OSC scanner, the
// selection and the deferred callbacks: the parse thread holds it while it
// parses a slice; every entry point takes it for what it reads or changes and
// lets it go before it calls the host; the drawing item holds it while it
// reads the rows it will paint. The redraw handler is called with it held,
// from either thread, and must not call back into the surface.
#pragma once

#include "KeyEncoder.h"
#include "OscScanner.h"
#include "Selection.h"
#include "TermScreen.h"
#include "quenlark_term.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qlt {

class App;
class PtyProcess;
struct Config;

class Surface final : private TermScreen::Listener, private OscScanner::Sink {
public:
    static std::expected<std::unique_ptr<Surface>, std::string> create(App &app, const qlt_surface_config_s &config);
    ~Surface() override;

    qlt_surface_t handle() { return reinterpret_cast<qlt_surface_t>(this); }
    static Surface *from(qlt_surface_t s) { return reinterpret_cast<Surface *>(s); }
    App &app() { return m_app; }
    const Config &config() const;
    void *userdata() const { return m_userdata; }
    void *platformView() const { return m_platformView; }
    // Expires when the surface is destroyed.
    std::weak_ptr<bool> aliveToken() const { return m_alive; }

    // Geometry. Sizes are device pixels.
    void setSize(uint32_t width, uint32_t height);
    qlt_surface_size_s size() const;
    // Below 1 when the 132-column mode needs more than the host's width: the
    // columns are drawn (and the mouse read) that much narrower.
    double columnScale() const;
    // Device pixels of blank on each side of the cells: the grid and the pty
    // take the size inside it, the drawing item draws the rows inside it, and
    // mouse positions (relative to the item) are read inside it.
    uint32_t padding() const;
    void setContentScale(double x, double y);
    double contentScale() const { return m_scaleY; }
    // The drawing item's cell size from its font; until then one is estimated.
    void setCellSize(uint32_t width, uint32_t height);
    void setFocus(bool focused);
    bool focused() const { return m_focused; }
    void setDisplayId(uint32_t id) { m_displayId = id; }
    float fontSize() const { return m_fontSize; }

    // Input.
    qlt_input_mods_t translationMods(qlt_input_mods_t mods) const;
    bool key(const qlt_input_key_s &key);
    void text(std::string_view utf8);
    bool mouseButton(qlt_input_mouse_state_e state, qlt_input_mouse_button_e button, qlt_input_mods_t mods);
    void mousePos(double x, double y, qlt_input_mods_t mods);
    void mouseScroll(double dx, double dy, qlt_input_scroll_mods_t mods);

    // Selection, actions and clipboard.
    bool hasSelection() const;
    std::string selectionText() const;
    // The screen's rows (not the scrollback) as UTF-8, one line each without
    // its trailing blanks, the blank rows at the end left out.
    std::string screenText() const;
    // With the model lock held.
    const Selection &selection() const { return m_selection; }
    bool bindingAction(std::string_view action);
    void completeClipboardRequest(const char *text, void *state, bool confirmed);

    // Child output: tick() takes it from the pty (on the parse thread, tick()
    // only raises the callbacks); feed() parses bytes as if they had come
    // from the child (on the parse thread, after what came before them).
    void tick();
    void feed(std::string_view bytes);
    // On the parse thread: waits until every byte fed or taken from the pty
    // so far is parsed (the callbacks it raised wait for the next tick).
    // Returns at once otherwise.
    void drain();
    bool parsesOnThread() const { return m_parser.joinable(); }
    bool processExited() const { return m_exitStatus.has_value(); }
    bool closed() const { return m_closed.load(); }
    pid_t childPid() const;
    int ptyFd() const;

    // Drawing: the item reads the screen, with the model lock held, and is
    // told when something changed (from the parse thread too).
    std::unique_lock<std::mutex> lockModel() const { return std::unique_lock(m_model); }
    TermScreen &screen() { return *m_screen; }
    void setRedrawHandler(std::function<void()> handler);

private:
    struct ClipboardRequest {
        enum class Kind { Paste, Osc52Read } kind;
        qlt_clipboard_e clipboard;
        bool awaitingConfirm = false;
        char selector = 'c';
        std::string terminator;
    };
    struct Deferred {
        enum class Kind { Action, ClipboardWrite, ClipboardRead } kind;
        qlt_action_tag_e tag{};
        std::string a, b;
        qlt_clipboard_e clipboard = QLT_CLIPBOARD_STANDARD;
        char selector = 'c';
        std::string terminator;
    };

    Surface(App &app, const qlt_surface_config_s &config);

    // TermScreen::Listener
    void onTerminalOutput(std::string_view bytes) override;
    void onBell() override;
    void onColumnsChanged() override;
    void onTitleRestored(const std::string &title) override;
    bool cellPixels(int &width, int &height) const override;
    // OscScanner::Sink
    void passThrough(std::string_view bytes) override;
    void osc(std::string_view payload, OscScanner::Terminator terminator) override;

    // Parses bytes, with the model lock held.
    void parse(std::string_view bytes);
    // Parses bytes and runs the callbacks they raised; false when the surface
    // was freed meanwhile. Main thread, without the lock.
    bool process(std::string_view bytes);
    // Runs deferred callbacks; false when the surface was freed meanwhile.
    bool dispatchDeferred();
    // The parse thread's loop, its wake-up (the pty's activity) and its end.
    void parseLoop();
    void outputArrived();
    void stopParser();
    void tickThreaded();
    // The child ended: takes its last output, releases the pty and asks the
    // host to close. False when the surface was freed meanwhile.
    bool finishAfterExit();
    void notifyRedraw();
    void recomputeGrid();
    // The drawing area without the padding, device pixels.
    uint32_t innerWidth() const;
    uint32_t innerHeight() const;
    void sendInput(std::string_view bytes);
    void paste(std::string_view text);
    bool requestPaste(qlt_clipboard_e clipboard);
    void writeClipboard(qlt_clipboard_e clipboard, const std::string &text, bool confirm);
    void requestClipboardRead(qlt_clipboard_e clipboard, char selector, const std::string &terminator);
    // False when the child's clipboard writes exceed their rate.
    bool takeClipboardWriteToken();
    bool callAction(qlt_action_s action);
    void clearScreen();
    // The selection's lines on the screen are kept as text when it changes;
    // output that erases or rewrites that text drops the selection.
    void rememberSelection();
    void dropRewrittenSelection();
    bool mouseReporting(qlt_input_mods_t mods) const;
    // Reports a mouse event at the last reported cell under the child's mode.
    void sendMouse(MouseEvent event, int button, qlt_input_mods_t mods);
    SelPos cellAt(double x, double y) const;
    qlt_clipboard_e clipboardOrStandard(qlt_clipboard_e clipboard) const;

    App &m_app;
    void *m_userdata;
    void *m_platformView;
    float m_fontSize;
    std::string m_hostName;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<TermScreen> m_screen;
    OscScanner m_osc;
    Selection m_selection;
    int64_t m_selectedFrom = 0;               // absolute line of m_selectedLines[0]
    std::vector<std::string> m_selectedLines; // see rememberSelection
    std::unique_ptr<PtyProcess> m_pty;
    std::vector<Deferred> m_deferred;
    std::vector<std::unique_ptr<ClipboardRequest>> m_requests;
    std::function<void()> m_redraw;

    uint32_t m_widthPx = 0, m_heightPx = 0;
    uint32_t m_cellW = 8, m_cellH = 16;
    bool m_cellFromRenderer = false;
    double m_scaleX = 1, m_scaleY = 1;
    uint32_t m_displayId = 0;
    bool m_focused = false;

    double m_mouseX = -1, m_mouseY = -1;
    int m_mouseRow = -1, m_mouseCol = -1; // the cell last reported to the child
    int m_mouseHeld = 0;                  // button held while reporting, 0: none
    bool m_selecting = false;
    bool m_middlePressConsumed = false;
    int m_clickCount = 0;
    SelPos m_lastClickCell{-1, -1};
    std::chrono::steady_clock::time_point m_lastClick{};
    double m_scrollRemainder = 0;

    double m_writeTokens = 4; // see takeClipboardWriteToken
    std::chrono::steady_clock::time_point m_writeTokensAt{};

    std::optional<int> m_exitStatus;
    std::chrono::steady_clock::time_point m_exitSeenAt{};
    std::chrono::steady_clock::time_point m_lastExitPoll{};
    std::atomic<bool> m_closed{false};
    std::string m_inbound;

    mutable std::mutex m_model; // see lockModel

    // The parse thread (parse_on_thread). m_parseMutex guards the flags and
    // the fed bytes; the thread holds m_model only while it parses a slice.
    std::thread m_parser;
    std::mutex m_parseMutex;
    std::condition_variable m_parseWakeCv;
    std::condition_variable m_parseIdleCv; // drain
    bool m_parseWake = false;
    bool m_parseBusy = false;
    bool m_parseStop = false;
    std::string m_fed;                      // fed bytes the thread has not parsed yet
    std::atomic<uint64_t> m_parsedBytes{0}; // by the thread, to see output end
    uint64_t m_parsedAtTick = 0;
};

} // namespace qlt
