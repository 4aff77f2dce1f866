/*
 * Records a key binding from the keyboard. While recording, an event filter on the application
 * takes the key presses until one makes an acceptable binding or cancels. Starting raises a count
 * shared by all recorders, installs the filter and watches the focus window; stopping undoes all
 * three, and every way out (Escape, a recorded key, a second click, losing the window's focus,
 * destruction) passes through stopRecording. KeyboardShortcutController lets keys pass while that
 * count is at least 1.
 */
#include "commands/KeyboardShortcutRecorder.h"

#include "commands/PlatformKeyMap.h"
#include "commands/ShortcutMatching.h"
#include "commands/ShortcutText.h"

#include <QGuiApplication>
#include <QKeyEvent>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace Quenlark {

void ringPlatformBell() {
#if QT_CONFIG(xcb)
    // The interface is null when the application does not run on X11, for example on Wayland, and
    // the bell then stays silent.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (xcb_connection_t *connection = x11 ? x11->connection() : nullptr) {
        xcb_bell(connection, 0);
        // xcb buffers requests, so without the flush the bell could sound only when something else
        // is sent.
        xcb_flush(connection);
    }
#endif
}

ShortcutRecorderActivity &ShortcutRecorderActivity::instance() {
    // One count for the whole process, created on first use.
    static ShortcutRecorderActivity activity;
    return activity;
}

void ShortcutRecorderActivity::add() {
    // Signals only the step from 0 to 1: a second recorder raises the count to 2 without a signal.
    if (++m_count == 1)
        emit activityChanged();
}

void ShortcutRecorderActivity::remove() {
    // Keeps the count from going negative; from -1 the next add() would reach 0 and signal
    // nothing.
    if (m_count <= 0)
        return;
    if (--m_count == 0)
        emit activityChanged();
}

namespace {

// Unlike the controller's list of modifier keys, this one includes Caps Lock and the Hyper keys,
// so pressing them neither records nor beeps.
bool isModifierOrLockKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt ||
           key == Qt::Key_AltGr || key == Qt::Key_Super_L || key == Qt::Key_Super_R || key == Qt::Key_CapsLock ||
           key == Qt::Key_Hyper_L || key == Qt::Key_Hyper_R;
}

bool containsEscape(const std::optional<std::string> &text) { return text && text->find('\x1b') != std::string::npos; }

} // namespace

// Starts out as Command+P, which is Ctrl+P on this platform. The beep is a replaceable callable,
// tested before each call, so it may be empty.
KeyboardShortcutRecorder::KeyboardShortcutRecorder(QObject *parent) : QObject(parent), beep(ringPlatformBell) {
    m_shortcut.key = "p";
    m_shortcut.command = true;
}

KeyboardShortcutRecorder::~KeyboardShortcutRecorder() {
    // A recorder that goes while recording gives its count back.
    stopRecording();
}

void KeyboardShortcutRecorder::setShortcut(const StoredShortcut &shortcut) {
    // An equal value emits nothing, which keeps two-way property bindings from echoing back and
    // forth.
    if (shortcut == m_shortcut)
        return;
    m_shortcut = shortcut;
    emit shortcutChanged();
    emit titleChanged();
}

QString KeyboardShortcutRecorder::shortcutJson() const { return QString::fromStdString(m_shortcut.toJsonText()); }

void KeyboardShortcutRecorder::setShortcutJson(const QString &json) {
    // Text that does not parse leaves the current shortcut as it is.
    if (auto shortcut = StoredShortcut::fromJsonText(json.toStdString()))
        setShortcut(*shortcut);
}

void KeyboardShortcutRecorder::setNumbered(bool numbered) {
    if (numbered == m_numbered)
        return;
    m_numbered = numbered;
    emit titleChanged();
}

void KeyboardShortcutRecorder::setAllowsModifierlessShortcut(bool allowed) {
    if (allowed == m_allowsModifierless)
        return;
    m_allowsModifierless = allowed;
    emit allowsModifierlessShortcutChanged();
}

void KeyboardShortcutRecorder::setWindow(QWindow *window) {
    if (window == m_window)
        return;
    m_window = window;
    emit windowChanged();
}

QString KeyboardShortcutRecorder::title() const {
    // The title depends on the recording state, the shortcut and the numbered flag, so a change to
    // any of them has to emit titleChanged.
    if (m_recording)
        return QString::fromUtf8(promptText);
    return QString::fromStdString(m_numbered ? numberedShortcutText(m_shortcut) : shortcutText(m_shortcut));
}

void KeyboardShortcutRecorder::clicked() {
    if (m_recording)
        stopRecording();
    else
        startRecording();
}

void KeyboardShortcutRecorder::startRecording() {
    if (m_recording)
        return;
    // The flag and the activity count are set before the signals, so a slot that reads title()
    // already gets the prompt and the shortcut controller already stands aside.
    m_recording = true;
    registerActivity();
    emit recordingChanged();
    emit titleChanged();
    // Ahead of every key handler installed before it, the shortcut monitor included.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        // Remembers that the filter was really installed, so that stopping removes only what
        // starting added.
        m_monitoring = true;
    }
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        m_focusConnection =
            connect(gui, &QGuiApplication::focusWindowChanged, this, &KeyboardShortcutRecorder::focusWindowChanged);
}

