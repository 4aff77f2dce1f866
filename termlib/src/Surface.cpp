/*
 * Joins a child on a pty, the terminal screen and the host's callbacks. Child output is split into
 * OSC strings and everything else; the screen takes the latter, while OSC requests meant for the
 * host wait in `m_deferred` until they can be raised without the model lock. Parsing runs either
 * in `tick` or on a parse thread, in which case `tick` only raises callbacks and watches for the
 * child's end. Keys, mouse and pastes go the other way, encoded by the screen's modes and written
 * to the pty. A callback may destroy the surface, so code that continues after one checks
 * `m_alive` first.
 */
#include "Surface.h"

#include "App.h"
#include "ChildCommand.h"
#include "Config.h"
#include "KeyEncoder.h"
#include "OscCommand.h"
#include "PtyProcess.h"
#include "Utf8.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace qlt {

namespace {

// A take that returns less than this is also the sign that the pty's buffer was emptied.
constexpr size_t kSliceBytes = 64u << 10;
// The parse thread parses in shorter slices: the model lock is free between
// them for the keys and the drawing item.
constexpr size_t kThreadSliceBytes = 16u << 10;
constexpr auto kTickBudget = std::chrono::milliseconds(6);
// How long to wait for more output after the child was reaped when end of output is not reported,
// as when another process still holds the terminal open.
constexpr auto kExitDrainGrace = std::chrono::milliseconds(300);
constexpr auto kExitPollInterval = std::chrono::milliseconds(100);
constexpr auto kMultiClickInterval = std::chrono::milliseconds(500);
constexpr int kMaxScrollLinesPerEvent = 50;
constexpr const char *kPlainTextMime = "text/plain;charset=utf-8";
// OSC 52 writes a child may make: a burst of this many, then one per interval.
constexpr double kClipboardWriteBurst = 4;
constexpr auto kClipboardWriteInterval = std::chrono::milliseconds(250);

std::string hostName() {
    // Zeroed and passed one byte short, so the name is terminated even if it was cut.
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0)
        return {};
    return buf;
}

// A paste is unsafe if it holds the bracket's end marker, or if it has a line break and the child
// did not ask for bracketed paste, since a shell would then run the line at once.
bool unsafePaste(std::string_view text, bool bracketed) {
    if (text.find("\x1b[201~") != std::string_view::npos)
        return true;
    return !bracketed && text.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

std::expected<std::unique_ptr<Surface>, std::string> Surface::create(App &app, const qlt_surface_config_s &config) {
    std::unique_ptr<Surface> surface(new Surface(app, config));
    std::string command = config.command ? config.command : "";
    EnvVars env;
    for (size_t i = 0; config.env_vars && i < config.env_var_count; ++i) {
        const auto &v = config.env_vars[i];
        if (v.key)
            env.emplace_back(v.key, v.value ? v.value : "");
    }
    const ChildSpec spec =
        buildChildSpec(config.command ? &command : nullptr, config.working_directory ? config.working_directory : "",
                       env, processEnvironment());
    App *appPtr = &app;
    // The callback keeps a plain pointer to the surface. That holds because the destructor resets
    // the pty, and with it the I/O thread, before the members go.
    Surface *self = surface.get();
    std::function<void()> onActivity = [appPtr] { appPtr->requestWakeup(); };
    if (config.parse_on_thread)
        onActivity = [self] { self->outputArrived(); };
    auto pty = PtyProcess::spawn(spec, surface->m_screen->rows(), surface->m_screen->cols(), std::move(onActivity));
    if (!pty)
        return std::unexpected(pty.error());
    // The pty must be in place before the parse thread starts, because the loop uses it without a
    // null check. Output that arrives in between is not missed: it leaves `m_parseWake` set for
    // the loop's first wait.
    surface->m_pty = std::move(*pty);
    if (config.parse_on_thread)
        surface->m_parser = std::thread([self] { self->parseLoop(); });
    app.attach(surface.get());
    return surface;
}

Surface::Surface(App &app, const qlt_surface_config_s &config)
    : m_app(app), m_userdata(config.userdata), m_platformView(config.platform_view),
      m_fontSize(config.font_size > 0 ? config.font_size : float(app.config().fontSize)), m_hostName(hostName()) {
    TermScreen::Listener &listener = *this;
    // The size is a placeholder until the first `setSize`; the child is spawned with whatever grid
    // the screen has then.
    m_screen = std::make_unique<TermScreen>(24, 80, app.config().scrollbackLimit, listener);
    const Config &cfg = app.config();
    TermColours colours;
    colours.palette = cfg.palette;
    colours.special.fill(cfg.foreground); // xterm's special colours start as the foreground
    colours.foreground = cfg.foreground;
    colours.background = cfg.background;
    colours.cursor = cfg.cursorColor;
    m_screen->setConfiguredColours(colours);
    const double scale = config.scale_factor > 0 && std::isfinite(config.scale_factor) ? config.scale_factor : 1.0;
    setContentScale(scale, scale);
}

Surface::~Surface() {
    *m_alive = false;
    // The order matters: the flag is cleared above first, so a caller further up the stack that
    // holds a copy sees the end. The parser stops before the pty goes because it reads from it,
    // and bytes it left may still make the screen write replies to the child.
    m_app.detach(this);
    stopParser();
    m_pty.reset(); // hangs the child up and reaps it
}

const Config &Surface::config() const { return m_app.config(); }

pid_t Surface::childPid() const { return m_pty ? m_pty->pid() : -1; }

int Surface::ptyFd() const { return m_pty ? m_pty->masterFd() : -1; }

// ------------------------------------------------------------------ geometry

void Surface::setContentScale(double x, double y) {
    // Scales that are zero, negative or not finite fall back to 1. The estimate below gives 7 by
    // 16 pixels for a 12 point font at scale 1 (7.2 and 15.6, rounded); once the renderer has
    // measured a cell, only the padding follows the scale here.
    const auto lock = lockModel();
    m_scaleX = x > 0 && std::isfinite(x) ? x : 1.0;
    m_scaleY = y > 0 && std::isfinite(y) ? y : 1.0;
    if (!m_cellFromRenderer) {
        // An estimate for a monospaced font until the drawing item measures one.
        m_cellW = std::max<uint32_t>(1, uint32_t(std::lround(m_fontSize * m_scaleX * 0.6)));
        m_cellH = std::max<uint32_t>(1, uint32_t(std::lround(m_fontSize * m_scaleY * 1.3)));
    }
    recomputeGrid(); // the padding follows the scale
}

void Surface::setCellSize(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0)
        return;
    const auto lock = lockModel();
    // Set even when the size matches the estimate, so a later change of scale does not overwrite a
    // measured cell.
    m_cellFromRenderer = true;
    if (width == m_cellW && height == m_cellH)
        return;
    m_cellW = width;
    m_cellH = height;
    recomputeGrid();
    // `notifyRedraw` does nothing unless something is dirty, so the marking has to come first.
    m_screen->markAllDirty();
    notifyRedraw();
}

