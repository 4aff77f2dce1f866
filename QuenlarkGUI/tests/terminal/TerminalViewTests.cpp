// The terminal view offscreen over real shells and programs on real ptys:
// typing, the key table as the child reads it, copy and paste with the
// consent dialog, the registry that keeps terminals alive, close requests,
// notifications and the foreground names of the process tracker.
#include "TerminalTestSupport.h"

#include "notifications/AppNotifications.h"
#include "terminal/SurfaceNotificationStore.h"
#include "terminal/TerminalProcessTracker.h"
#include "terminal/TerminalSurface.h"
#include "terminal/TerminalSurfaceRegistry.h"
#include "terminal/TerminalSurfaceView.h"
#include "terminal/TerminalView.h"
#include "termlib/TerminalRenderItem.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <memory>

using namespace Quenlark;
using TerminalTest::waitUntil;

namespace {

// The tests drive a view the way a user does: open() puts it in a shown window, key() and type()
// send events to that window, and shows() polls the screen text until the child's output appears.
// The services and the registry come from startedServices(), one set for the whole program, so
// what a test leaves in them is there for the next one. The window is made anew for each test.
class TerminalViewTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs, possibly with no window
    // made yet; resetting the empty pointer is harmless.
    void SetUp() override {
        ASSERT_TRUE(TerminalTest::startedServices().terminalSet().host().hasApp());
        window = std::make_unique<QQuickWindow>();
        window->resize(800, 480);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The registry outlives the fixture, so terminals still in it would keep their children
    // running into later tests. Unregistering ends them, and it comes before the window goes.
    void TearDown() override {
        for (const QString &id : registry().sessionIds())
            registry().unregister(id);
        window.reset();
    }

    static TerminalSurfaceRegistry &registry() { return TerminalTest::startedServices().terminalSet().registry(); }

    // A view as its owner makes it: properties, services and handlers first, then completion.
    TerminalView *open(const QString &sessionId, const QString &command,
                       const std::function<void(TerminalView &)> &before = {}, QQuickItem *parent = nullptr) {
        // setParentItem makes the window's item the visual parent, not the QObject owner, so a
        // test that wants the view gone deletes it itself.
        auto *view = new TerminalView;
        // QQuickItem keeps classBegin and componentComplete protected; through the
        // QQmlParserStatus interface they can be called here as the QML engine would call them.
        static_cast<QQmlParserStatus *>(view)->classBegin();
        view->setServices(TerminalTest::startedServices().terminal());
        view->setSessionId(sessionId);
        view->setCommand(command);
        // Handlers set here are in place before completion, so a child that writes or exits at
        // once, as in the exit test, cannot get ahead of them.
        if (before)
            before(*view);
        view->setParentItem(parent ? parent : window->contentItem());
        view->setSize(QSizeF(800, 480));
        static_cast<QQmlParserStatus *>(view)->componentComplete();
        return view;
    }
    // A view without a surface view yet reads as empty text, so a poll that starts early sees "not
    // there yet" instead of following a null pointer.
    static std::string text(TerminalView *view) {
        return view->surfaceView() ? view->surfaceView()->screenText().toStdString() : std::string();
    }
    // Finds the needle anywhere on the screen, an echoed command line included. A test that types
    // a command must therefore wait for text that only its output can contain.
    static bool shows(TerminalView *view, const std::string &needle) {
        return waitUntil([&] { return text(view).find(needle) != std::string::npos; });
    }
    // Both events are handled before sendEvent returns, so they can live on the stack. The window
    // passes them to whichever item has active focus, which is why tests wait for focused() before
    // typing.
    void key(int qtKey, Qt::KeyboardModifiers modifiers = {}, const QString &keyText = {}) {
        QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, keyText);
        QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, keyText);
        QCoreApplication::sendEvent(window.get(), &press);
        QCoreApplication::sendEvent(window.get(), &release);
    }
    // Characters go as key code 0 with only their text set, so this exercises text input; the key
    // codes themselves are covered by the key table test. The closing Return carries "\r", as a
    // real Enter press does.
    void type(const QString &line) {
        for (const QChar c : line)
            key(0, {}, QString(c));
        key(Qt::Key_Return, {}, QStringLiteral("\r"));
    }
    bool focused(TerminalView *view) {
        return waitUntil([&] { return view->surfaceView() && view->surfaceView()->hasActiveFocus(); });
    }

    std::unique_ptr<QQuickWindow> window;
};

