// The helpers around terminals: the child environment of a new terminal, tmux names and command lines against a real
// tmux server (its own TMUX_TMPDIR), agent tools and their session watcher,
// terminal text cleaning and clipboard previews, the input records of wheel
// events and modifier keys, the surface notification store, and the
// transport-fed surface model with its runtime transport.
#include "terminal/ExternalAgentKind.h"
#include "terminal/ExternalAgentSessionWatcher.h"
#include "terminal/RuntimePTYTransport.h"
#include "terminal/SurfaceNotificationStore.h"
#include "terminal/TerminalClipboard.h"
#include "terminal/TerminalCommandLine.h"
#include "terminal/TerminalInput.h"
#include "terminal/TerminalLibraryCallbacks.h"
#include "terminal/TerminalSurfaceModel.h"
#include "terminal/TmuxControllerError.h"
#include "terminal/TmuxHelpers.h"

#include "notifications/AppNotifications.h"
#include "process/LoginShellEnvironment.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

using namespace Quenlark;
using namespace std::chrono_literals;

// ----------------------------------------------------------------- child environment

// Every terminal start reads our environment as it is then: a changed
// XDG_DATA_HOME reaches the next terminal's child, and going back to the
// first value costs no new login-shell capture.
TEST(TerminalChildEnvironment, FollowsOurEnvironmentAtEveryStart) {
    // qgetenv() returns a null array for an unset variable and an empty one for a variable set to
    // nothing. The restore at the end relies on that difference to unset the variable or write the
    // old value back.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/tmp/quenlark-terminal-first");
    EXPECT_EQ(terminalChildEnvironment().at("XDG_DATA_HOME"), "/tmp/quenlark-terminal-first");
    qputenv("XDG_DATA_HOME", "/tmp/quenlark-terminal-second");
    EXPECT_EQ(terminalChildEnvironment().at("XDG_DATA_HOME"), "/tmp/quenlark-terminal-second");
    // Returning to an earlier value must give that value and not the one used last, which a result
    // kept without regard to the environment would get wrong.
    qputenv("XDG_DATA_HOME", "/tmp/quenlark-terminal-first");
    EXPECT_EQ(terminalChildEnvironment().at("XDG_DATA_HOME"), "/tmp/quenlark-terminal-first");
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
}

// ----------------------------------------------------------------- tmux

TEST(TmuxHelpers, Names) {
    // Keys are lower-cased, and a run of other characters becomes a single hyphen: the space and
    // the slash each give one, " #" together gives one. Underscores survive inside a name but are
    // stripped at its ends, as hyphens are. Letters outside ASCII are kept and lower-cased too.
    // The part after the prefix is cut at 80 characters.
    const std::pair<std::string, std::string> sessions[] = {
        {"My Project/Branch #1", "qlk-my-project-branch-1"},
        {"a--b", "qlk-a-b"},
        {"a__b", "qlk-a__b"},
        {"-Dev_", "qlk-dev"},
        {"Überblick", "qlk-überblick"},
        {std::string(100, 'x'), "qlk-" + std::string(80, 'x')},
    };
    for (const auto &[key, name] : sessions)
        EXPECT_EQ(tmuxSessionName(key), name) << key;
    // Nothing left: the key's hash.
    EXPECT_EQ(tmuxSessionName(" /-_ "), "qlk-" + tmuxSocketName(" /-_ ").substr(9));
    EXPECT_EQ(tmuxSocketName("key").size(), 25u);
    // The name must depend on the key alone; otherwise a later call could not find the server that
    // an earlier one started.
    EXPECT_EQ(tmuxSocketName("key"), tmuxSocketName("key"));
    EXPECT_NE(tmuxSocketName("key"), tmuxSocketName("key2"));
}

TEST(TmuxHelpers, ErrorTexts) {
    EXPECT_EQ(TmuxControllerError::tmuxUnavailable().errorDescription(), "tmux is not available.");
    // An empty message falls back to a general sentence, while text that came with the failure is
    // shown as it is.
    EXPECT_EQ(TmuxControllerError::commandFailed("").errorDescription(), "tmux command failed.");
    EXPECT_EQ(TmuxControllerError::commandFailed("no server").errorDescription(), "no server");
}

