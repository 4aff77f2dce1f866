/*
 * Turns the arguments into options, a help request or the first usage error in one pass; it prints
 * nothing and leaves that to the caller.
 */
#include "ConnectOptions.h"

namespace quenlark::connect {

std::variant<ConnectOptions, ShowUsage, UsageError> parseConnectOptions(std::span<const std::string_view> args) {
    ConnectOptions options;
    // Kept apart from the text, so an empty argument still counts as the id.
    bool haveId = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h")
            return ShowUsage{};
        if (arg == "--socket") {
            if (i + 1 >= args.size())
                return UsageError{"session-connect: missing value for --socket"};
            // The next argument is taken whatever it looks like: "--socket --help" sets the path
            // "--help". A repeated flag keeps the last path.
            options.socketPath = std::string(args[++i]);
        } else if (arg == "--spawn-daemon") {
            options.spawnDaemon = true;
        } else if (arg.starts_with("-")) {
            return UsageError{"session-connect: unknown flag: " + std::string(arg)};
        } else if (haveId) {
            return UsageError{"session-connect: unexpected argument: " + std::string(arg)};
        } else {
            options.sessionId = std::string(arg);
            haveId = true;
        }
    }
    if (!haveId)
        return UsageError{"session-connect: session_id is required"};
    return options;
}

} // namespace quenlark::connect