// The fixed PS1 gives the tests a prompt to wait for, and --norc and --noprofile keep the user's
// startup files from changing it. exec replaces the launching shell, so bash itself is the process
// the terminal started.
constexpr const char *kBash = "PS1='ready> ' exec bash --norc --noprofile -i";

} // namespace

TEST_F(TerminalViewTest, ARunningShellTakesTypedLines) {
    TerminalView *view = open(QStringLiteral("typing"), kBash);
    ASSERT_TRUE(shows(view, "ready>"));
    EXPECT_EQ(view->status(), TerminalView::Status::running);
    ASSERT_TRUE(focused(view));
    // The shell echoes the typed line, which holds "hi-$((40+2))" and not "hi-42"; finding "hi-42"
    // therefore proves that the command ran.
    type(QStringLiteral("echo hi-$((40+2))"));
    EXPECT_TRUE(shows(view, "hi-42"));
}

// A terminal tab kept alive behind another screen is disabled: it leaves the
// keyboard where it is (a restored session's tabs never take it from Home),
// and takes it as soon as its tab comes to the front.
TEST_F(TerminalViewTest, AKeptBackTerminalTakesTheKeyboardWhenItsTabComesToTheFront) {
    // Active focus depends on the window being active, so without this wait the focus checks below
    // could fail for reasons unrelated to the terminal.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto *home = new QQuickItem(window->contentItem());
    home->forceActiveFocus();
    ASSERT_TRUE(home->hasActiveFocus());
    auto *tab = new QQuickItem(window->contentItem());
    // Disabling the tab disables the view inside it as well, since items inherit that state from
    // their parent. Zero opacity hides the tab while the terminal goes on running, so its prompt
    // can still be awaited.
    tab->setEnabled(false);
    tab->setOpacity(0);
    TerminalView *view = open(QStringLiteral("kept-back"), kBash, {}, tab);
    ASSERT_TRUE(shows(view, "ready>"));
    // The prompt has been shown by now, so the surface exists and has had its chance to take the
    // focus; checked any earlier, this would prove little.
    EXPECT_TRUE(home->hasActiveFocus());
    EXPECT_FALSE(view->surfaceView()->hasActiveFocus());

    tab->setEnabled(true);
    tab->setOpacity(1);
    // No click and no focus call comes in between: enabling the tab must be enough to move the
    // keyboard from the other item to the terminal.
    ASSERT_TRUE(focused(view));
    type(QStringLiteral("echo front-$((3+4))"));
    EXPECT_TRUE(shows(view, "front-7"));
}

