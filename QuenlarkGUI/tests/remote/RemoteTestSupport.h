/*
 * Lets sign-in code run without a network. A request sent through ScriptedTransport is logged,
 * held for the optional delay, then answered by the responder, or with an empty 200 when none is
 * set.
 */
#pragma once
// Shared pieces of the sign-in tests: a scripted HTTP transport that records
// every request, and a fixed clock.

#include "remote/HTTPTransport.h"

#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <functional>

using namespace Quenlark;

namespace Quenlark::Testing {

inline HTTPTransportResult answer(int status, QByteArray body = {}) {
    return HTTPTransportResult{std::move(body), status, {}};
}

class ScriptedTransport final : public HTTPTransport {
public:
    using Responder = std::function<std::expected<HTTPTransportResult, OAuth2Error>(const HTTPRequest &)>;
    explicit ScriptedTransport(Responder responder = {}) : responder(std::move(responder)) {}

    QCoro::Task<std::expected<HTTPTransportResult, OAuth2Error>> send(HTTPRequest request) override {
        // Logged before the delay, so a test can see a request whose reply is still pending.
        requests.append(request);
        if (delay.count() > 0) {
            // The timer lives in the coroutine frame and needs a running event loop to fire.
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(delay);
            co_await timer;
        }
        co_return responder ? responder(request) : std::expected<HTTPTransportResult, OAuth2Error>(answer(200));
    }
    // Compares the path only, so a query string never hides a match.
    int count(const QString &pathSuffix) const {
        int n = 0;
        for (const auto &request : requests)
            n += request.url.path().endsWith(pathSuffix) ? 1 : 0;
        return n;
    }

    Responder responder;
    std::chrono::milliseconds delay{0};
    QList<HTTPRequest> requests;
};

} // namespace Quenlark::Testing
