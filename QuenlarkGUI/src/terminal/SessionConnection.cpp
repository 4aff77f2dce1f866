/*
 * Turns client failures and JSON reply lines into SessionControllerError values. errorOf() picks a
 * translation by the step that failed, since one failure code can mean different things at
 * different steps. Two of the receive failures pass the reply text to decodeResult(), so that an
 * error the daemon sent can replace the general one. decodeVoid() builds on decodeResult() for
 * calls whose reply carries no value. Nothing is kept between calls.
 */
#include "terminal/SessionConnection.h"

#include <cstring>

namespace Quenlark::SessionConnection {

namespace {

using Error = SessionControllerError;
using Unavailable = SessionControllerError::Unavailable;
using ClientError = quenlark::session::ClientError;
using Failure = quenlark::session::Error;

Error connectFailure(const ClientError &error) {
    switch (error.error) {
    case Failure::FileNotFound: return Error::daemonUnavailable(Unavailable::noSocket, "no such file");
    case Failure::ConnectionRefused: return Error::daemonUnavailable(Unavailable::refused, "connection refused");
    case Failure::Timeout: return Error::daemonUnavailable(Unavailable::timedOut, "connect timed out");
    case Failure::NameTooLong: return Error::daemonUnavailable(Unavailable::other, "socket path too long");
    default:
        // A system error number other than 0 gives the system's text; otherwise the name of the
        // client error is used.
        return Error::daemonUnavailable(Unavailable::other, error.systemError ? std::strerror(error.systemError)
                                                                              : std::string(errorName(error.error)));
    }
}

Error receiveFailure(const ClientError &error) {
    switch (error.error) {
    case Failure::Timeout: return Error::daemonUnavailable(Unavailable::timedOut, "no reply in time");
    case Failure::ConnectionClosed: return Error::daemonUnavailable(Unavailable::other, "connection closed");
    case Failure::ReplyTooLarge: return Error::decodingFailed("response too large");
    case Failure::MissingFileDescriptor: {
        // A refused attach answers with an error and no descriptor.
        auto decoded = decodeResult(error.reply);
        // Only an error sent by the daemon is passed on. A reply that decodes well, or is not
        // valid JSON, still ends as the missing descriptor.
        if (!decoded && decoded.error().kind() == Error::Kind::rpcError)
            return decoded.error();
        return Error::attachMissingFd();
    }
    case Failure::UnexpectedReply: {
        auto decoded = decodeResult(error.reply);
        // A well-formed result is still a failure here, because the client did not expect it;
        // otherwise the decoding error says more.
        return decoded ? Error::decodingFailed("unexpected reply") : decoded.error();
    }
    default: return Error::daemonUnavailable(Unavailable::other, "read failed");
    }
}

Error startFailure(const ClientError &error) {
    switch (error.error) {
    // The same code means a missing socket in connectFailure(), but a missing program here.
    case Failure::FileNotFound: return Error::daemonUnavailable(Unavailable::other, "no session daemon executable");
    case Failure::DaemonUnavailable:
        return Error::daemonUnavailable(Unavailable::timedOut, "the started daemon did not answer");
    default: return Error::daemonUnavailable(Unavailable::other, "the daemon could not be started");
    }
}

} // namespace

Error errorOf(const ClientError &error) {
    switch (error.step) {
    case ClientError::Step::Connect: return connectFailure(error);
    case ClientError::Step::Send:
        return error.error == Failure::Timeout ? Error::daemonUnavailable(Unavailable::timedOut, "write timed out")
                                               : Error::daemonUnavailable(Unavailable::other, "write failed");
    case ClientError::Step::Receive: return receiveFailure(error);
    case ClientError::Step::Start: return startFailure(error);
    }
    // Reached only if `step` holds a value other than the four above.
    return Error::daemonUnavailable();
}

std::expected<nlohmann::json, Error> decodeResult(std::string_view line) {
    const auto json = nlohmann::json::parse(line, nullptr, false);
    // Parsing does not throw: bad text gives a discarded value, which is no object and so fails
    // here just like an array or a number.
    if (!json.is_object())
        return std::unexpected(Error::decodingFailed("invalid JSON response"));
    // Tested before the result, so a reply with both counts as failed. An "error" that is null or
    // not an object is ignored.
    if (const auto error = json.find("error"); error != json.end() && error->is_object()) {
        const auto code = error->find("code");
        const auto message = error->find("message");
        // Missing or mistyped fields get defaults: {"error":{"code":"x"}} becomes code -1 with
        // "unknown error".
        return std::unexpected(Error::rpcError(
            code != error->end() && code->is_number_integer() ? code->get<std::int64_t>() : -1,
            message != error->end() && message->is_string() ? message->get<std::string>() : "unknown error"));
    }
    const auto result = json.find("result");
    // Only an absent key fails; "result": null is returned as a JSON null.
    if (result == json.end())
        return std::unexpected(Error::decodingFailed("missing result"));
    return *result;
}

std::expected<void, Error> decodeVoid(std::string_view line) {
    auto result = decodeResult(line);
    // Accepts {"id":1}, which has neither result nor error. The test compares the text set in
    // decodeResult(), so both must change together. The kind is tested too, so a daemon error
    // whose own message is "missing result" remains an error.
    if (!result && result.error().kind() != Error::Kind::rpcError && result.error().message() == "missing result")
        return {};
    if (!result)
        return std::unexpected(result.error());
    return {};
}

} // namespace Quenlark::SessionConnection