// All keys go to one child, which reads exactly as many bytes as the table expects in total and
// prints them in hex. Comparing that dump with the joined table checks the bytes of each key and
// their order at once.
TEST_F(TerminalViewTest, KeysReachTheChildAsXtermSendsThem) {
    struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        const char *bytes; // what the child reads, in hex
    };
    // The cases with empty bytes are checked through what follows them: a byte sent by mistake
    // would shift the dump and push the last expected one out of it. Keep a case that sends
    // something at the end, or a stray byte from the last keys would arrive after the child has
    // stopped reading.
    const Case cases[] = {
        {"letter", Qt::Key_A, {}, "a", "61"},
        {"shifted letter", Qt::Key_A, Qt::ShiftModifier, "A", "41"},
        {"Ctrl+C reaches the child", Qt::Key_C, Qt::ControlModifier, "\x03", "03"},
        {"Ctrl+[ is ESC", Qt::Key_BracketLeft, Qt::ControlModifier, "\x1b", "1b"},
        {"Alt prefixes ESC", Qt::Key_X, Qt::AltModifier, "x", "1b78"},
        {"Enter", Qt::Key_Return, {}, "\r", "0d"},
        {"Tab", Qt::Key_Tab, {}, "\t", "09"},
        {"Backspace is DEL", Qt::Key_Backspace, {}, "\x08", "7f"},
        {"Escape", Qt::Key_Escape, {}, "\x1b", "1b"},
        {"Up", Qt::Key_Up, {}, "", "1b5b41"},
        {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier, "", "1b5b313b3543"},
        {"F1", Qt::Key_F1, {}, "", "1b4f50"},
        {"Delete", Qt::Key_Delete, {}, "", "1b5b337e"},
        {"non-ASCII text", 0, {}, QString::fromUtf8("é"), "c3a9"},
        {"Ctrl+Shift+C copies, sends nothing", Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, "\x03", ""},
        {"PageUp", Qt::Key_PageUp, {}, "", "1b5b357e"},
        {"Shift+PageUp pages the scrollback, sends nothing", Qt::Key_PageUp, Qt::ShiftModifier, "", ""},
        {"Shift+PageDown", Qt::Key_PageDown, Qt::ShiftModifier, "", ""},
        {"Shift+Home", Qt::Key_Home, Qt::ShiftModifier, "", ""},
        {"Shift+End", Qt::Key_End, Qt::ShiftModifier, "", ""},
        {"PageDown", Qt::Key_PageDown, {}, "", "1b5b367e"},
    };
    std::string expected;
    for (const Case &c : cases)
        expected += c.bytes;
    // Raw mode delivers Ctrl+C as byte 03 instead of a signal and leaves Enter as 0d, and -echo
    // keeps the keys off the screen. "go" is printed only after stty, so seeing it means the mode
    // is set. od drops the offsets, which would read as hex digits, and -v stops it folding
    // repeated lines. The table's 72 hex digits make head read 36 bytes. The sleep keeps the
    // terminal open while its text is read.
    const QString command = QStringLiteral("stty raw -echo; printf 'go\\n'; head -c %1 | od -An -tx1 -v; sleep 30")
                                .arg(expected.size() / 2);
    TerminalView *view = open(QStringLiteral("keys"), command);
    ASSERT_TRUE(shows(view, "go"));
    ASSERT_TRUE(focused(view));
    for (const Case &c : cases)
        key(c.key, c.modifiers, c.text);
    // Waits until there is more than "go" and its newline. The loops below skip those three
    // characters with substr(3), which throws on shorter text.
    ASSERT_TRUE(waitUntil([&] { return text(view).find('\n') != std::string::npos && text(view).size() > 4; }));
    ASSERT_TRUE(waitUntil([&] {
        std::string hex;
        // od's spaces and line breaks, and any wrapping on the screen, are dropped by keeping hex
        // digits only.
        for (const char ch : text(view).substr(3))
            if (std::isxdigit(static_cast<unsigned char>(ch)))
                hex += ch;
        return hex.size() >= expected.size();
    }));
    std::string hex;
    for (const char ch : text(view).substr(3))
        if (std::isxdigit(static_cast<unsigned char>(ch)))
            hex += ch;
    EXPECT_EQ(hex, expected);
}

