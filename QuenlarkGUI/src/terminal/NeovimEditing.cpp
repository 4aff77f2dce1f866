/*
 * Combines a settings switch with the result of a background lookup to decide whether a screen can
 * open files in `nvim`. Both must hold before commandFor() yields a command, so setUp() and a
 * finished lookUp() come first. That command goes to start() under a session id the caller picks,
 * and the same id later goes to stop().
 */
#include "terminal/NeovimEditing.h"

#include "foundation/AppSettings.h"
#include "process/ProcessThreadPool.h"
#include "terminal/NeovimSession.h"

#include <QtConcurrent>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <filesystem>

namespace Quenlark {

std::optional<QString> NeovimEditing::findInTerminalEnvironment() {
    if (auto path = findNeovim())
        return QString::fromStdString(*path);
    return std::nullopt;
}

void NeovimEditing::setUp(AppSettings *settings, const TerminalServices &terminals, Lookup lookup) {
    // Without this, a second setUp() with the same settings object would run settingChanged()
    // twice for each change.
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    m_terminals = terminals;
    m_lookup = std::move(lookup);
    // Takes the current value as the baseline, so setUp() itself emits no switched().
    m_lastSeen = enabled();
    if (m_settings)
        connect(m_settings, &AppSettings::valueChanged, this, &NeovimEditing::settingChanged);
}

bool NeovimEditing::enabled() const {
    return m_settings && m_settings->boolValue(QString::fromLatin1(SettingsKey::vimModeEnabled));
}

void NeovimEditing::switchOff() {
    if (m_settings && enabled())
        m_settings->setValue(QString::fromLatin1(SettingsKey::vimModeEnabled), false);
}

void NeovimEditing::settingChanged(const QString &key) {
    if (key != QLatin1String(SettingsKey::vimModeEnabled))
        return;
    const bool now = enabled();
    if (now == m_lastSeen)
        return;
    // Stored before the signal, so a slot that calls switchOff() is compared with the new value.
    m_lastSeen = now;
    emit switched(now);
}

QCoro::Task<bool> NeovimEditing::lookUp() {
    if (!m_lookup)
        co_return false;
    // The lookup may block on the login shell's environment.
    QPointer self(this);
    std::optional<QString> path = co_await QtConcurrent::run(processThreadPool(), m_lookup);
    // Replaces the earlier answer even when nothing was found, so a failed lookup makes
    // available() false.
    if (self)
        m_path = std::move(path);
    // True means that the lookup ran, not that it found a path.
    co_return true;
}

std::optional<NeovimCommand> NeovimEditing::commandFor(const std::string &filePath) const {
    if (!available())
        return std::nullopt;
    // For "/a/b.txt" the working directory is "/a"; a bare file name gives an empty one.
    return NeovimCommand{neovimCommandLine(m_path->toStdString(), filePath),
                         std::filesystem::path(filePath).parent_path().string()};
}

void NeovimEditing::start(const QString &sessionId, const NeovimCommand &command) const {
    prewarmNeovimTerminal(m_terminals, sessionId, QString::fromStdString(command.command),
                          QString::fromStdString(command.workingDirectory));
}

void NeovimEditing::stop(const QString &sessionId) const { tearDownNeovimTerminal(m_terminals, sessionId); }

void NeovimEditing::stop(std::optional<QString> &sessionId) const {
    if (!sessionId)
        return;
    tearDownNeovimTerminal(m_terminals, *sessionId);
    sessionId.reset();
}

void NeovimEditing::host(TerminalView *terminal, std::function<void(const QString &sessionId)> closed) {
    hostNeovimTerminal(terminal, m_terminals, this, std::move(closed));
}

} // namespace Quenlark
