// Effective bindings across the settings file, the user's saved bindings and
// the defaults; the conflict report; the watched settings file.
#include "support/RecordingSystemLogSink.h"

#include "commands/KeyboardShortcutSettings.h"
#include "commands/KeyboardShortcutSettingsFileStore.h"
#include "foundation/AppSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

using namespace Quenlark;

namespace {

// Checks which binding is in force when the settings file, the user's saved bindings and the
// defaults differ, and what is logged or signalled on the way. A test usually writes the JSON
// file, builds a file store over it and, where layering matters, a KeyboardShortcutSettings over
// the store and the app settings. Later edits reach the store by an explicit reload or through its
// file watch. The fixture keeps both files in a temporary directory of its own, so tests share no
// saved bindings.
StoredShortcut storedBinding(std::string key, bool command, bool shift = false) {
    StoredShortcut s;
    s.key = std::move(key);
    s.command = command;
    s.shift = shift;
    return s;
}

// Truncates and rewrites in place, so a watcher may catch the file empty. The QFile closes, and so
// flushes, on return. The ASSERT leaves this helper alone: after a failed open the calling test
// carries on.
void writeFile(const QString &path, const QByteArray &contents) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// Writes a temporary file and renames it over the path, as editors save.
void replaceFile(const QString &path, const QByteArray &contents) {
    // The temporary file sits beside its target, so the rename stays within one file system and
    // swaps the file in one step.
    const QString temp = path + QStringLiteral(".tmp");
    writeFile(temp, contents);
    // The C function is used because QFile::rename does not overwrite an existing file.
    ASSERT_EQ(::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()), 0);
}

// Counts lines, not occurrences: a line that holds the text twice adds one.
int countLines(const RecordingSystemLogSink &sink, const std::string &part) {
    int count = 0;
    for (const auto &line : sink.lines())
        count += line.text.find(part) != std::string::npos;
    return count;
}

// The member order matters: appSettings takes its path from dir, so dir has to be built first, and
// it is then destroyed last, after the settings have let go of their file.
class ShortcutSettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString settingsPath() const { return dir.filePath(QStringLiteral("config/quenlark/settings.json")); }
    AppSettings appSettings{dir.filePath(QStringLiteral("app.ini"))};
};

} // namespace

TEST_F(ShortcutSettingsTest, LayersFileOverUserOverDefault) {
    writeFile(settingsPath(), R"({"shortcuts":{"bindings":{"find":{"key":"o","command":true}}}})");
    // The file has to be written before this line, since the test never reloads. The watch tests
    // pass true here instead of false.
    KeyboardShortcutSettingsFileStore store(settingsPath(), false);
    KeyboardShortcutSettings settings(appSettings, &store);
    QSignalSpy changes(&settings, &KeyboardShortcutSettings::didChange);

    // Defaults everywhere else.
    EXPECT_EQ(settings.shortcut(ShortcutAction::commandPalette), defaultShortcut(ShortcutAction::commandPalette));
    EXPECT_EQ(settings.shortcut(ShortcutAction::find), storedBinding("o", true));

    // A saved binding wins over the default and is announced with its action.
    settings.save(storedBinding("y", true), ShortcutAction::commandPalette);
    EXPECT_EQ(settings.shortcut(ShortcutAction::commandPalette), storedBinding("y", true));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0).at(0).toString(), QStringLiteral("commandPalette"));
    // The revision moves in step with the signal: one announced change, revision 1.
    EXPECT_EQ(settings.revision(), 1u);

    // The file's action: the save is ignored and nothing is posted.
    settings.save(storedBinding("z", true), ShortcutAction::find);
    EXPECT_EQ(settings.shortcut(ShortcutAction::find), storedBinding("o", true));
    // The ignored save is not kept for later either. A saved binding lives under "shortcut." plus
    // the action's name, and no such entry appears.
    EXPECT_FALSE(appSettings.contains(QStringLiteral("shortcut.find")));
    EXPECT_EQ(changes.size(), 1);

    // Reset posts even without an entry; the file's binding stays.
    settings.reset(ShortcutAction::find);
    settings.reset(ShortcutAction::commandPalette);
    // One save and two resets make three signals. The reset of find counts although it had no
    // saved entry and its binding stays the same.
    EXPECT_EQ(changes.size(), 3);
    EXPECT_EQ(settings.revision(), 3u);
    EXPECT_EQ(settings.shortcut(ShortcutAction::commandPalette), defaultShortcut(ShortcutAction::commandPalette));
    EXPECT_EQ(settings.shortcut(ShortcutAction::find), storedBinding("o", true));
}

