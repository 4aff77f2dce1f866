#include "workflows/BundleRequestReader.h"

#include <QList>

#include <algorithm>

namespace Quenlark {

namespace {

BundleRequest refusedRequest(int status, const char *reason, bool lineEnded) {
    BundleRequest request;
    request.state = BundleRequest::State::refused;
    request.status = status;
    request.reason = reason;
    request.requestLineEnded = lineEnded;
    return request;
}

// Whether `received` (all of it) could still begin with `start`, or already does.
bool bundleMayStartWith(const QByteArray &received, const QByteArray &start) {
    const qsizetype shared = std::min(received.size(), start.size());
    return received.left(shared) == start.left(shared);
}

} // namespace

BundleRequest readBundleRequest(const QByteArray &received, const QByteArray &token, qsizetype maxBytes) {
    // RFC 9112 3: method SP request-target SP HTTP-version. The target of
    // every file this server has starts with the token's segment.
    const QByteArray get = "GET /" + token + '/';
    const QByteArray head = "HEAD /" + token + '/';
    if (!bundleMayStartWith(received, get) && !bundleMayStartWith(received, head)) {
        const bool knownMethod = bundleMayStartWith(received, "GET ") || bundleMayStartWith(received, "HEAD ");
        const bool lineEnded = received.contains('\n');
        // A method this server never answers is told so; a path without the token is not there.
        if (!knownMethod && received.contains(' '))
            return refusedRequest(405, "Method Not Allowed", lineEnded);
        return refusedRequest(knownMethod ? 404 : 400, knownMethod ? "Not Found" : "Bad Request", lineEnded);
    }
    const qsizetype lineEnd = received.indexOf('\n');
    if (lineEnd < 0)
        return received.size() > maxBytes ? refusedRequest(414, "URI Too Long", false) : BundleRequest{};
    const QList<QByteArray> requestLine = received.left(lineEnd).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
        return refusedRequest(400, "Bad Request", true);
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0) {
        if (received.size() > maxBytes)
            return refusedRequest(431, "Request Header Fields Too Large", true);
        BundleRequest more;
        more.requestLineEnded = true;
        return more;
    }
    BundleRequest request;
    request.state = BundleRequest::State::complete;
    request.requestLineEnded = true;
    request.method = requestLine[0];
    request.target = requestLine[1];
    const QList<QByteArray> lines = received.left(end).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "host")
            request.host = line.mid(colon + 1).trimmed();
    }
    return request;
}

} // namespace Quenlark
