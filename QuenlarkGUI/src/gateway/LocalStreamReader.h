#pragma once
// The reading loop of the gateway's stream methods: a task that opens the
// local event stream of a method and turns its events into stream values.
// After a `none` event it waits until one of the stream's wake descriptors is
// ready (so a live event is read as soon as it arrives), or, when the stream
// names none, for streamPollInterval; the consumer stopping ends either wait
// at once. `end` or the end of the list finishes the stream; an `error` event
// ends it with the api error of its text, `unreachable` with the transport
// error of its text (streams that cannot fail simply finish). The task holds
// its client weakly and checks for termination before each event and after
// each wait. Main thread; it never blocks it (waits are socket notifiers and
// timers).

#include "gateway/CallError.h"
#include "gateway/GatewayStream.h"
#include "gateway/QuenlarkEvent.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

inline constexpr std::chrono::milliseconds streamPollInterval{50};

// Waits `duration` on a precise timer (never less).
QCoro::Task<void> streamPause(std::chrono::milliseconds duration);

// Waits until one of `descriptors` is ready, or for `pause` when there are
// none. `setOnCancel` installs the hook that ends the wait early (the
// consumer stopped) and is cleared before this returns.
QCoro::Task<void> streamWait(std::vector<EventStream::WakeDescriptor> descriptors, std::chrono::milliseconds pause,
                             std::function<void(std::function<void()>)> setOnCancel);

// Reads `events` into `sink`. `convert` turns a json event's payload into
// std::expected<T, CallError>; a failed conversion ends the stream with its
// error when `reportsErrors`, and the stream simply finishes otherwise.
template <typename T, typename Convert>
QCoro::Task<void> readLocalEvents(std::shared_ptr<EventStream> events, StreamSink<T> sink, Convert convert,
                                  bool reportsErrors) {
    auto fail = [&](CallError error) {
        sink.finish(reportsErrors ? std::optional<CallError>(std::move(error)) : std::nullopt);
    };
    while (true) {
        if (sink.isCancelled())
            co_return;
        auto event = events->next();
        if (!event) {
            sink.finish();
            co_return;
        }
        switch (event->tag) {
        case Event::Tag::json: {
            std::expected<T, CallError> value = convert(event->payload);
            if (!value) {
                fail(std::move(value.error()));
                co_return;
            }
            sink.yield(std::move(*value));
            break;
        }
        case Event::Tag::none:
            co_await streamWait(events->wakeDescriptors(), streamPollInterval,
                                [&sink](std::function<void()> hook) { sink.setOnCancel(std::move(hook)); });
            break;
        case Event::Tag::end: sink.finish(); co_return;
        case Event::Tag::error: fail(QuenlarkError::api(event->payload)); co_return;
        case Event::Tag::unreachable: fail(CallError::engineUnreachable(event->payload)); co_return;
        case Event::Tag::tooLarge: fail(CallError::tooLarge(event->payload)); co_return;
        }
    }
}

// The whole task of a stream method: gives the event loop a turn, then, while
// the client (`guard`) still exists, opens the local stream with `open` and
// reads it. An error of the opener ends the stream as a failed conversion does.
template <typename T, typename Open, typename Convert>
QCoro::Task<void> produceLocalStream(QPointer<QObject> guard, Open open, StreamSink<T> sink, Convert convert,
                                     bool reportsErrors) {
    co_await streamPause(std::chrono::milliseconds(0));
    if (sink.isCancelled())
        co_return;
    if (!guard) {
        sink.finish();
        co_return;
    }
    std::expected<std::shared_ptr<EventStream>, CallError> opened = open();
    if (!opened) {
        sink.finish(reportsErrors ? std::optional<CallError>(std::move(opened.error())) : std::nullopt);
        co_return;
    }
    co_await readLocalEvents<T>(std::move(*opened), std::move(sink), std::move(convert), reportsErrors);
}

} // namespace Quenlark
