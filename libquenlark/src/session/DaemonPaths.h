// Where the daemon's socket and pid file live, shared by the daemon and the attach client.
//
// Socket: $XDG_RUNTIME_DIR/quenlark-sessions.sock when XDG_RUNTIME_DIR is set and not empty,
// else <base>/.quenlark/sessions.sock. Pid file: <base>/.quenlark/session-daemon.pid for the
// default socket, <base>/.quenlark/session-daemon-<hash>.pid for any other, so daemons on two
// sockets never overwrite each other's. The base is $HOME when set and not empty, else /tmp.
#pragma once

#include "Error.h"

#include <string>
#include <string_view>

namespace quenlark::session::paths {

// Joins with exactly one "/" between parts; empty parts are left out.
std::string join(std::string_view a, std::string_view b);
std::string defaultSocketPath();
std::string pidPath(); // the default socket's
// The pid file of the daemon on `socketPath` (absolute): pidPath() for the default socket,
// else "session-daemon-" and 16 hex digits of the path's FNV-1a hash, ".pid", beside it.
std::string pidPathFor(const std::string &socketPath);
// A relative path made absolute against the current directory.
std::string absolute(std::string_view path);

// Creates the pid file's directory (0700) when missing and writes "<pid>\n" into the file,
// opened without following a link, mode 0600.
Result<void> writePidFile(const std::string &path);
// Removes the pid file at an orderly exit, when it still holds this process's pid.
void removePidFile(const std::string &path);

} // namespace quenlark::session::paths