TEST_F(ShortcutSettingsTest, StoredNumberedAndBadEntries) {
    // With no store there is no file layer: a saved binding competes with the default alone.
    KeyboardShortcutSettings settings(appSettings, nullptr);
    // Written past save(), straight into the app settings and after the settings object was built,
    // so the lookup has to check what it finds there.
    appSettings.setValue(QStringLiteral("shortcut.selectWorkspaceByNumber"),
                         QByteArray(R"({"key":"4","option":true})"));
    // A numbered action has one binding for all its digits. The saved Alt+4 therefore reads back
    // as Alt+1: the modifier is kept and the digit becomes "1".
    StoredShortcut expected;
    expected.key = "1";
    expected.option = true;
    EXPECT_EQ(settings.shortcut(ShortcutAction::selectWorkspaceByNumber), expected);

    // A key that is no digit, text that is not JSON, and an object without a key. None may yield
    // half a binding; the default takes over whole.
    for (const char *bad : {R"({"key":"x","command":true})", "not json", R"({"command":true})"}) {
        appSettings.setValue(QStringLiteral("shortcut.selectWorkspaceByNumber"), QByteArray(bad));
        EXPECT_EQ(settings.shortcut(ShortcutAction::selectWorkspaceByNumber),
                  defaultShortcut(ShortcutAction::selectWorkspaceByNumber))
            << bad;
    }
    // A rejected save changes nothing.
    QSignalSpy changes(&settings, &KeyboardShortcutSettings::didChange);
    // X is no digit, so save() turns it down for a numbered action before anything is stored or
    // signalled.
    settings.save(storedBinding("x", true), ShortcutAction::selectSurfaceByNumber);
    EXPECT_EQ(changes.size(), 0);
    EXPECT_FALSE(appSettings.contains(QStringLiteral("shortcut.selectSurfaceByNumber")));
}