void Surface::setSize(uint32_t width, uint32_t height) {
    const auto lock = lockModel();
    m_widthPx = width;
    m_heightPx = height;
    recomputeGrid();
}

uint32_t Surface::padding() const { return uint32_t(std::lround(std::max(0.0, config().padding) * m_scaleX)); }

// Both inner sizes compare before subtracting: the values are unsigned, and a window narrower than
// its padding would otherwise wrap to a huge width.
uint32_t Surface::innerWidth() const { return m_widthPx > 2 * padding() ? m_widthPx - 2 * padding() : 0; }

uint32_t Surface::innerHeight() const { return m_heightPx > 2 * padding() ? m_heightPx - 2 * padding() : 0; }

void Surface::recomputeGrid() {
    // Nothing is laid out yet, so the grid keeps its size rather than shrinking to the minimum.
    if (m_widthPx == 0 || m_heightPx == 0)
        return;
    // An inner width of 784 pixels with 7 pixel cells gives 112 columns. The divisor cannot be
    // zero: the estimate is at least 1 and `setCellSize` refuses zero.
    const int cols = int(std::clamp<uint32_t>(innerWidth() / m_cellW, TermScreen::kMinCols, 0xffff));
    const int rows = int(std::clamp<uint32_t>(innerHeight() / m_cellH, TermScreen::kMinRows, 0xffff));
    // Compares with the columns the host asked for, not the current ones, which the child may have
    // changed. Otherwise each layout pass would see a difference and resize again.
    if (cols == m_screen->hostCols() && rows == m_screen->rows())
        return;
    m_selection.clear();
    // Resize the screen before the pty, because the child is told the column count the screen ends
    // up with, which need not be the one passed in.
    m_screen->resize(rows, cols);
    if (m_pty)
        m_pty->resize(rows, m_screen->cols(), int(innerWidth()), int(innerHeight()));
    notifyRedraw();
}

// Called by the screen when the column count changes from its side; the window keeps its pixels
// and `columnScale` makes up the difference.
void Surface::onColumnsChanged() {
    m_selection.clear();
    if (m_pty)
        m_pty->resize(m_screen->rows(), m_screen->cols(), int(innerWidth()), int(innerHeight()));
    notifyRedraw();
}

double Surface::columnScale() const {
    // 132 columns of 7 pixels need 924; in 784 pixels the scale is about 0.85. It never goes above
    // 1, so cells are squeezed but not stretched.
    const double needed = double(m_screen->cols()) * m_cellW;
    const uint32_t width = innerWidth();
    return width > 0 && needed > width ? width / needed : 1.0;
}

qlt_surface_size_s Surface::size() const {
    const auto lock = lockModel();
    return qlt_surface_size_s{
        uint16_t(m_screen->cols()), uint16_t(m_screen->rows()), m_widthPx, m_heightPx, m_cellW, m_cellH};
}

void Surface::setFocus(bool focused) {
    if (focused == m_focused)
        return;
    const auto lock = lockModel();
    m_focused = focused;
    if (m_screen->modes().focusReports && m_pty && !m_closed)
        m_pty->write(focused ? "\x1b[I" : "\x1b[O"); // the child asked (DECSET 1004)
    // Marking the cursor's row gives `notifyRedraw` something dirty, so a change of focus reaches
    // the drawing item even if no text changed.
    m_screen->markAbsoluteDirty(m_screen->screenTopAbsolute() + m_screen->cursorRow(),
                                m_screen->screenTopAbsolute() + m_screen->cursorRow());
    notifyRedraw();
}

// ---------------------------------------------------------------- processing

void Surface::tick() {
    if (m_closed || !m_pty)
        return;
    if (parsesOnThread())
        return tickThreaded();
    // Parse in slices until the time budget is spent, so a flood of output
    // leaves the main thread time to draw. Parsing goes on while a frame is
    // pending (the drawing item takes the latest state when it syncs); when
    // the budget runs out with more waiting, the next tick is asked for at
    // once: the wake-up is queued behind the host's pending drawing events.
    const auto start = std::chrono::steady_clock::now();
    size_t taken = 0;
    for (;;) {
        m_inbound.clear();
        const size_t n = m_pty->takeOutput(m_inbound, kSliceBytes);
        taken += n;
        if (n == 0)
            break;
        // False means a callback destroyed the surface, so no member may be touched any more.
        if (!process(m_inbound))
            return;
        // A short slice emptied the buffer. Output that arrives later raises a new wake-up, so
        // nothing is left waiting.
        if (n < kSliceBytes)
            break;
        if (std::chrono::steady_clock::now() - start > kTickBudget) {
            m_app.requestWakeup();
            break;
        }
    }

    // The child is reaped once the pty thread saw it end or its output ended;
    // a host that also ticks on a timer costs one reap attempt per interval.
    if (!m_exitStatus && (m_pty->childEnded() || m_pty->outputEnded() || start - m_lastExitPoll >= kExitPollInterval)) {
        // Uses the time from before parsing, so a long parse counts towards the interval until the
        // next attempt.
        m_lastExitPoll = start;
        m_exitStatus = m_pty->pollExit();
        if (m_exitStatus)
            m_exitSeenAt = std::chrono::steady_clock::now();
    }
    if (!m_exitStatus)
        return;
    // The child is gone: take what it wrote last, then release the pty and ask
    // the host to close, once.
    const bool drained =
        m_pty->outputEnded() || (taken == 0 && std::chrono::steady_clock::now() - m_exitSeenAt > kExitDrainGrace);
    // Without an end of output, the surface closes only on a tick that took nothing, more than 300
    // ms after the exit was seen. A background process that keeps writing therefore holds it open.
    if (drained)
        finishAfterExit();
}

