/*
 * Turns the terminal library's C callbacks into calls on application objects. A callback recovers
 * its coordinator from the user data pointer, copies borrowed strings or clipboard items into Qt
 * values, then passes a closure to the surface's view or posts to the coordinator. Actions are
 * split by target: a surface target uses that surface's coordinator, the rest use the app's. The
 * boolean returned for an action says whether it was taken up here, while a clipboard read waits
 * for the view's own answer.
 */
#include "terminal/TerminalLibraryCallbacks.h"

#include "commands/KeyboardShortcutRecorder.h"

#include "terminal/SurfaceNotificationStore.h"
#include "terminal/TerminalCallbackCoordinator.h"
#include "terminal/TerminalHost.h"
#include "terminal/TerminalSurfaceRegistry.h"
#include "terminal/TerminalSurfaceView.h"

#include "foundation/CategoryLogger.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace Quenlark {

namespace {

// A child's OSC 52 write larger than this is dropped; the user's own copies
// are not limited.
constexpr qsizetype kMaxChildClipboardWrite = 100 * 1024;

// The surface's coordinator when it is present and valid.
TerminalCallbackCoordinator *validCoordinator(void *userdata) {
    // The lookup can yield null, so that test comes before isValid(); callers then have a single
    // pointer to check.
    auto *coordinator = TerminalCallbackCoordinator::from(userdata);
    return coordinator && coordinator->isValid() ? coordinator : nullptr;
}

// U+202A to U+202E are the embeddings and overrides, U+2066 to U+2069 the isolates; left in a
// title, they could make it display in another order than it is stored.
bool isBidiControl(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

} // namespace

// Null input gives an empty string, so callers can pass the library's optional strings straight
// in.
QString cleanTerminalText(const char *text) {
    if (!text)
        return {};
    QString out;
    int count = 0;
    // Walking UTF-32 code points keeps a character outside the BMP whole, where counting UTF-16
    // units could cut its surrogate pair in half.
    for (const char32_t c : QString::fromUtf8(text).toUcs4()) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || isBidiControl(c))
            continue;
        // Only kept characters count: 10 control characters followed by 300 letters give 256
        // letters. The result can still reach 512 UTF-16 units, as a code point may need two.
        if (count == 256)
            break;
        out.append(QString::fromUcs4(&c, 1));
        ++count;
    }
    return out;
}

qlt_runtime_config_s terminalRuntimeConfig(TerminalCallbackCoordinator *appCoordinator) {
    // Value-initialised, so a field not set below is null or false.
    qlt_runtime_config_s runtime{};
    runtime.userdata = appCoordinator;
    runtime.supports_selection_clipboard = true;
    runtime.wakeup_cb = terminalWakeup;
    runtime.action_cb = terminalAction;
    runtime.read_clipboard_cb = terminalReadClipboard;
    runtime.confirm_read_clipboard_cb = terminalConfirmReadClipboard;
    runtime.write_clipboard_cb = terminalWriteClipboard;
    runtime.close_surface_cb = terminalCloseSurface;
    return runtime;
}