// Needs an installed tmux: without one the test fails at the lookup below and is not skipped.
TEST(TmuxHelpers, CommandsTargetExactlyOnARealServer) {
    QTemporaryDir tmp;
    Environment environment = processEnvironment();
    // The server puts its socket under this directory, which keeps the test away from the user's
    // own tmux. Each call that should reach the server has to get this environment, or it would
    // look in another place.
    environment["TMUX_TMPDIR"] = tmp.path().toStdString();
    const auto tmux = resolveExecutablePath("tmux", environment, tmuxSearchDirectories());
    ASSERT_TRUE(tmux.has_value());
    const std::string socket = tmuxSocketName("helpers-test");

    // The equals sign makes tmux match the session name exactly instead of by prefix. For the
    // shell, the apostrophe in the name closes the quoted string, is added escaped, and opens the
    // string again.
    EXPECT_EQ(tmuxAttachCommand(socket, "it's", environment),
              "'" + *tmux + "' -L '" + socket + "' attach-session -t '=it'\\''s'");
    // A name that is blank after trimming, or a missing socket name below, gives no command at all
    // instead of one with an empty target.
    EXPECT_EQ(tmuxAttachCommand(socket, " \n", environment), std::nullopt);
    EXPECT_EQ(tmuxAttachCommand(std::nullopt, "s", environment), std::nullopt);

    // Returns the exit status of tmux. The session's command prints a greeting with the session
    // name and then sleeps, because tmux ends a session when its command finishes and the checks
    // below need it alive.
    const auto create = [&](const std::string &name) {
        return runProcessSync(*tmux,
                              {"-L", socket, "new-session", "-d", "-s", name, "-x", "80", "-y", "24",
                               "printf 'hello-%s\\n' " + name + "; sleep 60"},
                              environment)
            .status;
    };
    ASSERT_EQ(create("qlk-abc"), 0);
    // Uses the exact-match form itself; a plain name would let the check for one session succeed
    // through another with the same beginning.
    const auto hasSession = [&](const std::string &name) {
        return runProcessSync(*tmux, {"-L", socket, "has-session", "-t", "=" + name}, environment).status == 0;
    };
    // A name that is only a prefix of another session's touches nothing.
    tmuxKillSession(socket, "qlk-ab", environment);
    EXPECT_TRUE(hasSession("qlk-abc"));
    // If the target were matched by prefix, this would return the text of qlk-abc, so the failure
    // shows that reading is as strict as killing.
    const auto missing = tmuxCapturePane(socket, "qlk-ab", 10, environment);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), TmuxControllerError::Kind::commandFailed);

    // A detached new-session can return before its command has printed, hence the polling. The
    // spaces around the name in the capture call check that names are trimmed before they become a
    // target.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto text = tmuxCapturePane(socket, " qlk-abc ", 200, environment);
            return text && text->find("hello-qlk-abc") != std::string::npos;
        },
        20000));
    tmuxKillSession(socket, " qlk-abc", environment);
    EXPECT_FALSE(hasSession("qlk-abc"));
    // Ends a server that is still up before its temporary directory is removed. The result is
    // ignored, since tmux normally leaves by itself when its last session is gone.
    runProcessSync(*tmux, {"-L", socket, "kill-server"}, environment);
}

// ---------------------------------------------------------------- agents

