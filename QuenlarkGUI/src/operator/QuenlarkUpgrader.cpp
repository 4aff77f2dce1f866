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

struct LocalManager {
    const char *lockFile;
    const char *manager;
    const char *verb;
};

constexpr std::array<LocalManager, 4> localManagers{{
    {"bun.lock", "bun", "add"},
    {"bun.lockb", "bun", "add"},
    {"pnpm-lock.yaml", "pnpm", "add"},
    {"yarn.lock", "yarn", "add"},
}};

std::string trimmed(const std::string &text) {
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

std::string reason(const std::optional<QuenlarkUpgrader::ShellResult> &result) {
    return result ? trimmed(result->stderrText) : std::string("unknown error");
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
    return table;
}

QuenlarkUpgrader::QuenlarkUpgrader(QString cwd, std::optional<Environment> environment, QObject *parent)
    : QObject(parent), m_cwd(std::move(cwd)),
      m_environment(environment ? std::move(*environment) : processEnvironment()) {}

void QuenlarkUpgrader::setStatus(Status status) {
    if (m_status == status)
        return;
    m_status = std::move(status);
    emit statusChanged();
}

void QuenlarkUpgrader::upgrade() {
    if (m_status.kind == Status::Kind::running)
        return;
    setStatus({Status::Kind::running, QStringLiteral("Updating quenlark-orchestrator\u2026")});
    run();
}

QCoro::Task<> QuenlarkUpgrader::run() {
    QPointer self(this);
    const std::string directory = m_cwd.toStdString();
    auto updating = QtConcurrent::run(processThreadPool(), [directory, environment = m_environment] {
        return performUpgrade(
            directory, [&environment](const std::string &command, const std::optional<std::string> &workingDirectory) {
                return runShell(command, workingDirectory, environment);
            });
    });
    const Report report = co_await updating;
    if (!self)
        co_return;
    CategoryLogger::ui().log(report.success ? LogLevel::info : LogLevel::warning, "Engine upgrade finished",
                             {{"success", std::string(report.success ? "true" : "false")}});
    setStatus({report.success ? Status::Kind::succeeded : Status::Kind::failed, QString::fromStdString(report.text)});
    emit finished();
}

std::pair<std::string, std::string> QuenlarkUpgrader::detectPackageManager(const std::string &directory) {
    std::error_code error;
    for (const LocalManager &row : localManagers)
        if (std::filesystem::exists(std::filesystem::path(directory) / row.lockFile, error))
            return {row.manager, row.verb};
    return {"npm", "install"};
}

QuenlarkUpgrader::Report QuenlarkUpgrader::performUpgrade(const std::string &directory, const Shell &shell) {
    std::vector<std::string> updated;
    std::vector<std::string> failed;

    for (const GlobalInstaller &row : globalInstallers()) {
        const std::string manager = row.manager;
        if (!succeeded(shell("command -v " + manager, std::nullopt)))
            continue;
        const auto listed = shell(row.listCommand, directory);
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
        if (!manifest || manifest->find(std::string("\"") + packageName + "\"") == std::string::npos)
            continue;
        const auto [manager, verb] = detectPackageManager(folder.string());
        if (!succeeded(shell("command -v " + manager, std::nullopt))) {
            failed.push_back("local (" + folder.string() + "): " + manager + " not installed");
            continue;
        }
        const auto update = shell(manager + " " + verb + " " + packageName + "@latest", folder.string());
        if (succeeded(update))
            updated.push_back("local (" + manager + ")");
        else
            failed.push_back("local " + manager + ": " + reason(update));
    }

    if (!failed.empty())
        return {false, joined(failed, "\n")};
    if (!updated.empty())
        return {true, "Updated: " + joined(updated, ", ")};
    return {false, "No quenlark-orchestrator install found to update."};
}

std::optional<QuenlarkUpgrader::ShellResult>
QuenlarkUpgrader::runShell(const std::string &command, const std::optional<std::string> &workingDirectory,
                           const Environment &environment) {
    ChildProcess::Options options;
    options.executable = "/bin/sh";
    options.arguments = {"sh", "-c", command};
    options.workingDirectory = workingDirectory;
    options.environment = environment;
    // Nothing to answer: a manager that asks reads end of file.
    options.standardInput = std::string();
    ChildProcess child;
    if (ChildProcess::start(options, child))
        return std::nullopt;
    ShellResult result;
    child.readOutputs(result.stdoutText, result.stderrText);
    const auto exit = child.wait();
    if (!exit)
        return std::nullopt;
    result.exitCode = exit->signaled ? 128 + exit->code : exit->code;
    result.stdoutText = validUtf8(std::move(result.stdoutText));
    result.stderrText = validUtf8(std::move(result.stderrText));
    return result;
}

} // namespace Quenlark
