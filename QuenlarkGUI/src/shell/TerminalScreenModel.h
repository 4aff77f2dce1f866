#pragma once
// What a terminal screen needs: the program it runs (empty: the login shell),
// the folder it starts in and the session id that keeps it alive while other
// screens are shown. A terminal tab's screen runs the tab's command in the
// tab's folder under the tab's own session; a terminal id the window's store
// does not know shows the login shell of the workspace folder. Main thread.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Quenlark {

class ContentViewModel;
class NavDestination;

class TerminalScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the window for its terminal destinations")
    Q_PROPERTY(QString workspacePath READ workspacePath CONSTANT)
    Q_PROPERTY(QString sessionId READ sessionId CONSTANT)
    Q_PROPERTY(QString command READ command CONSTANT)
    // A command terminal closes when its program ends; a tab's shell restarts.
    Q_PROPERTY(bool closesOnExit READ closesOnExit CONSTANT)

public:
    TerminalScreenModel(QString workspacePath, QString sessionId, QString command, bool closesOnExit,
                        QObject *parent = nullptr)
        : QObject(parent), m_workspacePath(std::move(workspacePath)), m_sessionId(std::move(sessionId)),
          m_command(std::move(command)), m_closesOnExit(closesOnExit) {}
    QString workspacePath() const { return m_workspacePath; }
    QString sessionId() const { return m_sessionId; }
    QString command() const { return m_command; }
    bool closesOnExit() const { return m_closesOnExit; }

    // The terminal's program ended; the window acts on it.
    Q_INVOKABLE void processExited() { emit exited(); }
    // The terminal asks to be closed.
    Q_INVOKABLE void requestClose() { emit closeRequested(); }

signals:
    void exited();
    void closeRequested();

private:
    QString m_workspacePath;
    QString m_sessionId;
    QString m_command;
    bool m_closesOnExit = false;
};

QObject *makeTerminalScreenModel(ContentViewModel &content, const NavDestination &destination);

} // namespace Quenlark