void Surface::tickThreaded() {
    // The thread parses; the tick raises the callbacks it left and sees the
    // child end.
    if (!dispatchDeferred())
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!m_exitStatus && (m_pty->childEnded() || m_pty->outputEnded() || now - m_lastExitPoll >= kExitPollInterval)) {
        m_lastExitPoll = now;
        m_exitStatus = m_pty->pollExit();
        if (m_exitStatus)
            m_exitSeenAt = now;
    }
    // The counterpart of `taken == 0` in `tick`: if the parse thread's byte count is the same as
    // at the last tick, no output came between the two.
    const uint64_t parsed = m_parsedBytes.load();
    const bool quiet = parsed == m_parsedAtTick;
    m_parsedAtTick = parsed;
    if (!m_exitStatus)
        return;
    if (m_pty->outputEnded() || (quiet && now - m_exitSeenAt > kExitDrainGrace))
        finishAfterExit();
}

bool Surface::finishAfterExit() {
    // Joining the parser first leaves this thread as the only reader, so the remaining bytes are
    // parsed after those the thread already had.
    stopParser(); // what it has not taken yet is taken here, in order
    m_inbound.clear();
    m_pty->takeOutput(m_inbound, SIZE_MAX);
    if (!process(m_inbound))
        return false;
    // Set only after the last bytes are parsed, since replies to the child are dropped once it is
    // true, and before the host is told, so input that comes in during the callback is ignored.
    m_closed = true;
    m_pty->close();
    // The host may destroy the surface in this callback, so it comes last and nothing after it
    // uses a member.
    if (auto cb = m_app.runtime().close_surface_cb)
        cb(m_userdata, false);
    return true;
}

void Surface::feed(std::string_view bytes) {
    if (!parsesOnThread()) {
        process(bytes);
        return;
    }
    {
        // The bytes are only queued here; the thread parses them ahead of the next slice from the
        // pty. Call `drain` to wait until they have been parsed.
        std::lock_guard lock(m_parseMutex);
        m_fed.append(bytes);
        m_parseWake = true;
    }
    m_parseWakeCv.notify_one();
}

bool Surface::process(std::string_view bytes) {
    {
        // The inner scope ends the lock before the callbacks run, so the host can call back into
        // the surface and the parse thread is not held up by it.
        const auto lock = lockModel();
        parse(bytes);
    }
    return dispatchDeferred();
}

void Surface::parse(std::string_view bytes) {
    // The caller holds the model lock. The scanner calls `passThrough` and `osc` on this object in
    // stream order, so an OSC colour query sees the text before it already applied. The selection
    // is checked once the whole slice is in.
    m_osc.feed(bytes, *this);
    dropRewrittenSelection();
    notifyRedraw();
}

// ---------------------------------------------------------- the parse thread

void Surface::outputArrived() {
    {
        // The flag changes under the mutex so that the wake-up cannot fall between the loop's
        // check and its wait.
        std::lock_guard lock(m_parseMutex);
        m_parseWake = true;
    }
    m_parseWakeCv.notify_one();
}

void Surface::parseLoop() {
    std::string slice, fed;
    for (;;) {
        {
            std::unique_lock lock(m_parseMutex);
            // Idle is announced under the same mutex that guards the wake flag, so `drain` cannot
            // see the thread idle while a wake-up it has accepted is still being worked on.
            m_parseBusy = false;
            m_parseIdleCv.notify_all();
            m_parseWakeCv.wait(lock, [this] { return m_parseWake || m_parseStop; });
            if (m_parseStop)
                return;
            // Cleared before the work, not after: bytes that come in during the pass set it again
            // and cause another pass.
            m_parseWake = false;
            m_parseBusy = true;
        }
        // Until the pty's buffer is empty; the lock is let go between slices.
        for (bool more = true; more;) {
            {
                std::lock_guard lock(m_parseMutex);
                if (m_parseStop)
                    return;
                // Swapping takes the queued bytes in one step and hands the queue this string's
                // storage, so parsing does not hold `m_parseMutex`.
                fed.clear();
                fed.swap(m_fed);
            }
            bool deferred = false;
            size_t n = 0;
            {
                const auto lock = lockModel();
                if (!fed.empty())
                    parse(fed);
                slice.clear();
                // Taken and parsed under one hold of the model lock, so nobody who has that lock
                // finds bytes that have left the pty but have not reached the screen.
                n = m_pty->takeOutput(slice, kThreadSliceBytes);
                if (n > 0)
                    parse(slice);
                deferred = !m_deferred.empty();
            }
            m_parsedBytes += n + fed.size();
            // A full slice means there may be more. If the output was exactly one slice long, the
            // next round takes 0 bytes and ends the loop.
            more = n == kThreadSliceBytes;
            if (deferred)
                m_app.requestWakeup(); // the callbacks run in the host's tick
        }
        // In this mode the pty's activity reaches this thread and not the host, so the host has to
        // be woken from here to reap the child and close.
        if (m_pty->childEnded() || m_pty->outputEnded())
            m_app.requestWakeup();
    }
}

