// The shortcut recorder: what a key press records, refuses or cancels, the
// process-wide count of recording recorders with its activity signal, and the
// QML button over it.
#include "commands/KeyboardShortcutController.h"
#include "commands/KeyboardShortcutRecorder.h"
#include "commands/PlatformKeyMap.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Quenlark;

namespace {

// Feeds synthesized key presses to the shortcut recorder and checks the binding it keeps, its
// title, its beeps and the shared count of recorders at work. The table test sends a press to an
// unrelated object, so the recorder has to pick it up at application level. The count is shared by
// the whole process, which is why a test has to leave it at zero for the next one. The last test
// goes through the QML button in a real window, where window focus decides when a recording ends.
struct Press {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

// Sends the press as the application would deliver it to an object.
void deliver(const Press &press) {
    // A bare object with no tie to the recorder: a press that gets recorded was caught on its way
    // through the application, not by focus.
    QObject target;
    // Qt offers a key as ShortcutOverride before KeyPress. Both are sent whatever becomes of the
    // first, so a recorder that handled both would beep twice for a refused K where the table
    // expects one beep.
    QKeyEvent override(QEvent::ShortcutOverride, press.key, press.modifiers, press.text);
    QCoreApplication::sendEvent(&target, &override);
    QKeyEvent event(QEvent::KeyPress, press.key, press.modifiers, press.text);
    QCoreApplication::sendEvent(&target, &event);
}

} // namespace

TEST(KeyboardShortcutRecorder, RecordsRefusesAndCancelsByTable) {
    struct Case {
        const char *name;
        bool modifierless;
        Press press;
        // The binding recorded, or none when the press records nothing.
        std::optional<StoredShortcut> recorded;
        bool stillRecording;
        int beeps;
        // The title after the press: the prompt while recording goes on, the new binding once
        // recorded, or the initial Ctrl+P after a cancel.
        const char *title;
    };
    // The flags run command, shift, option, control. Command is shown as Ctrl and control as
    // Super, so Ctrl+Alt+K is true, false, true, false. The events carry no native scan code, so
    // the key code has to be worked out from the Qt key or its text.
    const auto binding = [](std::string key, bool command, bool shift, bool option, bool control,
                            std::uint16_t keyCode) {
        StoredShortcut s;
        s.key = std::move(key);
        s.command = command;
        s.shift = shift;
        s.option = option;
        s.control = control;
        s.keyCode = keyCode;
        return s;
    };
    // The text alone does not settle the key: Ctrl+Alt+K arrives with a control character yet
    // records "k", and Left has no text yet records its arrow, while F5 without text is refused.
    // Shift+] keeps both the brace and the shift flag.
    const std::vector<Case> cases{
        {"Ctrl+Alt+K",
         false,
         {Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("\x0b")},
         binding("k", true, false, true, false, 40),
         false,
         0,
         "Ctrl+Alt+K"},
        {"K alone refused",
         false,
         {Qt::Key_K, Qt::NoModifier, QStringLiteral("k")},
         std::nullopt,
         true,
         1,
         "Press shortcut\u2026"},
        {"K alone allowed",
         true,
         {Qt::Key_K, Qt::NoModifier, QStringLiteral("k")},
         binding("k", false, false, false, false, 40),
         false,
         0,
         "K"},
        {"Escape cancels",
         false,
         {Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b")},
         std::nullopt,
         false,
         0,
         "Ctrl+P"},
        {"Ctrl+Return",
         false,
         {Qt::Key_Return, Qt::ControlModifier, QStringLiteral("\r")},
         binding("\r", true, false, false, false, KeyCode::returnKey),
         false,
         0,
         "Ctrl+Enter"},
        {"Shift+] records the brace",
         false,
         {Qt::Key_BraceRight, Qt::ShiftModifier, QStringLiteral("}")},
         binding("}", false, true, false, false, 30),
         false,
         0,
         "Shift+}"},
        {"Super+Left",
         false,
         {Qt::Key_Left, Qt::MetaModifier, QString()},
         binding("\xE2\x86\x90", false, false, false, true, KeyCode::leftArrow),
         false,
         0,
         "Super+Left"},
        {"a key without text is refused",
         false,
         {Qt::Key_F5, Qt::ControlModifier, QString()},
         std::nullopt,
         true,
         1,
         "Press shortcut\u2026"},
        {"a modifier alone waits",
         false,
         {Qt::Key_Control, Qt::ControlModifier, QString()},
         std::nullopt,
         true,
         0,
         "Press shortcut\u2026"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case starts from the initial Ctrl+P, which the cases that record
        // nothing read back.
        KeyboardShortcutRecorder recorder;
        int beeps = 0;
        recorder.beep = [&beeps] { ++beeps; };
        recorder.setAllowsModifierlessShortcut(c.modifierless);
        QSignalSpy recorded(&recorder, &KeyboardShortcutRecorder::shortcutRecorded);
        recorder.clicked();
        ASSERT_TRUE(recorder.isRecording());
        EXPECT_EQ(recorder.title(), QStringLiteral("Press shortcut\u2026"));
        deliver(c.press);
        EXPECT_EQ(recorder.isRecording(), c.stillRecording);
        EXPECT_EQ(beeps, c.beeps);
        EXPECT_EQ(recorded.size(), c.recorded ? 1 : 0);
        if (c.recorded) {
            EXPECT_EQ(recorder.shortcut(), *c.recorded);
            // The signal carries the binding as JSON text, not as a StoredShortcut.
            EXPECT_EQ(recorded.at(0).at(0).toString().toStdString(), c.recorded->toJsonText());
        } else {
            EXPECT_EQ(recorder.shortcut().key, "p"); // unchanged: the initial Ctrl+P
        }
        EXPECT_EQ(recorder.title().toStdString(), std::string(c.title));
        // The refused and waiting cases are still recording here; where the press already ended
        // the recording, the call changes nothing.
        recorder.stopRecording();
    }
}

TEST(KeyboardShortcutRecorder, CountsRecordersAndSignalsOnlyAtTheEdges) {
    // A recorder left running by an earlier test would shift every number below.
    ASSERT_EQ(ShortcutRecorderActivity::count(), 0);
    QSignalSpy activity(&ShortcutRecorderActivity::instance(), &ShortcutRecorderActivity::activityChanged);
    KeyboardShortcutRecorder first;
    auto second = std::make_unique<KeyboardShortcutRecorder>();
    first.startRecording();
    first.startRecording(); // no second count
    EXPECT_EQ(ShortcutRecorderActivity::count(), 1);
    second->clicked();
    EXPECT_EQ(ShortcutRecorderActivity::count(), 2);
    // Going from one to two is no edge: the signal marks the step from none to some and back.
    EXPECT_EQ(activity.size(), 1);
    // A recorder that goes while recording gives its count back.
    second.reset();
    EXPECT_EQ(ShortcutRecorderActivity::count(), 1);
    EXPECT_EQ(activity.size(), 1);
    // A click on a recorder that is recording stops it. The count goes from 1 to 0, which is the
    // second signal.
    first.clicked();
    EXPECT_EQ(ShortcutRecorderActivity::count(), 0);
    EXPECT_EQ(activity.size(), 2);
    // Stopping an idle recorder must neither take the count below zero nor signal again.
    first.stopRecording();
    EXPECT_EQ(ShortcutRecorderActivity::count(), 0);
    EXPECT_EQ(activity.size(), 2);
}

TEST(KeyboardShortcutRecorder, NumberedTitleShowsTheDigitRange) {
    KeyboardShortcutRecorder recorder;
    StoredShortcut numbered;
    numbered.key = "1";
    numbered.command = true;
    recorder.setShortcut(numbered);
    // The single stored key "1" stands for all nine digits, so the title reads Ctrl+1…9 instead of
    // Ctrl+1.
    recorder.setNumbered(true);
    EXPECT_EQ(recorder.title(), QStringLiteral("Ctrl+1\u20269"));
}

TEST(KeyboardShortcutRecorder, ButtonRecordsThroughTheWindowAndStopsWhenItsWindowLosesFocus) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Quenlark.Commands
        Window {
            width: 300; height: 100; visible: true
            property alias button: button
            ShortcutRecorderButton { id: button; objectName: "recorder"; focus: true }
        }
    )",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto *button = root->property("button").value<QQuickItem *>();
    ASSERT_TRUE(button);
    auto *recorder = button->property("recorder").value<KeyboardShortcutRecorder *>();
    ASSERT_TRUE(recorder);
    recorder->beep = [] {};
    // The button is known here as a plain QQuickItem, so its signal has to be named by string.
    QSignalSpy recorded(button, SIGNAL(shortcutRecorded(QString)));

    button->forceActiveFocus();
    // Return presses the focused button and starts the recording. That same key must not be taken
    // as the shortcut, hence the check that recording is still on.
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(button->property("recording").toBool());
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Press shortcut\u2026"));
    QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(button->property("recording").toBool());
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Ctrl+Shift+D"));

    // Focus going to another window ends the recording.
    QQuickWindow other;
    other.resize(50, 50);
    other.show();
    other.requestActivate();
    // Activation is asynchronous. Without waiting for the focus to move there and back, the next
    // Return could reach a window that is not active.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &other; }));
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window; }));
    button->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(button->property("recording").toBool());
    other.requestActivate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !button->property("recording").toBool(); }));
    // Losing the focus must also give the count back, not just clear the button's recording
    // property.
    EXPECT_EQ(ShortcutRecorderActivity::count(), 0);
}