bool terminalAction(qlt_app_t app, qlt_target_s target, qlt_action_s action) {
    if (target.tag == QLT_TARGET_SURFACE) {
        TerminalCallbackCoordinator *coordinator =
            target.surface ? validCoordinator(qlt_surface_userdata(target.surface)) : nullptr;
        if (!coordinator)
            return false;
        switch (action.tag) {
        case QLT_ACTION_NEW_SPLIT: {
            // Up shares the handler of down; any other direction goes to onSplitRight.
            const bool down = action.action.new_split == QLT_SPLIT_DOWN || action.action.new_split == QLT_SPLIT_UP;
            coordinator->runOnMain([down](TerminalSurfaceView &view) {
                const auto &closure = down ? view.callbacks.onSplitDown : view.callbacks.onSplitRight;
                if (closure)
                    closure();
            });
            return true;
        }
        // Child events: the latest of each kind goes on once per frame.
        case QLT_ACTION_DESKTOP_NOTIFICATION: {
            const auto &note = action.action.desktop_notification;
            coordinator->postNotification(note.title ? note.title : "", note.body ? note.body : "");
            return true;
        }
        case QLT_ACTION_SET_TITLE:
            coordinator->postTitle(action.action.set_title.title ? action.action.set_title.title : "");
            return true;
        case QLT_ACTION_PWD:
            coordinator->postWorkingDirectory(QString::fromUtf8(action.action.pwd.pwd ? action.action.pwd.pwd : ""));
            return true;
        case QLT_ACTION_RING_BELL: coordinator->postBell(); return true;
        }
        // Any other surface action is reported as not handled; a surface target never reaches the
        // app-level part below.
        return false;
    }
    TerminalCallbackCoordinator *coordinator = app ? validCoordinator(qlt_app_userdata(app)) : nullptr;
    if (!coordinator)
        return false;
    switch (action.tag) {
    case QLT_ACTION_RING_BELL: // an app-level bell only beeps
        // The application object as context puts the beep on its thread: at once when already
        // there, otherwise through the event loop.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { ringPlatformBell(); });
        return true;
    case QLT_ACTION_DESKTOP_NOTIFICATION: {
        const QString title = cleanTerminalText(action.action.desktop_notification.title);
        const QString body = cleanTerminalText(action.action.desktop_notification.body);
        // Always queued, so the strings are copied into the closure and the coordinator is held
        // weakly: it may be destroyed before the event loop gets here, and then nothing is posted.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak = coordinator->weak_from_this(), title, body] {
                // The host is read here, on the main thread.
                const auto self = weak.lock();
                TerminalHost *host = self && self->isValid() ? self->host.data() : nullptr;
                if (!host)
                    return;
                // An app-level notification names no surface, so it is filed under the focused
                // session; with none focused it is dropped.
                if (const auto &focused = host->registry().focusedSessionId())
                    host->notifications().post(*focused, title, body);
            },
            Qt::QueuedConnection);
        return true;
    }
    default: return false;
    }
}

bool terminalReadClipboard(void *userdata, qlt_clipboard_e clipboard, void *state) {
    TerminalCallbackCoordinator *coordinator = validCoordinator(userdata);
    if (!coordinator)
        return false;
    // The library needs the result as its return value, so this call blocks until the view has
    // answered on the main thread, unlike the other clipboard callbacks.
    return coordinator->runOnMainAndWait(
        [clipboard, state](TerminalSurfaceView &view) { return view.readClipboard(clipboard, state); });
}

void terminalConfirmReadClipboard(void *userdata, const char *text, void *state, qlt_clipboard_request_e request) {
    TerminalCallbackCoordinator *coordinator = validCoordinator(userdata);
    if (!coordinator)
        return;
    // Copied before the hand-over, because the closure must not depend on the library's buffer; a
    // null text becomes an empty string.
    const QString copied = QString::fromUtf8(text ? text : "");
    coordinator->runOnMain(
        [copied, state, request](TerminalSurfaceView &view) { view.confirmClipboardRead(copied, state, request); });
}

void terminalWriteClipboard(void *userdata, qlt_clipboard_e clipboard, const qlt_clipboard_content_s *contents,
                            size_t count, bool confirm) {
    TerminalCallbackCoordinator *coordinator = validCoordinator(userdata);
    if (!coordinator || !contents || count == 0)
        return;
    // The contents are turned into owned items here, ahead of both the size check and the
    // hand-over to the main thread.
    std::vector<TerminalClipboard::Item> items = TerminalClipboard::items(contents, count);
    if (items.empty())
        return;
    // Writes outside the user's own input come from the child (OSC 52).
    const bool fromUser = coordinator->surfaceView && coordinator->surfaceView->handlingUserInput();
    // With no view the write counts as the child's, so the limit applies. Sizes are summed over
    // all items in UTF-8 bytes, since QString::size() counts UTF-16 units ("é" is one unit but two
    // bytes).
    if (!fromUser) {
        qsizetype bytes = 0;
        for (const auto &item : items)
            bytes += item.data.toUtf8().size();
        // Exactly 102400 bytes still pass; one more drops the whole write rather than truncating
        // it.
        if (bytes > kMaxChildClipboardWrite) {
            CategoryLogger::terminal().log(LogLevel::warning, "Dropped a terminal clipboard write over 100 KB");
            return;
        }
    }
    coordinator->runOnMain([items = std::move(items), clipboard, confirm](TerminalSurfaceView &view) {
        view.writeClipboard(items, clipboard, confirm);
    });
}

void terminalCloseSurface(void *userdata, bool processAlive) {
    TerminalCallbackCoordinator *coordinator = validCoordinator(userdata);
    if (!coordinator)
        return;
    coordinator->runOnMain([processAlive](TerminalSurfaceView &view) { view.handleCloseRequest(processAlive); });
}

} // namespace Quenlark