void Surface::drain() {
    if (!parsesOnThread())
        return;
    std::unique_lock lock(m_parseMutex);
    // Setting the flag forces at least one full pass, even if the thread is idle now. Do not call
    // this with the model lock held: the thread needs it to finish, and the wait would not end.
    m_parseWake = true; // looks at the pty once more
    m_parseWakeCv.notify_one();
    m_parseIdleCv.wait(lock, [this] { return m_parseStop || (!m_parseWake && !m_parseBusy && m_fed.empty()); });
}

void Surface::stopParser() {
    // A second call returns here; this happens when the child's end stopped the parser and the
    // destructor runs later.
    if (!m_parser.joinable())
        return;
    {
        std::lock_guard lock(m_parseMutex);
        m_parseStop = true;
    }
    m_parseWakeCv.notify_one();
    // Also releases a thread waiting in `drain`, whose condition accepts the stop flag.
    m_parseIdleCv.notify_all();
    m_parser.join();
    // Bytes fed and not parsed yet are parsed here, before the pty's last.
    std::string fed;
    fed.swap(m_fed);
    if (!fed.empty()) {
        const auto lock = lockModel();
        parse(fed);
    }
}

void Surface::setRedrawHandler(std::function<void()> handler) {
    // `notifyRedraw` may run on the parse thread, so the handler is swapped under the lock. The
    // handler itself is then called with the lock held and on that thread.
    const auto lock = lockModel();
    m_redraw = std::move(handler);
}

void Surface::passThrough(std::string_view bytes) { m_screen->write(bytes); }

void Surface::osc(std::string_view payload, OscScanner::Terminator terminator) {
    m_screen->controlString();
    const OscCommand command = parseOsc(payload, m_hostName);
    if (auto *colours = std::get_if<OscColours>(&command)) {
        // Queries are answered at once, in order with the screen's other
        // reports, with the terminator the query used.
        m_screen->applyColours(*colours, terminator == OscScanner::Terminator::Bell ? "\x07" : "\x1b\\");
        return;
    }
    // Everything from here on needs the host. This code runs under the model lock and perhaps on
    // the parse thread, so the request is queued and `dispatchDeferred` raises it later.
    Deferred d{};
    if (auto *title = std::get_if<OscTitle>(&command)) {
        d.kind = Deferred::Kind::Action;
        d.tag = QLT_ACTION_SET_TITLE;
        d.a = title->title;
        // The screen learns the title at once, in order with the output around it; only the host's
        // action waits.
        m_screen->setTitle(title->title);
    } else if (auto *pwd = std::get_if<OscWorkingDirectory>(&command)) {
        d.kind = Deferred::Kind::Action;
        d.tag = QLT_ACTION_PWD;
        d.a = pwd->path;
    } else if (auto *note = std::get_if<OscNotification>(&command)) {
        d.kind = Deferred::Kind::Action;
        d.tag = QLT_ACTION_DESKTOP_NOTIFICATION;
        d.a = note->title;
        d.b = note->body;
    } else if (auto *write = std::get_if<OscClipboardWrite>(&command)) {
        d.kind = Deferred::Kind::ClipboardWrite;
        d.clipboard = write->clipboard;
        d.a = write->data;
    } else if (auto *read = std::get_if<OscClipboardRead>(&command)) {
        d.kind = Deferred::Kind::ClipboardRead;
        d.clipboard = read->clipboard;
        d.selector = read->selector;
        // Kept with the request because the answer may come much later and must end the way the
        // query did.
        d.terminator = terminator == OscScanner::Terminator::Bell ? "\x07" : "\x1b\\";
    } else {
        // Other commands are swallowed: they reach neither the screen nor the host.
        return;
    }
    m_deferred.push_back(std::move(d));
}

void Surface::onTitleRestored(const std::string &title) {
    Deferred d{};
    d.kind = Deferred::Kind::Action;
    d.tag = QLT_ACTION_SET_TITLE;
    d.a = title;
    m_deferred.push_back(std::move(d));
}

bool Surface::cellPixels(int &width, int &height) const {
    // The cells as drawn: narrower when 132 columns are squeezed into the width.
    width = std::max(1, int(std::lround(m_cellW * columnScale())));
    height = int(m_cellH);
    return true;
}

void Surface::onBell() {
    Deferred d{};
    d.kind = Deferred::Kind::Action;
    d.tag = QLT_ACTION_RING_BELL;
    m_deferred.push_back(std::move(d));
}

void Surface::onTerminalOutput(std::string_view bytes) {
    if (m_pty && !m_closed)
        m_pty->write(bytes);
}

bool Surface::dispatchDeferred() {
    std::vector<Deferred> batch;
    {
        const auto lock = lockModel();
        if (m_deferred.empty())
            return true;
        // Taking the whole queue lets the lock go before the first callback. Requests queued while
        // the callbacks run wait for the next call.
        batch.swap(m_deferred);
    }
    // A copy of its own, so the flag can still be read after the surface is destroyed. The batch
    // is local too, which keeps the strings passed to the host valid throughout each call.
    const auto alive = m_alive;
    for (Deferred &d : batch) {
        switch (d.kind) {
        case Deferred::Kind::Action: {
            qlt_action_s action{};
            action.tag = d.tag;
            if (d.tag == QLT_ACTION_SET_TITLE)
                action.action.set_title.title = d.a.c_str();
            else if (d.tag == QLT_ACTION_PWD)
                action.action.pwd.pwd = d.a.c_str();
            else if (d.tag == QLT_ACTION_DESKTOP_NOTIFICATION)
                action.action.desktop_notification = {d.a.c_str(), d.b.c_str()};
            callAction(action);
            break;
        }
        case Deferred::Kind::ClipboardWrite: {
            const ClipboardAccess access = config().clipboardWrite;
            // The token is taken only if writes are allowed, so refused ones do not use up the
            // budget. A write without a token is dropped, not delayed.
            if (access != ClipboardAccess::Deny && takeClipboardWriteToken())
                writeClipboard(d.clipboard, d.a, access == ClipboardAccess::Ask);
            break;
        }
        case Deferred::Kind::ClipboardRead:
            if (config().clipboardRead != ClipboardAccess::Deny)
                requestClipboardRead(d.clipboard, d.selector, d.terminator);
            break;
        }
        // Checked after each item, since the next one would use members of a destroyed surface.
        // The rest of the batch is discarded.
        if (!*alive)
            return false;
    }
    return true;
}

