#pragma once
// TerminalSurfaceView: one terminal on screen. A Qt Quick item that owns one
// terminal-library surface (the command runs in the surface's own pty) and
// draws it through a TerminalRenderItem child; it turns key and mouse events
// into library input, runs copy and paste, serves the library's clipboard
// requests (asking the user through a queued consent request where the
// library wants confirmation) and its close requests. Its events go to
// `callbacks`; what only the item showing it needs (the surface, consent
// requests, a context menu) comes out as signals. Registered views
// (TerminalSurfaceRegistry) outlive the TerminalView that shows them.
// cleanup() frees the surface and is idempotent; after it the view is inert.
// Main thread.

#include "process/DefaultShellPath.h"
#include "terminal/TerminalCallbacks.h"
#include "terminal/TerminalClipboard.h"
#include "terminal/TerminalServices.h"

#include "quenlark_term.h"

#include <QClipboard>
#include <QPointer>
#include <QQuickItem>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

class TerminalRenderItem;

namespace Quenlark {

class KeyboardShortcutDispatcher;
class TerminalCallbackCoordinator;

class TerminalSurfaceView : public QQuickItem {
    Q_OBJECT

public:
    // A clipboard access waiting for the user's answer.
    struct ConsentRequest {
        int kind = QLT_CLIPBOARD_REQUEST_PASTE;
        QString text;
        void *state = nullptr;                      // reads: the library's request
        std::vector<TerminalClipboard::Item> items; // writes
        std::optional<QClipboard::Mode> mode;       // writes
    };

    // Creates the surface in the services' host at once when the child
    // environment is known, else as soon as it has been captured off the main
    // thread. `services` must be complete and outlive the view.
    TerminalSurfaceView(const TerminalServices &services, std::optional<QString> sessionId,
                        std::optional<QString> command, std::optional<QString> workingDirectory,
                        QQuickItem *parent = nullptr);
    ~TerminalSurfaceView() override;

    qlt_surface_t surface() const { return m_surface; }
    const std::optional<QString> &sessionId() const { return m_sessionId; }
    TerminalRenderItem *renderItem() const { return m_renderItem; }
    // Whether creation was attempted and failed.
    bool surfaceFailed() const { return m_surfaceFailed; }
    bool isCleanedUp() const { return m_cleanedUp; }

    // The terminal's events for the item that shows it (TerminalView passes
    // its owner's on).
    TerminalCallbacks callbacks;

    // Frees the surface and drops every later callback; idempotent.
    void cleanup();

    // The child and the foreground process group of its terminal.
    qlt_surface_process_s process() const;
    // The text of the screen's rows (not the scrollback), trailing blanks dropped.
    QString screenText() const;

    // -- input and edit commands
    bool performBindingAction(std::string_view action);
    void sendText(const QString &text);
    void copy();
    void pasteFromClipboard();
    void pasteFromSelection();
    bool copySelection(QClipboard::Mode mode);
    // Takes a press the application's shortcuts want; true when one took it.
    bool handleAppShortcut(const QKeyEvent &event);
    // Sends a key press to the library or runs copy or paste; true when handled.
    bool handleKeyPress(const QKeyEvent &event);
    // Runs a context-menu item ("Split Right", "Split Down", "Restart", "Close").
    void triggerContextMenuItem(const QString &item);
    QStringList contextMenuItems() const;
    // True while the view is inside an input call (so a clipboard write is the user's).
    bool handlingUserInput() const { return m_inputDepth > 0; }
    // Whether the view takes the keyboard when it comes into a window (true
    // unless the item showing it says otherwise: of a split, only the focused
    // surface's terminal does).
    bool takesKeyboardWhenShown() const { return m_takesKeyboardWhenShown; }
    void setTakesKeyboardWhenShown(bool takes) { m_takesKeyboardWhenShown = takes; }
    // Whether the view is where the user can type: in a window, visible and
    // enabled (a terminal tab kept alive behind another screen is disabled).
    bool isShownForInput() const { return window() && isVisible() && isEnabled(); }

    // -- what the library asks (13.104)
    bool readClipboard(qlt_clipboard_e kind, void *state);
    void confirmClipboardRead(const QString &text, void *state, qlt_clipboard_request_e kind);
    void writeClipboard(const std::vector<TerminalClipboard::Item> &items, qlt_clipboard_e kind, bool confirm);
    void handleCloseRequest(bool processAlive);

    // -- consent requests, oldest first
    const ConsentRequest *pendingConsent() const { return m_consents.empty() ? nullptr : &m_consents.front(); }
    void answerConsent(bool allowed);

    const std::shared_ptr<TerminalCallbackCoordinator> &coordinator() const { return m_callbacks; }

signals:
    // The surface was created (after the environment was ready) or freed.
    void surfaceChanged();
    // The first pending consent request changed.
    void consentChanged();
    // A right click the library did not take, with the menu's items.
    void contextMenuRequested(QPointF position, const QStringList &items);

protected:
    bool event(QEvent *event) override;
    // The drawing child's wheel events are the view's.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void createSurface(qlt_app_t app, const Environment &environment, const std::optional<std::string> &shell);
    void sendMousePosition(QPointF position, Qt::KeyboardModifiers modifiers);
    void handleWheel(QWheelEvent &event);
    // A modifier key pressed or released on its own; true when the library took it.
    bool handleModifierKey(const QKeyEvent &event, bool press);
    void enqueueConsent(ConsentRequest request);
    // Takes the keyboard on the next turn of the loop if it is to have it and
    // is shown by then.
    void takeKeyboardSoon();

    TerminalServices m_services;
    std::unique_ptr<KeyboardShortcutDispatcher> m_shortcutDispatcher; // app shortcuts caught in the terminal
    qlt_surface_t m_surface = nullptr;
    std::optional<QString> m_sessionId;
    std::optional<QString> m_command;
    std::optional<QString> m_workingDirectory;
    TerminalRenderItem *m_renderItem = nullptr;
    std::shared_ptr<TerminalCallbackCoordinator> m_callbacks;
    // Held while the surface exists: the library keeps only its address.
    std::shared_ptr<TerminalCallbackCoordinator> m_retainedCallbacks;
    std::set<int> m_forwardedKeys; // presses the library took whose release it is owed
    std::deque<ConsentRequest> m_consents;
    int m_inputDepth = 0;
    bool m_surfaceFailed = false;
    bool m_cleanedUp = false;
    bool m_takesKeyboardWhenShown = true;
};

} // namespace Quenlark
