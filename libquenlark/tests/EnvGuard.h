// Shared by the core library's and the session daemon's tests: an environment
// variable set or cleared for one scope.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace quenlark::test {

// Sets (or, for a null value, clears) an environment variable and restores
// its earlier state at the end of the scope.
class EnvGuard {
public:
    EnvGuard(const char *name, const char *value) : m_name(name) {
        if (const char *old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    EnvGuard(const EnvGuard &) = delete;
    EnvGuard &operator=(const EnvGuard &) = delete;

private:
    const char *m_name;
    std::optional<std::string> m_old;
};

} // namespace quenlark::test
