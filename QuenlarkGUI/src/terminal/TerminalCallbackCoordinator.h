#pragma once
// TerminalCallbackCoordinator: what the terminal library holds as user data
// (of the app, and of each surface). A callback first reads the validity flag
// under the mutex; the work itself then runs on the main thread, and only
// while the coordinator is still valid and its view (or host) still exists.
// Invalidation is final; view cleanup and host shutdown do it, so a late
// callback finds nothing to act on. The flag is the only thing read off the
// main thread.
//
// A child's titles, working directories, notifications and bells reach the
// view at most once per frame (16 ms): only the latest title, directory and
// notification of a frame go on, and the bells of a frame ring once. A child
// writing thousands of titles a second thus costs the view, the workspace,
// the session store and the QML views one update per frame, not one per title.

#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace Quenlark {

class TerminalHost;
class TerminalSurfaceView;

class TerminalCallbackCoordinator : public std::enable_shared_from_this<TerminalCallbackCoordinator> {
public:
    static std::shared_ptr<TerminalCallbackCoordinator> create() {
        return std::shared_ptr<TerminalCallbackCoordinator>(new TerminalCallbackCoordinator);
    }
    // The coordinator behind a user-data pointer handed to the library.
    static TerminalCallbackCoordinator *from(void *userdata) {
        return static_cast<TerminalCallbackCoordinator *>(userdata);
    }

    bool isValid() const;
    // Clears the flag for good and forgets the view.
    void invalidate();

    // Main thread only.
    QPointer<TerminalHost> host;
    QPointer<TerminalSurfaceView> surfaceView;

    // Queues the work on the main thread; it runs with the view only when the
    // coordinator is still alive, valid and has its view then.
    void runOnMain(std::function<void(TerminalSurfaceView &)> work);
    // Runs the work at once on the main thread (the library's calls come
    // there); false when invalid or without a view.
    bool runOnMainAndWait(const std::function<bool(TerminalSurfaceView &)> &work);

    // Main thread: child events kept for the next frame (see above). Titles
    // and notification texts are taken as the library hands them over and
    // cleaned once, when they go on.
    static constexpr std::chrono::milliseconds frameInterval{16};
    void postTitle(std::string title);
    void postWorkingDirectory(QString directory);
    void postNotification(std::string title, std::string body);
    void postBell();

private:
    TerminalCallbackCoordinator() = default;
    void scheduleFlush();
    void flush();

    // Main thread only: what the next frame delivers.
    struct Pending {
        std::optional<std::string> title;
        std::optional<QString> directory;
        std::optional<std::pair<std::string, std::string>> notification;
        bool bell = false;
    };
    Pending m_pending;
    bool m_flushScheduled = false;
    std::chrono::steady_clock::time_point m_lastFlush;

    mutable std::mutex m_mutex; // guards m_valid
    bool m_valid = true;
};

} // namespace Quenlark