void KeyboardShortcutRecorder::stopRecording() {
    if (!m_recording)
        return;
    // Cleared first, so that a slot calling stopRecording() again during the signals below returns
    // at once.
    m_recording = false;
    unregisterActivity();
    if (m_monitoring) {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeEventFilter(this);
        m_monitoring = false;
    }
    disconnect(m_focusConnection);
    emit recordingChanged();
    emit titleChanged();
}

void KeyboardShortcutRecorder::windowResigned() { stopRecording(); }

void KeyboardShortcutRecorder::focusWindowChanged(QWindow *focused) {
    // A null focus window, as when the application loses focus, also differs from m_window and
    // stops recording. With no window set, focus changes are disregarded.
    if (m_window && focused != m_window)
        windowResigned();
}

void KeyboardShortcutRecorder::registerActivity() {
    // The flag lets each recorder count at most once, so add() and remove() stay paired.
    if (m_registeredActivity)
        return;
    m_registeredActivity = true;
    ShortcutRecorderActivity::instance().add();
}

void KeyboardShortcutRecorder::unregisterActivity() {
    if (!m_registeredActivity)
        return;
    m_registeredActivity = false;
    ShortcutRecorderActivity::instance().remove();
}

bool KeyboardShortcutRecorder::isShortcutCancelKey(const KeyEventRecord &record) {
    // Any one of the three signs is enough, so Escape cancels and cannot itself be recorded.
    return record.keyCode == KeyCode::escape || containsEscape(record.characters) ||
           containsEscape(record.charactersIgnoringModifiers);
}

// Named keys are chosen by key code, before any text is looked at, and Return and keypad Enter are
// stored as the same key. Other keys give their first character in lower case, so "P" becomes "p";
// a key without text gives nothing and the caller refuses it.
std::optional<std::string> KeyboardShortcutRecorder::recordableKey(const KeyEventRecord &record) {
    switch (record.keyCode) {
    case KeyCode::returnKey:
    case KeyCode::keypadEnter: return std::string(shortcutKeyReturn);
    case KeyCode::tab: return std::string(shortcutKeyTab);
    case KeyCode::leftArrow: return std::string(shortcutKeyLeft);
    case KeyCode::rightArrow: return std::string(shortcutKeyRight);
    case KeyCode::downArrow: return std::string(shortcutKeyDown);
    case KeyCode::upArrow: return std::string(shortcutKeyUp);
    default: break;
    }
    if (!record.charactersIgnoringModifiers || record.charactersIgnoringModifiers->empty())
        return std::nullopt;
    return firstCharacterLowercased(*record.charactersIgnoringModifiers);
}

KeyEventRecord KeyboardShortcutRecorder::recordOf(const QKeyEvent &event) {
    KeyEventRecord record = PlatformKeyMap::record(event);
    // The rules read a shifted key by the character it produced; the
    // recorder keeps that character as the key ("}" with Shift).
    if ((!record.charactersIgnoringModifiers || record.charactersIgnoringModifiers->empty()) && record.characters)
        record.charactersIgnoringModifiers = record.characters;
    // Marks Escape from Qt's own key value, so cancelling does not depend on the key code or the
    // text of the event.
    if (event.key() == Qt::Key_Escape)
        record.characters = "\x1b";
    return record;
}

bool KeyboardShortcutRecorder::handleRecordingKey(const QKeyEvent &event) {
    // Holding a modifier is part of a binding, not a key of its own.
    if (isModifierOrLockKey(event.key()))
        return true;
    return handleRecordingKey(recordOf(event));
}

// Returns whether the press was swallowed, not whether it was recorded: a refused key beeps,
// returns true and leaves recording on for another try.
bool KeyboardShortcutRecorder::handleRecordingKey(const KeyEventRecord &record) {
    if (!m_recording)
        return false;
    if (isShortcutCancelKey(record)) {
        stopRecording();
        return true;
    }
    const auto key = recordableKey(record);
    if (!key) {
        if (beep)
            beep();
        return true;
    }
    const std::uint64_t flags = record.modifierFlags;
    const bool command = flags & KeyModifier::command;
    const bool shift = flags & KeyModifier::shift;
    const bool option = flags & KeyModifier::option;
    const bool control = flags & KeyModifier::control;
    // Shift alone is enough as a modifier, but Caps Lock is not: Caps Lock with P is refused
    // unless modifierless shortcuts are allowed.
    if (!m_allowsModifierless && !command && !shift && !option && !control) {
        if (beep)
            beep();
        return true;
    }
    // Built from a fresh value, so nothing of the previous binding carries over.
    StoredShortcut recorded;
    recorded.key = *key;
    recorded.command = command;
    recorded.shift = shift;
    recorded.option = option;
    recorded.control = control;
    recorded.keyCode = record.keyCode;
    // The order matters: the shortcut is stored first, so the title signal sent on stopping shows
    // the new text, and shortcutRecorded comes last, when the recorder is idle. Recording the same
    // binding again skips shortcutChanged but still emits shortcutRecorded.
    setShortcut(recorded);
    stopRecording();
    emit shortcutRecorded(shortcutJson());
    return true;
}

bool KeyboardShortcutRecorder::eventFilter(QObject *watched, QEvent *event) {
    if (!m_recording)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The press comes to us, not to a shortcut of the window.
        event->accept();
        return true;
    // Only presses are taken; key releases follow the default path below.
    case QEvent::KeyPress: return handleRecordingKey(*static_cast<QKeyEvent *>(event));
    default: return QObject::eventFilter(watched, event);
    }
}

} // namespace Quenlark
