// SIGTERM, SIGINT and SIGHUP ask the daemon to stop in order (sessions ended, socket and pid
// file removed) instead of ending the process where it stands.
//
// The handler only writes one byte into a pipe whose read end the accept loop polls. A child
// between fork and exec still has the handler: there it restores the default action and
// raises the signal again, so it never wakes the daemon.
#pragma once

namespace quenlark::session {

// Installs the handlers (main thread, before any other thread starts). Returns the descriptor
// that becomes readable once a stop signal arrived, or -1 when no pipe could be made (the
// signals then keep their default action).
int installStopSignals();

} // namespace quenlark::session
