#pragma once
// The load a screen starts when it appears is dropped once the screen goes
// away: AppearanceScope (the screen's) hands each appearance a token and
// cancels it when the screen disappears, appears again or is destroyed; the
// load checks its AppearanceToken after every await. A default token is never
// cancelled (loads the user starts). Main thread only.

#include <memory>

namespace Quenlark {

class AppearanceToken {
public:
    AppearanceToken() = default;
    bool cancelled() const { return m_cancelled && *m_cancelled; }

private:
    friend class AppearanceScope;
    explicit AppearanceToken(std::shared_ptr<bool> cancelled) : m_cancelled(std::move(cancelled)) {}
    std::shared_ptr<bool> m_cancelled;
};

class AppearanceScope {
public:
    AppearanceScope() = default;
    AppearanceScope(const AppearanceScope &) = delete;
    AppearanceScope &operator=(const AppearanceScope &) = delete;
    ~AppearanceScope() { end(); }

    // Cancels the previous appearance's token and hands out a new one.
    AppearanceToken begin() {
        end();
        m_cancelled = std::make_shared<bool>(false);
        return AppearanceToken(m_cancelled);
    }
    void end() {
        if (m_cancelled)
            *m_cancelled = true;
        m_cancelled.reset();
    }

private:
    std::shared_ptr<bool> m_cancelled;
};

} // namespace Quenlark