void Surface::notifyRedraw() {
    if (m_redraw && m_screen->hasDirty())
        m_redraw();
}

bool Surface::callAction(qlt_action_s action) {
    auto cb = m_app.runtime().action_cb;
    if (!cb)
        return false;
    return cb(m_app.handle(), qlt_target_s{QLT_TARGET_SURFACE, handle()}, action);
}

// --------------------------------------------------------------------- input

void Surface::sendInput(std::string_view bytes) {
    if (bytes.empty() || !m_pty || m_closed)
        return;
    const auto lock = lockModel();
    m_screen->scrollToBottom();
    m_pty->write(bytes);
    notifyRedraw();
}

qlt_input_mods_t Surface::translationMods(qlt_input_mods_t mods) const {
    // Alt acts as Meta (an ESC prefix), so text is computed without it.
    return mods & ~qlt_input_mods_t(QLT_MODS_ALT | QLT_MODS_ALT_RIGHT);
}

bool Surface::key(const qlt_input_key_s &key) {
    if (m_closed)
        return false;
    // Reported as handled, so the host does not act on the release of a key the terminal took.
    if (key.action == QLT_INPUT_RELEASE)
        return true; // presses carry the input
    std::string text;
    {
        const auto lock = lockModel();
        // A key with no encoding is left to the host, and the view stays where it is scrolled.
        if (!encodeKey(key, m_screen->modes(), text))
            return false;
        m_screen->scrollToBottom();
        notifyRedraw();
    }
    // Called outside the block above because it takes the model lock itself.
    sendInput(text);
    return true;
}

void Surface::text(std::string_view utf8) { sendInput(utf8); }

void Surface::sendMouse(MouseEvent event, int button, qlt_input_mods_t mods) {
    // The row is negative until a position has been worked out, and a report needs one.
    if (m_mouseRow < 0 || !m_pty || m_closed)
        return;
    const std::string report = encodeMouse(m_screen->modes(), event, button, m_mouseRow, m_mouseCol, mods);
    if (!report.empty())
        m_pty->write(report);
}

bool Surface::mouseReporting(qlt_input_mods_t mods) const {
    // Shift lets the user select even while the child takes the mouse.
    return m_screen->mouseMode() != 0 && !(mods & QLT_MODS_SHIFT);
}

SelPos Surface::cellAt(double x, double y) const {
    const double px = std::max(0.0, x * m_scaleX - padding()), py = std::max(0.0, y * m_scaleY - padding());
    // A point at x = 100 with scale 2 and 16 pixels of padding is 184 pixels in; with 14 pixel
    // cells that is column 13, or column 6 on a double-size row. Points outside the grid are
    // clamped to its edge.
    int col = std::clamp(int(px / (m_cellW * columnScale())), 0, m_screen->cols() - 1);
    const int row = std::clamp(int(py / m_cellH), 0, m_screen->rows() - 1);
    const int64_t absolute = m_screen->viewRowAbsolute(row);
    if (m_screen->lineSizeAt(absolute) != Line::kSingleSize)
        col /= 2; // a double-size row's cells are twice as wide
    return SelPos{absolute, col};
}

void Surface::mousePos(double x, double y, qlt_input_mods_t mods) {
    const auto lock = lockModel();
    // Stored even when negative, which means the pointer is outside: buttons and the wheel read it
    // later to decide whether they can report a cell.
    m_mouseX = x;
    m_mouseY = y;
    if (x < 0 || y < 0 || m_closed)
        return;
    const SelPos cell = cellAt(x, y);
    if (mouseReporting(mods)) {
        const int row = int(cell.row - m_screen->viewRowAbsolute(0));
        if (row == m_mouseRow && cell.col == m_mouseCol)
            return; // motion is reported per cell
        m_mouseRow = row;
        m_mouseCol = cell.col;
        sendMouse(MouseEvent::Motion, m_mouseHeld, mods);
        return;
    }
    if (m_selecting) {
        // The range before the move is kept so that both old and new rows are redrawn. Shrinking
        // from rows 10-20 to 10-12 marks 10-20, which clears the highlight from 13 on.
        const int64_t before = m_selection.active() ? m_selection.first().row : cell.row;
        const int64_t beforeLast = m_selection.active() ? m_selection.last().row : cell.row;
        m_selection.extend(cell, *m_screen);
        rememberSelection();
        if (m_selection.active()) {
            m_screen->markAbsoluteDirty(std::min(before, m_selection.first().row),
                                        std::max(beforeLast, m_selection.last().row));
            notifyRedraw();
        }
    }
}

