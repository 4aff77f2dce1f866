#pragma once
// Where a signed-in session's token set is kept between launches. The
// operations are asynchronous because the Secret Service answers over D-Bus;
// main thread only.

#include "remote/OAuth2Tokens.h"
#include "remote/TokenStoreError.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <expected>
#include <optional>

namespace Quenlark {

class TokenStore {
public:
    virtual ~TokenStore() = default;
    // The stored set, or nothing when none is stored.
    virtual QCoro::Task<std::expected<std::optional<OAuth2Tokens>, TokenStoreError>> load() = 0;
    // Replaces what is stored; answers the tokens it stored.
    virtual QCoro::Task<std::expected<OAuth2Tokens, TokenStoreError>> save(OAuth2Tokens tokens) = 0;
    // Removes the stored set; clearing an empty store succeeds.
    virtual QCoro::Task<std::expected<void, TokenStoreError>> clear() = 0;
    // The plain file (readable by the user alone) that keeps the set where no
    // keyring does; none while a keyring or memory keeps it.
    virtual std::optional<QString> plainFilePath() { return std::nullopt; }
};

} // namespace Quenlark
