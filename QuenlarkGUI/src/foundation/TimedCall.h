#pragma once
// Timed calls: measureCall times an awaited gateway call, marks it as a
// "measure" signpost interval and writes one performance log entry with the
// elapsed milliseconds: "<label> completed" (info) when the call succeeds,
// "<label> failed" (error, with the error's description) when it fails. A
// failure is a std::expected holding an error, or a thrown exception (passed on
// unchanged after logging). The call's result is returned unchanged. The
// dashboard's calls end their success entry " complete" instead.

#include "foundation/CategoryLogger.h"
#include "foundation/Signposts.h"

#include <QCoro/QCoroTask>

#include <concepts>
#include <exception>
#include <expected>
#include <string>
#include <type_traits>
#include <utility>

namespace Quenlark {

// Seconds on the monotonic clock; only differences are used.
double absoluteTimeSeconds();

// {"duration_ms": whole milliseconds elapsed since `startSeconds`, the
// fraction dropped}.
LogMetadata logDurationMetadata(double startSeconds);
LogMetadata logDurationMetadata(double startSeconds, double nowSeconds);

// How a successful call's entry ends: "<label> completed" or "<label> complete".
enum class MeasuredCallWording { completed, complete };

// Writes the entry of a finished measured call.
void logMeasuredCallCompleted(std::string_view label, double startSeconds,
                              MeasuredCallWording wording = MeasuredCallWording::completed);
void logMeasuredCallFailed(std::string_view label, double startSeconds, std::string_view errorDescription);

namespace timed_call_detail {

template <typename T> struct IsExpected : std::false_type {};
template <typename T, typename E> struct IsExpected<std::expected<T, E>> : std::true_type {};

// The readable description of an error value.
template <typename E> std::string describeError(const E &error) {
    if constexpr (requires {
                      { error.description() } -> std::convertible_to<std::string>;
                  })
        return std::string(error.description());
    else if constexpr (requires {
                           { error.toStdString() } -> std::convertible_to<std::string>;
                       })
        return error.toStdString();
    else if constexpr (requires {
                           { error.what() } -> std::convertible_to<std::string>;
                       })
        return std::string(error.what());
    else if constexpr (std::is_convertible_v<E, std::string>)
        return std::string(error);
    else
        return "unknown error";
}

template <typename Task> struct TaskResult;
template <typename T> struct TaskResult<QCoro::Task<T>> { using type = T; };

} // namespace timed_call_detail

// Runs `call` (a callable returning QCoro::Task<T>) and logs its outcome.
template <typename Call>
auto measureCall(std::string label, Call call, MeasuredCallWording wording = MeasuredCallWording::completed)
    -> std::invoke_result_t<Call &> {
    using Result = typename timed_call_detail::TaskResult<std::invoke_result_t<Call &>>::type;
    const double start = absoluteTimeSeconds();
    SignpostIntervalState interval = beginSignpostInterval(SignpostName::measure);
    if constexpr (std::is_void_v<Result>) {
        try {
            co_await call();
        } catch (const std::exception &exception) {
            endSignpostInterval(SignpostName::measure, interval);
            logMeasuredCallFailed(label, start, exception.what());
            throw;
        }
        endSignpostInterval(SignpostName::measure, interval);
        logMeasuredCallCompleted(label, start, wording);
        co_return;
    } else {
        std::optional<Result> result;
        try {
            result.emplace(co_await call());
        } catch (const std::exception &exception) {
            endSignpostInterval(SignpostName::measure, interval);
            logMeasuredCallFailed(label, start, exception.what());
            throw;
        }
        endSignpostInterval(SignpostName::measure, interval);
        if constexpr (timed_call_detail::IsExpected<Result>::value) {
            if (!result->has_value()) {
                logMeasuredCallFailed(label, start, timed_call_detail::describeError(result->error()));
                co_return std::move(*result);
            }
        }
        logMeasuredCallCompleted(label, start, wording);
        co_return std::move(*result);
    }
}

} // namespace Quenlark
