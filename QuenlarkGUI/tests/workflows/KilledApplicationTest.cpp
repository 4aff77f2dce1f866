// An application killed with SIGKILL leaves no child behind: its engine
// calls, its event streams and its workflow front-end server with what that
// server started all end with it. The application is a small program made of
// the real process code (KilledApplicationHelper.cpp); this test adopts
// whatever outlives it (a child subreaper) and reads the orphans from /proc.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct ProcessEntry {
    pid_t pid = 0;
    pid_t parent = 0;
    std::string commandLine; // arguments joined by spaces
};

std::vector<ProcessEntry> allProcesses() {
    std::vector<ProcessEntry> entries;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = static_cast<pid_t>(name.toInt(&numeric));
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2 || fields[0] == "Z")
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QByteArray arguments;
        if (cmdline.open(QIODevice::ReadOnly))
            arguments = cmdline.readAll().replace('\0', ' ').trimmed();
        entries.push_back({pid, static_cast<pid_t>(fields[1].toInt()), arguments.toStdString()});
    }
    return entries;
}

// The live descendants of `root`.
std::vector<ProcessEntry> descendantsOf(pid_t root) {
    const auto entries = allProcesses();
    std::vector<ProcessEntry> found;
    std::vector<pid_t> parents = {root};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        for (const auto &entry : entries) {
            if (entry.parent == parent) {
                found.push_back(entry);
                parents.push_back(entry.pid);
            }
        }
    }
    return found;
}

bool holds(const std::vector<ProcessEntry> &entries, const std::string &words) {
    for (const auto &entry : entries) {
        if (entry.commandLine.find(words) != std::string::npos)
            return true;
    }
    return false;
}

std::string listed(const std::vector<ProcessEntry> &entries) {
    std::string text;
    for (const auto &entry : entries)
        text += std::to_string(entry.pid) + " " + entry.commandLine + "\n";
    return text;
}

bool waitFor(const std::function<bool()> &condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Orphans adopted by this process are reaped as they end.
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void writeFile(const QString &path, const QByteArray &content, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    if (executable)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

TEST(KilledApplication, LeavesNoChildBehind) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString project = dir.filePath(QStringLiteral("project"));
    ASSERT_TRUE(QDir().mkpath(project + QStringLiteral("/.quenlark")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("home"))));
    // A stand-in `bun` runs the bundle's server.ts as a shell script; this
    // server starts a child of its own, as a server that forks would.
    const QString bin = dir.filePath(QStringLiteral("bin"));
    writeFile(bin + QStringLiteral("/bun"), "#!/bin/sh\nscript=\"$1\"\nshift\nexec /bin/sh \"$script\" \"$@\"\n", true);
    const QString server = dir.filePath(QStringLiteral("app.frontend/server.ts"));
    writeFile(server, "sleep 601 &\necho '{\"type\":\"ready\",\"port\":4400}'\nexec sleep 602\n");

    const std::string path = "PATH=" + bin.toStdString() + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    // A home of its own: the login shell that gives the server its environment
    // reads no start-up files of the user running the test, whose background
    // jobs (a version manager's rehash, say) are the user's, not the app's.
    const std::string home = "HOME=" + dir.filePath(QStringLiteral("home")).toStdString();
    std::vector<std::string> environment = {path, home, "QUENLARK_STANDIN_SCENARIO=hang",
                                            "QUENLARK_STANDIN_SCENARIO_ONLY=ps"};
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!text.starts_with("PATH=") && !text.starts_with("HOME=") && !text.starts_with("QUENLARK_STANDIN_") &&
            !text.starts_with("BASH_ENV=") && !text.starts_with("ENV=") && !text.starts_with("ZDOTDIR="))
            environment.push_back(text);
    }
    std::vector<char *> envp;
    for (auto &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string helper = QUENLARK_KILLED_APPLICATION_HELPER;
    std::string tool = QUENLARK_STANDIN_QUENLARK;
    std::string projectPath = project.toStdString();
    std::string serverPath = server.toStdString();
    char *argv[] = {helper.data(), tool.data(), projectPath.data(), serverPath.data(), nullptr};
    pid_t application = -1;
    ASSERT_EQ(::posix_spawn(&application, helper.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    // Everything is up: the engine call, the stream, the server and its own child.
    const std::vector<std::string> expected = {"quenlark ps --format json", "runtime stream streamRunEvents",
                                               "sleep 601", "sleep 602"};
    const bool started = waitFor(
        [&] {
            const auto children = descendantsOf(application);
            return std::all_of(expected.begin(), expected.end(),
                               [&](const std::string &words) { return holds(children, words); });
        },
        std::chrono::seconds(60));
    const auto before = descendantsOf(application);
    ::kill(application, SIGKILL);
    ::waitpid(application, nullptr, 0);
    ASSERT_TRUE(started) << listed(before);

    const pid_t self = ::getpid();
    const bool none = waitFor([&] { return descendantsOf(self).empty(); }, std::chrono::seconds(15));
    const auto left = descendantsOf(self);
    for (const auto &entry : left)
        ::kill(entry.pid, SIGKILL);
    waitFor([&] { return descendantsOf(self).empty(); }, std::chrono::seconds(5));
    EXPECT_TRUE(none) << left.size() << " of " << before.size() << " children outlived the application:\n"
                      << listed(left);
}
