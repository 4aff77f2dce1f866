/*
 * Translates failures in two directions: an Error value into its name, and a system error number
 * into an Error value. Both are plain lookups without shared mutable state, so they can be called
 * from several threads at once.
 */
#include "Error.h"

#include <array>
#include <cerrno>
#include <ostream>

namespace quenlark::session {

namespace {
// Expands the same list as the enum, in the same order, so an enumerator's value is the index of
// its name. The array's size follows from the list.
constexpr std::array kNames = {
#define QUENLARK_SESSION_ERROR_NAME(name) std::string_view(#name),
    QUENLARK_SESSION_ERRORS(QUENLARK_SESSION_ERROR_NAME)
#undef QUENLARK_SESSION_ERROR_NAME
};
} // namespace

std::string_view errorName(Error error) {
    auto index = static_cast<std::size_t>(error);
    // The bound catches a value cast from a number outside the list, which would otherwise read
    // past the table.
    return index < kNames.size() ? kNames[index] : std::string_view("Unexpected");
}

void PrintTo(Error error, std::ostream *out) { *out << errorName(error); }

Error errnoError(int err) {
    switch (err) {
    case EACCES: return Error::AccessDenied;
    // EACCES and EPERM stay apart: the first becomes AccessDenied, the second PermissionDenied.
    case EPERM: return Error::PermissionDenied;
    case ENOENT: return Error::FileNotFound;
    case EEXIST: return Error::PathAlreadyExists;
    case ENOTDIR: return Error::NotDir;
    case EISDIR: return Error::IsDir;
    case ENAMETOOLONG: return Error::NameTooLong;
    case ELOOP: return Error::SymLinkLoop;
    case EROFS: return Error::ReadOnlyFileSystem;
    case ENOSPC: return Error::NoSpaceLeft;
    case EDQUOT: return Error::DiskQuota;
    case EIO: return Error::InputOutput;
    case EAGAIN: return Error::WouldBlock;
    case EPIPE: return Error::BrokenPipe;
    case ECONNRESET: return Error::ConnectionResetByPeer;
    case ECONNREFUSED: return Error::ConnectionRefused;
    case EADDRINUSE: return Error::AddressInUse;
    case EADDRNOTAVAIL: return Error::AddressNotAvailable;
    // Both shortages give one Error, so the original number cannot be recovered from the result.
    case ENOBUFS:
    case ENOMEM: return Error::SystemResources;
    case EMSGSIZE: return Error::MessageTooBig;
    case ENOTSOCK: return Error::FileDescriptorNotASocket;
    case EBADF: return Error::NotOpenForReading;
    case EMFILE: return Error::ProcessFdQuotaExceeded;
    case ENFILE: return Error::SystemFdQuotaExceeded;
    case ENOTTY: return Error::NotATerminal;
    case ETIMEDOUT: return Error::Timeout;
    case ENOTCONN: return Error::SocketNotConnected;
    case EINVAL: return Error::InvalidArgument;
    default: return Error::Unexpected;
    }
}

} // namespace quenlark::session