TEST(ExternalAgentKind, DetectionFilesAndResumeCommands) {
    using ExternalAgent::detect;
    // The tool is recognised by the last path component of the command word. A leading env is
    // skipped along with its assignments and options, and quotes keep a path with spaces in one
    // word. Other launchers are not looked through, so "npx claude" yields nothing.
    EXPECT_EQ(detect("/opt/bin/codex"), ExternalAgentKind::codex);
    EXPECT_EQ(detect("env A=1 -i kimi chat"), ExternalAgentKind::kimi);
    EXPECT_EQ(detect("\"/Apps/My Tools/claude\" --model x"), ExternalAgentKind::claude);
    EXPECT_EQ(detect("npx claude"), std::nullopt);
    EXPECT_EQ(detect("env A=1 -i"), std::nullopt);
    EXPECT_EQ(detect("  "), std::nullopt);

    const std::string uuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    // A claude file is the id plus a lower-case ".jsonl"; a codex file also needs the "rollout-"
    // prefix and carries the id at its end. The last row is a name that claude would accept, which
    // shows that the rule follows the tool and not the name alone.
    const struct {
        ExternalAgentKind kind;
        std::string name;
        std::optional<std::string> id;
    } files[] = {
        {ExternalAgentKind::claude, uuid + ".jsonl", uuid},
        {ExternalAgentKind::claude, "notes.jsonl", std::nullopt},
        {ExternalAgentKind::claude, "0F8FAD5B-D9CB-469F-A165.jsonl", std::nullopt},
        {ExternalAgentKind::claude, uuid + ".JSONL", std::nullopt},
        {ExternalAgentKind::codex, "rollout-2025-01-02T10-11-12-" + uuid + ".jsonl", uuid},
        {ExternalAgentKind::codex, "2025-01-02T10-11-12-" + uuid + ".jsonl", std::nullopt},
        {ExternalAgentKind::codex, "rollout-a-b-c.jsonl", std::nullopt},
        {ExternalAgentKind::gemini, uuid + ".jsonl", std::nullopt},
    };
    for (const auto &f : files)
        EXPECT_EQ(ExternalAgent::sessionIdFromFileName(f.kind, f.name), f.id) << f.name;

    // Surrounding spaces and trailing slashes go before the remaining slashes turn into hyphens,
    // yet the root directory still keeps its one hyphen.
    EXPECT_EQ(ExternalAgent::claudeProjectDirectoryName(" /Users/ana/work/app// "), "-Users-ana-work-app");
    EXPECT_EQ(ExternalAgent::claudeProjectDirectoryName("/"), "-");

    // For claude an existing --resume is dropped in either spelling and the new one is appended at
    // the end. For codex the id comes right after the resume word: "old" is replaced, but "--last"
    // starts with a hyphen and is kept as an option. Words are quoted again where they need it. A
    // blank id, a command without the tool, or gemini leaves the text exactly as it was, spaces
    // included.
    const struct {
        ExternalAgentKind kind;
        std::string id, command, expected;
    } resumes[] = {
        {ExternalAgentKind::claude, "ID", "env FOO=1 claude --model x --resume old",
         "env FOO=1 claude --model x --resume ID"},
        {ExternalAgentKind::claude, "ID", "claude --resume=old -p 'fix the bug'",
         "claude -p 'fix the bug' --resume ID"},
        {ExternalAgentKind::codex, "ID", "codex resume old --full-auto", "codex resume ID --full-auto"},
        {ExternalAgentKind::codex, "ID", "codex resume --last", "codex resume ID --last"},
        {ExternalAgentKind::codex, "ID", "\"/opt/my tools/codex\" \"a b\"", "'/opt/my tools/codex' resume ID 'a b'"},
        {ExternalAgentKind::claude, " ", " claude ", " claude "},
        {ExternalAgentKind::claude, "ID", "env A=1", "env A=1"},
        {ExternalAgentKind::gemini, "ID", "gemini", "gemini"},
    };
    for (const auto &r : resumes)
        EXPECT_EQ(ExternalAgent::resumeCommand(r.kind, r.id, r.command), r.expected) << r.command;
}

namespace {

// A directory listing held in memory. It ignores which directory is asked for and reports every
// directory as present. The overrides take the lock but the tests fill the list without it, so
// that has to happen before the watcher starts.
class FakeFiles : public SessionWatcherFileSystem {
public:
    std::vector<std::pair<std::string, SessionWatcherTime>> files; // listing order
    std::vector<std::string> contentsOfDirectory(const std::string &) const override {
        std::lock_guard lock(mutex);
        std::vector<std::string> names;
        for (const auto &f : files)
            names.push_back(f.first);
        return names;
    }
    bool directoryExists(const std::string &) const override { return true; }
    // Compares the end of the path, so a file is found under whatever directory the watcher
    // builds. The slash in the comparison stops a listed name from matching the tail of a longer
    // one.
    std::optional<SessionWatcherTime> creationTime(const std::string &path) const override {
        std::lock_guard lock(mutex);
        for (const auto &f : files)
            if (path.ends_with("/" + f.first))
                return f.second;
        return std::nullopt;
    }
    // Mutable because the overrides are const and still have to lock it.
    mutable std::mutex mutex;
};

// Time moves only by the watcher's sleeps.
class FakeClock : public SessionWatcherClock {
public:
    // The tests pass the launch time as the start, so the watcher begins with no time elapsed.
    explicit FakeClock(SessionWatcherTime start) : m_now(start) {}
    SessionWatcherTime now() const override {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    // Moves the clock forward by the whole duration and returns without real waiting, which lets a
    // time-out be reached at once. The result is true when the sleep ran its length and false when
    // the wake condition holds.
    bool sleep(std::chrono::nanoseconds duration, std::condition_variable &, std::mutex &mutex,
               const std::function<bool()> &wake) const override {
        {
            // This lock is released before the caller's mutex is taken below. The two are not held
            // together here, so a caller that asks for now() while holding its own mutex cannot
            // deadlock with a sleep.
            std::lock_guard lock(m_mutex);
            m_now += std::chrono::duration_cast<SessionWatcherTime::duration>(duration);
        }
        // The wake condition is evaluated under the caller's mutex, as a wait on a condition
        // variable would do.
        std::lock_guard lock(mutex);
        return !wake();
    }

private:
    mutable std::mutex m_mutex;
    // Changed by the const sleep(), hence mutable.
    mutable SessionWatcherTime m_now;
};

} // namespace

TEST(ExternalAgentSessionWatcher, ReportsTheNewestNewSessionOnce) {
    const SessionWatcherTime launch = std::chrono::system_clock::now();
    const std::string a = "11111111-1111-1111-1111-111111111111", b = "22222222-2222-2222-2222-222222222222",
                      c = "33333333-3333-3333-3333-333333333333", d = "44444444-4444-4444-4444-444444444444";
    auto files = std::make_shared<FakeFiles>();
    // Two files remain after the filters, c and d, and d is the newer by one second. The two files
    // with later times must not win: b is in the excluded set, and notes.jsonl does not yield an
    // id.
    files->files = {{a + ".jsonl", launch - 3s},   // before the launch: ignored
                    {b + ".jsonl", launch + 5s},   // excluded: ignored
                    {c + ".jsonl", launch - 1s},   // within the 2 s margin
                    {d + ".jsonl", launch},        // older than c? no: newer
                    {"notes.jsonl", launch + 9s}}; // no session id
    std::vector<std::string> found;
    int timeouts = 0;
    // Declared after the variables that its callbacks refer to, so it is destroyed before them.
    ExternalAgentSessionWatcher watcher(
        {ExternalAgentKind::claude, "/w", launch, {b}, 30, 0.5}, files, std::make_shared<FakeClock>(launch),
        [&](const std::string &id) { found.push_back(id); }, [&] { ++timeouts; });
    watcher.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !found.empty(); }, 10000));
    // Leaves time for an unwanted second report, such as c after d, to arrive before the list is
    // compared.
    QTest::qWait(50);
    EXPECT_EQ(found, std::vector<std::string>{d});
    EXPECT_EQ(timeouts, 0);
}

