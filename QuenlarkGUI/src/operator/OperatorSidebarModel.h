#pragma once
// OperatorSidebarModel: the operator sidebar beside a main window. A status
// row over the engine client and the window's terminal tabs, a message log,
// the goal field (echoed, never sent anywhere), two buttons that open a tool
// in a terminal through the window's navigation, and the three captures: the
// app-state snapshot, a PNG of the window placed through a save dialog (with
// mode 0600), and a terminal's text read through tmux on the process pool.
// Every outcome is one message in the log. Main thread.

#include "commands/NavDestination.h"
#include "operator/OperatorCaptures.h"
#include "operator/OperatorMessageList.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace Quenlark {

class QuenlarkClient;
class SessionStore;

class OperatorSidebarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the window")
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    Q_PROPERTY(QString routeTitle READ routeTitle NOTIFY destinationChanged)
    Q_PROPERTY(bool cliAvailable READ cliAvailable NOTIFY statusChanged)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY statusChanged)
    Q_PROPERTY(int terminalCount READ terminalCount NOTIFY statusChanged)
    Q_PROPERTY(QAbstractListModel *messages READ messagesModel CONSTANT)
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputTextChanged)
    Q_PROPERTY(bool capturingTerminal READ capturingTerminal NOTIFY capturingTerminalChanged)
    Q_PROPERTY(QString saveDialogTitle READ saveDialogTitle CONSTANT)
    Q_PROPERTY(QString saveDialogMessage READ saveDialogMessage CONSTANT)

public:
    using PaneCapture = std::function<std::expected<std::string, TmuxControllerError>(
        const std::string &socketName, const std::string &sessionName, int lines)>;
    // Asks where to save a screenshot (the suggested file name); answers with
    // the chosen path, or none when cancelled.
    using SaveFilePicker =
        std::function<void(const QString &suggestedName, std::function<void(std::optional<QString> path)> answer)>;

    struct Services {
        // The window's navigation (terminal commands open a terminal tab).
        std::function<void(const NavDestination &)> navigate;
        // Tests replace tmux; none: tmuxCapturePane.
        PaneCapture capturePane;
        // Tests answer for the dialog; none: the view's dialog (saveFileRequested).
        SaveFilePicker pickSaveFile;
        // Asked when the expanded flag changes (the window keeps it).
        std::function<void(bool)> expandedChanged;
    };

    // `store` may be null (no tabs); the client outlives the sidebar.
    OperatorSidebarModel(SessionStore *store, QuenlarkClient &client, NavDestination destination, Services services,
                         bool expanded = false, QObject *parent = nullptr);
    ~OperatorSidebarModel() override;

    bool expanded() const { return m_expanded; }
    Q_INVOKABLE void setExpanded(bool expanded);
    // The window's store was replaced (a folder's shared store arrived).
    void setStore(SessionStore *store);
    const NavDestination &destination() const { return m_destination; }
    void setDestination(const NavDestination &destination);
    QString routeTitle() const { return m_destination.title(); }
    bool cliAvailable() const;
    bool isConnected() const;
    int terminalCount() const;
    QAbstractListModel *messagesModel() const { return m_messages; }
    const std::vector<OperatorMessage> &messages() const { return m_messages->messages(); }
    QString inputText() const { return m_inputText; }
    void setInputText(const QString &text);
    bool capturingTerminal() const { return m_capturingTerminal; }
    QString saveDialogTitle() const { return QString::fromLatin1(OperatorTexts::saveTitle); }
    QString saveDialogMessage() const { return QString::fromLatin1(OperatorTexts::saveMessage); }

    void appendMessage(OperatorMessageRole role, const QString &text);

    // The goal field: trimmed; blank appends nothing.
    Q_INVOKABLE void submitGoal();
    // Opens the command in a terminal tab in the first terminal tab's folder,
    // else the client's.
    Q_INVOKABLE void launchTerminalCommand(const QString &binary, const QString &name);
    Q_INVOKABLE void openQuenlarkTUI() {
        launchTerminalCommand(QStringLiteral("quenlark tui"), QStringLiteral("Quenlark TUI"));
    }
    Q_INVOKABLE void openCodex() { launchTerminalCommand(QStringLiteral("codex"), QStringLiteral("Codex")); }
    QString launchDirectory() const;

    QString appStateSnapshot() const;
    Q_INVOKABLE void postSnapshot();
    // The window's content as PNG, then the save dialog. Null window: the
    // focused window, else the first visible one.
    Q_INVOKABLE void captureScreenshot(QQuickWindow *window);
    // The view's dialog answers.
    Q_INVOKABLE void screenshotLocationChosen(const QUrl &file);
    Q_INVOKABLE void screenshotLocationCancelled();
    Q_INVOKABLE void captureFocusedTerminal();

signals:
    void expandedChanged();
    void destinationChanged();
    void statusChanged();
    void inputTextChanged();
    void capturingTerminalChanged();
    // The view opens its save dialog with this name.
    void saveFileRequested(const QString &suggestedName);
    // A terminal capture has posted its message (tests wait on it).
    void terminalCaptureFinished();

private:
    QCoro::Task<> captureTerminal(TerminalCaptureTarget target);
    void saveScreenshot(const std::optional<QString> &path);

    QPointer<SessionStore> m_store;
    QuenlarkClient &m_client;
    NavDestination m_destination;
    Services m_services;
    bool m_expanded = false;
    OperatorMessageList *m_messages;
    QString m_inputText;
    bool m_capturingTerminal = false;
    // The encoded screenshot while its dialog is open.
    std::optional<QByteArray> m_pendingScreenshot;
};

} // namespace Quenlark
