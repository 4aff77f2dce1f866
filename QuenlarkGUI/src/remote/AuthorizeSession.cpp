/*
 * Turns the browser's callback URL into a code or a typed error, and gives those errors their
 * display text. The scripted driver builds its answers directly from its behavior setting, without
 * a browser and without going through parse.
 */
#include "remote/AuthorizeSession.h"

#include <QUrlQuery>

namespace Quenlark {

QString AuthorizeSessionError::description() const {
    switch (kind) {
    case Kind::underlying: return message;
    case Kind::userCancelled: return QStringLiteral("Sign-in cancelled.");
    case Kind::missingCode: return QStringLiteral("Browser did not return an authorization code.");
    case Kind::stateMismatch: return QStringLiteral("Browser response failed the CSRF check.");
    case Kind::presenterUnavailable: return QStringLiteral("No window available to present sign-in.");
    }
    return {};
}

std::expected<AuthorizeCallback, AuthorizeSessionError> AuthorizeCallback::parse(const QUrl &url,
                                                                                 const QString &expectedState) {
    std::optional<QString> code;
    std::optional<QString> state;
    if (url.hasQuery()) {
        const QUrlQuery query(url);
        // The first item of each name wins, so "code=a&code=b" yields "a". Values are
        // percent-decoded before the comparison with the expected state.
        for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
            if (name == u"code" && !code)
                code = value;
            else if (name == u"state" && !state)
                state = value;
        }
    }
    // An empty code counts as missing. A callback without a code therefore reports missingCode
    // even when its state is wrong too.
    if (!code || code->isEmpty())
        return std::unexpected(AuthorizeSessionError{AuthorizeSessionError::Kind::missingCode, {}});
    // The state ties the answer to the request that was started; a callback belonging to another
    // request must not have its code exchanged.
    if (!state || *state != expectedState)
        return std::unexpected(AuthorizeSessionError{AuthorizeSessionError::Kind::stateMismatch, {}});
    return AuthorizeCallback{*code, *state};
}

QCoro::Task<std::expected<AuthorizeCallback, AuthorizeSessionError>>
MockAuthorizeSessionDriver::start(QUrl authorizeURL, QString callbackScheme, QString expectedState) {
    lastAuthorizeURL = authorizeURL;
    lastCallbackScheme = callbackScheme;
    using Kind = AuthorizeSessionError::Kind;
    // Echoes the expected state, so a scripted success always matches the request.
    if (auto *success = std::get_if<Success>(&behavior))
        co_return AuthorizeCallback{success->code, expectedState};
    if (auto *error = std::get_if<Error>(&behavior))
        co_return std::unexpected(AuthorizeSessionError{Kind::underlying, error->message});
    if (std::holds_alternative<Cancel>(behavior))
        co_return std::unexpected(AuthorizeSessionError{Kind::userCancelled, {}});
    // StateMismatch is the one alternative left here.
    co_return std::unexpected(AuthorizeSessionError{Kind::stateMismatch, {}});
}

} // namespace Quenlark
