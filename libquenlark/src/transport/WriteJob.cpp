#include "transport/WriteJob.h"

#include "transport/HttpClient.h"
#include "transport/WriteRoutes.h"

namespace quenlark::transport {

namespace {
constexpr std::string_view authExpiredBody = R"({"error":"auth_expired"})";
constexpr std::string_view ioErrorBody = R"({"error":"io_error"})";
} // namespace

namespace {

void deliverAck(const WriteContext &context, WriteAck ack) {
    if (context.pushAck)
        context.pushAck(std::move(ack));
    else
        context.push(std::move(ack));
}

void runWriteExchange(const WriteJob &job, const WriteContext &context, bool &acknowledged) {
    auto ack = [&](uint16_t status, std::string_view body) {
        std::string text;
        try {
            text.assign(body);
        } catch (const std::bad_alloc &) {
            // The status alone still tells the outcome.
        }
        acknowledged = true;
        deliverAck(context, makeWriteAck(job.futureId, status, std::move(text)));
    };
    auto authExpired = [&](uint16_t status, std::string_view body) {
        ack(status, body);
        context.push(AuthExpired{});
    };

    auto bearer = context.bearer();
    if (!bearer)
        return authExpired(401, authExpiredBody);
    auto route = resolveRoute(job.kind, job.payload.members);
    if (!route)
        return ack(400, routeFailureBody(route.error()));

    for (int attempt = 1;; ++attempt) {
        JsonRequest request{route->method, route->path, std::string_view(*bearer), job.payload.json};
        auto response = writeRequest(context.endpoint, request, context.timeouts, context.cancel);
        if (!response) {
            // A bearer that may not travel in clear, or cannot be sent at all, counts as none.
            if (response.error() == NetError::InsecureCredentials || response.error() == NetError::InvalidHeaderValue)
                return authExpired(401, authExpiredBody);
            return ack(0, ioErrorBody);
        }
        if (response->status == 401 && attempt == 1) {
            auto fresh = context.bearer();
            if (!fresh)
                return authExpired(401, authExpiredBody);
            if (*fresh != *bearer) {
                bearer = std::move(fresh);
                continue; // the second and last attempt
            }
            // The same bearer would be refused again.
        }
        ack(response->status, response->body);
        if (response->status == 401)
            context.push(AuthExpired{});
        return;
    }
}

} // namespace

void runWriteJob(const WriteJob &job, const WriteContext &context) {
    bool acknowledged = false;
    try {
        runWriteExchange(job, context, acknowledged);
    } catch (const std::bad_alloc &) {
    }
    // Every future id gets exactly one acknowledgement, whatever failed on the way.
    if (!acknowledged)
        deliverAck(context, makeWriteAck(job.futureId, 0, {}));
}

} // namespace quenlark::transport
