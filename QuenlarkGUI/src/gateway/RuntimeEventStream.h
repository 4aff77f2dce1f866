#pragma once
// RuntimeEventStream: a live event stream read from an engine runtime's
// `runtime stream <method>` child. The child is started on the gateway's pool
// (its environment may need the login shell); next() then reads what has
// arrived without waiting and hands over each event as soon as its closing
// blank line is there (`none` meanwhile); after a `none` its wake descriptors
// say what to wait for: the start of the child, its pipes, then its exit. The
// end of the output ends the stream, with an error event when the child
// failed (the runner's texts). Destroying the stream kills and reaps the
// child. One reader thread.

#include "gateway/LocalEventStream.h"
#include "gateway/QuenlarkEvent.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace Quenlark {

class RuntimeEventStream final : public EventStream {
public:
    // Starts `argv` (runtime first) in `cwd` with `input` on its standard
    // input; its lines and events are held to `bounds`.
    RuntimeEventStream(std::vector<std::string> argv, std::string cwd, std::string input, SSEStreamBounds bounds = {});
    ~RuntimeEventStream() override;

    std::optional<Event> next() override;
    std::vector<WakeDescriptor> wakeDescriptors() override;

private:
    struct Launch;
    std::optional<Event> takeReady();

    std::string m_tool;
    std::shared_ptr<Launch> m_launch;
    SSEStreamParser m_parser;
    std::deque<Event> m_ready;
    std::string m_errorOutput;
    bool m_outputsDone = false;
    bool m_ended = false;
    // Readable once the child has exited (opened when its outputs ended).
    int m_exitFd = -1;
};

} // namespace Quenlark