TEST_F(ShortcutSettingsTest, ConflictsLoggedOncePerDistinctSetInLinuxKeyNames) {
    ScopedRecordingSink sink;
    KeyboardShortcutSettings settings(appSettings, nullptr);
    // The defaults share no key in either focus.
    EXPECT_EQ(settings.conflictDescriptions(), std::vector<std::string>{});
    // The return value tells whether a line was logged; with no conflict there is nothing to log.
    EXPECT_FALSE(settings.logConflicts());

    // Split Right on Ctrl+E meets Use Selection for Find here and in a terminal.
    settings.save(storedBinding("e", true), ShortcutAction::splitRight);
    // One clash gives two entries, because a terminal adds Shift to a Ctrl chord: Ctrl+E for both
    // actions here becomes Ctrl+Shift+E for both there.
    const std::vector<std::string> both{"Ctrl+E: splitRight,useSelectionForFind",
                                        "Ctrl+Shift+E in a terminal: splitRight,useSelectionForFind"};
    EXPECT_EQ(settings.conflictDescriptions(), both);
    // The save has already logged the conflict by itself. Both entries share a single line, joined
    // by a semicolon, and asking again for the same set returns false.
    EXPECT_EQ(countLines(*sink, "Keyboard shortcut conflicts detected"), 1);
    EXPECT_EQ(countLines(*sink, "conflict=Ctrl+E: splitRight,useSelectionForFind; Ctrl+Shift+E in a terminal: "
                                "splitRight,useSelectionForFind"),
              1);
    EXPECT_FALSE(settings.logConflicts());

    // Ctrl+Alt+Shift+P meets only in a terminal (where the command palette's
    // Ctrl+Shift+P moves to it), and Ctrl+Q is the platform's Quit: both named.
    settings.reset(ShortcutAction::splitRight);
    StoredShortcut ctrlAltShiftP = storedBinding("p", true, true);
    ctrlAltShiftP.option = true;
    settings.save(ctrlAltShiftP, ShortcutAction::find);
    settings.save(storedBinding("q", true), ShortcutAction::jumpToUnread);
    // Ctrl+Shift+P already holds Shift, so a terminal adds Alt to it, and it lands on the chord
    // find was given. Ctrl+Q has no Shift yet and becomes Ctrl+Shift+Q, so that pair is listed for
    // both places.
    const std::vector<std::string> meetings{
        "Ctrl+Alt+Shift+P in a terminal: commandPaletteCommandMode,find",
        "Ctrl+Q: jumpToUnread,quit",
        "Ctrl+Shift+Q in a terminal: jumpToUnread,quit",
    };
    EXPECT_EQ(settings.conflictDescriptions(), meetings);
    for (const auto &line : sink->lines())
        EXPECT_EQ(line.text.find("\xE2\x8C\x98"), std::string::npos) << line.text; // never ⌘

    // No conflicts at all: nothing logged, and the memory is kept.
    settings.reset(ShortcutAction::find);
    settings.reset(ShortcutAction::jumpToUnread);
    // Taken after both resets, since the first one leaves a smaller set of conflicts that may be
    // logged as a new one.
    const int before = countLines(*sink, "Keyboard shortcut conflicts detected");
    EXPECT_TRUE(settings.conflictDescriptions().empty());
    EXPECT_FALSE(settings.logConflicts());
    EXPECT_EQ(countLines(*sink, "Keyboard shortcut conflicts detected"), before);
}

TEST_F(ShortcutSettingsTest, FileEntriesDirectMembersAndBadValues) {
    ScopedRecordingSink sink;
    struct Case {
        const char *name;
        const char *json;
        std::map<ShortcutAction, StoredShortcut> overrides;
        // The expected log lines without their prefix. Their number must match too, so an
        // unexpected extra warning fails the case.
        std::vector<std::string> lines;
    };
    // A bad entry is dropped alone and its neighbours still load. Entries beside "bindings" win
    // over those inside it. Several bad entries share one line that gives their number and names
    // the first, as with the three starting at splitDown. Empty text, a list and an object without
    // shortcuts are accepted silently.
    const std::vector<Case> cases{
        {"direct member wins",
         R"({"shortcuts":{"bindings":{"find":{"key":"a","command":true}},"find":{"key":"b","command":true}}})",
         {{ShortcutAction::find, storedBinding("b", true)}},
         {}},
        {"bindings as a list",
         R"({"shortcuts":{"bindings":[1],"find":{"key":"b","command":true}}})",
         {{ShortcutAction::find, storedBinding("b", true)}},
         {}},
        {"text value and unknown action",
         R"({"shortcuts":{"commandPalette":"cmd+p","nope":{"key":"x"},"find":{"key":"b","command":true}}})",
         {{ShortcutAction::find, storedBinding("b", true)}},
         {"ignoring invalid shortcut binding for 'commandPalette'", "ignoring unknown shortcut action 'nope'"}},
        {"numbered keys",
         R"({"shortcuts":{"selectSurfaceByNumber":{"key":"3","control":true},"selectWorkspaceByNumber":{"key":"x"}}})",
         {{ShortcutAction::selectSurfaceByNumber,
           [] {
               // The file's digit is folded like a saved one: "3" is kept as "1" with its
               // modifier.
               StoredShortcut s;
               s.key = "1";
               s.control = true;
               return s;
           }()}},
         {"ignoring invalid shortcut binding for 'selectWorkspaceByNumber'"}},
        // A key no keyboard produces leaves the built-in binding in place.
        {"a word as the key",
         R"({"shortcuts":{"splitDown":{"key":"notakey","command":true},"find":{"key":"b","command":true}}})",
         {{ShortcutAction::find, storedBinding("b", true)}},
         {"ignoring invalid shortcut binding for 'splitDown'"}},
        {"an empty key, a control character and a word as the chord key",
         R"({"shortcuts":{"splitDown":{"key":"","command":true},"splitRight":{"key":"\u0007"},)"
         R"("tmuxPrefix":{"key":"a","control":true,"chordKey":"space"}}})",
         {},
         {"ignoring invalid shortcut bindings for 3 actions (the first: 'splitDown')"}},
        {"one character beyond ASCII, the arrows and Return",
         R"({"shortcuts":{"find":{"key":"é","command":true},"focusLeft":{"key":"←","command":true},)"
         R"("findNext":{"key":"\r","command":true}}})",
         {{ShortcutAction::find, storedBinding("é", true)},
          {ShortcutAction::focusLeft, storedBinding("\xE2\x86\x90", true)},
          {ShortcutAction::findNext, storedBinding("\r", true)}},
         {}},
        {"empty file", "", {}, {}},
        {"a list", "[1,2]", {}, {}},
        {"no shortcuts", R"({"other":1})", {}, {}},
        {"malformed", "{", {}, {"failed to load"}},
    };
    for (const auto &c : cases) {
        writeFile(settingsPath(), c.json);
        const auto before = sink->lines().size();
        // A new store per case has no earlier bindings to fall back on, which is why the malformed
        // file ends with none.
        KeyboardShortcutSettingsFileStore store(settingsPath(), false);
        EXPECT_EQ(store.overrides(), c.overrides) << c.name;
        const auto lines = sink->lines();
        EXPECT_EQ(lines.size() - before, c.lines.size()) << c.name;
        // The count runs over the whole sink, not just this case's lines, so the expected texts
        // have to differ between cases; a repeated one would be found twice.
        for (const auto &expected : c.lines)
            EXPECT_EQ(countLines(*sink, "[KeyboardShortcutSettingsFileStore] " + expected), 1) << c.name;
    }
    // "bindings" itself never counts as an unknown action.
    EXPECT_EQ(countLines(*sink, "'bindings'"), 0);
}

