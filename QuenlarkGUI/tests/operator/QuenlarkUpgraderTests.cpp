// The engine upgrader: which manager a folder's lock file picks; full runs by
// table with fake bun, npm, pnpm and yarn alone on PATH (their listing, exit
// status, error output and argv log); a second request while one runs; and
// the real npm updating a global and a local install from the package-feed
// stand-in on loopback, with its prefix and cache in a temporary folder.

#include "operator/QuenlarkUpgrader.h"
#include "process/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

// Creates missing parent folders and replaces an existing file, which the feed test uses to
// publish a version. The ASSERT leaves only this helper, so the calling test runs on after a
// failure.
void writeFile(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A file that cannot be opened reads as empty, so tests can poll the log before the first fake has
// written it.
QString readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A package manager of the test: logs "<name> <argv> @ <cwd>", answers its
// list command with `listing` and its update with `stderr` and `status`.
struct FakeManager {
    // Also the name of the script on PATH and the first word of its log lines.
    QString name;
    QString listing;
    // Applies to any command that is not a listing; listings exit with 0.
    int updateStatus = 0;
    QString stderrText;
    // Waits for this file before its update ends (a run kept going).
    QString holdFile;
};

// Gives each test a bin folder for the fakes and a work folder as the workspace. The log lies
// beside them, so emptying either folder leaves it alone.
class Upgrader : public ::testing::Test {
protected:
    Upgrader() {
        QDir(dir.path()).mkpath("bin");
        QDir(dir.path()).mkpath("work");
    }
    QString bin() const { return dir.filePath("bin"); }
    // The fakes log $PWD and the tests compare it as text, so links are resolved here.
    // canonicalPath() is empty for a folder that does not exist, so work must be there before the
    // call.
    QString work() const { return QDir(dir.filePath("work")).canonicalPath(); }
    QString log() const { return dir.filePath("argv.log"); }

    void install(const FakeManager &fake) {
        // PATH holds only the fakes, so sleep is called by its full path. Without a hold file this
        // part of the script is empty.
        const QString hold = fake.holdFile.isEmpty()
                                 ? QString()
                                 : QStringLiteral("while [ ! -e '%1' ]; do /bin/sleep 0.05; done\n").arg(fake.holdFile);
        // The script logs its call and then looks at its arguments. For "npm ls -g --depth=0" they
        // match a listing pattern, so it prints the listing and ends with 0. "npm install -g ..."
        // matches none, so it waits for the hold file if there is one, writes the error text and
        // exits with the given status. The five texts are inserted in one arg() call, so a percent
        // sign in one is not taken for the place of another; the status then fills %6.
        const QString script =
            QStringLiteral("#!/bin/sh\n"
                           "echo \"%1 $* @ $PWD\" >> '%2'\n"
                           "case \"$*\" in\n"
                           "  'pm ls -g'|'ls -g --depth=0'|'global list') printf '%s\\n' '%3'; exit 0;;\n"
                           "esac\n"
                           "%4printf '%s' '%5' >&2\n"
                           "exit %6\n")
                .arg(fake.name, log(), fake.listing, hold, fake.stderrText)
                .arg(fake.updateStatus);
        const QString path = QDir(bin()).filePath(fake.name);
        writeFile(path, script.toUtf8());
        // Without the execute permission the shell would not run the script as a command.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // With only the fakes on PATH, a manager installed on the machine cannot be found, and HOME
    // keeps its settings out too.
    QuenlarkUpgrader::ChildEnvironment environment() const {
        return {{"PATH", bin().toStdString()}, {"HOME", dir.path().toStdString()}};
    }

    // Runs one upgrade to its end. The running status must be set when upgrade() returns. wait()
    // sees only later signals, so finished must come through the event loop and not from inside
    // that call.
    QuenlarkUpgrader::Status runOnce(QuenlarkUpgrader &upgrader) {
        QSignalSpy finished(&upgrader, &QuenlarkUpgrader::finished);
        upgrader.upgrade();
        EXPECT_EQ(upgrader.status(), (QuenlarkUpgrader::Status{QuenlarkUpgrader::Status::Kind::running,
                                                               "Updating quenlark-orchestrator\u2026"}));
        EXPECT_TRUE(finished.wait(60000));
        return upgrader.status();
    }

    QTemporaryDir dir;
};

using Kind = QuenlarkUpgrader::Status::Kind;

// When several lock files are present, bun goes before npm and pnpm before yarn. A folder without
// a lock file gets npm. Each case has a folder of its own, so no lock file carries over to the
// next.
TEST(UpgraderLockFiles, PickTheManagerByTable) {
    struct Case {
        QStringList files;
        std::pair<std::string, std::string> expected;
    };
    const std::vector<Case> cases = {
        {{}, {"npm", "install"}},
        {{"package-lock.json"}, {"npm", "install"}},
        {{"bun.lock", "package-lock.json"}, {"bun", "add"}},
        {{"bun.lockb"}, {"bun", "add"}},
        {{"pnpm-lock.yaml", "yarn.lock"}, {"pnpm", "add"}},
        {{"yarn.lock"}, {"yarn", "add"}},
    };
    for (const Case &c : cases) {
        QTemporaryDir folder;
        for (const QString &name : c.files)
            writeFile(folder.filePath(name), "");
        EXPECT_EQ(QuenlarkUpgrader::detectPackageManager(folder.path().toStdString()), c.expected)
            << c.files.join(",").toStdString();
    }
}

TEST_F(Upgrader, RunsByTable) {
    // The local install is recognized by the package name in quotes; a later case with the bare
    // name in the text is not taken for one.
    const QByteArray names = "{\"dependencies\": {\"quenlark-orchestrator\": \"^0.16.0\"}}";
    struct Case {
        const char *name;
        std::vector<FakeManager> managers;
        // Files of the workspace folder, relative to it.
        std::vector<std::pair<QString, QByteArray>> files;
        Kind kind;
        QString text; // "%W": the workspace folder
    };
    // The name stands inside a longer line with tree characters, as a real listing has it. The
    // text must hold no single quote, because install() puts it between single quotes in the
    // script.
    const QString listed = "/home/u/.bun/install/global\n\u251c\u2500\u2500 quenlark-orchestrator@0.16.0";
    // Successes are joined in the order they ran, but a failure replaces the whole text. With bun
    // exiting 3 while npm and pnpm succeed, only "bun global: registry unreachable" remains, its
    // error output trimmed. Empty error output still leaves the part's name, as in "npm global: ".
    // Having no manager that lists the package and no local install counts as a failure too.
    const std::vector<Case> cases = {
        {"nothing found", {}, {}, Kind::failed, "No quenlark-orchestrator install found to update."},
        {"npm alone", {{"npm", listed}}, {}, Kind::succeeded, "Updated: npm global"},
        {"managers that do not list it",
         {{"npm", "typescript@5.0.0"}, {"yarn", ""}},
         {},
         Kind::failed,
         "No quenlark-orchestrator install found to update."},
        {"bun, npm and a local bun lock",
         {{"bun", listed}, {"npm", listed}},
         {{"package.json", names}, {"bun.lock", ""}, {"package-lock.json", ""}},
         Kind::succeeded,
         "Updated: bun global, npm global, local (bun)"},
        {"yarn lock without yarn",
         {{"npm", "nothing"}},
         {{"package.json", names}, {"yarn.lock", ""}},
         Kind::failed,
         "local (%W): yarn not installed"},
        {"failed update with empty error output", {{"npm", listed, 1, ""}}, {}, Kind::failed, "npm global: "},
        {"one failure and two successes",
         {{"bun", listed, 3, "  registry unreachable \n"}, {"npm", listed}, {"pnpm", listed}},
         {},
         Kind::failed,
         "bun global: registry unreachable"},
        {"package name without quotes",
         {},
         {{"package.json", "see quenlark-orchestrator docs"}},
         Kind::failed,
         "No quenlark-orchestrator install found to update."},
        {"the .quenlark folder with pnpm",
         {{"pnpm", ""}},
         {{".quenlark/package.json", names}, {".quenlark/pnpm-lock.yaml", ""}},
         Kind::succeeded,
         "Updated: local (pnpm)"},
        {"a failing local npm",
         {{"npm", "", 1, "ERESOLVE"}},
         {{"package.json", names}},
         Kind::failed,
         "local npm: ERESOLVE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fakes and files of the case before must go, or its managers would be found again. Both
        // folders are made anew before work() is called, which needs the folder to exist.
        QDir(bin()).removeRecursively();
        QDir(dir.filePath("work")).removeRecursively();
        QDir(dir.path()).mkpath("bin");
        QDir(dir.path()).mkpath("work");
        for (const FakeManager &fake : c.managers)
            install(fake);
        for (const auto &[name, text] : c.files)
            writeFile(QDir(work()).filePath(name), text);
        QuenlarkUpgrader upgrader(work(), environment());
        const QuenlarkUpgrader::Status status = runOnce(upgrader);
        EXPECT_EQ(status.kind, c.kind);
        // The expected text is copied first, because replace() changes the string it is called on
        // and the case is const.
        EXPECT_EQ(status.text, QString(c.text).replace("%W", work()));
    }
}

TEST_F(Upgrader, RunsEachCommandWhereThePartSays) {
    const QString listed = "quenlark-orchestrator@0.16.0";
    install({"bun", listed});
    install({"npm", listed});
    // A development dependency counts as a local install as well, and the bun.lockb beside it
    // makes bun the local manager.
    writeFile(QDir(work()).filePath("package.json"), "{\"devDependencies\": {\"quenlark-orchestrator\": \"*\"}}");
    writeFile(QDir(work()).filePath("bun.lockb"), "");
    QuenlarkUpgrader upgrader(work(), environment());
    EXPECT_EQ(runOnce(upgrader).text, "Updated: bun global, npm global, local (bun)");
    const QString at = " @ " + work();
    // Each global manager is listed and then updated before the next one starts. The local update
    // comes last, without -g and without a listing before it. Every command runs in the workspace
    // folder, the global ones included.
    EXPECT_EQ(
        readFile(log()).split('\n', Qt::SkipEmptyParts),
        (QStringList{"bun pm ls -g" + at, "bun add -g quenlark-orchestrator@latest" + at, "npm ls -g --depth=0" + at,
                     "npm install -g quenlark-orchestrator@latest" + at, "bun add quenlark-orchestrator@latest" + at}));
}

TEST_F(Upgrader, SecondRequestWhileRunningIsIgnored) {
    const QString go = dir.filePath("go");
    // The file go does not exist yet, so the fake's update hangs in its loop until the test writes
    // it.
    install({"npm", "quenlark-orchestrator@0.16.0", 0, "", go});
    QuenlarkUpgrader upgrader(work(), environment());
    QSignalSpy finished(&upgrader, &QuenlarkUpgrader::finished);
    QSignalSpy changed(&upgrader, &QuenlarkUpgrader::statusChanged);
    upgrader.upgrade();
    EXPECT_TRUE(upgrader.upgrading());
    // The update is under way (its command is in the log) and waits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(log()).contains("install -g"); }, 30000));
    upgrader.upgrade();
    // Still the one change to running: the second request altered nothing.
    EXPECT_EQ(changed.count(), 1);
    writeFile(go, "");
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(upgrader.status(), (QuenlarkUpgrader::Status{Kind::succeeded, "Updated: npm global"}));
    // Gives a second run that had been queued the time to show itself before the signals and the
    // log are counted.
    QTest::qWait(50);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(readFile(log()).count("install -g"), 1);
    // A finished run allows the next.
    upgrader.upgrade();
    // The file go is still there, so this run is not held up.
    EXPECT_TRUE(upgrader.upgrading());
    ASSERT_TRUE(finished.wait(30000));
}

// A package manager that never ends: Cancel stops it (its process group
// killed and reaped) and the rest of the sequence, and says so.
TEST_F(Upgrader, CancelEndsAHangingManager) {
    // Nothing creates this file, so the fake would loop for good and only a kill can end it.
    install({"npm", "quenlark-orchestrator@0.16.0", 0, "", dir.filePath("never")});
    QuenlarkUpgrader upgrader(work(), environment());
    QSignalSpy finished(&upgrader, &QuenlarkUpgrader::finished);
    upgrader.upgrade();
    // Waits until the update itself is running, so that cancel() meets a live child process and
    // not the listing before it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(log()).contains("install -g"); }, 30000));
    upgrader.cancel();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(upgrader.status(), (QuenlarkUpgrader::Status{Kind::failed, "Update cancelled."}));
    // The killed child is already reaped when finished arrives, so no zombie process is left
    // behind.
    EXPECT_EQ(runningChildCount(), 0);
}

// The shell has a second sleep in the background that holds the same output pipes. Killing the
// shell alone would leave them open for a minute, so ending well within 20 seconds shows that the
// whole group was stopped.
TEST(UpgraderShell, ACommandPastItsDeadlineIsKilled) {
    const QuenlarkUpgrader::ChildEnvironment env{{"PATH", "/usr/bin:/bin"}};
    const auto started = std::chrono::steady_clock::now();
    const auto slow =
        QuenlarkUpgrader::runShell("sleep 60 & sleep 60", std::nullopt, env, std::chrono::milliseconds(300));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    // A timeout still gives a result, with a status and a message; an empty result is kept for a
    // command that could not be started.
    ASSERT_TRUE(slow);
    // The coreutils timeout command uses the same status for a command that ran out of time.
    EXPECT_EQ(slow->exitCode, 124);
    EXPECT_EQ(slow->stderrText, "timed out after 0.3 s");
    EXPECT_EQ(runningChildCount(), 0);
    // An install may need to download and gets ten minutes, while a mere lookup gets one.
    EXPECT_EQ(QuenlarkUpgrader::commandTimeout("npm install -g quenlark-orchestrator@latest"),
              std::chrono::minutes(10));
    EXPECT_EQ(QuenlarkUpgrader::commandTimeout("command -v npm"), std::chrono::minutes(1));
}

TEST(UpgraderShell, DrainsLargeOutputsAndReportsStatus) {
    const QuenlarkUpgrader::ChildEnvironment env{{"PATH", "/usr/bin:/bin"}};
    // Each stream is larger than the usual 64 KiB pipe buffer on Linux. A reader that took
    // standard output to its end before touching standard error would leave the child blocked on
    // the full second pipe, and both would wait for ever.
    const auto big = QuenlarkUpgrader::runShell(
        "head -c 300000 /dev/zero | tr '\\0' a; head -c 300000 /dev/zero | tr '\\0' b >&2; exit 7", std::nullopt, env);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->exitCode, 7);
    EXPECT_EQ(big->stdoutText.size(), 300000u);
    EXPECT_EQ(big->stderrText.size(), 300000u);
    QTemporaryDir folder;
    // The octal 377 is the byte 0xFF, which cannot occur in UTF-8, so the error text comes back
    // empty while the standard output is kept.
    const auto where = QuenlarkUpgrader::runShell("pwd; printf '\\377' >&2", folder.path().toStdString(), env);
    ASSERT_TRUE(where);
    EXPECT_EQ(where->stdoutText, QDir(folder.path()).canonicalPath().toStdString() + "\n");
    EXPECT_EQ(where->stderrText, ""); // not UTF-8
    // A working folder that does not exist means the command never ran, so there is no result at
    // all, not even an exit status.
    EXPECT_FALSE(QuenlarkUpgrader::runShell("true", "/no/such/folder", env).has_value());
}

// The package-feed stand-in on a free loopback port.
class PackageFeed {
public:
    explicit PackageFeed(const QString &stateFile) {
        m_process.start(QString::fromUtf8(PACKAGE_FEED_BIN), {"--state", stateFile});
        if (!m_process.waitForStarted(10000))
            return;
        // Also stops waiting when the process has ended, so a feed that fails at once does not
        // cost the full ten seconds.
        if (!QTest::qWaitFor([this] { return m_process.canReadLine() || m_process.state() != QProcess::Running; },
                             10000))
            return; // no address: the test finds the URL empty
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        if (line.startsWith("listening on "))
            m_url = "http://" + line.mid(13) + "/";
    }
    // Asks the process to end and gives it up to five seconds before the QProcess member is
    // destroyed.
    ~PackageFeed() {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    const QString &url() const { return m_url; }

private:
    QProcess m_process;
    QString m_url;
};

TEST_F(Upgrader, RealNpmUpdatesGlobalAndLocalInstallsFromTheFeed) {
    // Looks only in system folders that are also on the PATH given to the upgrader, so an npm
    // found elsewhere does not count.
    if (QStandardPaths::findExecutable("npm", {"/usr/bin", "/usr/local/bin"}).isEmpty())
        GTEST_SKIP() << "npm is not installed (scripts/setup installs it)";
    const QString state = dir.filePath("feed.json");
    // Written before the feed starts, with 0.16.0 as the only version, so the first install below
    // is the old one.
    writeFile(state, R"({"versions": ["0.16.0"], "latest": "0.16.0"})");
    PackageFeed feed(state);
    ASSERT_FALSE(feed.url().isEmpty());
    // bun, pnpm and yarn are there and list nothing; npm is the real one.
    for (const char *name : {"bun", "pnpm", "yarn"})
        install({name, "(empty)"});
    // The fakes come first on PATH and hide a real bun, pnpm or yarn; there is no fake npm, so
    // that name falls through to the system folders. The npm_config variables act as npm's
    // settings: they point it at the feed and keep its prefix, cache and user file in the
    // temporary folder. Audit, funding notes and the update notifier are off, so they add no
    // requests or output.
    QuenlarkUpgrader::ChildEnvironment env{{"PATH", (bin() + ":/usr/local/bin:/usr/bin:/bin").toStdString()},
                                           {"HOME", dir.path().toStdString()},
                                           {"npm_config_registry", feed.url().toStdString()},
                                           {"npm_config_prefix", dir.filePath("prefix").toStdString()},
                                           {"npm_config_cache", dir.filePath("cache").toStdString()},
                                           {"npm_config_userconfig", dir.filePath("npmrc").toStdString()},
                                           {"npm_config_audit", "false"},
                                           {"npm_config_fund", "false"},
                                           {"npm_config_update_notifier", "false"}};
    // Puts the old version in the temporary prefix, where the upgrader's own listing will find it.
    const auto installed = QuenlarkUpgrader::runShell("npm install -g quenlark-orchestrator@0.16.0", std::nullopt, env);
    ASSERT_TRUE(installed);
    ASSERT_EQ(installed->exitCode, 0) << installed->stderrText;
    // The dependency is declared but not installed, and there is no lock file, so npm does the
    // local update. The exact 0.16.0 here does not hold it back, because the command asks for the
    // latest version.
    writeFile(QDir(work()).filePath("package.json"),
              R"({"name": "app", "version": "1.0.0", "dependencies": {"quenlark-orchestrator": "0.16.0"}})");

    // 0.17.0 is published.
    writeFile(state, R"({"versions": ["0.16.0", "0.17.0"], "latest": "0.17.0"})");
    // The feed has kept running, and it learns of the new version from its state file alone.
    QuenlarkUpgrader upgrader(work(), env);
    const QuenlarkUpgrader::Status status = runOnce(upgrader);
    EXPECT_EQ(status, (QuenlarkUpgrader::Status{Kind::succeeded, "Updated: npm global, local (npm)"}));

    // Asks npm itself what is installed, so the check does not rest on the upgrader's own status
    // text.
    const auto listed = QuenlarkUpgrader::runShell("npm ls -g --depth=0", std::nullopt, env);
    ASSERT_TRUE(listed);
    EXPECT_NE(listed->stdoutText.find("quenlark-orchestrator@0.17.0"), std::string::npos) << listed->stdoutText;
    // Reads the version from the package in node_modules, which shows that the files were
    // installed and not just that the workspace's package.json was changed.
    const auto local = nlohmann::json::parse(
        readFile(QDir(work()).filePath("node_modules/quenlark-orchestrator/package.json")).toStdString(), nullptr,
        false);
    EXPECT_EQ(local.value("version", ""), "0.17.0");
}

} // namespace
