#pragma once
// QuenlarkUpgrader: brings the engine package "quenlark-orchestrator" to its
// latest version wherever it is installed: the global store of each of bun,
// npm, pnpm and yarn that lists it, and the workspace folder and its
// ".quenlark" folder when their package.json names it (with the manager
// their lock file picks). Every command text comes from the constant tables
// below; a folder reaches a child only as its working directory. Commands run
// one after another through "/bin/sh -c" with the application's environment,
// on the process pool (children still running at quit are killed there); the
// status is published on the main thread. Each command has a deadline (a
// minute to look, ten to install), and Cancel ends the one running (its
// process group killed and reaped) and the rest of the sequence.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace Quenlark {

class CancelToken;

class QuenlarkUpgrader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the window")
    Q_PROPERTY(bool upgrading READ upgrading NOTIFY statusChanged)

public:
    static constexpr char packageName[] = "quenlark-orchestrator";
    // Name to value, as the process layer's environments.
    using ChildEnvironment = std::map<std::string, std::string>;

    struct Status {
        enum class Kind { running, failed, succeeded, idle };
        Kind kind = Kind::idle;
        QString text; // the step, the failure report or the summary
        bool operator==(const Status &) const = default;
    };

    struct GlobalInstaller {
        const char *manager;
        const char *listCommand;
        const char *updateCommand;
    };
    static const std::array<GlobalInstaller, 4> &globalInstallers();

    struct ShellResult {
        int exitCode = 0;
        std::string stdoutText;
        std::string stderrText;
    };
    // Runs a command text with an optional working directory; none when the
    // shell could not be started.
    using Shell = std::function<std::optional<ShellResult>(const std::string &command,
                                                           const std::optional<std::string> &workingDirectory)>;

    struct Report {
        bool success = false;
        std::string text;
        bool operator==(const Report &) const = default;
    };

    // `environment`: the children's environment; none: the application's own.
    explicit QuenlarkUpgrader(QString cwd, std::optional<ChildEnvironment> environment = std::nullopt,
                              QObject *parent = nullptr);

    const Status &status() const { return m_status; }
    const QString &cwd() const { return m_cwd; }
    bool upgrading() const { return m_status.kind == Status::Kind::running; }

    // Starts an update unless one is running; the status says the rest.
    Q_INVOKABLE void upgrade();
    // Stops a running update: "Update cancelled." once its command has ended.
    Q_INVOKABLE void cancel();

    // The manager and verb the folder's lock file picks (npm install without one).
    static std::pair<std::string, std::string> detectPackageManager(const std::string &directory);
    // Every update in turn, folded into one report.
    static Report performUpgrade(const std::string &directory, const Shell &shell);
    // "/bin/sh -c <command>", both outputs drained while it runs, killed (its
    // process group too) at the deadline or the cancellation: exit code 124
    // and "timed out after N s", or none when cancelled.
    static std::optional<ShellResult> runShell(const std::string &command,
                                               const std::optional<std::string> &workingDirectory,
                                               const ChildEnvironment &environment,
                                               std::chrono::milliseconds timeout = std::chrono::minutes(10),
                                               const CancelToken *cancel = nullptr);
    // The deadline of one command: installs get ten minutes, the rest one.
    static std::chrono::milliseconds commandTimeout(const std::string &command);

signals:
    void statusChanged();
    // An update has written its final status (tests wait on it).
    void finished();

private:
    QCoro::Task<> run();
    void setStatus(Status status);

    QString m_cwd;
    ChildEnvironment m_environment;
    Status m_status;
    std::shared_ptr<CancelToken> m_cancel;
};

} // namespace Quenlark
