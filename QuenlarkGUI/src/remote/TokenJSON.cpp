#include "remote/TokenJSON.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <cmath>

namespace Quenlark::TokenJSON {

std::expected<QByteArray, TokenStoreError> encode(const OAuth2Tokens &tokens) {
    QJsonObject object{{QStringLiteral("access_token"), tokens.accessToken},
                       {QStringLiteral("refresh_token"), tokens.refreshToken}};
    if (tokens.expiresAt) {
        if (!tokens.expiresAt->isValid())
            return std::unexpected(TokenStoreError::encodingFailed());
        object.insert(QStringLiteral("expires_at"),
                      static_cast<double>(tokens.expiresAt->toMSecsSinceEpoch()) / 1000.0);
    }
    if (tokens.scope)
        object.insert(QStringLiteral("scope"), *tokens.scope);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::expected<OAuth2Tokens, TokenStoreError> decode(const QByteArray &document) {
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError || !parsed.isObject())
        return std::unexpected(TokenStoreError::decodingFailed());
    const QJsonObject object = parsed.object();
    const QJsonValue access = object.value(u"access_token");
    const QJsonValue refresh = object.value(u"refresh_token");
    const QJsonValue expiresAt = object.value(u"expires_at");
    const QJsonValue scope = object.value(u"scope");
    if (!access.isString() || !refresh.isString())
        return std::unexpected(TokenStoreError::decodingFailed());
    OAuth2Tokens tokens{access.toString(), refresh.toString(), std::nullopt, std::nullopt};
    if (!expiresAt.isUndefined() && !expiresAt.isNull()) {
        if (!expiresAt.isDouble() || !std::isfinite(expiresAt.toDouble()))
            return std::unexpected(TokenStoreError::decodingFailed());
        tokens.expiresAt =
            QDateTime::fromMSecsSinceEpoch(std::llround(expiresAt.toDouble() * 1000.0), QTimeZone::utc());
    }
    if (!scope.isUndefined() && !scope.isNull()) {
        if (!scope.isString())
            return std::unexpected(TokenStoreError::decodingFailed());
        tokens.scope = scope.toString();
    }
    return tokens;
}

} // namespace Quenlark::TokenJSON
