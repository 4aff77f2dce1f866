// The stand-in's terminal endpoint: GET /api/workspace/sessions/<id>/terminal
// upgraded to a WebSocket (subprotocol "terminal") that runs a real
// pseudo-terminal per connection (/bin/sh by default). Binary and text
// messages from the client are input, except a text message
// {"type":"resize","cols":C,"rows":R}, which sets the window size; the pty's
// output goes back as binary messages; the shell's exit closes with 1000.
//
// Tests steer it through /__admin/terminal:
//   GET     the connection log: [{"id","session","protocol","authorization",
//           "resizes":[[cols,rows]...],"input_bytes","close_code","close_reason","end"}]
//   POST    {"misbehave":[{"mode":..., ...}, ...]} queues one behaviour per next connection:
//           "close" {"status":N}   accept, then close at once (status default 1011)
//           "oversize" {"bytes":N} accept, then send one binary frame of N payload bytes
//           "wrong-accept"          answer 101 with a wrong Sec-WebSocket-Accept
//           "abort"                 accept, then drop the TCP connection without a close frame
//           {"shell":["/bin/sh", ...]} sets the command of later connections
//   DELETE  clears the log and the queued behaviours.
// Each connection's end is also written to standard error
// ("quenlark-cloud: terminal 1 closed by client: 1000 detach").
//
// Runs on the server's one I/O thread, like everything else of the stand-in.
#pragma once

#include "CloudService.h"

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <memory>
#include <string>

namespace quenlark::cloud {

class TerminalEndpoint {
public:
    TerminalEndpoint(boost::asio::io_context &io, const CloudOptions &options);
    ~TerminalEndpoint();

    // The terminal path or its admin route.
    static bool handles(const std::string &path);
    static bool isAdmin(const std::string &path) { return path == "/__admin/terminal"; }

    CloudReply admin(const CloudRequest &request);
    // Takes the connection over: the upgrade, then the terminal until either side ends it.
    void serve(boost::beast::tcp_stream stream, const CloudRequest &request);
    void serve(boost::beast::ssl_stream<boost::beast::tcp_stream> stream, const CloudRequest &request);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace quenlark::cloud
