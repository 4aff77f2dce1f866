/*
 * Sends one HTTP request through Qt's network stack as a coroutine and turns the finished reply
 * into a status, a body and headers, or into an OAuth2Error. An HTTP error status such as 404 is
 * still a result, so callers must check it; the error branch covers a refused header, a time-out,
 * no HTTP answer and an oversized body. The manager is either borrowed or created here, and the
 * destructor follows that choice.
 */
#include "remote/NetworkHTTPTransport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace Quenlark {

namespace {
// An HTTP body larger than this is refused rather than held in memory.
constexpr qint64 maxBodyBytes = 64ll * 1024 * 1024;
} // namespace

NetworkHTTPTransport::NetworkHTTPTransport(QNetworkAccessManager *manager) : m_manager(manager) {
    // A manager made here has no parent, so the flag makes the destructor delete it. A borrowed
    // one stays with its owner.
    if (!m_manager) {
        m_manager = new QNetworkAccessManager();
        m_ownsManager = true;
    }
}

NetworkHTTPTransport::~NetworkHTTPTransport() {
    if (m_ownsManager)
        delete m_manager.data();
}

QCoro::Task<std::expected<HTTPTransportResult, OAuth2Error>> NetworkHTTPTransport::send(HTTPRequest request) {
    // The QPointer turns null when a borrowed manager is destroyed first, so a late send ends with
    // an error and not a dangling call.
    if (!m_manager)
        co_return std::unexpected(OAuth2Error::transport(QStringLiteral("The network is not available.")));
    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setTransferTimeout(static_cast<int>(request.timeout.count()));
    for (const auto &[name, value] : request.headers) {
        // A CR or LF would end the header early and let the rest of the value pass as another
        // header line.
        if (name.contains('\r') || name.contains('\n') || value.contains('\r') || value.contains('\n') ||
            value.contains('\0'))
            co_return std::unexpected(OAuth2Error::transport(QStringLiteral("A header value holds a line break.")));
        networkRequest.setRawHeader(name, value);
    }
    // The deleter uses deleteLater because the coroutine may resume inside one of the reply's own
    // signals, where deleting it at once is not allowed.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        m_manager->sendCustomRequest(networkRequest, request.method.toLatin1(), request.body.value_or(QByteArray())),
        [](QNetworkReply *r) { r->deleteLater(); });
    // The transfer timeout restarts while bytes keep moving, so this wait caps the total: a 10 s
    // request ends after 15 s at the latest.
    co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(request.timeout) + std::chrono::seconds(5));
    if (!reply->isFinished()) {
        reply->abort();
        co_return std::unexpected(OAuth2Error::transport(QStringLiteral("The request timed out.")));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // No HTTP answer at all: connection refused, name not found, time-out, TLS failure.
        co_return std::unexpected(OAuth2Error::transport(reply->errorString()));
    }
    if (reply->bytesAvailable() > maxBodyBytes)
        co_return std::unexpected(OAuth2Error::invalidResponse());
    HTTPTransportResult result;
    result.statusCode = status.toInt();
    result.body = reply->readAll();
    for (const auto &[name, value] : reply->rawHeaderPairs())
        result.headers.insert(QString::fromLatin1(name), QString::fromUtf8(value));
    co_return result;
}

} // namespace Quenlark
