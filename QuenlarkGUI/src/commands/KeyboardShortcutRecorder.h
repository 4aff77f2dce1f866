#pragma once
// KeyboardShortcutRecorder: the state behind a shortcut recorder button. It
// shows a binding; clicked, it records: the next key press (read through
// PlatformKeyMap, ahead of every other key handler) becomes a single-stroke
// binding with its key text, its four modifier flags and its key code, and is
// handed back through shortcutRecorded. Escape cancels; a key without text,
// or without a modifier while modifiers are required, is refused with a beep
// and recording goes on; a second click, losing the window's focus and
// destruction end it. A recorder never records a chord.
//
// ShortcutRecorderActivity counts the recorders that are recording, process
// wide; the key monitor stands aside while it is above zero. Only recorders
// change it. Main thread.

#include "commands/KeyEventRecord.h"
#include "commands/StoredShortcut.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>

class QKeyEvent;

namespace Quenlark {

// The platform's bell as Qt's widgets ring it: the X server's bell on X11,
// nothing where the platform has none (Wayland, offscreen). Main thread.
void ringPlatformBell();

class ShortcutRecorderActivity : public QObject {
    Q_OBJECT

public:
    static ShortcutRecorderActivity &instance();
    // Recorders that are recording now.
    static int count() { return instance().m_count; }

signals:
    // When the count goes from 0 to 1 and from 1 to 0.
    void activityChanged();

private:
    friend class KeyboardShortcutRecorder;
    ShortcutRecorderActivity() = default;
    void add();
    void remove();

    int m_count = 0;
};

class KeyboardShortcutRecorder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The binding shown, as its JSON text.
    Q_PROPERTY(QString shortcutJson READ shortcutJson WRITE setShortcutJson NOTIFY shortcutChanged)
    // Shows the digit range ("Ctrl+1…9") of the numbered actions.
    Q_PROPERTY(bool numbered READ numbered WRITE setNumbered NOTIFY titleChanged)
    Q_PROPERTY(bool allowsModifierlessShortcut MEMBER m_allowsModifierless NOTIFY allowsModifierlessShortcutChanged)
    // Recording stops when this window loses the focus.
    Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool recording READ isRecording NOTIFY recordingChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)

public:
    explicit KeyboardShortcutRecorder(QObject *parent = nullptr);
    ~KeyboardShortcutRecorder() override;

    static constexpr char promptText[] = "Press shortcut\u2026";

    const StoredShortcut &shortcut() const { return m_shortcut; }
    void setShortcut(const StoredShortcut &shortcut);
    QString shortcutJson() const;
    void setShortcutJson(const QString &json);
    bool numbered() const { return m_numbered; }
    void setNumbered(bool numbered);
    bool allowsModifierlessShortcut() const { return m_allowsModifierless; }
    void setAllowsModifierlessShortcut(bool allowed);
    QWindow *window() const { return m_window; }
    void setWindow(QWindow *window);
    bool isRecording() const { return m_recording; }
    QString title() const;

    // Starts recording when idle, stops it when recording.
    Q_INVOKABLE void clicked();
    Q_INVOKABLE void startRecording();
    Q_INVOKABLE void stopRecording();
    // The window resigned the focus.
    void windowResigned();

    // One key press while recording; true when it was swallowed.
    bool handleRecordingKey(const QKeyEvent &event);
    bool handleRecordingKey(const KeyEventRecord &record);

    static bool isShortcutCancelKey(const KeyEventRecord &record);
    // The key text a press records: Return and keypad Enter the carriage
    // return, Tab the tab, the arrows their symbols, else the first character
    // of the press without modifiers, lower-cased; none for a key without text.
    static std::optional<std::string> recordableKey(const KeyEventRecord &record);
    // The press as the recorder reads it: PlatformKeyMap's record, where a
    // shifted key's characters without modifiers are the character it
    // produced ("}" for Shift+]).
    static KeyEventRecord recordOf(const QKeyEvent &event);

    // Plays the refusal sound (the platform's beep unless replaced).
    std::function<void()> beep;

signals:
    void shortcutChanged();
    void titleChanged();
    void recordingChanged();
    void allowsModifierlessShortcutChanged();
    void windowChanged();
    // A binding was recorded (its JSON text); the binding shown is already it.
    void shortcutRecorded(const QString &shortcutJson);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void registerActivity();
    void unregisterActivity();
    void focusWindowChanged(QWindow *focused);

    StoredShortcut m_shortcut;
    bool m_numbered = false;
    bool m_allowsModifierless = false;
    bool m_recording = false;
    bool m_registeredActivity = false;
    bool m_monitoring = false;
    QPointer<QWindow> m_window;
    QMetaObject::Connection m_focusConnection;
};

} // namespace Quenlark
