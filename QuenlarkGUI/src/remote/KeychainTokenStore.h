#pragma once
// The token set as one JSON document in the Secret Service (QtKeychain, its
// insecure fallback off), item service "com.quenlark.oauth2", account
// "default". Only when no Secret Service answers on the session bus at all
// does the set go to a FileTokenStore, with one warning in the log; a
// keyring that answers but refuses is a failure, never a reason to fall back.
// Main thread only.

#include "remote/FileTokenStore.h"

#include <memory>

namespace Quenlark {

class KeychainTokenStore final : public TokenStore {
public:
    KeychainTokenStore(QString service, QString account, QString fallbackPath = FileTokenStore::defaultPath());

    const QString &service() const { return m_service; }
    const QString &account() const { return m_account; }
    // True once the store has found no Secret Service and keeps the file instead.
    bool usesFileFallback();

    QCoro::Task<std::expected<std::optional<OAuth2Tokens>, TokenStoreError>> load() override;
    QCoro::Task<std::expected<OAuth2Tokens, TokenStoreError>> save(OAuth2Tokens tokens) override;
    QCoro::Task<std::expected<void, TokenStoreError>> clear() override;
    std::optional<QString> plainFilePath() override;

    // True when the session bus has org.freedesktop.secrets, running or activatable.
    static bool secretServiceAvailable();

private:
    QString m_service;
    QString m_account;
    std::unique_ptr<FileTokenStore> m_fallback; // set once no Secret Service was found
    bool m_checked = false;
};

} // namespace Quenlark
