#pragma once
// TerminalView: the terminal that screens embed. For a session id it shows
// the registered TerminalSurfaceView of that id (creating and registering one
// the first time), so hiding or rebuilding the screen keeps the process and
// its screen; without an id its view lives and dies with this item. What the
// terminal reports goes to the callbacks its owner sets in C++ while it is
// shown (setCallbacks); a registered terminal off screen posts its
// notifications to the surface notification store under its session id
// (unread, with a toast). The split, restart and close actions (and the
// context menu items behind them) exist only where their callback is set.
// The C++ that owns the item hands it the terminal services (setServices);
// until then it shows nothing. With a host that shows placeholders (UI tests)
// it shows a placeholder, and without a terminal library the failure text.
// Main thread.

#include "terminal/TerminalCallbacks.h"
#include "terminal/TerminalServices.h"

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Quenlark {

class TerminalSurfaceView;

class TerminalView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString sessionId READ sessionId WRITE setSessionId NOTIFY sessionIdChanged)
    Q_PROPERTY(QString command READ command WRITE setCommand NOTIFY commandChanged)
    Q_PROPERTY(QString workingDirectory READ workingDirectory WRITE setWorkingDirectory NOTIFY workingDirectoryChanged)
    // "placeholder", "starting", "running" or "failed".
    Q_PROPERTY(QString status READ statusText NOTIFY statusChanged)
    Q_PROPERTY(bool consentPending READ consentPending NOTIFY consentChanged)
    Q_PROPERTY(QString consentMessage READ consentMessage NOTIFY consentChanged)
    Q_PROPERTY(QString consentText READ consentText NOTIFY consentChanged)

public:
    enum class Status {
        placeholder, // UI-test mode
        starting,    // waiting for the child's environment
        running,
        failed, // no terminal library, or the surface could not be created
    };

    explicit TerminalView(QQuickItem *parent = nullptr);
    ~TerminalView() override;

    QString sessionId() const { return m_sessionId; }
    void setSessionId(const QString &sessionId);
    QString command() const { return m_command; }
    void setCommand(const QString &command);
    QString workingDirectory() const { return m_workingDirectory; }
    void setWorkingDirectory(const QString &directory);
    Status status() const { return m_status; }
    QString statusText() const;

    bool consentPending() const;
    QString consentMessage() const;
    QString consentText() const;
    Q_INVOKABLE void answerConsent(bool allowed);

    Q_INVOKABLE void triggerContextMenuItem(const QString &item);
    Q_INVOKABLE void copy();
    Q_INVOKABLE void paste();
    // Frees the current terminal (unregistering its session id) and starts a new one.
    Q_INVOKABLE void restart();

    TerminalSurfaceView *surfaceView() const;

    // The process's terminal services; the terminal starts once they are set
    // and the item is complete.
    void setServices(const TerminalServices &services);
    const TerminalServices &services() const { return m_services; }

    // Where the terminal's events go while this item shows it; empty ones
    // (the default) take none of them.
    void setCallbacks(TerminalCallbacks callbacks);
    const TerminalCallbacks &callbacks() const { return m_callbacks; }

    // Whether the shown terminal has the keyboard: true (the default) makes
    // it take the keyboard once shown, and at once when it already is; false
    // keeps it from taking it by itself (a click still gives it). Its owner
    // sets it where one of several terminals is the focused one.
    void setTakesKeyboard(bool takes);
    bool takesKeyboard() const { return m_takesKeyboard; }

signals:
    void sessionIdChanged();
    void commandChanged();
    void workingDirectoryChanged();
    void statusChanged();
    void consentChanged();
    // A right click the terminal did not take: the pane shows these items.
    void contextMenuRequested(qreal x, qreal y, const QStringList &items);

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void attach();
    void detach();
    void takeKeyboard();
    void updateStatus();
    void setStatus(Status status);

    QString m_sessionId;
    QString m_command;
    QString m_workingDirectory;
    TerminalServices m_services;
    TerminalCallbacks m_callbacks;
    QPointer<TerminalSurfaceView> m_view;
    Status m_status = Status::starting;
    bool m_takesKeyboard = true;
};

} // namespace Quenlark