// The wheel over a terminal whose program takes the mouse: a precise
// (touchpad) scroll of one line's height in points is sent doubled, so the
// program reads two wheel-up reports; modifier keys alone send it nothing.
TEST_F(TerminalViewTest, APreciseScrollIsSentDoubled) {
    // Two reports of six bytes, then the x typed after them.
    const QString command =
        QStringLiteral("stty raw -echo; printf '\\033[?1000hgo\\n'; head -c 13 | od -An -tx1 -v; sleep 30");
    // Mode 1000 makes the terminal report mouse buttons, the wheel included, to the child. head
    // waits for 13 bytes: two reports of 6, then the 1 byte of the x.
    TerminalView *view = open(QStringLiteral("wheel"), command);
    ASSERT_TRUE(shows(view, "go"));
    ASSERT_TRUE(focused(view));
    TerminalSurfaceView *surface = view->surfaceView();
    // The cell height is in device pixels while wheel deltas are in points, hence the division: a
    // cell 34 pixels high at a ratio of 2 is a line of 17 points.
    const double line = surface->renderItem()->cellSizePixels().height() / window->effectiveDevicePixelRatio();
    const QPointF at(40, 40);
    // The pixel delta of one line and the ScrollUpdate phase are what a touchpad scroll carries; a
    // plain wheel step would have only the angle delta of 120. A positive y scrolls up.
    QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(0, int(line)), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::ScrollUpdate, false);
    QCoreApplication::sendEvent(window.get(), &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    // Bytes sent for a bare Shift or Control would land between the reports and the x, and the
    // last byte of the dump would no longer be 78.
    key(Qt::Key_Shift, Qt::ShiftModifier);
    key(Qt::Key_Control, Qt::ControlModifier);
    // The x ends the count. With a single report only 7 bytes would arrive, head would go on
    // waiting and the test would time out; with three, the thirteenth byte would not be the x.
    key(Qt::Key_X, {}, QStringLiteral("x"));
    ASSERT_TRUE(waitUntil([&] { return text(view).find('\n') != std::string::npos && text(view).size() > 4; }));
    std::string hex;
    ASSERT_TRUE(waitUntil([&] {
        hex.clear();
        for (const char ch : text(view).substr(3))
            if (std::isxdigit(static_cast<unsigned char>(ch)))
                hex += ch;
        return hex.size() >= 26;
    })) << text(view);
    // ESC [ M, then the wheel-up button (64 + 32) and the cell, twice; then the x.
    ASSERT_EQ(hex.size(), 26u) << hex;
    // A byte is two hex digits, so the first report takes digits 0 to 11, the second 12 to 23 and
    // the x 24 and 25. The button 64 + 32 = 96 is hex 60. The last four digits of each report, the
    // cell's column and row, are left unchecked because they depend on the font's cell size.
    EXPECT_EQ(hex.substr(0, 8), "1b5b4d60") << hex;
    EXPECT_EQ(hex.substr(12, 8), "1b5b4d60") << hex;
    EXPECT_EQ(hex.substr(24), "78") << hex;
}

// The application's keys in a terminal: the pane's own (Split Right is
// Ctrl+Shift+D there) are taken whether or not the pane has a handler for
// them; the window's (Toggle Sidebar, Ctrl+Shift+B there) only while someone
// takes the window's commands, else they go on to the terminal.
TEST_F(TerminalViewTest, AppKeysAreTakenOnlyWhereSomeoneHandlesThem) {
    TerminalView *view = open(QStringLiteral("app-keys"), kBash);
    ASSERT_TRUE(shows(view, "ready>"));
    TerminalSurfaceView &terminal = *view->surfaceView();
    // The events go straight to handleAppShortcut, so its return value can be checked without the
    // focus or the child playing a part.
    const QKeyEvent splitRight(QEvent::KeyPress, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier,
                               QStringLiteral("\x04"));
    const QKeyEvent toggleSidebar(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier,
                                  QStringLiteral("\x02"));
    const QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));

    EXPECT_TRUE(terminal.handleAppShortcut(splitRight));
    EXPECT_FALSE(terminal.handleAppShortcut(toggleSidebar));
    EXPECT_FALSE(terminal.handleAppShortcut(letter));

    std::vector<KeyboardShortcutCommand> commands;
    TerminalCallbacks callbacks;
    callbacks.onAppShortcutCommand = [&](const KeyboardShortcutCommand &command) { commands.push_back(command); };
    // The callbacks are set on a view that is already open, and the terminal must take them up
    // without being opened again.
    view->setCallbacks(callbacks);
    EXPECT_TRUE(terminal.handleAppShortcut(toggleSidebar));
    EXPECT_TRUE(terminal.handleAppShortcut(splitRight));
    EXPECT_FALSE(terminal.handleAppShortcut(letter));
    // Split Right was taken above too but is absent here: the pane's own keys are not passed on as
    // window commands.
    EXPECT_EQ(commands, std::vector{KeyboardShortcutCommand::shortcut(ShortcutAction::toggleSidebar)});
}