bool Surface::mouseButton(qlt_input_mouse_state_e state, qlt_input_mouse_button_e button, qlt_input_mods_t mods) {
    if (m_closed)
        return false;
    const bool press = state == QLT_MOUSE_PRESS;
    auto lock = lockModel();
    if (mouseReporting(mods) && m_mouseX >= 0 && m_mouseY >= 0) {
        // Left, middle and right become 1, 2 and 3, the numbers `encodeMouse` takes; other buttons
        // are not reported.
        int vbutton = button == QLT_MOUSE_LEFT ? 1 : button == QLT_MOUSE_MIDDLE ? 2 : button == QLT_MOUSE_RIGHT ? 3 : 0;
        if (vbutton == 0)
            return false;
        const SelPos cell = cellAt(m_mouseX, m_mouseY);
        m_mouseRow = int(cell.row - m_screen->viewRowAbsolute(0));
        m_mouseCol = cell.col;
        m_mouseHeld = press ? vbutton : 0;
        sendMouse(press ? MouseEvent::Press : MouseEvent::Release, vbutton, mods);
        return true;
    }
    if (button == QLT_MOUSE_LEFT) {
        if (!press) {
            m_selecting = false;
            if (m_selection.active() && m_app.runtime().supports_selection_clipboard) {
                // The text is copied while the lock is held, because the screen may change as soon
                // as it is let go.
                const std::string text = m_selection.text(*m_screen);
                lock.unlock(); // the host is called without it
                writeClipboard(QLT_CLIPBOARD_SELECTION, text, false);
            }
            return true;
        }
        const SelPos cell = cellAt(std::max(m_mouseX, 0.0), std::max(m_mouseY, 0.0));
        const auto now = std::chrono::steady_clock::now();
        // Quick clicks on the same cell count 1, 2, 3 and then 1 again (3 % 3 + 1), so a fourth
        // click starts over with a plain one. A click elsewhere or after 500 ms is a first click.
        m_clickCount = (cell == m_lastClickCell && now - m_lastClick < kMultiClickInterval) ? m_clickCount % 3 + 1 : 1;
        m_lastClick = now;
        m_lastClickCell = cell;
        // The old range must be marked before `start` replaces it, or its highlight would stay on
        // screen; the new one is marked afterwards.
        if (m_selection.active())
            m_screen->markAbsoluteDirty(m_selection.first().row, m_selection.last().row);
        const Selection::Mode mode = m_clickCount == 3   ? Selection::Mode::Line
                                     : m_clickCount == 2 ? Selection::Mode::Word
                                                         : Selection::Mode::Cell;
        m_selection.start(cell, mode, *m_screen);
        rememberSelection();
        m_selecting = true;
        if (m_selection.active())
            m_screen->markAbsoluteDirty(m_selection.first().row, m_selection.last().row);
        notifyRedraw();
        return true;
    }
    if (button == QLT_MOUSE_MIDDLE) {
        // `bindingAction` calls the host to read the clipboard, so the lock goes first. The result
        // is remembered so that the release gets the same answer as its press.
        lock.unlock();
        if (press)
            m_middlePressConsumed = bindingAction("paste_from_selection");
        return m_middlePressConsumed;
    }
    return false;
}

void Surface::mouseScroll(double dx, double dy, qlt_input_scroll_mods_t mods) {
    (void)dx;
    if (m_closed || !std::isfinite(dy))
        return;
    const auto lock = lockModel();
    const bool precise = mods & 1;
    // Precise deltas are points; a wheel notch scrolls three lines.
    m_scrollRemainder += precise ? dy * m_scaleY / double(m_cellH) : dy * 3.0;
    const int lines = std::clamp(int(m_scrollRemainder), -kMaxScrollLinesPerEvent, kMaxScrollLinesPerEvent);
    // Keeps only the fraction for the next event. With 16 pixel cells at scale 1, two precise
    // deltas of 10 give 0.625 and then 1.25: one line, with 0.25 left. Lines beyond the cap of 50
    // are dropped, not carried over.
    m_scrollRemainder -= int(m_scrollRemainder);
    if (lines == 0)
        return;
    if (mouseReporting(0) && m_mouseX >= 0) {
        const SelPos cell = cellAt(m_mouseX, m_mouseY);
        m_mouseRow = int(cell.row - m_screen->viewRowAbsolute(0));
        m_mouseCol = cell.col;
        // The wheel is reported as presses of button 4 (up) or 5 (down), one for each line and
        // without a release.
        for (int i = 0; i < std::abs(lines); ++i)
            sendMouse(MouseEvent::Press, lines > 0 ? 4 : 5, 0);
    } else if (m_screen->altScreen()) {
        // Full-screen programs without mouse support scroll with the arrow keys.
        qlt_input_key_s arrow{};
        arrow.action = QLT_INPUT_PRESS;
        arrow.keycode = lines > 0 ? QLT_KEY_UP : QLT_KEY_DOWN;
        std::string keys;
        for (int i = 0; i < std::abs(lines); ++i)
            encodeKey(arrow, m_screen->modes(), keys);
        if (m_pty && !m_closed)
            m_pty->write(keys);
    } else {
        m_screen->scrollViewport(lines);
        notifyRedraw();
    }
}

// ------------------------------------------------------- actions, clipboard

bool Surface::hasSelection() const {
    const auto lock = lockModel();
    return m_selection.active();
}

std::string Surface::selectionText() const {
    const auto lock = lockModel();
    return m_selection.text(*m_screen);
}

std::string Surface::screenText() const {
    const auto lock = lockModel();
    std::string out;
    Line line;
    std::u32string marks;
    size_t kept = 0; // the text up to the last row that is not blank
    for (int row = 0; row < m_screen->rows(); ++row) {
        m_screen->screenRow(row, line);
        if (row > 0)
            out.push_back('\n');
        for (size_t col = 0; col < line.size(); ++col) {
            const Cell &c = line[col];
            if (c.width == 0)
                continue;
            appendUtf8(out, c.ch ? c.ch : U' ');
            if (c.attrs & kHasMarks) {
                marks.clear();
                line.marksOf(int(col), marks);
                for (const char32_t m : marks)
                    appendUtf8(out, m);
            }
        }
        // Stops at a line break, so trimming a blank row does not eat into the rows above it.
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        // Only a row with text moves the mark. Text on rows 0 and 3 of 24 keeps the two blank rows
        // between them, and the final resize cuts everything after row 3.
        if (!out.empty() && out.back() != '\n')
            kept = out.size();
    }
    out.resize(kept);
    return out;
}

