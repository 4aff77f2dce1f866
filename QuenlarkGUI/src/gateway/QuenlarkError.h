#pragma once
// QuenlarkError: the error that gateway calls report and screens show. Seven
// cases; the three message cases describe themselves with their message.

#include <string>

namespace Quenlark {

class QuenlarkError {
public:
    enum class Kind { httpError, api, cli, notAvailable, unauthorized, notFound, noWorkspace };

    static QuenlarkError httpError(int statusCode) { return QuenlarkError(Kind::httpError, {}, statusCode); }
    static QuenlarkError api(std::string message) { return QuenlarkError(Kind::api, std::move(message)); }
    static QuenlarkError cli(std::string message) { return QuenlarkError(Kind::cli, std::move(message)); }
    static QuenlarkError notAvailable(std::string message) {
        return QuenlarkError(Kind::notAvailable, std::move(message));
    }
    static QuenlarkError unauthorized() { return QuenlarkError(Kind::unauthorized); }
    static QuenlarkError notFound() { return QuenlarkError(Kind::notFound); }
    static QuenlarkError noWorkspace() { return QuenlarkError(Kind::noWorkspace); }

    Kind kind() const { return m_kind; }
    // The status of httpError (0 for the other cases).
    int statusCode() const { return m_statusCode; }
    // The message of api, cli and notAvailable (empty for the other cases).
    const std::string &message() const { return m_message; }

    // The readable text ("HTTP error 404", the message, "Resource not found" ...).
    std::string errorDescription() const;
    std::string description() const { return errorDescription(); }

private:
    explicit QuenlarkError(Kind kind, std::string message = {}, int statusCode = 0)
        : m_kind(kind), m_message(std::move(message)), m_statusCode(statusCode) {}

    Kind m_kind;
    std::string m_message;
    int m_statusCode = 0;
};

} // namespace Quenlark
