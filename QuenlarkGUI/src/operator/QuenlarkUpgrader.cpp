/*
 * Runs an upgrade as a sequence of shell commands on a worker thread and publishes the outcome as
 * a status. upgrade() marks the object running and makes a cancel token, and run() hands copies of
 * the folder, the environment and the token to the worker. There performUpgrade() decides which
 * installs to touch, reaching the system through the shell function it is given and through reads
 * of the folders' files. The resulting report comes back to run(), which drops the token, sets the
 * final status and emits finished().
 */
#include "operator/QuenlarkUpgrader.h"

#include "foundation/CategoryLogger.h"
#include "foundation/UserFile.h"
#include "process/ChildProcess.h"
#include "process/LoginShellEnvironment.h"
#include "process/ProcessThreadPool.h"

#include <QByteArrayView>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <filesystem>
#include <vector>

namespace Quenlark {

namespace {

// Ties a lock file's name to the package manager that writes it and to that manager's word for
// adding a package.
struct LocalManager {
    const char *lockFile;
    const char *manager;
    const char *verb;
};

// Searched from the top, so the order decides when a folder holds several lock files. npm needs no
// row because it is the fallback.
constexpr std::array<LocalManager, 4> localManagers{{
    {"bun.lock", "bun", "add"},
    {"bun.lockb", "bun", "add"},
    {"pnpm-lock.yaml", "pnpm", "add"},
    {"yarn.lock", "yarn", "add"},
}};

std::string trimmedAscii(const std::string &text) {
    const auto isSpace = [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    std::size_t begin = 0, end = text.size();
    while (begin < end && isSpace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && isSpace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// An empty result means the command gave no exit status at all, so there is no error output to
// quote.
std::string reason(const std::optional<QuenlarkUpgrader::ShellResult> &result) {
    return result ? trimmedAscii(result->stderrText) : std::string("unknown error");
}

// Seconds, with tenths when there are any ("0.3").
std::string secondsText(std::chrono::milliseconds duration) {
    // Adding 50 rounds to the nearest tenth: 250 ms gives 300 / 100 = 3 tenths, printed "0.3",
    // while 600000 ms gives 6000 tenths, printed "600" without a fraction.
    const auto tenths = (duration.count() + 50) / 100;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : std::string());
}

bool succeeded(const std::optional<QuenlarkUpgrader::ShellResult> &result) { return result && result->exitCode == 0; }

// A project's package.json: a regular file of at most 1 MiB (a FIFO in its
// place must not hold the upgrade).
std::optional<std::string> readText(const std::filesystem::path &path) {
    auto bytes = readUserFile(QString::fromStdString(path.string()), mebibytes(1));
    if (!bytes)
        return std::nullopt;
    return bytes->toStdString();
}

std::string joined(const std::vector<std::string> &items, const std::string &separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? separator : std::string()) + items[i];
    return out;
}

// Output that is not valid UTF-8 reads as empty.
std::string validUtf8(std::string text) {
    return QByteArrayView(text.data(), qsizetype(text.size())).isValidUtf8() ? std::move(text) : std::string();
}

} // namespace

const std::array<QuenlarkUpgrader::GlobalInstaller, 4> &QuenlarkUpgrader::globalInstallers() {
    static constexpr std::array<GlobalInstaller, 4> table{{
        {"bun", "bun pm ls -g 2>/dev/null", "bun add -g quenlark-orchestrator@latest"},
        {"npm", "npm ls -g --depth=0 2>/dev/null", "npm install -g quenlark-orchestrator@latest"},
        {"pnpm", "pnpm ls -g --depth=0 2>/dev/null", "pnpm add -g quenlark-orchestrator@latest"},
        {"yarn", "yarn global list 2>/dev/null", "yarn global add quenlark-orchestrator@latest"},
    }};
    // The table has static storage, so the returned reference stays valid for the life of the
    // program.
    return table;
}

QuenlarkUpgrader::QuenlarkUpgrader(QString cwd, std::optional<Environment> environment, QObject *parent)
    : QObject(parent), m_cwd(std::move(cwd)),
      m_environment(environment ? std::move(*environment) : processEnvironment()) {}

// An equal status is dropped, so statusChanged fires on real changes only.
void QuenlarkUpgrader::setStatus(Status status) {
    if (m_status == status)
        return;
    m_status = std::move(status);
    emit statusChanged();
}

void QuenlarkUpgrader::upgrade() {
    if (m_status.kind == Status::Kind::running)
        return;
    // Set before the work starts, so a second call stops at the check above. Each run then gets a
    // fresh token, as a cancelled one would end the new run at its first command.
    setStatus({Status::Kind::running, QStringLiteral("Updating quenlark-orchestrator\u2026")});
    m_cancel = std::make_shared<CancelToken>();
    run();
}

// Only raises the flag; the status stays "running" until the worker has returned and run()
// resumes.
void QuenlarkUpgrader::cancel() {
    if (m_status.kind == Status::Kind::running && m_cancel)
        m_cancel->cancel();
}

// Decides by the text of the command: "yarn global add ..." contains " add " and "npm install -g
// ..." contains " install", so both get ten minutes, while "npm ls -g --depth=0" gets one. A new
// update command must contain one of these words to get the long deadline.
std::chrono::milliseconds QuenlarkUpgrader::commandTimeout(const std::string &command) {
    const bool installs = command.find(" add ") != std::string::npos || command.find(" install") != std::string::npos;
    return installs ? std::chrono::minutes(10) : std::chrono::minutes(1);
}

QCoro::Task<> QuenlarkUpgrader::run() {
    // The object may be destroyed while the worker runs, so it is checked through this pointer
    // after the wait.
    QPointer self(this);
    const std::string directory = m_cwd.toStdString();
    auto cancel = m_cancel;
    // The worker captures copies and never this object, so it can finish after the object is gone.
    // The shared token stays alive for as long as either side holds it.
    auto updating = QtConcurrent::run(processThreadPool(), [directory, environment = m_environment, cancel] {
        Report report =
            performUpgrade(directory, [&environment, &cancel](const std::string &command,
                                                              const std::optional<std::string> &workingDirectory) {
                // After a cancellation the remaining commands return at once without starting a
                // process, and performUpgrade() runs quickly through its remaining steps.
                if (cancel->cancelled())
                    return std::optional<ShellResult>();
                return runShell(command, workingDirectory, environment, commandTimeout(command), cancel.get());
            });
        // Replaces whatever was gathered, since commands cut short would otherwise show up as
        // failures or missing installs.
        if (cancel->cancelled())
            report = {false, "Update cancelled."};
        return report;
    });
    const Report report = co_await updating;
    if (!self)
        co_return;
    // Dropped before the status changes: a statusChanged handler may call upgrade() again, and a
    // later reset would throw away the new run's token.
    m_cancel.reset();
    CategoryLogger::ui().log(report.success ? LogLevel::info : LogLevel::warning, "Engine upgrade finished",
                             {{"success", std::string(report.success ? "true" : "false")}});
    setStatus({report.success ? Status::Kind::succeeded : Status::Kind::failed, QString::fromStdString(report.text)});
    emit finished();
}

// The first lock file found wins: a folder with both "bun.lock" and "yarn.lock" gives bun and
// "add". The error_code overload keeps an unreadable folder from throwing; it counts as having no
// such file.
std::pair<std::string, std::string> QuenlarkUpgrader::detectPackageManager(const std::string &directory) {
    std::error_code error;
    for (const LocalManager &row : localManagers)
        if (std::filesystem::exists(std::filesystem::path(directory) / row.lockFile, error))
            return {row.manager, row.verb};
    return {"npm", "install"};
}

// Goes through the global installs first, then the two folders. One failed update does not stop
// the others; each adds a line to one of the two lists that form the report.
QuenlarkUpgrader::Report QuenlarkUpgrader::performUpgrade(const std::string &directory, const Shell &shell) {
    std::vector<std::string> updated;
    std::vector<std::string> failed;

    for (const GlobalInstaller &row : globalInstallers()) {
        const std::string manager = row.manager;
        // A manager that is not on the PATH is skipped silently, as it cannot own a global install
        // to update.
        if (!succeeded(shell("command -v " + manager, std::nullopt)))
            continue;
        const auto listed = shell(row.listCommand, directory);
        // The listing's exit code is ignored on purpose here: npm ls can exit non-zero over
        // dependency problems and still print the packages. Only the presence of the name counts.
        if (!listed || listed->stdoutText.find(packageName) == std::string::npos)
            continue;
        const auto update = shell(row.updateCommand, directory);
        if (succeeded(update))
            updated.push_back(manager + " global");
        else
            failed.push_back(manager + " global: " + reason(update));
    }

    const std::filesystem::path base(directory);
    for (const std::filesystem::path &folder : {base, base / ".quenlark"}) {
        const auto manifest = readText(folder / "package.json");
        // A plain text search, not a JSON parse. The surrounding quotes keep a longer name that
        // merely contains this one from matching.
        if (!manifest || manifest->find(std::string("\"") + packageName + "\"") == std::string::npos)
            continue;
        const auto [manager, verb] = detectPackageManager(folder.string());
        // Unlike in the global loop, a missing manager is a failure here, because the folder is
        // known to name the package.
        if (!succeeded(shell("command -v " + manager, std::nullopt))) {
            failed.push_back("local (" + folder.string() + "): " + manager + " not installed");
            continue;
        }
        // With a "pnpm-lock.yaml" this becomes "pnpm add quenlark-orchestrator@latest", run inside
        // that folder.
        const auto update = shell(manager + " " + verb + " " + packageName + "@latest", folder.string());
        if (succeeded(update))
            updated.push_back("local (" + manager + ")");
        else
            failed.push_back("local " + manager + ": " + reason(update));
    }

    // A single failure decides the report, which then lists the failures and leaves out the
    // updates that worked.
    if (!failed.empty())
        return {false, joined(failed, "\n")};
    if (!updated.empty())
        return {true, "Updated: " + joined(updated, ", ")};
    return {false, "No quenlark-orchestrator install found to update."};
}

std::optional<QuenlarkUpgrader::ShellResult>
QuenlarkUpgrader::runShell(const std::string &command, const std::optional<std::string> &workingDirectory,
                           const Environment &environment, std::chrono::milliseconds timeout,
                           const CancelToken *cancel) {
    ChildProcess::Options options;
    options.executable = "/bin/sh";
    // The list starts with argv[0], so "sh" is the name the shell sees, not an argument to it.
    options.arguments = {"sh", "-c", command};
    options.workingDirectory = workingDirectory;
    options.environment = environment;
    // Nothing to answer: a manager that asks reads end of file.
    options.standardInput = std::string();
    ChildProcess child;
    // start() reports an error as a true value, so this branch is the failed start.
    if (ChildProcess::start(options, child))
        return std::nullopt;
    // A manager's own output is small; far more is a runaway.
    constexpr std::size_t maxOutput = 64 * 1024 * 1024;
    auto captured = child.capture(std::chrono::steady_clock::now() + timeout, maxOutput, cancel);
    ShellResult result;
    switch (captured.stop) {
    case ChildProcess::Capture::Stop::cancelled: return std::nullopt;
    case ChildProcess::Capture::Stop::timedOut:
        // Non-zero, so succeeded() rejects it, and the output stays empty, so a timed-out listing
        // finds no package.
        result.exitCode = 124;
        result.stderrText = "timed out after " + secondsText(timeout) + " s";
        return result;
    case ChildProcess::Capture::Stop::tooLarge:
        result.exitCode = 125;
        result.stderrText = "output exceeds " + std::to_string(maxOutput) + " bytes";
        return result;
    case ChildProcess::Capture::Stop::finished: break;
    }
    if (!captured.exit)
        return std::nullopt;
    // Follows the shell's convention for signals: a child killed by signal 9 gives 128 + 9 = 137,
    // which cannot be mistaken for success.
    result.exitCode = captured.exit->signaled ? 128 + captured.exit->code : captured.exit->code;
    result.stdoutText = validUtf8(std::move(captured.out));
    result.stderrText = validUtf8(std::move(captured.err));
    return result;
}

} // namespace Quenlark
