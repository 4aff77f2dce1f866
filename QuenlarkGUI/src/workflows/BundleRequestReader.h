#pragma once
// BundleRequestReader: reads what a local client sent to a front-end bundle
// server, as it arrives, and says as early as it can what becomes of the
// request: more bytes are needed, it is refused (with its status), or its
// head is complete (method, target and Host). Only "GET" and "HEAD" for a
// target under "/<token>/" get past the request line: a client that does not
// know the token is refused on its first bytes that differ, before any header
// is read. Pure; any thread.

#include <QByteArray>

namespace Quenlark {

struct BundleRequest {
    enum class State { needMore, refused, complete };
    State state = State::needMore;
    // Refused: the status and reason to answer with.
    int status = 0;
    QByteArray reason;
    // Complete: the request line's method and target, and the Host header.
    QByteArray method;
    QByteArray target;
    QByteArray host;
    // Complete or refused: the request line had ended.
    bool requestLineEnded = false;
};

// The request so far: `received` holds every byte the client sent, from its
// first; `token` the server's path secret. A head longer than `maxBytes`
// without its end is refused with 431.
BundleRequest readBundleRequest(const QByteArray &received, const QByteArray &token, qsizetype maxBytes);

} // namespace Quenlark
