// Moving open descriptors (one, or two: the attach reply's master and output journal) with one
// text over a unix stream socket (SCM_RIGHTS), laid out with the platform's own cmsghdr.
#pragma once

#include "Error.h"

#include <string>
#include <string_view>

namespace quenlark::session::fd_passing {

// Sends the bytes with the descriptor attached. When the kernel takes only part of the bytes,
// the rest follows with ordinary writes on the same socket. With a timeout (ms, -1 for none)
// the whole send fails with "Timeout" once the peer has not taken everything by then.
// A second descriptor (>= 0) travels in the same message, after the first.
Result<void> sendFd(int socket, int fd, std::string_view bytes, int timeoutMs = -1, int secondFd = -1);
inline Result<void> sendJsonWithFd(int socket, int fd, std::string_view jsonLine, int timeoutMs = -1,
                                   int secondFd = -1) {
    return sendFd(socket, fd, jsonLine, timeoutMs, secondFd);
}

// Writes every byte to a socket without blocking past the timeout (ms, -1 for none).
// Failures: the send error's name, or "Timeout".
Result<void> sendAll(int socket, std::string_view bytes, int timeoutMs);

struct ReceivedFd {
    std::string data;  // exactly what this one receive returned
    int fd = -1;       // owned by the caller
    int secondFd = -1; // the message's second descriptor, when it had one; owned by the caller
};

// One receive of at most maxBytes. Failures: "MissingFileDescriptor" (no descriptor came with
// the bytes, or the stream ended), "WouldBlock", "FileDescriptorNotASocket", "Unexpected".
Result<ReceivedFd> recvFd(int socket, std::size_t maxBytes);

// One receive that also accepts bytes without a descriptor: fd is -1 then, and empty data
// means the stream ended. Descriptors beyond the second are closed.
Result<ReceivedFd> recvMaybeFd(int socket, std::size_t maxBytes);

} // namespace quenlark::session::fd_passing