TEST(ExternalAgentSessionWatcher, TimesOutCancelsAndHasNoDirectoryForSomeTools) {
    const SessionWatcherTime launch = std::chrono::system_clock::now();
    auto files = std::make_shared<FakeFiles>();
    auto clock = std::make_shared<FakeClock>(launch);
    // Both counters run through all four blocks, so the waits look for 1 and then 2, and the last
    // check covers the cancelled watchers as well. The file list stays empty, so there is nothing
    // to find.
    int timeouts = 0, found = 0;
    {
        ExternalAgentSessionWatcher watcher(
            {ExternalAgentKind::codex, "/w", launch, {}, 30, 0.5}, files, clock, [&](const std::string &) { ++found; },
            [&] { ++timeouts; });
        watcher.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return timeouts == 1; }, 10000));
    }
    {
        // This tool ends in the same time-out callback as one whose directory stays empty, so
        // callers have a single path to handle. The clock is shared with the block above and has
        // already moved on.
        ExternalAgentSessionWatcher watcher(
            {ExternalAgentKind::gemini, "/w", launch, {}, 30, 0.5}, files, clock, [&](const std::string &) { ++found; },
            [&] { ++timeouts; });
        watcher.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return timeouts == 2; }, 10000));
    }
    {
        // Cancelled before it starts: it never runs.
        ExternalAgentSessionWatcher watcher(
            {ExternalAgentKind::codex, "/w", launch, {}, 30, 0.5}, files, std::make_shared<LiveSessionWatcherClock>(),
            [&](const std::string &) { ++found; }, [&] { ++timeouts; });
        watcher.cancel();
        watcher.start();
    }
    {
        // Cancelled while it sleeps (real clock): it ends without a call.
        ExternalAgentSessionWatcher watcher(
            {ExternalAgentKind::codex, "/w", launch, {}, 30, 60}, files, std::make_shared<LiveSessionWatcherClock>(),
            [&](const std::string &) { ++found; }, [&] { ++timeouts; });
        watcher.start();
        watcher.cancel();
    }
    // A callback from one of the cancelled watchers would have to show up in this time. The count
    // of 2 comes entirely from the first two blocks.
    QTest::qWait(50);
    EXPECT_EQ(timeouts, 2);
    EXPECT_EQ(found, 0);
}

TEST(ExternalAgentSessionWatcher, LiveFilesHaveABirthOrModificationTime) {
    QTemporaryDir directory;
    const std::string path = directory.path().toStdString() + "/x.jsonl";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is examined.
    std::ofstream(path) << "{}";
    LiveSessionWatcherFileSystem files;
    const auto created = files.creationTime(path);
    ASSERT_TRUE(created.has_value());
    // A wide margin, as the point is only that the time is a recent one on the system clock and
    // not zero or on another time scale.
    EXPECT_LT(std::chrono::abs(*created - std::chrono::system_clock::now()), 60s);
    EXPECT_EQ(files.contentsOfDirectory(directory.path().toStdString()), std::vector<std::string>{"x.jsonl"});
    // The path leads below a regular file, so it cannot be listed; the result is an empty list and
    // no exception.
    EXPECT_EQ(files.contentsOfDirectory(path + "/missing"), std::vector<std::string>{});
    EXPECT_EQ(files.creationTime(path + ".missing"), std::nullopt);
}

// ------------------------------------------------------- text and clipboard

