/*
 * Lets the core fetch credentials through a C callback that hands out raw pointers.
 * provideCredentials asks the provider, then adopt stores each secret in a SecretCopy owned by the
 * box, and the core receives pointers into those copies. A replaced copy moves to m_retired
 * instead of being freed, so a pointer given out earlier stays valid. SecretCopy wipes its buffer
 * when destroyed.
 */
#include "bridge/ProviderBox.h"

#include <quenlark_core.h>

#include <cstring>
#include <strings.h>

namespace Quenlark {

ProviderBox::SecretCopy::SecretCopy(const std::string &text) : m_data(new char[text.size() + 1]), m_size(text.size()) {
    std::memcpy(m_data.get(), text.data(), text.size());
    m_data[text.size()] = '\0';
}

ProviderBox::SecretCopy::~SecretCopy() { explicit_bzero(m_data.get(), m_size + 1); }

ProviderBox::ProviderBox(Provider provider) : m_provider(std::move(provider)) {}

ProviderBox::~ProviderBox() = default;

std::size_t ProviderBox::keptCopyCount() const {
    std::lock_guard guard(m_lock);
    return (m_bearer ? 1 : 0) + (m_refresh ? 1 : 0) + m_retired.size();
}

const char *ProviderBox::adopt(std::unique_ptr<SecretCopy> &slot, const std::string &text) {
    // An unchanged secret keeps its copy and pointer, so repeated calls do not grow m_retired. The
    // caller must hold m_lock.
    if (slot && slot->equals(text))
        return slot->c_str();
    if (slot)
        m_retired.push_back(std::move(slot));
    slot = std::make_unique<SecretCopy>(text);
    return slot->c_str();
}

bool ProviderBox::provideCredentials(void *user, quenlark_core_credentials *out) {
    if (!user || !out)
        return false;
    auto *box = static_cast<ProviderBox *>(user);
    // The provider runs outside the lock: it may be slow, and it never touches the box.
    std::optional<QuenlarkCredentials> answer = box->m_provider ? box->m_provider() : std::nullopt;
    if (!answer)
        return false;

    std::lock_guard guard(box->m_lock);
    const char *bearer = box->adopt(box->m_bearer, answer->bearer);
    const char *refresh = nullptr;
    if (answer->refreshToken) {
        refresh = box->adopt(box->m_refresh, *answer->refreshToken);
    } else if (box->m_refresh) {
        // The answer no longer has a refresh token, yet the core may still hold the old pointer.
        box->m_retired.push_back(std::move(box->m_refresh));
    }
    std::int64_t expiresMs = 0;
    if (answer->expiresAt) {
        // Whole milliseconds, the fraction cut towards zero.
        expiresMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(answer->expiresAt->time_since_epoch()).count();
    }
    // Written only on success; a missing expiry is reported as 0 and a missing refresh token as
    // null.
    out->bearer = bearer;
    out->expires_at_ms = expiresMs;
    out->refresh_token = refresh;
    return true;
}

} // namespace Quenlark
