#pragma once
// The token set in one file, for a desktop where no Secret Service runs:
// mode 0600 in a directory of mode 0700, replaced atomically (temporary file,
// fsync, rename), never followed through a symbolic link. A file found with
// group or other permission bits is set back to 0600 with a warning before it
// is read (not read when that fails); only a regular file is read. Main
// thread only.

#include "remote/TokenStore.h"

#include <QString>

namespace Quenlark {

class FileTokenStore final : public TokenStore {
public:
    explicit FileTokenStore(QString path);
    // $XDG_DATA_HOME/quenlark/tokens.json
    static QString defaultPath();

    const QString &path() const { return m_path; }
    QCoro::Task<std::expected<std::optional<OAuth2Tokens>, TokenStoreError>> load() override;
    QCoro::Task<std::expected<OAuth2Tokens, TokenStoreError>> save(OAuth2Tokens tokens) override;
    QCoro::Task<std::expected<void, TokenStoreError>> clear() override;
    std::optional<QString> plainFilePath() override { return m_path; }

    // The synchronous forms the coroutines wrap.
    std::expected<std::optional<OAuth2Tokens>, TokenStoreError> loadNow() const;
    std::expected<OAuth2Tokens, TokenStoreError> saveNow(const OAuth2Tokens &tokens) const;
    std::expected<void, TokenStoreError> clearNow() const;

private:
    QString m_path;
};

} // namespace Quenlark
