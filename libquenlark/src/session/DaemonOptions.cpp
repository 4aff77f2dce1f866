/*
 * Turns the daemon's argument list into one DaemonOptions value and gives up at the first argument
 * it cannot use. The list is walked once; an option that takes a value consumes the next argument
 * whatever it looks like, and the idle time goes through the strict decimal reader. Nothing is
 * printed here: failures go back to the caller as Error values.
 */
#include "DaemonOptions.h"

#include <limits>

namespace quenlark::session {

Result<std::int64_t> parseSignedDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return fail(Error::InvalidCharacter);
    // Accumulate towards the negative side, which holds one more value than the positive.
    std::int64_t value = 0;
    // Overflow is only noted, so a bad character further on still wins: twenty nines followed by
    // "x" give InvalidCharacter.
    bool overflow = false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return fail(Error::InvalidCharacter);
        int digit = c - '0';
        // Tested before multiplying, so nothing wraps. With value at -922337203685477580, digit 8
        // fits and gives exactly the minimum, while digit 9 moves the bound to -922337203685477579
        // and counts as overflow.
        if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10)
            overflow = true;
        else
            value = value * 10 - digit;
    }
    if (overflow)
        return fail(Error::Overflow);
    if (!negative) {
        // "-9223372036854775808" is valid, but the same digits without the minus have no positive
        // counterpart to negate into.
        if (value == std::numeric_limits<std::int64_t>::min())
            return fail(Error::Overflow);
        value = -value;
    }
    return value;
}

Result<DaemonOptions> parseDaemonOptions(std::span<const std::string_view> args) {
    DaemonOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            // Arguments after the help option are not looked at, but a bad one before it has
            // already failed.
            options.help = true;
            return options;
        }
        if (arg == "--socket") {
            if (i + 1 >= args.size())
                return fail(Error::MissingSocketPath);
            options.socketPath = std::string(args[++i]);
        } else if (arg == "--idle-seconds") {
            if (i + 1 >= args.size())
                return fail(Error::MissingIdleSeconds);
            auto seconds = parseSignedDecimal(args[++i]);
            if (!seconds)
                return std::unexpected(seconds.error());
            options.idleSeconds = *seconds;
        } else {
            return fail(Error::UnknownArgument);
        }
    }
    return options;
}

} // namespace quenlark::session
