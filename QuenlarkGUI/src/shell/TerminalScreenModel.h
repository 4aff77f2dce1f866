#pragma once
// What a command terminal needs: the program it runs and the folder it
// starts in (a program a screen asked for, such as a run's agent session).
// Its session id keeps the program alive while other screens are shown; when
// the program ends or the terminal asks to close, the window goes home. It
// takes the events of the terminal it is given (`terminal`) in C++: its
// notifications and focus go to the surface notification store under its
// session id. Terminal tabs are not shown here: the window's terminal layer
// shows them. Main thread.

#include "terminal/TerminalView.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Quenlark {

class ScreenWindow;
class NavDestination;

class TerminalScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the window for its command terminals")
    Q_PROPERTY(QString workspacePath READ workspacePath CONSTANT)
    Q_PROPERTY(QString sessionId READ sessionId CONSTANT)
    Q_PROPERTY(QString command READ command CONSTANT)
    // The terminal the screen shows, whose events this model takes.
    Q_PROPERTY(Quenlark::TerminalView *terminal READ terminal WRITE setTerminal NOTIFY terminalChanged)

public:
    // The terminal it is shown in runs with `services`.
    TerminalScreenModel(const TerminalServices &services, QString workspacePath, QString sessionId, QString command,
                        QObject *parent = nullptr)
        : QObject(parent), m_services(services), m_workspacePath(std::move(workspacePath)),
          m_sessionId(std::move(sessionId)), m_command(std::move(command)) {}
    ~TerminalScreenModel() override;
    QString workspacePath() const { return m_workspacePath; }
    QString sessionId() const { return m_sessionId; }
    QString command() const { return m_command; }
    TerminalView *terminal() const { return m_terminal; }
    void setTerminal(TerminalView *terminal);

    // The program ended or the terminal asks to be closed.
    Q_INVOKABLE void requestClose() { emit closeRequested(); }

signals:
    void closeRequested();
    void terminalChanged();

private:
    TerminalServices m_services;
    QString m_workspacePath;
    QString m_sessionId;
    QString m_command;
    QPointer<TerminalView> m_terminal;
};

// The model of a terminalCommand destination.
QObject *makeTerminalScreenModel(ScreenWindow &window, const NavDestination &destination);

} // namespace Quenlark
