// Failures of the session daemon and its attach client.
//
// Every failure is one `Error` value; its name ("SessionTerminated", "OpenPtyFailed", ...) is
// the identifier itself, taken from the one list below. The names travel on the wire as error
// messages and end up on standard error as "error: <name>", so they are plain static texts;
// nothing here allocates.
#pragma once

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <string_view>

namespace quenlark::session {

// X(name) for every failure; the enumerator and its wire name are spelled once, here.
#define QUENLARK_SESSION_ERRORS(X)                                                                                     \
    X(AccessDenied)                                                                                                    \
    X(AddressInUse)                                                                                                    \
    X(AddressNotAvailable)                                                                                             \
    X(AlreadyAttached)                                                                                                 \
    X(AttachedByAnotherClient)                                                                                         \
    X(BrokenPipe)                                                                                                      \
    X(ConnectionClosed)                                                                                                \
    X(ConnectionRefused)                                                                                               \
    X(ConnectionResetByPeer)                                                                                           \
    X(DaemonUnavailable)                                                                                               \
    X(DiskQuota)                                                                                                       \
    X(DuplicateField)                                                                                                  \
    X(EndOfStream)                                                                                                     \
    X(FileBusy)                                                                                                        \
    X(FileDescriptorNotASocket)                                                                                        \
    X(FileNotFound)                                                                                                    \
    X(FileSystem)                                                                                                      \
    X(InputOutput)                                                                                                     \
    X(InsecureSocketDirectory)                                                                                         \
    X(InvalidArgument)                                                                                                 \
    X(InvalidArguments)                                                                                                \
    X(InvalidCharacter)                                                                                                \
    X(InvalidExe)                                                                                                      \
    X(InvalidRequest)                                                                                                  \
    X(IsDir)                                                                                                           \
    X(MessageTooBig)                                                                                                   \
    X(MissingFileDescriptor)                                                                                           \
    X(MissingIdleSeconds)                                                                                              \
    X(MissingSocketPath)                                                                                               \
    X(NameTooLong)                                                                                                     \
    X(NestingTooDeep)                                                                                                  \
    X(NoSpaceLeft)                                                                                                     \
    X(NotATerminal)                                                                                                    \
    X(NotDir)                                                                                                          \
    X(NotOpenForReading)                                                                                               \
    X(OpenPtyFailed)                                                                                                   \
    X(OutOfMemory)                                                                                                     \
    X(Overflow)                                                                                                        \
    X(PathAlreadyExists)                                                                                               \
    X(PermissionDenied)                                                                                                \
    X(ProcessFdQuotaExceeded)                                                                                          \
    X(ReadOnlyFileSystem)                                                                                              \
    X(ReplyTooLarge)                                                                                                   \
    X(RequestTooLarge)                                                                                                 \
    X(ResizeFailed)                                                                                                    \
    X(SessionTerminated)                                                                                               \
    X(SocketNotConnected)                                                                                              \
    X(SymLinkLoop)                                                                                                     \
    X(SyntaxError)                                                                                                     \
    X(SystemFdQuotaExceeded)                                                                                           \
    X(SystemResources)                                                                                                 \
    X(Timeout)                                                                                                         \
    X(TooManyConnections)                                                                                              \
    X(Unexpected)                                                                                                      \
    X(UnexpectedEndOfInput)                                                                                            \
    X(UnexpectedReply)                                                                                                 \
    X(UnknownArgument)                                                                                                 \
    X(UnknownKey)                                                                                                      \
    X(VersionMismatch)                                                                                                 \
    X(WouldBlock)                                                                                                      \
    X(WriteZero)

// The enumerators count up from zero in list order: AccessDenied is 0, AddressInUse 1,
// AddressNotAvailable 2. errorName uses that number as an index into its table, so no enumerator
// may be given a value of its own here. A name inserted in the middle of the list shifts the
// numbers after it, so a number is only meaningful within one build, while the name stays the
// same. Zero is a real failure, not "no error"; success is expressed by a Result that holds a
// value. One byte leaves room for 256 names.
enum class Error : std::uint8_t {
// Turns each list entry into the bare name and a comma, so X(Timeout) becomes "Timeout,". The
// comma left after the last entry is allowed in an enum. This helper is undefined again right
// after use to keep it out of the including files, but the list macro has to stay defined, because
// the name table expands it a second time.
#define QUENLARK_SESSION_ERROR_ENUMERATOR(name) name,
    QUENLARK_SESSION_ERRORS(QUENLARK_SESSION_ERROR_ENUMERATOR)
#undef QUENLARK_SESSION_ERROR_ENUMERATOR
};

// The failure's wire name; async-signal-safe (a table lookup).
std::string_view errorName(Error error);
// gtest and other printers show the name.
void PrintTo(Error error, std::ostream *out);

// Holds either a T or an Error. Callers test it before dereferencing, since reading the value of a
// failed one with * is undefined. The test asks about success, not about the value: a
// Result<std::int64_t> holding 0 counts as success, and so does a Result<std::optional<...>>
// holding an empty optional, which is how "nothing to report" differs from a failure. Result<void>
// has no value at all, and "return {}" makes a successful one. To hand a failure on to a Result of
// another type, its error() is wrapped again in std::unexpected.
template <class T> using Result = std::expected<T, Error>;

// The returned wrapper does not name the value type, so the same call serves a function returning
// Result<void> and one returning Result<DaemonOptions>; the conversion happens at the return
// statement. The wrapper is what marks the Error as the failure side of the Result.
inline std::unexpected<Error> fail(Error error) { return std::unexpected(error); }

// The failure of a system error number, in the vocabulary both programs report
// (ConnectionResetByPeer, BrokenPipe, AccessDenied, ...). Unknown numbers give Unexpected.
Error errnoError(int err);

// Takes the number as an argument instead of reading errno itself, so a caller with cleanup to do
// can save errno, close its descriptor and only then report, as writePidFile does. For example,
// failErrno(ENOENT) returns the failure FileNotFound. It must be called on a failed path only: it
// always builds a failure, and a number of 0 gives Unexpected.
inline std::unexpected<Error> failErrno(int err) { return std::unexpected(errnoError(err)); }

} // namespace quenlark::session
