/*
 * Imitates a token store with a value that lives in the object. Each operation takes the lock,
 * looks for the failure alternative meant for it, and only then touches the tokens or a counter. A
 * failure mode stays in force until setFailureMode() replaces it.
 */
#include "remote/InMemoryTokenStore.h"

namespace Quenlark {

InMemoryTokenStore::InMemoryTokenStore(std::optional<OAuth2Tokens> initial) : m_current(std::move(initial)) {}

QCoro::Task<std::expected<std::optional<OAuth2Tokens>, TokenStoreError>> InMemoryTokenStore::load() {
    // No co_await follows while the guard lives, so the mutex is never held across a suspension.
    std::lock_guard guard(m_lock);
    if (auto *fail = std::get_if<OnLoad>(&m_failureMode))
        co_return std::unexpected(fail->error);
    co_return std::optional<OAuth2Tokens>(m_current);
}

QCoro::Task<std::expected<OAuth2Tokens, TokenStoreError>> InMemoryTokenStore::save(OAuth2Tokens tokens) {
    std::lock_guard guard(m_lock);
    // An injected failure returns before the assignment, so the earlier tokens and the count stay
    // unchanged.
    if (auto *fail = std::get_if<OnSave>(&m_failureMode))
        co_return std::unexpected(fail->error);
    m_current = tokens;
    ++m_saveCount;
    co_return tokens;
}

QCoro::Task<std::expected<void, TokenStoreError>> InMemoryTokenStore::clear() {
    std::lock_guard guard(m_lock);
    if (auto *fail = std::get_if<OnClear>(&m_failureMode))
        co_return std::unexpected(fail->error);
    m_current.reset();
    // Clearing an empty store succeeds too and is counted.
    ++m_clearCount;
    co_return std::expected<void, TokenStoreError>();
}

void InMemoryTokenStore::setFailureMode(FailureMode mode) {
    std::lock_guard guard(m_lock);
    m_failureMode = std::move(mode);
}

InMemoryTokenStore::FailureMode InMemoryTokenStore::failureMode() const {
    std::lock_guard guard(m_lock);
    return m_failureMode;
}

int InMemoryTokenStore::saveCount() const {
    std::lock_guard guard(m_lock);
    return m_saveCount;
}

int InMemoryTokenStore::clearCount() const {
    std::lock_guard guard(m_lock);
    return m_clearCount;
}

std::optional<OAuth2Tokens> InMemoryTokenStore::current() const {
    std::lock_guard guard(m_lock);
    return m_current;
}

} // namespace Quenlark
