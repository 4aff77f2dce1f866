#pragma once
// The browser step of the sign-in: its result, its errors and the driver
// seam. SystemBrowserAuthorizeDriver is the production driver;
// MockAuthorizeSessionDriver answers from a script.

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <expected>
#include <variant>

namespace Quenlark {

struct AuthorizeSessionError {
    enum class Kind { underlying, userCancelled, missingCode, stateMismatch, presenterUnavailable };
    Kind kind = Kind::underlying;
    QString message; // underlying
    bool operator==(const AuthorizeSessionError &) const = default;
    QString description() const;
};

struct AuthorizeCallback {
    QString code;
    QString state;
    bool operator==(const AuthorizeCallback &) const = default;

    // The first "code" and "state" query items of the callback URL; the code
    // is checked first (missingCode), then the state against `expectedState`
    // (stateMismatch). Scheme, host and path are not examined.
    static std::expected<AuthorizeCallback, AuthorizeSessionError> parse(const QUrl &url, const QString &expectedState);
};

class AuthorizeSessionDriver {
public:
    virtual ~AuthorizeSessionDriver() = default;
    // The redirect URI this driver receives on; a loopback driver starts
    // listening here and answers its port's URI.
    virtual std::expected<QString, AuthorizeSessionError> prepareRedirectURI(const QString &configured) {
        return configured;
    }
    // Opens the authorize URL and waits for the browser's answer.
    virtual QCoro::Task<std::expected<AuthorizeCallback, AuthorizeSessionError>>
    start(QUrl authorizeURL, QString callbackScheme, QString expectedState) = 0;
    // Gives up a running start(), which then ends with userCancelled.
    virtual void cancel() {}
};

class MockAuthorizeSessionDriver final : public AuthorizeSessionDriver {
public:
    struct Success {
        QString code = QStringLiteral("DEMO_GRANT_VALUEX");
    };
    struct Error {
        QString message;
    };
    struct Cancel {};
    struct StateMismatch {};
    using Behavior = std::variant<Success, Error, Cancel, StateMismatch>;

    Behavior behavior = Success{};
    std::optional<QUrl> lastAuthorizeURL;
    std::optional<QString> lastCallbackScheme;

    QCoro::Task<std::expected<AuthorizeCallback, AuthorizeSessionError>>
    start(QUrl authorizeURL, QString callbackScheme, QString expectedState) override;
};

} // namespace Quenlark
