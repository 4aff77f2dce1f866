#pragma once
// CallError: what a gateway call can fail with. Either the gateway's own
// QuenlarkError, an error of a service it uses (the JSON reader or writer,
// the file system, the transport to the engine), passed on with that
// service's own text (and a transport failure's numeric code), or the error
// of a write on the remote road.

#include "gateway/QuenlarkError.h"
#include "gateway/RemoteWriteError.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace Quenlark {

class CallError {
public:
    // Errors of the services the gateway uses, passed on unchanged; size: a
    // reply longer than its family's cap (not read further).
    enum class Service { json, file, transport, size };
    struct ServiceError {
        Service service;
        std::string message;
        int code = 0; // transport: the failure's code
        // size: the reply's bytes up to the cap, when its family keeps them.
        std::shared_ptr<const std::string> partial = {};
    };

    CallError(QuenlarkError error) : m_error(std::move(error)) {}
    CallError(RemoteWriteError error) : m_error(std::move(error)) {}
    static CallError json(std::string message) { return CallError(ServiceError{Service::json, std::move(message)}); }
    static CallError file(std::string message) { return CallError(ServiceError{Service::file, std::move(message)}); }
    // The engine could not be reached (the connection failed or was lost).
    static CallError transport(int code, std::string message) {
        return CallError(ServiceError{Service::transport, std::move(message), code});
    }
    // The code of an engine runtime that could not reach its engine: the
    // runtime's exit status for it (sysexits' EX_UNAVAILABLE).
    static constexpr int engineUnreachableCode = 69;
    static CallError engineUnreachable(std::string message) {
        return transport(engineUnreachableCode, std::move(message));
    }

    static CallError tooLarge(std::string message, std::optional<std::string> partial = std::nullopt) {
        return CallError(ServiceError{Service::size, std::move(message), 0,
                                      partial ? std::make_shared<const std::string>(std::move(*partial)) : nullptr});
    }
    // The first bytes of a reply past its cap (SQL results), or nullptr.
    const std::string *partialReply() const {
        const auto *service = serviceError();
        return service && service->partial ? service->partial.get() : nullptr;
    }
    bool isTooLarge() const {
        const auto *service = serviceError();
        return service && service->service == Service::size;
    }

    // The gateway error, or nullptr for a service error.
    const QuenlarkError *quenlarkError() const { return std::get_if<QuenlarkError>(&m_error); }
    // The service error, or nullptr for a gateway error.
    const ServiceError *serviceError() const { return std::get_if<ServiceError>(&m_error); }

    // The remote write's error, or nullptr.
    const RemoteWriteError *remoteWriteError() const { return std::get_if<RemoteWriteError>(&m_error); }

    // True for a gateway error of that case.
    bool is(QuenlarkError::Kind kind) const;

    std::string description() const;

private:
    explicit CallError(ServiceError error) : m_error(std::move(error)) {}
    std::variant<QuenlarkError, ServiceError, RemoteWriteError> m_error;
};

} // namespace Quenlark