TEST(TerminalText, CleaningAndPreviews) {
    EXPECT_EQ(cleanTerminalText("a\x01"
                                "b\x7f"
                                "c\xc2\x85"
                                "d\u202Ee"),
              QStringLiteral("abcde"));
    // Text is cut at 256 characters, and a null pointer in the next check counts as empty text.
    EXPECT_EQ(cleanTerminalText(std::string(300, 'x').c_str()).size(), 256);
    EXPECT_EQ(cleanTerminalText(nullptr), QString());
    // One character over the limit: the first 1000 stay and the dots are added on top, which makes
    // 1003.
    EXPECT_EQ(TerminalClipboard::preview(QString(1001, u'x')), QString(1000, u'x') + "...");
    EXPECT_EQ(TerminalClipboard::preview(QStringLiteral(" \n ")), QStringLiteral("Clipboard preview is empty."));
    EXPECT_EQ(TerminalClipboard::consentInformativeText(7, "t"),
              QStringLiteral("A terminal process is requesting clipboard access.\n\nt"));
    // An entry without a type or without data is dropped, so four entries become two and the image
    // moves up to index 1. The parameters after the semicolon do not keep the first one from being
    // accepted.
    const qlt_clipboard_content_s contents[] = {
        {"text/plain;charset=utf-8", "p"}, {nullptr, "x"}, {"text/html", nullptr}, {"image/png", "i"}};
    const auto items = TerminalClipboard::items(contents, 4);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1], (TerminalClipboard::Item{"image/png", "i"}));
    // Plain text is chosen for the preview even when another type comes before it.
    EXPECT_EQ(TerminalClipboard::writePreviewText({{"image/png", "i"}, {"text/plain", "p"}}), QStringLiteral("p"));
}

// ------------------------------------------------------------------ input

// A precise (touchpad) delta is points, sent doubled (3 points go as 6); a
// wheel notch is one step; the scroll modifier bits carry precision and the
// momentum phase, and the debug line names what is sent.
TEST(TerminalInput, WheelDeltasAndTheirDebugLine) {
    struct Case {
        QPoint pixel, angle;
        Qt::ScrollPhase phase;
        double dx, dy;
        int mods;
        const char *line;
    };
    // A pixel delta, where there is one, decides and the angle is ignored: 3 points give 6
    // although the angle says 36. Without it the angle is divided by 120, Qt's value for one
    // notch, so 240 gives 2 and 60 gives 0.5. In the bits, 1 is precision and the momentum value
    // sits one place higher: 1 | (3 << 1) is 7.
    const Case cases[] = {
        {{0, 3}, {0, 36}, Qt::ScrollUpdate, 0, 6, 1, "scrollWheel dx=0 dy=6 precision=true phase=2 momentum=0 mods=1"},
        {{-4, 1},
         {-48, 12},
         Qt::ScrollMomentum,
         -8,
         2,
         1 | (3 << 1),
         "scrollWheel dx=-8 dy=2 precision=true phase=4 momentum=3 mods=7"},
        {{},
         {0, -120},
         Qt::NoScrollPhase,
         0,
         -1,
         0,
         "scrollWheel dx=0 dy=-1 precision=false phase=0 momentum=0 mods=0"},
        {{},
         {240, 60},
         Qt::NoScrollPhase,
         2,
         0.5,
         0,
         "scrollWheel dx=2 dy=0.5 precision=false phase=0 momentum=0 mods=0"},
    };
    for (const Case &c : cases) {
        const auto input = TerminalInput::wheelInput(c.pixel, c.angle, c.phase);
        EXPECT_EQ(input.dx, c.dx) << c.line;
        EXPECT_EQ(input.dy, c.dy) << c.line;
        EXPECT_EQ(input.mods, c.mods) << c.line;
        // The phase in the text is Qt's own number, 2 for an update and 4 for momentum, and is not
        // the same as the momentum value packed into the bits.
        EXPECT_EQ(TerminalInput::wheelLogLine(input, c.phase), c.line);
    }
}

