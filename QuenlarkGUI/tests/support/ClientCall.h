#pragma once
// The call of a client test case: a coroutine over a QuenlarkClient that runs
// one method and renders its outcome as text, so that case tables compare
// strings. A failure renders as "error: " and the error's description.

#include "gateway/CallError.h"
#include "gateway/QuenlarkClient.h"

#include <qcoro/qcorotask.h>

#include <expected>
#include <string>

namespace testsupport {

// "error: " and the description of a failed call.
template <typename T> std::string failure(const std::expected<T, Quenlark::CallError> &result) {
    return "error: " + result.error().description();
}

} // namespace testsupport

// Awaits `expression` (a method call on `client`); on failure the case's text
// is failure(r), otherwise the statements that follow decide it from `r`.
#define CALL(expression, ...)                                                                                          \
    [](Quenlark::QuenlarkClient &client) -> QCoro::Task<std::string> {                                                 \
        auto pending = expression;                                                                                     \
        auto r = co_await std::move(pending);                                                                          \
        if (!r)                                                                                                        \
            co_return testsupport::failure(r);                                                                         \
        __VA_ARGS__                                                                                                    \
    }
