#pragma once
// TerminalCallbackCoordinator: what the terminal library holds as user data
// (of the app, and of each surface). A callback first reads the validity flag
// under the mutex; the work itself then runs on the main thread, and only
// while the coordinator is still valid and its view (or host) still exists.
// Invalidation is final; view cleanup and host shutdown do it, so a late
// callback finds nothing to act on. The flag is the only thing read off the
// main thread.

#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>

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

private:
    TerminalCallbackCoordinator() = default;

    mutable std::mutex m_mutex; // guards m_valid
    bool m_valid = true;
};

} // namespace Quenlark
