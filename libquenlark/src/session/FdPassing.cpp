/*
 * Sends and receives text over a unix stream socket, with up to two open descriptors attached to a
 * message. Sending never blocks inside the send call itself: a full socket leads to a poll bounded
 * by one deadline, which is fixed at the start and shared by all steps of the send. The
 * descriptors go out with the first bytes the kernel accepts, and the remaining bytes follow as
 * plain data. Receiving makes one successful receive and sorts what came with it.
 */
#include "FdPassing.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quenlark::session::fd_passing {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the socket takes more bytes or the deadline passes.
Result<void> waitWritable(int socket, std::optional<Clock::time_point> deadline) {
    for (;;) {
        int wait = -1;
        if (deadline) {
            // Recomputed on every round, so interrupted polls do not extend the deadline. Less
            // than a whole millisecond left rounds down to 0 and counts as a timeout.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0)
                return fail(Error::Timeout);
            // The cap keeps the value in int range. With 90000 ms left, poll waits 60000 and the
            // loop then waits for the rest.
            wait = static_cast<int>(std::min<long long>(left, 60000));
        }
        struct pollfd p {
            socket, POLLOUT, 0
        };
        int n = poll(&p, 1, wait);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failErrno(errno);
        }
        // An error or hang-up on the socket also ends the wait here; the caller's next send then
        // reports it. A result of 0 means only this slice ran out.
        if (n > 0)
            return {};
    }
}

std::optional<Clock::time_point> deadlineFor(int timeoutMs) {
    if (timeoutMs < 0)
        return std::nullopt;
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

Result<void> sendRest(int socket, std::string_view bytes, std::optional<Clock::time_point> deadline) {
    while (!bytes.empty()) {
        // MSG_DONTWAIT makes a full buffer give EAGAIN even on a blocking socket, so the deadline
        // stays in charge. MSG_NOSIGNAL turns a vanished peer into EPIPE instead of SIGPIPE.
        ssize_t n = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                if (auto ok = waitWritable(socket, deadline); !ok)
                    return ok;
                continue;
            }
            return failErrno(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

} // namespace

Result<void> sendAll(int socket, std::string_view bytes, int timeoutMs) {
    return sendRest(socket, bytes, deadlineFor(timeoutMs));
}

Result<void> sendFd(int socket, int fd, std::string_view bytes, int timeoutMs, int secondFd) {
    auto deadline = deadlineFor(timeoutMs);
    const int fds[2] = {fd, secondFd};
    const std::size_t fdCount = secondFd >= 0 ? 2 : 1;
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof fds)];
    std::memset(control, 0, sizeof control);
    struct iovec iov {
        const_cast<char *>(bytes.data()), bytes.size()
    };
    struct msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    // The buffer has room for two descriptors, but the lengths describe only those really sent, so
    // an absent second one (-1) is never handed to the kernel. This must be set before
    // CMSG_FIRSTHDR, which checks it.
    msg.msg_controllen = CMSG_SPACE(fdCount * sizeof(int));
    struct cmsghdr *cmsg = CMSG_FIRSTHDR(&msg);
    cmsg->cmsg_len = CMSG_LEN(fdCount * sizeof(int));
    cmsg->cmsg_level = SOL_SOCKET;
    cmsg->cmsg_type = SCM_RIGHTS;
    std::memcpy(CMSG_DATA(cmsg), fds, fdCount * sizeof(int));

    ssize_t sent;
    for (;;) {
        sent = sendmsg(socket, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN) {
            if (auto ok = waitWritable(socket, deadline); !ok)
                return ok;
            continue;
        }
        return failErrno(errno);
    }
    // The descriptors have already left, so the rest goes without them; repeating sendmsg would
    // deliver them twice. If 100 of 300 bytes were taken, the last 200 follow here under the same
    // deadline.
    return sendRest(socket, bytes.substr(static_cast<std::size_t>(sent)), deadline);
}

Result<ReceivedFd> recvMaybeFd(int socket, std::size_t maxBytes) {
    std::unique_ptr<char[]> data(new char[maxBytes]); // not zero-filled: only what arrives is kept
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
    std::memset(control, 0, sizeof control);
    struct iovec iov {
        data.get(), maxBytes
    };
    struct msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    for (;;) {
        // Close-on-exec is set as the descriptors arrive, leaving no moment in which a child
        // started by another thread could inherit them.
        n = recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
        if (n >= 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN)
            return fail(Error::WouldBlock);
        if (errno == ENOTSOCK)
            return fail(Error::FileDescriptorNotASocket);
        return fail(Error::Unexpected);
    }
    ReceivedFd received;
    for (struct cmsghdr *cmsg = CMSG_FIRSTHDR(&msg); cmsg; cmsg = CMSG_NXTHDR(&msg, cmsg)) {
        if (cmsg->cmsg_level != SOL_SOCKET || cmsg->cmsg_type != SCM_RIGHTS || cmsg->cmsg_len < CMSG_LEN(sizeof(int)))
            continue;
        // cmsg_len counts the header too. On 64-bit Linux two descriptors give 24 bytes, and (24 -
        // 16) / 4 is 2.
        std::size_t count = (cmsg->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(cmsg) + i * sizeof(int), sizeof(int));
            // Received descriptors are already open in this process, so each must be stored or
            // closed, or it would leak.
            if (received.fd < 0)
                received.fd = fd;
            else if (received.secondFd < 0)
                received.secondFd = fd;
            else
                close(fd); // the protocol passes at most two descriptors per message
        }
    }
    received.data.assign(data.get(), static_cast<std::size_t>(n));
    return received;
}

Result<ReceivedFd> recvFd(int socket, std::size_t maxBytes) {
    auto received = recvMaybeFd(socket, maxBytes);
    if (!received)
        return received;
    // The first descriptor always fills fd, so when fd is -1 secondFd is too and nothing is left
    // open. The received bytes are dropped.
    if (received->fd < 0)
        return fail(Error::MissingFileDescriptor);
    return received;
}

} // namespace quenlark::session::fd_passing