TEST_F(TerminalViewTest, CopyAndPasteGoThroughTheClipboard) {
    // With echo off, pasted text shows up only because cat read it and wrote it back, so seeing it
    // proves that it reached the child.
    TerminalView *view = open(QStringLiteral("clipboard"), "stty raw -echo; printf 'ready\\n'; exec cat -v");
    ASSERT_TRUE(shows(view, "ready"));
    ASSERT_TRUE(focused(view));
    ASSERT_TRUE(view->surfaceView()->performBindingAction("select_all"));
    key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, "\x03");
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::clipboard()->text().contains(u"ready"); }));

    // Replaces the text just copied, so "plain" on the screen can come only from this paste. It is
    // one line, and so it goes in without the consent question.
    QGuiApplication::clipboard()->setText(QStringLiteral("plain"));
    key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, "\x16");
    EXPECT_TRUE(shows(view, "plain"));
    EXPECT_FALSE(view->consentPending());

    // A multi-line paste into a child without bracketed paste asks first.
    QSignalSpy consent(view, &TerminalView::consentChanged);
    QGuiApplication::clipboard()->setText(QStringLiteral("one\ntwo"));
    key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, "\x16");
    ASSERT_TRUE(waitUntil([&] { return view->consentPending(); }));
    EXPECT_EQ(view->consentMessage(), QStringLiteral("Allow terminal clipboard access?"));
    EXPECT_EQ(view->consentText(),
              QStringLiteral("A terminal process wants to paste clipboard contents into the terminal.\n\none\ntwo"));
    view->answerConsent(false);
    EXPECT_FALSE(view->consentPending());
    // Nothing signals that a paste did not happen, so the test gives a wrongly sent one time to
    // come back through cat before it looks for it.
    QTest::qWait(100);
    EXPECT_EQ(text(view).find("one"), std::string::npos);

    // The same text is pasted again: the refusal held for that one paste, and the question is
    // asked anew.
    key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, "\x16");
    ASSERT_TRUE(waitUntil([&] { return view->consentPending(); }));
    view->answerConsent(true);
    EXPECT_TRUE(shows(view, "two"));
}