// A file that does not parse (a save cut short, a stray comma) is told with
// its path and the parser's line and column, once however often it is
// reloaded, and the bindings loaded before stay in force until a good file.
TEST_F(ShortcutSettingsTest, BrokenFileKeepsLastGoodBindingsAndNamesThePlace) {
    ScopedRecordingSink sink;
    const QByteArray good = R"({"shortcuts":{"find":{"key":"o","command":true}}})";
    writeFile(settingsPath(), good);
    KeyboardShortcutSettingsFileStore store(settingsPath(), false);
    QSignalSpy failures(&store, &KeyboardShortcutSettingsFileStore::loadFailed);
    QSignalSpy changes(&store, &KeyboardShortcutSettingsFileStore::overridesChanged);
    // What every broken file below has to leave in force.
    const ShortcutOverrides lastGood{{ShortcutAction::find, storedBinding("o", true)}};
    ASSERT_EQ(store.overrides(), lastGood);
    EXPECT_EQ(store.loadProblem(), QString());

    struct Case {
        const char *name;
        QByteArray text;
        std::string place;
    };
    // Columns count from 1. In the trailing comma case the comma is character 32, so the brace
    // that should not follow it is at 33. On the second line of the overflow case 1e400 starts at
    // column 17. A lone "{" fails just past its end, at column 2. The scalar is valid JSON of the
    // wrong kind, so it has no place to name.
    const std::vector<Case> cases{
        {"truncated after the first line", "{\n  \"shortcuts\": {\n",
         "line 3, column 1: unexpected end of input; expected string literal"},
        {"an open object", "{", "line 1, column 2: "},
        {"a trailing comma", "{\"shortcuts\":{\"find\":{\"key\":\"u\",}}}", "line 1, column 33: "},
        {"a stray word on line 2", "{\"shortcuts\":{}}\nx", "line 2, column 1: "},
        {"a number past every number type", "{\"shortcuts\":{\"find\":\n {\"key\":\"u\",\"n\":1e400}}}",
         "line 2, column 17: number overflow parsing '1e400'"},
        {"a scalar", "42", "the file is not a JSON object or array"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(settingsPath(), c.text);
        const auto before = sink->lines().size();
        // Failures add up over the cases, so each is measured against the number before it. A
        // different problem is told even with no good load in between.
        const int told = failures.size();
        store.reload(true);
        store.reload(true); // the watcher often reloads one save twice
        EXPECT_EQ(store.overrides(), lastGood);
        const std::string problem = store.loadProblem().toStdString();
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // problem begins with the place.
        EXPECT_EQ(problem.rfind(c.place, 0), 0u) << problem;
        ASSERT_EQ(failures.size(), told + 1);
        EXPECT_EQ(failures.last().at(0).toString(), store.loadProblem());
        // The log says the same, once per load.
        ASSERT_EQ(sink->lines().size() - before, 2u);
        EXPECT_EQ(sink->lines().back().text, "[KeyboardShortcutSettingsFileStore] failed to load " +
                                                 settingsPath().toStdString() + ": " + problem);
        EXPECT_EQ(problem.find("not a JSON object") != std::string::npos, std::string(c.name) == "a scalar");
    }
    // Keeping the old bindings is no change, so none of the broken files was announced.
    EXPECT_EQ(changes.size(), 0);

    writeFile(settingsPath(), R"({"shortcuts":{"find":{"key":"u","command":true}}})");
    store.reload(true);
    EXPECT_EQ(store.overrides(), (ShortcutOverrides{{ShortcutAction::find, storedBinding("u", true)}}));
    EXPECT_EQ(store.loadProblem(), QString());
    EXPECT_EQ(changes.size(), 1);
    // Broken again after a good load: told again.
    writeFile(settingsPath(), "{");
    // This "{" has the same problem as an earlier case. It is told again because the good load in
    // between cleared what was remembered.
    const int told = failures.size();
    store.reload(true);
    EXPECT_EQ(failures.size(), told + 1);
}

// The settings file is read on the GUI thread: a FIFO in its place, a file past
// 1 MiB and a file of many thousand unknown actions each cost one warning and
// no wait, and leave the defaults.
TEST_F(ShortcutSettingsTest, OnlyARegularFileUpToItsCapIsReadWithOneWarning) {
    ScopedRecordingSink sink;
    // Each entry takes about 12 bytes, such as ,"u49999":{} with its comma, so the 50,000 come to
    // roughly 600 KB.
    QByteArray unknownActions = R"({"shortcuts":{)";
    for (int i = 0; i < 50000; ++i)
        unknownActions += (i ? ",\"u" : "\"u") + QByteArray::number(i) + "\":{}";
    // The valid binding comes last, so finding it shows that the unknown actions did not cut the
    // reading short.
    unknownActions += R"(,"find":{"key":"b","command":true}}})";
    // Past the cap the file would be refused for its size and the case would test the wrong thing.
    ASSERT_LT(unknownActions.size(), KeyboardShortcutSettingsFileStore::maxSettingsFileBytes);
    // Valid JSON followed by as many spaces as the cap allows bytes, so the file exceeds it by the
    // length of the object. Trailing spaces are legal, which leaves size as the one reason to
    // refuse it.
    const QByteArray oversized = R"({"shortcuts":{"find":{"key":"b","command":true}}})" +
                                 QByteArray(KeyboardShortcutSettingsFileStore::maxSettingsFileBytes, ' ');
    struct Case {
        const char *name;
        std::function<void(const QString &)> make;
        std::string warning;
        std::map<ShortcutAction, StoredShortcut> overrides;
    };
    const std::vector<Case> cases{
        {"a FIFO",
         [](const QString &path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         "not a regular file",
         {}},
        {"past the cap", [&](const QString &path) { writeFile(path, oversized); }, "at most 1 MiB is read", {}},
        {"50,000 unknown actions",
         [&](const QString &path) { writeFile(path, unknownActions); },
         "ignoring 50000 unknown shortcut actions (the first: 'u0')",
         {{ShortcutAction::find, storedBinding("b", true)}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // mkfifo fails if the path exists, and a FIFO left behind would block the next case's
        // write, as opening one for writing waits for a reader.
        QFile::remove(settingsPath());
        // The FIFO case does not go through writeFile, so its folder has to be made here.
        QDir().mkpath(QFileInfo(settingsPath()).absolutePath());
        c.make(settingsPath());
        const auto before = sink->lines().size();
        QElapsedTimer elapsed;
        elapsed.start();
        KeyboardShortcutSettingsFileStore store(settingsPath(), true);
        // A plain open of a FIFO for reading waits until something opens it for writing, which
        // never happens here. The limit also covers the work on the 50,000 entries.
        EXPECT_LT(elapsed.elapsed(), 2000);
        EXPECT_EQ(store.overrides(), c.overrides);
        ASSERT_EQ(sink->lines().size() - before, 1u);
        EXPECT_NE(sink->lines().back().text.find(c.warning), std::string::npos) << sink->lines().back().text;
    }
}

TEST_F(ShortcutSettingsTest, WatchFollowsReplaceDeleteAndRecreate) {
    const QByteArray first = R"({"shortcuts":{"find":{"key":"o","command":true}}})";
    const QByteArray second = R"({"shortcuts":{"find":{"key":"u","command":true}}})";
    writeFile(settingsPath(), first);
    KeyboardShortcutSettingsFileStore store(settingsPath(), true);
    KeyboardShortcutSettings settings(appSettings, &store);
    QSignalSpy changes(&settings, &KeyboardShortcutSettings::didChange);
    EXPECT_EQ(settings.shortcut(ShortcutAction::find), storedBinding("o", true));

    replaceFile(settingsPath(), second);
    // Nothing calls reload here: the change has to come through the watch while the event loop
    // runs.
    ASSERT_TRUE(changes.wait(10000));
    EXPECT_EQ(changes.last().at(0).toString(), QString()); // a file reload names no action
    EXPECT_EQ(settings.shortcut(ShortcutAction::find), storedBinding("u", true));

    // The same content again: reloaded, not announced. A later real change
    // (seen through the re-armed watch) is.
    const int afterReplace = changes.size();
    // Both replacements happen before events are handled again, so the watch may see them as one
    // or as two. Either way the bindings change once, from u to o.
    replaceFile(settingsPath(), second);
    replaceFile(settingsPath(), first);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return settings.shortcut(ShortcutAction::find) == storedBinding("o", true); }, 10000));
    EXPECT_EQ(changes.size(), afterReplace + 1);

    QFile::remove(settingsPath());
    // A missing file clears its bindings and brings back the default, unlike a broken one, which
    // keeps the last good ones.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return settings.shortcut(ShortcutAction::find) == defaultShortcut(ShortcutAction::find); }, 10000));
    EXPECT_EQ(changes.size(), afterReplace + 2);

    // The watch has to notice a file that did not exist a moment ago. If it catches the file still
    // empty, that means no overrides, the same as before, so the count still rises by one.
    writeFile(settingsPath(), second);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return settings.shortcut(ShortcutAction::find) == storedBinding("u", true); }, 10000));
    EXPECT_EQ(changes.size(), afterReplace + 3);
}

TEST(ShortcutSettingsFileTest, DefaultPathFollowsXdgConfigHome) {
    // The environment belongs to the whole process, so the old value is put back at the end for
    // other tests.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/xdg-test");
    EXPECT_EQ(KeyboardShortcutSettingsFileStore::defaultSettingsFilePath(),
              QStringLiteral("/tmp/xdg-test/quenlark/settings.json"));
    // Without the variable the path falls back to .config under the home directory.
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(KeyboardShortcutSettingsFileStore::defaultSettingsFilePath(),
              QDir::homePath() + QStringLiteral("/.config/quenlark/settings.json"));
    // A null array means the variable was not set, while an empty one means it was set to nothing.
    // Testing for null keeps an unset variable unset.
    if (!saved.isNull())
        qputenv("XDG_CONFIG_HOME", saved);
}
