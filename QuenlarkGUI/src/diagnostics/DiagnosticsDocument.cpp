#include "diagnostics/DiagnosticsDocument.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

namespace {

using nlohmann::json;

json rows(const std::vector<DeveloperDebugStateRow> &list, bool withTone) {
    json out = json::array();
    for (const DeveloperDebugStateRow &row : list) {
        json item{{"label", row.label.toStdString()}, {"value", row.value.toStdString()}};
        if (withTone)
            item["tone"] = developerDebugToneText(row.tone).toStdString();
        out.push_back(std::move(item));
    }
    return out;
}

} // namespace

std::optional<std::string> diagnosticsDocumentText(const DeveloperDebugSnapshot &snapshot,
                                                   const DevTelemetrySnapshot &telemetry) {
    json counters = json::object();
    for (const auto &[name, value] : telemetry.counters)
        counters[name] = value;
    json methods = json::array();
    for (const DevTelemetryMethodStat &stat : telemetry.methods)
        methods.push_back({{"key", stat.id},
                           {"count", stat.count},
                           {"errors", stat.errors},
                           {"max_ms", stat.maxMs},
                           {"last_ms", stat.lastMs},
                           {"avg_ms", stat.avgMs}});
    // nlohmann's objects keep their keys sorted, so every level is written in key order.
    const json document{
        {"captured_at", DateFormatters::iso8601Formatter().string(snapshot.capturedAt)},
        {"destination", snapshot.destinationLabel.toStdString()},
        {"destination_details", snapshot.destinationDetails.toStdString()},
        {"app_rows", rows(snapshot.appRows, true)},
        {"session_rows", rows(snapshot.sessionRows, false)},
        {"log_rows", rows(snapshot.logRows, false)},
        {"telemetry",
         {{"started_at_ms", telemetry.startedAtMs},
          {"now_ms", telemetry.nowMs},
          {"events_seq", telemetry.totalEventSeq},
          {"events_dropped", telemetry.droppedEvents},
          {"counters", std::move(counters)},
          {"methods", std::move(methods)}}},
    };
    try {
        return document.dump(2);
    } catch (const json::exception &) {
        return std::nullopt;
    }
}

} // namespace Quenlark
