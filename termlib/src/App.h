// App: the library's one app object. Holds the host's runtime callbacks and
// the configuration, knows every open surface and ticks them.
// Main thread only, except requestWakeup (any thread).
#pragma once

#include "Config.h"
#include "quenlark_term.h"

#include <atomic>
#include <vector>

namespace qlt {

class Surface;

class App {
public:
    App(const qlt_runtime_config_s &runtime, const Config &config);
    ~App(); // frees the surfaces still open
    App(const App &) = delete;
    App &operator=(const App &) = delete;

    // Processes pending output of every surface and raises callbacks.
    void tick();
    // Asks the host for a tick; called by pty threads. Coalesced until the tick.
    void requestWakeup();

    const qlt_runtime_config_s &runtime() const { return m_runtime; }
    const Config &config() const { return m_config; }
    qlt_app_t handle() { return reinterpret_cast<qlt_app_t>(this); }
    static App *from(qlt_app_t app) { return reinterpret_cast<App *>(app); }

    void attach(Surface *surface);
    void detach(Surface *surface);
    const std::vector<Surface *> &surfaces() const { return m_surfaces; }

private:
    qlt_runtime_config_s m_runtime;
    const Config &m_config;
    std::atomic<bool> m_wakeupPending{false};
    std::vector<Surface *> m_surfaces;
};

} // namespace qlt