TEST_F(TerminalViewTest, TheRegistryKeepsATerminalAcrossItsViews) {
    TerminalView *first = open(QStringLiteral("kept"), kBash);
    ASSERT_TRUE(shows(first, "ready>"));
    TerminalSurfaceView *surfaceView = first->surfaceView();
    // The process id is kept to tell the same child from a restarted one, and to see later whether
    // it is still alive.
    const pid_t pid = surfaceView->process().pid;
    // Deleting the view only takes the surface view out of the scene: the registry still holds it,
    // without a parent item, and its child runs on.
    delete first;
    ASSERT_EQ(registry().view(QStringLiteral("kept")), surfaceView);
    EXPECT_EQ(surfaceView->parentItem(), nullptr);
    // Signal 0 is not delivered; the call only tells whether the process exists.
    EXPECT_EQ(::kill(pid, 0), 0);

    // The command is passed again but starts nothing: a known session id brings back the existing
    // surface view with its child.
    TerminalView *second = open(QStringLiteral("kept"), kBash);
    EXPECT_EQ(second->surfaceView(), surfaceView);
    EXPECT_EQ(second->surfaceView()->process().pid, pid);
    EXPECT_EQ(surfaceView->parentItem(), second);

    // A new view taking the terminal over before the old one goes (a split
    // rebuilds the panes) keeps it, callbacks included, when the old one is
    // deleted (or its owner lets go first).
    TerminalView *third = open(QStringLiteral("kept"), kBash, [](TerminalView &v) {
        TerminalCallbacks callbacks;
        callbacks.onFocus = [] {};
        v.setCallbacks(callbacks);
    });
    ASSERT_EQ(surfaceView->parentItem(), third);
    // The second view no longer shows the terminal, so neither clearing its callbacks nor deleting
    // it may touch what the third one has set.
    second->setCallbacks({});
    delete second;
    EXPECT_EQ(surfaceView->parentItem(), third);
    EXPECT_TRUE(static_cast<bool>(surfaceView->callbacks.onFocus));
    EXPECT_EQ(third->surfaceView(), surfaceView);

    // A terminal without a session id lives and dies with its view.
    TerminalView *loose = open(QString(), kBash);
    ASSERT_TRUE(shows(loose, "ready>"));
    const pid_t loosePid = loose->surfaceView()->process().pid;
    EXPECT_TRUE(registry().view(QString()) == nullptr);
    delete loose;
    // A dead child that has not been waited for would still answer signal 0, so -1 here means that
    // deleting the view both ended the child and reaped it before returning.
    EXPECT_EQ(::kill(loosePid, 0), -1);

    // Unregistering ends the terminal even while a view shows it, unlike deleting a view, which
    // leaves a registered one running.
    registry().unregister(QStringLiteral("kept"));
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(third->surfaceView()->surface(), nullptr); // cleaned up, still shown until the view goes
}

TEST_F(TerminalViewTest, AnEndedChildClosesAndLeavesTheRegistry) {
    bool exited = false;
    TerminalView *view = open(QStringLiteral("ends"), "printf 'bye'; exit 3", [&](TerminalView &v) {
        TerminalCallbacks callbacks;
        callbacks.onProcessExited = [&] { exited = true; };
        v.setCallbacks(callbacks);
    });
    ASSERT_TRUE(waitUntil([&] { return exited; }));
    // There is no further wait: once the exit has been seen, the registry entry and the surface
    // must be gone as well. The surface view itself stays with its view.
    EXPECT_EQ(registry().view(QStringLiteral("ends")), nullptr);
    EXPECT_EQ(view->surfaceView()->surface(), nullptr);
}

TEST_F(TerminalViewTest, TitlesAndNotificationsComeOutCleaned) {
    QStringList titles, notifications;
    // The control byte \001 inside the title must be dropped, which leaves "mytitle". The second
    // sequence carries a title and a body, joined by the handler as "Build|done".
    TerminalView *view =
        open(QStringLiteral("osc"), "printf '\\033]2;my\\001title\\007\\033]777;notify;Build;done\\007ok'; sleep 30",
             [&](TerminalView &v) {
                 TerminalCallbacks callbacks;
                 callbacks.onTitleChange = [&](const QString &t) { titles << t; };
                 callbacks.onNotification = [&](const QString &t, const QString &b) { notifications << t + "|" + b; };
                 v.setCallbacks(callbacks);
             });
    ASSERT_TRUE(shows(view, "ok"));
    // The text and the notification take different ways to the test, so seeing "ok" does not mean
    // that the handler has run.
    ASSERT_TRUE(waitUntil([&] { return !notifications.isEmpty(); }));
    EXPECT_EQ(titles, QStringList{QStringLiteral("mytitle")});
    EXPECT_EQ(notifications, QStringList{QStringLiteral("Build|done")});
}