bool Surface::bindingAction(std::string_view action) {
    if (action == "copy_to_clipboard") {
        // False tells the caller that nothing was done, so the key can still go elsewhere.
        if (!hasSelection())
            return false;
        writeClipboard(QLT_CLIPBOARD_STANDARD, selectionText(), false);
        return true;
    }
    if (action == "paste_from_clipboard")
        return requestPaste(QLT_CLIPBOARD_STANDARD);
    if (action == "paste_from_selection")
        return requestPaste(clipboardOrStandard(QLT_CLIPBOARD_SELECTION));
    if (action == "select_all") {
        const auto lock = lockModel();
        m_selection.selectAll(*m_screen);
        rememberSelection();
        m_screen->markAllDirty();
        notifyRedraw();
        return true;
    }
    if (action == "clear_screen") {
        clearScreen();
        return true;
    }
    // Paging the scrollback; the alternate screen has none, so there these
    // are not possible (and the key that asked goes to the program).
    const bool pageUp = action == "scroll_page_up", pageDown = action == "scroll_page_down";
    const bool toTop = action == "scroll_to_top", toBottom = action == "scroll_to_bottom";
    if (pageUp || pageDown || toTop || toBottom) {
        const auto lock = lockModel();
        if (m_screen->altScreen())
            return false;
        // A page is one row less than the screen, so 24 rows move by 23 and one line stays in view
        // for orientation.
        if (toBottom)
            m_screen->scrollToBottom();
        else if (toTop)
            m_screen->scrollViewport(int(m_screen->scrollback().size()));
        else
            m_screen->scrollViewport((pageUp ? 1 : -1) * std::max(1, m_screen->rows() - 1));
        notifyRedraw();
        return true;
    }
    constexpr std::string_view kSplit = "new_split:";
    if (action.substr(0, kSplit.size()) == kSplit) {
        const std::string_view dir = action.substr(kSplit.size());
        qlt_action_s a{};
        a.tag = QLT_ACTION_NEW_SPLIT;
        if (dir == "right")
            a.action.new_split = QLT_SPLIT_RIGHT;
        else if (dir == "down")
            a.action.new_split = QLT_SPLIT_DOWN;
        else if (dir == "left")
            a.action.new_split = QLT_SPLIT_LEFT;
        else if (dir == "up")
            a.action.new_split = QLT_SPLIT_UP;
        else
            return false;
        return callAction(a);
    }
    return false;
}

void Surface::rememberSelection() {
    m_selectedLines.clear();
    if (!m_selection.active())
        return;
    // Lines in the scrollback do not change; only the screen's are kept.
    m_selectedFrom = std::max(m_selection.first().row, m_screen->screenTopAbsolute());
    for (int64_t row = m_selectedFrom; row <= m_selection.last().row; ++row)
        m_selectedLines.push_back(m_selection.lineText(*m_screen, row));
}

void Surface::dropRewrittenSelection() {
    if (!m_selection.active())
        return;
    bool rewritten = m_selection.last().row < m_screen->firstAbsolute(); // the scrollback was cleared
    // Rows are compared by absolute number, so plain scrolling does not count as a change. Rows
    // that have left the scrollback are skipped, as there is nothing left to compare.
    for (size_t i = 0; !rewritten && i < m_selectedLines.size(); ++i) {
        const int64_t row = m_selectedFrom + int64_t(i);
        rewritten = row >= m_screen->firstAbsolute() && m_selection.lineText(*m_screen, row) != m_selectedLines[i];
    }
    if (!rewritten)
        return;
    // Marked while the range is still known; clearing it first would leave the highlight drawn.
    // Ending the drag as well keeps further pointer motion from extending a selection that is
    // gone.
    m_screen->markAbsoluteDirty(m_selection.first().row, m_selection.last().row);
    m_selection.clear();
    m_selectedLines.clear();
    m_selecting = false;
}

void Surface::clearScreen() {
    // Drop the scrollback and the screen above the cursor line; the cursor line
    // moves to the top so the shell's prompt and input stay as they are.
    const auto lock = lockModel();
    m_selection.clear();
    if (!m_screen->altScreen()) {
        const int row = m_screen->cursorRow();
        if (row > 0) {
            // With the cursor on row 5 this scrolls the screen up by five lines and moves the
            // cursor up by five, so it stays on the same text, now in row 0.
            const std::string seq = "\x1b[" + std::to_string(row) + "S\x1b[" + std::to_string(row) + "A";
            m_screen->write(seq);
        }
        // Comes after the scroll, so that lines it pushed off the top are dropped as well.
        m_screen->clearScrollback();
    }
    m_screen->markAllDirty();
    notifyRedraw();
}

qlt_clipboard_e Surface::clipboardOrStandard(qlt_clipboard_e clipboard) const {
    if (clipboard != QLT_CLIPBOARD_STANDARD && !m_app.runtime().supports_selection_clipboard)
        return QLT_CLIPBOARD_STANDARD;
    return clipboard;
}

void Surface::writeClipboard(qlt_clipboard_e clipboard, const std::string &text, bool confirm) {
    auto cb = m_app.runtime().write_clipboard_cb;
    if (!cb)
        return;
    const qlt_clipboard_content_s content{kPlainTextMime, text.c_str()};
    cb(m_userdata, clipboardOrStandard(clipboard), &content, 1, confirm);
}

bool Surface::requestPaste(qlt_clipboard_e clipboard) {
    auto cb = m_app.runtime().read_clipboard_cb;
    if (!cb || m_closed)
        return false;
    auto request =
        std::make_unique<ClipboardRequest>(ClipboardRequest{ClipboardRequest::Kind::Paste, clipboard, false, 'c', {}});
    ClipboardRequest *state = request.get();
    // Registered before the host is called, because the host may complete the request inside the
    // callback, and completion looks it up in this list. The raw pointer serves as the host's
    // handle.
    m_requests.push_back(std::move(request));
    const auto alive = m_alive;
    const bool answered = cb(m_userdata, clipboard, state);
    if (!*alive)
        return answered;
    // The host will not answer, so the request is withdrawn. If it was already completed, nothing
    // matches and this does nothing.
    if (!answered)
        std::erase_if(m_requests, [state](const auto &r) { return r.get() == state; });
    return answered;
}

