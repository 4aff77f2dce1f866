#pragma once
// NeovimEditing: Neovim mode of one editing screen. Follows the switch
// ("settings.vimModeEnabled") and tells when it changes, looks `nvim` up off
// the main thread, builds the command line that opens a file, starts that
// terminal ahead of display and ends one so that Neovim keeps a modified
// buffer in its swap file (terminal/NeovimSession). The screen keeps which
// sessions it has and when they start. Main thread only.

#include "terminal/TerminalServices.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class AppSettings;
class TerminalView;

// What a Neovim terminal runs: `nvim` and the file, quoted for /bin/sh, in
// the file's folder.
struct NeovimCommand {
    std::string command;
    std::string workingDirectory;
};

class NeovimEditing : public QObject {
    Q_OBJECT

public:
    // Finds `nvim`; runs off the main thread.
    using Lookup = std::function<std::optional<QString>()>;
    // The lookup the screens use: `nvim` over the terminals' child environment.
    static std::optional<QString> findInTerminalEnvironment();

    // Off, with nothing to look up, until set up.
    NeovimEditing() = default;

    // Follows the switch in `settings` from now on (without settings the mode
    // stays off); `terminals` may be incomplete (nothing starts); a null
    // `lookup` never finds Neovim.
    void setUp(AppSettings *settings, const TerminalServices &terminals, Lookup lookup);

    // The switch as the settings hold it.
    bool enabled() const;
    // Writes the switch off when it is on.
    void switchOff();
    // `nvim` as the last lookup found it.
    const std::optional<QString> &path() const { return m_path; }
    // The switch is on and Neovim was found.
    bool available() const { return enabled() && m_path.has_value(); }
    const TerminalServices &terminals() const { return m_terminals; }

    // Runs the lookup on the process pool and keeps its answer; false at once
    // without a lookup. Nothing is kept once this object is gone.
    QCoro::Task<bool> lookUp();

    // The terminal opening `filePath`; none unless `available()`.
    std::optional<NeovimCommand> commandFor(const std::string &filePath) const;
    // Starts it under `sessionId` ahead of display (see prewarmNeovimTerminal).
    void start(const QString &sessionId, const NeovimCommand &command) const;
    // Ends the terminal of `sessionId`, giving Neovim the time to keep a
    // modified buffer in its swap file; the second form forgets the id too.
    void stop(const QString &sessionId) const;
    void stop(std::optional<QString> &sessionId) const;
    // Hands the screen's terminal view the services and `closed` (called with
    // its session id after the close, never once this object is gone).
    void host(TerminalView *terminal, std::function<void(const QString &sessionId)> closed);

signals:
    // The switch changed to `on`.
    void switched(bool on);

private:
    void settingChanged(const QString &key);

    QPointer<AppSettings> m_settings;
    TerminalServices m_terminals;
    Lookup m_lookup;
    std::optional<QString> m_path;
    bool m_lastSeen = false; // the switch as last seen, to tell a change
};

} // namespace Quenlark