// A child writing 300,000 titles and bells as fast as it can: the window keeps
// answering (its timers never stall for seconds; bench/ measures the real gap)
// and the view gets at most one title and one bell per frame, the last title last.
TEST_F(TerminalViewTest, ATitleFloodReachesTheViewOncePerFrame) {
    QStringList titles;
    int bells = 0;
    TerminalView *view = open(
        QStringLiteral("flood"),
        "awk 'BEGIN { for (i = 1; i <= 300000; i++) printf \"\\033]2;title %d\\007\\007\", i; printf \"flood-done\" }';"
        " sleep 30",
        [&](TerminalView &v) {
            TerminalCallbacks callbacks;
            callbacks.onTitleChange = [&](const QString &t) { titles << t; };
            callbacks.onBell = [&] { ++bells; };
            v.setCallbacks(callbacks);
        });
    QElapsedTimer clock;
    qint64 lastTick = 0, worstGap = 0;
    QTimer tick;
    // The timer shares the event loop with the terminal, so a late tick shows how long the loop
    // was held up: ticks at 10, 20 and 520 ms give a worst gap of 500.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worstGap = std::max(worstGap, now - lastTick);
        lastTick = now;
    });
    clock.start();
    tick.start(10);
    ASSERT_TRUE(shows(view, "flood-done"));
    // Titles may be skipped on the way, but the final one must still arrive, or the view would
    // keep an outdated title.
    ASSERT_TRUE(waitUntil([&] { return !titles.isEmpty() && titles.back() == QStringLiteral("title 300000"); }));
    tick.stop();
    // At about 16 ms a frame, a run of 1600 ms allows 100 updates, plus 2 for the partial frames
    // at either end.
    const qint64 frames = clock.elapsed() / 16 + 2;
    EXPECT_LT(worstGap, 2000);
    EXPECT_LE(titles.size(), frames);
    EXPECT_GE(bells, 1);
    EXPECT_LE(bells, frames);
}

TEST_F(TerminalViewTest, AHiddenTerminalsNotificationMarksItUnread) {
    // The child notifies once the file appears, after its view has gone.
    QTemporaryDir dir;
    // The file is the test's signal to the child: creating it after the view is deleted ensures
    // that the notification comes while no view shows the terminal.
    const QString go = dir.filePath(QStringLiteral("go"));
    QStringList shown;
    TerminalView *view = open(QStringLiteral("hidden"),
                              "printf started; while [ ! -e '" + go +
                                  "' ]; do sleep 0.05; done; printf '\\033]777;notify;Build;done\\007'; sleep 30",
                              [&](TerminalView &v) {
                                  TerminalCallbacks callbacks;
                                  callbacks.onNotification = [&](const QString &t, const QString &) { shown << t; };
                                  v.setCallbacks(callbacks);
                              });
    ASSERT_TRUE(shows(view, "started"));
    delete view;
    SurfaceNotificationStore &store = TerminalTest::startedServices().terminalSet().notifications();
    AppNotifications &toasts = TerminalTest::startedServices().toasts();
    // Toasts are shared by the whole program, so the test compares against the count from before
    // rather than expecting an empty list.
    const auto toastsBefore = toasts.toasts().size();
    QFile(go).open(QIODevice::WriteOnly);

    ASSERT_TRUE(waitUntil([&] { return store.unreadSurfaceIds().contains(QStringLiteral("hidden")); }));
    // The handler belonged to the deleted view and must not be called; the notification goes to
    // the store and the toasts instead.
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(store.notificationCountBySurfaceId().at(QStringLiteral("hidden")), 1);
    EXPECT_EQ(store.notificationsBySurfaceId().at(QStringLiteral("hidden")).body, QStringLiteral("done"));
    ASSERT_EQ(toasts.toasts().size(), toastsBefore + 1);
    EXPECT_EQ(toasts.toasts().back().title, QStringLiteral("Build"));
    EXPECT_EQ(toasts.toasts().back().message, QStringLiteral("done"));
    // TearDown empties only the registry, so the unread mark has to be removed here to stay out of
    // later tests.
    store.removeSurface(QStringLiteral("hidden"));
}