// A modifier key on its own reaches the library as its own key, with its
// bits held while it is pressed (the right-hand key's right-side bit too)
// whatever the platform put in the event's modifiers.
TEST(TerminalInput, ModifierKeysOnTheirOwn) {
    struct Case {
        const char *name;
        int key;
        // Tells left from right: Qt reports Key_Shift for both shift keys, while the keysym
        // differs (0xffe1 and 0xffe2).
        quint32 keysym;
        Qt::KeyboardModifiers modifiers;
        bool press;
        qlt_input_key_e code;
        qlt_input_mods_t mods;
    };
    // The modifiers of the event may lag behind the key. For "left shift down" they are still
    // empty and the bit is added; for "right shift up" they still contain shift and it is taken
    // away. Bits of other held keys pass through, so releasing alt with control held leaves
    // control.
    const Case cases[] = {
        {"left shift down", Qt::Key_Shift, 0xffe1, {}, true, QLT_KEY_SHIFT_LEFT, QLT_MODS_SHIFT},
        {"right shift down", Qt::Key_Shift, 0xffe2, Qt::ShiftModifier, true, QLT_KEY_SHIFT_RIGHT,
         QLT_MODS_SHIFT | QLT_MODS_SHIFT_RIGHT},
        {"right shift up", Qt::Key_Shift, 0xffe2, Qt::ShiftModifier, false, QLT_KEY_SHIFT_RIGHT, QLT_MODS_NONE},
        {"right control down with shift held", Qt::Key_Control, 0xffe4, Qt::ShiftModifier, true, QLT_KEY_CTRL_RIGHT,
         QLT_MODS_SHIFT | QLT_MODS_CTRL | QLT_MODS_CTRL_RIGHT},
        {"left alt up, control still held", Qt::Key_Alt, 0xffe9, Qt::AltModifier | Qt::ControlModifier, false,
         QLT_KEY_ALT_LEFT, QLT_MODS_CTRL},
        {"AltGr is the right alt",
         Qt::Key_AltGr,
         0xfe03,
         {},
         true,
         QLT_KEY_ALT_RIGHT,
         QLT_MODS_ALT | QLT_MODS_ALT_RIGHT},
        {"right super", Qt::Key_Super_R, 0xffec, {}, true, QLT_KEY_SUPER_RIGHT, QLT_MODS_SUPER | QLT_MODS_SUPER_RIGHT},
        {"caps lock", Qt::Key_CapsLock, 0xffe5, {}, true, QLT_KEY_CAPS_LOCK, QLT_MODS_CAPS},
    };
    for (const Case &c : cases) {
        const auto key = TerminalInput::modifierKey(c.key, c.keysym);
        ASSERT_TRUE(key) << c.name;
        const qlt_input_key_s record = TerminalInput::modifierKeyRecord(*key, c.modifiers, c.press);
        EXPECT_EQ(record.action, c.press ? QLT_INPUT_PRESS : QLT_INPUT_RELEASE) << c.name;
        EXPECT_EQ(record.keycode, uint32_t(c.code)) << c.name;
        EXPECT_EQ(record.mods, c.mods) << c.name;
        // Control and super are never marked as consumed, everything else in mods is. For right
        // control with shift held, shift and the right-side bit remain.
        EXPECT_EQ(record.consumed_mods, c.mods & ~qlt_input_mods_t(QLT_MODS_CTRL | QLT_MODS_SUPER)) << c.name;
        EXPECT_EQ(record.text, nullptr) << c.name;
    }
    // Num lock and ordinary letters are not treated as modifier keys here and give an empty
    // result.
    EXPECT_FALSE(TerminalInput::modifierKey(Qt::Key_NumLock, 0xff7f));
    EXPECT_FALSE(TerminalInput::modifierKey(Qt::Key_A, 0x61));
}

// --------------------------------------------------------- notifications

TEST(SurfaceNotificationStore, MarksToastsAndOrder) {
    AppNotifications toasts(nullptr);
    // Captured by reference in the clock function below, so assigning to it moves the store's time
    // without waiting.
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    SurfaceNotificationStore store(toasts, [&] { return now; });
    // Only A gets a workspace. B stays without one, which is what lets the query for W further
    // down pass over B although B is newer.
    store.setSurfaceWorkspaceId("A", "W");
    // A title and a body that are blank are replaced by the default texts, so the toast never
    // appears empty.
    store.post("A", "  ", "");
    ASSERT_EQ(toasts.toasts().size(), 1u);
    EXPECT_EQ(toasts.toasts()[0].title, QStringLiteral("Terminal"));
    EXPECT_EQ(toasts.toasts()[0].message, QStringLiteral("Terminal needs attention."));
    EXPECT_TRUE(store.unreadSurfaceIds().contains("A"));

    // Moving the time on makes B clearly later than A, as "latest" is decided between the two
    // surfaces.
    now = now.addSecs(5);
    store.post("B", "Build", " done ");
    store.post("B", "Build", "again");
    // The count goes up with each post, but only the last notification of a surface is kept, which
    // is why the body read below is "again".
    EXPECT_EQ(store.notificationCountBySurfaceId().at("B"), 2);
    EXPECT_EQ(store.latestUnreadSurfaceId(), QStringLiteral("B"));
    EXPECT_EQ(store.latestUnreadSurfaceId(QStringLiteral("W")), QStringLiteral("A"));
    // Reading clears the unread state and the count and hands "latest" back to A; the stored
    // notification itself remains available.
    store.markRead("B");
    EXPECT_EQ(store.latestUnreadSurfaceId(), QStringLiteral("A"));
    EXPECT_FALSE(store.notificationCountBySurfaceId().contains("B"));
    EXPECT_EQ(store.notificationsBySurfaceId().at("B").body, QStringLiteral("again"));

    // On the focused surface: the indicator, no toast, not unread.
    store.setFocusedSurface("A", "W");
    // Taken after focusing and before the post, so that the comparison sees only what the post
    // adds.
    const size_t toastCount = toasts.toasts().size();
    store.post("A", "t", "b");
    EXPECT_EQ(toasts.toasts().size(), toastCount);
    EXPECT_TRUE(store.focusedIndicatorSurfaceIds().contains("A"));
    EXPECT_FALSE(store.unreadSurfaceIds().contains("A"));
    // Neither surface is unread at this point, so it is the indicator on A that still marks the
    // workspace.
    EXPECT_TRUE(store.workspaceHasUnread("W"));
    // Removing the surface takes its indicator and the surface focus with it, but the focused
    // workspace stays set.
    store.removeSurface("A");
    EXPECT_EQ(store.focusedSurfaceId(), std::nullopt);
    EXPECT_EQ(store.focusedWorkspaceId(), QStringLiteral("W"));
    EXPECT_FALSE(store.workspaceHasUnread("W"));
    // With a workspace in focus and no surface, the flash still produces a toast, titled for the
    // workspace.
    store.flashFocusedPane(0.75);
    EXPECT_EQ(toasts.toasts().back().title, QStringLiteral("Workspace"));
}

