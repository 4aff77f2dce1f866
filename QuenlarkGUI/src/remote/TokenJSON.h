#pragma once
// The stored form of a token set: one JSON object with "access_token",
// "refresh_token", and "expires_at" (seconds since 1970, fraction kept) and
// "scope" when present.

#include "remote/OAuth2Tokens.h"
#include "remote/TokenStoreError.h"

#include <QByteArray>

#include <expected>

namespace Quenlark::TokenJSON {

std::expected<QByteArray, TokenStoreError> encode(const OAuth2Tokens &tokens);
std::expected<OAuth2Tokens, TokenStoreError> decode(const QByteArray &document);

} // namespace Quenlark::TokenJSON