TEST_F(TerminalViewTest, ForegroundNamesFollowTheShell) {
    TerminalView *view = open(QStringLiteral("fg"), kBash);
    ASSERT_TRUE(shows(view, "ready>"));
    ASSERT_TRUE(focused(view));
    TerminalProcessTracker tracker(registry());
    std::vector<std::optional<QString>> names;
    tracker.registerTerminal(QStringLiteral("S1"), QStringLiteral("W1"), QStringLiteral("fg"),
                             [&](const QString &, const std::optional<QString> &name) { names.push_back(name); });
    EXPECT_TRUE(tracker.isRunning());
    // Calls tick() on each poll instead of relying on the tracker's own timer, and looks at the
    // latest report only. An empty name means that the shell itself is back in front.
    const auto reports = [&](const std::optional<QString> &name) {
        return waitUntil([&] {
            tracker.tick();
            return !names.empty() && names.back() == name;
        });
    };
    type(QStringLiteral("sleep 30"));
    EXPECT_TRUE(reports(QStringLiteral("sleep")));
    // Here the pty is in its normal mode, so the byte 03 interrupts sleep and the prompt returns.
    key(Qt::Key_C, Qt::ControlModifier, "\x03");
    EXPECT_TRUE(reports(std::nullopt));
    // -u NONE skips the user's vim configuration. The quit command is typed only once vim has been
    // reported, as it would otherwise go to the shell.
    type(QStringLiteral("vim -u NONE -N"));
    EXPECT_TRUE(reports(QStringLiteral("vim")));
    type(QStringLiteral(":q!"));
    EXPECT_TRUE(reports(std::nullopt));
    // At the prompt nothing more is reported.
    const size_t count = names.size();
    // Only changes are reported, so another tick with the shell still in front must add no entry.
    tracker.tick();
    EXPECT_EQ(names.size(), count);
    tracker.unregisterSurface(QStringLiteral("S1"));
    // Tracking started with the first registered terminal and stops when the last one is removed.
    EXPECT_FALSE(tracker.isRunning());
}

TEST_F(TerminalViewTest, AModelBackedSurfaceAttachesWhileShown) {
    // The surface is given a pointer to the transport. Declared first, the transport is destroyed
    // last and so outlives it.
    PlaceholderPTYTransport transport(QStringLiteral("banner\r\n"));
    QStringList titles;
    TerminalCallbacks callbacks;
    callbacks.onTitleChange = [&](const QString &title) { titles << title; };
    TerminalSurface surface(TerminalTest::startedServices().terminal(), &transport, QStringLiteral("model"),
                            "printf '\\033]2;from-view\\007'; sleep 30", {}, callbacks);
    EXPECT_EQ(surface.model().connectionState(), TerminalSurfaceConnectionState::disconnected);
    // Getting a parent item is what connects the transport: the state is already "connecting" when
    // the call returns, while the banner arrives later through the event loop.
    surface.setParentItem(window->contentItem());
    EXPECT_EQ(surface.model().connectionState(), TerminalSurfaceConnectionState::connecting);
    ASSERT_TRUE(waitUntil([&] { return surface.model().recentBytes() == "banner\r\n"; }));
    EXPECT_EQ(surface.model().connectionState(), TerminalSurfaceConnectionState::connected);
    // The banner came through the transport into the model; this title comes from the command's
    // own child, so both sources work side by side.
    ASSERT_TRUE(waitUntil([&] { return titles == QStringList{QStringLiteral("from-view")}; }));
    // Taking the surface out of the scene disconnects the transport at once, without waiting for
    // events.
    surface.setParentItem(nullptr);
    EXPECT_EQ(transport.connectionState(), TerminalSurfaceConnectionState::disconnected);
}
