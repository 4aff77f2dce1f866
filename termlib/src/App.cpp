#include "App.h"

#include "Surface.h"

#include <algorithm>
#include <memory>

namespace qlt {

App::App(const qlt_runtime_config_s &runtime, const Config &config) : m_runtime(runtime), m_config(config) {}

App::~App() {
    // Surfaces unlink themselves in their destructors.
    while (!m_surfaces.empty())
        delete m_surfaces.back();
}

void App::requestWakeup() {
    if (m_wakeupPending.exchange(true))
        return;
    if (m_runtime.wakeup_cb)
        m_runtime.wakeup_cb(m_runtime.userdata);
}

void App::tick() {
    m_wakeupPending.store(false);
    // A callback may free any surface, this one included: tick a snapshot and
    // skip the ones that went away meanwhile.
    std::vector<std::pair<Surface *, std::weak_ptr<bool>>> snapshot;
    snapshot.reserve(m_surfaces.size());
    for (Surface *s : m_surfaces)
        snapshot.emplace_back(s, s->aliveToken());
    for (auto &[surface, alive] : snapshot) {
        const auto token = alive.lock();
        if (token && *token)
            surface->tick();
    }
}

void App::attach(Surface *surface) { m_surfaces.push_back(surface); }

void App::detach(Surface *surface) { std::erase(m_surfaces, surface); }

} // namespace qlt
