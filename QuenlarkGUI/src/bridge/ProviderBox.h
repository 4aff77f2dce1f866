#pragma once
// ProviderBox: the credentials provider as the core sees it (its address is the
// credentials callback's user pointer). Any thread.
//
// The core may read the strings of one answer while another of its threads
// asks again, so a copy handed out is never freed while the runtime lives: the
// copy is reused while the token is unchanged, and a replaced copy is retired,
// not freed. Every copy is wiped when the box is destroyed (with the runtime,
// after the core handle is gone).

#include "bridge/QuenlarkCredentials.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct quenlark_core_credentials;

namespace Quenlark {

class ProviderBox {
public:
    using Provider = std::function<std::optional<QuenlarkCredentials>()>;

    explicit ProviderBox(Provider provider);
    ~ProviderBox();
    ProviderBox(const ProviderBox &) = delete;
    ProviderBox &operator=(const ProviderBox &) = delete;

    // The core's credentials callback: asks the provider and fills `out`.
    // False (and `out` untouched) when there is no box, no record or no answer.
    static bool provideCredentials(void *user, quenlark_core_credentials *out);

    // How many copies the box keeps (current and retired), for tests.
    std::size_t keptCopyCount() const;

private:
    // A NUL-terminated secret that is wiped before it is freed.
    class SecretCopy {
    public:
        explicit SecretCopy(const std::string &text);
        ~SecretCopy();
        SecretCopy(const SecretCopy &) = delete;
        SecretCopy &operator=(const SecretCopy &) = delete;
        const char *c_str() const { return m_data.get(); }
        bool equals(const std::string &text) const {
            return m_size == text.size() && text.compare(0, m_size, m_data.get(), m_size) == 0;
        }

    private:
        std::unique_ptr<char[]> m_data;
        std::size_t m_size;
    };

    // The copy of `text` to hand out: `slot` when it already holds that text,
    // else a new copy, the old one retired.
    const char *adopt(std::unique_ptr<SecretCopy> &slot, const std::string &text);

    Provider m_provider;
    mutable std::mutex m_lock; // guards the copies below
    std::unique_ptr<SecretCopy> m_bearer;
    std::unique_ptr<SecretCopy> m_refresh;
    std::vector<std::unique_ptr<SecretCopy>> m_retired;
};

} // namespace Quenlark
