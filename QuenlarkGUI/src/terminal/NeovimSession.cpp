/*
 * Creates terminals for `nvim`, connects them to a screen's view and ends them with a delay. The
 * registry links the steps: prewarmNeovimTerminal() inserts a view under a session id, and
 * tearDownNeovimTerminal() takes it out by the same id. From then on a NeovimTeardown holds the
 * view, polling the process until it ends or the time is up, and then frees the view.
 */
#include "terminal/NeovimSession.h"

#include "process/LoginShellEnvironment.h"
#include "terminal/TerminalCommandLine.h"
#include "terminal/TerminalSurfaceRegistry.h"
#include "terminal/TerminalSurfaceView.h"
#include "terminal/TerminalView.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

#include <csignal>
#include <sys/types.h>

namespace Quenlark {

namespace {

constexpr int exitPollMs = 50;

// Whether the process has ended (gone, or a zombie not yet reaped).
bool processEnded(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // A stat file that cannot be opened counts as an ended process.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The program name stands in parentheses and may itself contain ')' or spaces, so the last ')'
    // is searched. In "12 (a) b) Z 1" the state letter is two characters after it. Text too short
    // to hold a state counts as ended.
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() || text.at(close + 2) == 'Z' || text.at(close + 2) == 'X';
}

// Holds a terminal taken out of the registry until its program has exited or
// the grace time is over, then frees it.
class NeovimTeardown : public QObject {
public:
    // The default grace of 3000 ms gives 3000 / 50 + 1 = 61 polls, and a grace of 0 gives one, so
    // the view is then freed at the first tick. The host is the parent, so deleting the host also
    // ends the wait through the destructor.
    NeovimTeardown(TerminalHost &host, TerminalSurfaceView *view, pid_t pid, std::chrono::milliseconds grace)
        : QObject(&host), m_view(view), m_pid(pid), m_remainingPolls(int(grace.count() / exitPollMs) + 1) {
        connect(&host, &TerminalHost::aboutToShutDown, this, &NeovimTeardown::finish);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            if (--m_remainingPolls <= 0 || processEnded(m_pid))
                finish();
        });
        m_poll.start(exitPollMs);
    }
    ~NeovimTeardown() override { release(); }

private:
    void finish() {
        m_poll.stop();
        release();
        deleteLater();
    }
    // Runs from finish() and again from the destructor. m_view is emptied first, so the second run
    // finds nothing to free, and a view deleted elsewhere is skipped too.
    void release() {
        QPointer<TerminalSurfaceView> view = m_view;
        m_view.clear();
        if (!view)
            return;
        view->cleanup();
        view->deleteLater();
    }

    QPointer<TerminalSurfaceView> m_view;
    pid_t m_pid;
    int m_remainingPolls;
    QTimer m_poll;
};

} // namespace

const std::vector<std::string> &neovimSearchDirectories() {
    static const std::vector<std::string> directories = {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin"};
    return directories;
}

std::optional<std::string> findNeovim(const Environment &environment) {
    return resolveExecutablePath("nvim", environment, neovimSearchDirectories());
}

std::optional<std::string> findNeovim() { return findNeovim(terminalChildEnvironment()); }

std::string neovimQuoted(const std::string &text) {
    std::string quoted = "'";
    for (const char c : text) {
        // For example, it's becomes 'it'"'"'s': the quoted word is closed, the quote is added
        // inside double quotes, and the word is opened again.
        if (c == '\'')
            quoted += "'\"'\"'";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string neovimCommandLine(const std::string &neovimPath, const std::string &filePath) {
    return neovimQuoted(neovimPath) + " " + neovimQuoted(filePath);
}

bool prewarmNeovimTerminal(const TerminalServices &services, const QString &sessionId, const QString &command,
                           const QString &workingDirectory) {
    // complete() must be tested first, as the other tests dereference the host and the registry.
    if (!services.complete() || services.host->showsPlaceholders() || !services.host->hasApp() ||
        services.registry->view(sessionId))
        return false;
    auto *view = new TerminalSurfaceView(services, sessionId, command, workingDirectory);
    services.registry->insert(sessionId, view);
    return true;
}

void tearDownNeovimTerminal(const TerminalServices &services, const QString &sessionId,
                            std::chrono::milliseconds grace) {
    if (!services.complete())
        return;
    // Once the view is out of the registry, a new terminal can be started under the same id while
    // the old one is still exiting.
    TerminalSurfaceView *view = services.registry->take(sessionId);
    if (!view)
        return;
    // Off screen and silent from now on: a TerminalView still showing it
    // lets it go without freeing it, and its exit reaches no screen.
    view->callbacks = {};
    view->setParentItem(nullptr);
    const pid_t pid = view->surface() ? pid_t(view->process().pid) : -1;
    // Keeps kill() from getting a pid that is not one process: 0 would signal this program's own
    // group, and -1 every process it may signal. The view still goes through the teardown, with no
    // grace.
    if (pid <= 0) {
        new NeovimTeardown(*services.host, view, pid, std::chrono::milliseconds(0));
        return;
    }
    // The child leads its own session: hang up its whole process group.
    ::kill(-pid, SIGHUP);
    ::kill(pid, SIGHUP);
    new NeovimTeardown(*services.host, view, pid, grace);
}

void hostNeovimTerminal(TerminalView *terminal, const TerminalServices &services, QObject *context,
                        std::function<void(const QString &sessionId)> closed) {
    TerminalCallbacks callbacks;
    callbacks.onClose = [context = QPointer<QObject>(context), terminal = QPointer<TerminalView>(terminal),
                         closed = std::move(closed)] {
        // Read now, because the view may be gone when the deferred call runs. If it is gone
        // already, `closed` gets an empty id.
        const QString sessionId = terminal ? terminal->sessionId() : QString();
        if (context)
            QTimer::singleShot(0, context.data(), [closed, sessionId] { closed(sessionId); });
    };
    terminal->setCallbacks(std::move(callbacks));
    terminal->setServices(services);
}

} // namespace Quenlark
