#include "Error.h"

#include <cerrno>

namespace quenlark::session {

std::string_view errnoName(int err) {
    switch (err) {
    case EACCES: return "AccessDenied";
    case EPERM: return "PermissionDenied";
    case ENOENT: return "FileNotFound";
    case EEXIST: return "PathAlreadyExists";
    case ENOTDIR: return "NotDir";
    case EISDIR: return "IsDir";
    case ENAMETOOLONG: return "NameTooLong";
    case ELOOP: return "SymLinkLoop";
    case EROFS: return "ReadOnlyFileSystem";
    case ENOSPC: return "NoSpaceLeft";
    case EDQUOT: return "DiskQuota";
    case EIO: return "InputOutput";
    case EAGAIN: return "WouldBlock";
    case EPIPE: return "BrokenPipe";
    case ECONNRESET: return "ConnectionResetByPeer";
    case ECONNREFUSED: return "ConnectionRefused";
    case EADDRINUSE: return "AddressInUse";
    case EADDRNOTAVAIL: return "AddressNotAvailable";
    case ENOBUFS:
    case ENOMEM: return "SystemResources";
    case EMSGSIZE: return "MessageTooBig";
    case ENOTSOCK: return "FileDescriptorNotASocket";
    case EBADF: return "NotOpenForReading";
    case EMFILE: return "ProcessFdQuotaExceeded";
    case ENFILE: return "SystemFdQuotaExceeded";
    case ENOTTY: return "NotATerminal";
    case ETIMEDOUT: return "Timeout";
    case ENOTCONN: return "SocketNotConnected";
    case EINVAL: return "InvalidArgument";
    default: return "Unexpected";
    }
}

} // namespace quenlark::session
