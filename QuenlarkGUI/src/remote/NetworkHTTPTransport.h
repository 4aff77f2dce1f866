#pragma once
// HTTPTransport over QNetworkAccessManager. Redirects are not followed (the
// caller reads the status as it came), cookies are not kept.

#include "remote/HTTPTransport.h"

#include <QObject>
#include <QPointer>

class QNetworkAccessManager;

namespace Quenlark {

class NetworkHTTPTransport final : public HTTPTransport {
public:
    explicit NetworkHTTPTransport(QNetworkAccessManager *manager = nullptr);
    ~NetworkHTTPTransport() override;
    QCoro::Task<std::expected<HTTPTransportResult, OAuth2Error>> send(HTTPRequest request) override;

private:
    QPointer<QNetworkAccessManager> m_manager;
    bool m_ownsManager = false;
};

} // namespace Quenlark
