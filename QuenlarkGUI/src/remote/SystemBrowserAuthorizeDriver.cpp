#include "remote/SystemBrowserAuthorizeDriver.h"

#include <QDesktopServices>
#include <QPointer>

namespace Quenlark {

SystemBrowserAuthorizeDriver::SystemBrowserAuthorizeDriver(Launcher launcher)
    : m_launcher(launcher ? std::move(launcher) : Launcher(openInSystemBrowser)) {}

// A pending wait ends (userCancelled) while everything it reads still exists.
SystemBrowserAuthorizeDriver::~SystemBrowserAuthorizeDriver() { cancel(); }

bool SystemBrowserAuthorizeDriver::openInSystemBrowser(const QUrl &url) { return QDesktopServices::openUrl(url); }

std::expected<QString, AuthorizeSessionError> SystemBrowserAuthorizeDriver::prepareRedirectURI(const QString &) {
    if (m_server)
        m_server->stop();
    m_server = std::make_unique<LoopbackCallbackServer>(callbackPath);
    m_server->setTimeout(m_waitTimeout);
    // No callback is taken before the sign-in's state is known (start).
    m_server->setExpectedState(QString());
    m_cancelled = false;
    auto port = m_server->start();
    if (!port)
        return std::unexpected(
            AuthorizeSessionError{AuthorizeSessionError::Kind::underlying, port.error().description()});
    return QStringLiteral("http://127.0.0.1:%1%2").arg(*port).arg(callbackPath);
}

QCoro::Task<std::expected<AuthorizeCallback, AuthorizeSessionError>>
SystemBrowserAuthorizeDriver::start(QUrl authorizeURL, QString, QString expectedState) {
    using Kind = AuthorizeSessionError::Kind;
    if (!m_server || !m_server->isListening()) {
        auto prepared = prepareRedirectURI({});
        if (!prepared)
            co_return std::unexpected(prepared.error());
    }
    LoopbackCallbackServer *server = m_server.get();
    server->setExpectedState(expectedState);
    if (!m_launcher(authorizeURL)) {
        server->stop();
        co_return std::unexpected(AuthorizeSessionError{Kind::presenterUnavailable, {}});
    }
    QPointer guard(server);
    auto callback = co_await server->waitForCallback();
    if (!guard || m_cancelled)
        co_return std::unexpected(AuthorizeSessionError{Kind::userCancelled, {}});
    if (!callback) {
        if (callback.error().kind == LoopbackCallbackError::Kind::stopped)
            co_return std::unexpected(AuthorizeSessionError{Kind::userCancelled, {}});
        co_return std::unexpected(AuthorizeSessionError{Kind::underlying, callback.error().description()});
    }
    co_return AuthorizeCallback::parse(*callback, expectedState);
}

void SystemBrowserAuthorizeDriver::cancel() {
    m_cancelled = true;
    if (m_server)
        m_server->stop();
}

} // namespace Quenlark