// ---------------------------------------------------- model and transports

namespace {

// A transport whose handlers the test drives.
class ScriptedTransport : public TerminalPTYTransport {
public:
    // Keeps the two handlers so that the test can deliver output and the close whenever it likes;
    // calling them before start() would call empty functions. The connection is reported as up at
    // once.
    void start(BytesHandler onBytes, ClosedHandler onClosed) override {
        bytes = std::move(onBytes);
        closed = std::move(onClosed);
        setConnectionState(TerminalSurfaceConnectionState::connected);
    }
    void write(const QByteArray &b) override { written += b; }
    void resize(std::uint16_t, std::uint16_t) override {}
    void reconnect() override {}
    void stop() override {
        ++stops;
        setConnectionState(TerminalSurfaceConnectionState::disconnected);
    }
    BytesHandler bytes;
    ClosedHandler closed;
    // Collects what the model sends; the test ends by checking that it is still empty, which
    // covers "lost" and "after" together.
    QByteArray written;
    int stops = 0;
};

} // namespace

TEST(TerminalSurfaceModel, BatchesOutputAndKeepsABoundedHistory) {
    bool exited = false;
    TerminalCallbacks callbacks;
    callbacks.onProcessExited = [&] { exited = true; };
    TerminalSurfaceModel model(callbacks);
    ScriptedTransport transport;
    // Input without a transport is discarded, not queued for the one attached next.
    model.write("lost"); // nothing attached yet
    model.attach(&transport);
    // The transport reports connected as soon as it is started, but the model shows it only after
    // the event loop has run.
    EXPECT_EQ(model.connectionState(), TerminalSurfaceConnectionState::connecting);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.connectionState() == TerminalSurfaceConnectionState::connected; }));

    transport.bytes(QByteArray(100, 'a'));
    transport.bytes(QByteArray(100, 'b'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.debugIncomingChunkCount() == 2; }));
    EXPECT_EQ(model.recentBytes().size(), 0); // waiting for the 16 ms flush
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.recentBytes().size() == 200; }));
    // Two incoming chunks were published as one: the 200 bytes were gathered until the flush.
    EXPECT_EQ(model.debugPublishedChunkCount(), 1);

    transport.bytes(QByteArray(4096, 'c')); // the threshold publishes at once
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.debugIncomingChunkCount() == 3; }));
    // 200 + 4096 = 4296, checked without waiting for the flush.
    EXPECT_EQ(model.recentBytes().size(), 4296);

    transport.bytes(QByteArray(70000, 'd')); // longer than the cap: kept whole
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.debugIncomingChunkCount() == 4; }));
    EXPECT_EQ(model.recentBytes().size(), 70000);
    // The counter goes by the excess over the 65536-byte cap: 4296 + 70000 - 65536 = 8760. The
    // history itself gives up the 4296 older bytes and keeps the new chunk undivided.
    EXPECT_EQ(model.debugDroppedByteCount(), 4296 + 70000 - 65536);

    // Below the threshold, so these bytes may still be pending when the close arrives; they must
    // not be lost with it.
    transport.bytes(QByteArray(1000, 'e'));
    transport.closed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return exited; }));
    EXPECT_TRUE(model.isClosed());
    model.stop(); // publishes what was pending first
    // Now the cap applies: 70000 + 1000 bytes are trimmed from the front to 65536, and the newest
    // output stays at the end.
    EXPECT_EQ(model.recentBytes().size(), 65536);
    EXPECT_TRUE(model.recentBytes().endsWith(QByteArray(1000, 'e')));
    // The close from the transport's side does not stop it a second time; the one stop comes from
    // the model's stop().
    EXPECT_EQ(transport.stops, 1);
    model.write("after");
    EXPECT_TRUE(transport.written.isEmpty());
}

