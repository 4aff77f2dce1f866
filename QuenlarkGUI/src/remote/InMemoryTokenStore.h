#pragma once
// A token store in memory, for tests and the end-to-end test mode: it can be
// told to fail one kind of operation and counts its successful writes.
// Every operation and every read or change of its state is under its lock.

#include "remote/TokenStore.h"

#include <mutex>
#include <variant>

namespace Quenlark {

class InMemoryTokenStore final : public TokenStore {
public:
    struct None {};
    struct OnSave {
        TokenStoreError error;
    };
    struct OnLoad {
        TokenStoreError error;
    };
    struct OnClear {
        TokenStoreError error;
    };
    using FailureMode = std::variant<None, OnSave, OnLoad, OnClear>;

    explicit InMemoryTokenStore(std::optional<OAuth2Tokens> initial = std::nullopt);

    QCoro::Task<std::expected<std::optional<OAuth2Tokens>, TokenStoreError>> load() override;
    QCoro::Task<std::expected<OAuth2Tokens, TokenStoreError>> save(OAuth2Tokens tokens) override;
    QCoro::Task<std::expected<void, TokenStoreError>> clear() override;

    void setFailureMode(FailureMode mode);
    FailureMode failureMode() const;
    int saveCount() const;
    int clearCount() const;
    std::optional<OAuth2Tokens> current() const;

private:
    mutable std::mutex m_lock; // guards every field below
    std::optional<OAuth2Tokens> m_current;
    FailureMode m_failureMode = None{};
    int m_saveCount = 0;
    int m_clearCount = 0;
};

} // namespace Quenlark
