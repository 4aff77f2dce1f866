// Failures of the session daemon and its attach client.
//
// Every failure is named by one identifier ("SessionTerminated", "OpenPtyFailed", ...). The
// names travel on the wire as error messages and end up on standard error as "error: <name>",
// so they are plain static texts; nothing here allocates.
#pragma once

#include <expected>
#include <string_view>

namespace quenlark::session {

struct Error {
    std::string_view name; // always points at a string literal

    friend bool operator==(const Error &a, const Error &b) { return a.name == b.name; }
};

template <class T> using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string_view name) { return std::unexpected(Error{name}); }

// The name of a system error number, in the vocabulary both programs report
// ("ConnectionResetByPeer", "BrokenPipe", "AccessDenied", ...). Unknown numbers give "Unexpected".
std::string_view errnoName(int err);

inline std::unexpected<Error> failErrno(int err) { return std::unexpected(Error{errnoName(err)}); }

} // namespace quenlark::session