namespace {

class FakePty : public RuntimePTYHandle {
public:
    // The number identifies this terminal in runtime events, which carry it as "handle" in their
    // payload.
    explicit FakePty(std::uint64_t h) : m_handle(h) {}
    std::uint64_t handle() const override { return m_handle; }
    std::expected<void, QuenlarkRuntimeError> write(std::string_view) override { return {}; }
    std::expected<void, QuenlarkRuntimeError> resize(std::uint16_t, std::uint16_t) override { return {}; }
    void detach() override {}

private:
    std::uint64_t m_handle;
};

class FakeSession : public RuntimePTYSessionProviding {
public:
    // How many attach calls fail before they succeed. It is lowered on successful calls too and
    // may go below zero, which the comparison with zero allows for.
    int failuresLeft = 0;
    int attaches = 0;
    EventHandler handler;
    std::expected<std::shared_ptr<RuntimePTYHandle>, QuenlarkRuntimeError> attachPTY(const std::string &) override {
        ++attaches;
        if (failuresLeft-- > 0)
            return std::unexpected(QuenlarkRuntimeError(-1, "no terminal"));
        // Each successful attach returns handle 7, so events written for 7 fit after a reconnect
        // as well.
        return std::make_shared<FakePty>(7);
    }
    // Holds a single listener, the latest, which the test calls directly to play the runtime's
    // part. Removing clears it whatever id is given.
    QUuid addEventListener(EventHandler h) override {
        handler = std::move(h);
        return QUuid::createUuid();
    }
    void removeEventListener(const QUuid &) override { handler = nullptr; }
};

// Fires at once (on the next loop turn) and records the delays asked for.
class ImmediateSleeper : public RuntimePTYSleeper {
public:
    std::vector<long> delays;
    // The zero timer runs the retry from the event loop and not inside schedule(), so the
    // transport has finished its current step first. The returned cancel function does nothing: a
    // retry once scheduled will fire.
    std::function<void()> schedule(std::chrono::seconds delay, std::function<void()> fire) override {
        delays.push_back(long(delay.count()));
        QTimer::singleShot(0, std::move(fire));
        return [] {};
    }
};

} // namespace

TEST(RuntimePTYTransport, RetriesWithBackOffUntilTheBudgetIsSpent) {
    auto session = std::make_shared<FakeSession>();
    auto sleeper = std::make_shared<ImmediateSleeper>();
    // One first attempt and five retries make six, so all of them fail and a seventh would
    // succeed.
    session->failuresLeft = 6;
    RuntimePTYTransport transport(session, "remote", sleeper);
    int closes = 0;
    transport.start([](const QByteArray &) {}, [&] { ++closes; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return closes == 1; }));
    // The wait doubles from one second for each of the five retries, and the closed handler is
    // called once, after the last of them has failed.
    EXPECT_EQ(sleeper->delays, (std::vector<long>{1, 2, 4, 8, 16}));
    EXPECT_EQ(session->attaches, 6);
    EXPECT_EQ(transport.connectionState(), TerminalSurfaceConnectionState::disconnected);

    // A manual reconnect starts over; data of another handle is ignored.
    QByteArray received;
    transport.stop();
    transport.start([&](const QByteArray &b) { received += b; }, [] {});
    // Checked with no waiting: when the attach succeeds, start() returns already connected.
    ASSERT_EQ(transport.connectionState(), TerminalSurfaceConnectionState::connected);
    session->handler({RuntimeEvent::Kind::ptyData, R"({"handle":8,"bytes":"other"})"});
    session->handler({RuntimeEvent::Kind::ptyData, R"({"handle":7,"bytes":"mine"})"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }));
    // Extra time for the data of handle 8 to turn up if it had been let through.
    QTest::qWait(20);
    EXPECT_EQ(received, QByteArray("mine"));
    // A close without a payload closes whatever is attached.
    session->handler({RuntimeEvent::Kind::ptyClosed, std::nullopt});
    // Eight is six failures, the manual start and the new attach after the close, so a lost
    // terminal is attached again without help.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->attaches == 8; }));
    EXPECT_EQ(transport.connectionState(), TerminalSurfaceConnectionState::connected);
    // A successful attach clears the count, giving the next loss the full number of retries.
    EXPECT_EQ(transport.reconnectAttempts(), 0);
}