bool Surface::takeClipboardWriteToken() {
    // A token bucket: a child flooding OSC 52 writes cannot flood the host.
    const auto now = std::chrono::steady_clock::now();
    // Refills by the time that has passed: from 0 tokens, 500 ms gives 2, and ten seconds give 4,
    // the cap. The first call only starts the clock.
    if (m_writeTokensAt != std::chrono::steady_clock::time_point{})
        m_writeTokens =
            std::min(kClipboardWriteBurst, m_writeTokens + std::chrono::duration<double>(now - m_writeTokensAt) /
                                                               std::chrono::duration<double>(kClipboardWriteInterval));
    m_writeTokensAt = now;
    if (m_writeTokens < 1)
        return false;
    m_writeTokens -= 1;
    return true;
}

void Surface::requestClipboardRead(qlt_clipboard_e clipboard, char selector, const std::string &terminator) {
    auto cb = m_app.runtime().read_clipboard_cb;
    if (!cb || m_closed)
        return;
    // One clipboard read of the child's at a time: while one waits for the
    // host or the user, later ones are refused (left unanswered).
    if (std::any_of(m_requests.begin(), m_requests.end(),
                    [](const auto &r) { return r->kind == ClipboardRequest::Kind::Osc52Read; }))
        return;
    // Resolved here, whereas `requestPaste` expects its caller to have done it.
    clipboard = clipboardOrStandard(clipboard);
    auto request = std::make_unique<ClipboardRequest>(
        ClipboardRequest{ClipboardRequest::Kind::Osc52Read, clipboard, false, selector, terminator});
    ClipboardRequest *state = request.get();
    m_requests.push_back(std::move(request));
    const auto alive = m_alive;
    const bool answered = cb(m_userdata, clipboard, state);
    if (!*alive)
        return;
    if (!answered)
        std::erase_if(m_requests, [state](const auto &r) { return r.get() == state; });
}

void Surface::completeClipboardRequest(const char *text, void *state, bool confirmed) {
    // The pointer is only compared, not followed, so a late or repeated answer for a finished
    // request finds nothing and is ignored.
    auto it = std::find_if(m_requests.begin(), m_requests.end(), [state](const auto &r) { return r.get() == state; });
    if (it == m_requests.end())
        return; // unknown or already answered
    ClipboardRequest &request = **it;
    const std::string value = text ? text : "";
    // Destroys the request, so `request` must not be used after this has run.
    auto finish = [&] { std::erase_if(m_requests, [state](const auto &r) { return r.get() == state; }); };

    // A request can pass here twice: first with the clipboard's text, then, if the user had to be
    // asked, with the answer. The flag tells the two apart.
    if (!request.awaitingConfirm) {
        bool bracketed = false;
        {
            const auto lock = lockModel();
            bracketed = m_screen->bracketedPaste();
        }
        const bool needsConfirm =
            request.kind == ClipboardRequest::Kind::Osc52Read || // a program reading the clipboard always asks
            (!confirmed && config().pasteProtection && unsafePaste(value, bracketed));
        if (!needsConfirm) {
            finish();
            paste(value);
            return;
        }
        // An empty paste has nothing to ask about. An empty clipboard read still asks, since the
        // reply itself tells the child something.
        if (request.kind == ClipboardRequest::Kind::Paste && value.empty())
            return finish();
        auto cb = m_app.runtime().confirm_read_clipboard_cb;
        // With nobody to ask, the request is dropped as if it had been denied.
        if (!cb)
            return finish();
        // Set before the call, because the host may answer inside it and that answer must be taken
        // as the second step. Nothing is touched afterwards, as the request may be gone by then.
        request.awaitingConfirm = true;
        const qlt_clipboard_request_e kind = request.kind == ClipboardRequest::Kind::Osc52Read
                                                 ? QLT_CLIPBOARD_REQUEST_OSC_52_READ
                                                 : QLT_CLIPBOARD_REQUEST_PASTE;
        cb(m_userdata, value.c_str(), state, kind);
        return;
    }

    // Copied because `finish` frees the request, while its selector and terminator are still
    // needed for the reply.
    const ClipboardRequest answered = request;
    finish();
    if (!confirmed)
        return; // denied
    if (answered.kind == ClipboardRequest::Kind::Paste) {
        paste(value);
    } else if (m_pty && !m_closed) {
        // OSC 52 reply, terminated the way the request was.
        m_pty->write("\x1b]52;" + std::string(1, answered.selector) + ";" + oscBase64Encode(value) +
                     answered.terminator);
    }
}

void Surface::paste(std::string_view text) {
    if (text.empty() || !m_pty || m_closed)
        return;
    const auto lock = lockModel();
    m_screen->scrollToBottom();
    if (m_screen->bracketedPaste()) {
        // The end marker inside pasted text would end the bracket early.
        std::string body(text);
        // Searches from the start after each removal, because taking one marker out can join the
        // text around it into another.
        for (size_t at; (at = body.find("\x1b[201~")) != std::string::npos;)
            body.erase(at, 6);
        m_pty->write("\x1b[200~" + body + "\x1b[201~");
    } else {
        // Pasted line breaks arrive as typed Return keys.
        std::string body;
        body.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            // The CR of a CR LF pair is skipped and the LF then becomes a CR, so a Windows line
            // end gives one Return and not two; a lone CR passes through unchanged.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                continue;
            body.push_back(text[i] == '\n' ? '\r' : text[i]);
        }
        m_pty->write(body);
    }
    notifyRedraw();
}

} // namespace qlt
