#pragma once
// The browser step in the user's own browser: a loopback server on
// 127.0.0.1 receives the redirect at "/auth/callback" (RFC 8252 7.3), the
// authorize URL opens through one launcher (QDesktopServices::openUrl in the
// application), and the callback is read with AuthorizeCallback::parse. Only
// a callback carrying the sign-in's state ends the wait; others get 400.
// cancel() ends a running wait with userCancelled. Main thread only.

#include "remote/AuthorizeSession.h"
#include "remote/LoopbackCallbackServer.h"

#include <functional>
#include <memory>

namespace Quenlark {

class SystemBrowserAuthorizeDriver final : public AuthorizeSessionDriver {
public:
    using Launcher = std::function<bool(const QUrl &)>;
    static inline const QString callbackPath = QStringLiteral("/auth/callback");

    explicit SystemBrowserAuthorizeDriver(Launcher launcher = {});
    ~SystemBrowserAuthorizeDriver() override;

    // QDesktopServices::openUrl
    static bool openInSystemBrowser(const QUrl &url);

    void setWaitTimeout(std::chrono::milliseconds timeout) { m_waitTimeout = timeout; }

    std::expected<QString, AuthorizeSessionError> prepareRedirectURI(const QString &configured) override;
    QCoro::Task<std::expected<AuthorizeCallback, AuthorizeSessionError>>
    start(QUrl authorizeURL, QString callbackScheme, QString expectedState) override;
    void cancel() override;

private:
    Launcher m_launcher;
    std::unique_ptr<LoopbackCallbackServer> m_server;
    bool m_cancelled = false;
    std::chrono::milliseconds m_waitTimeout{std::chrono::minutes(5)};
};

} // namespace Quenlark
