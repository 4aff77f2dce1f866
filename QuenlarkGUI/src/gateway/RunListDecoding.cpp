#include "gateway/RunListDecoding.h"

#include "foundation/LenientJSON.h"
#include "models/RunStatus.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace Quenlark {

namespace {

enum class PlainRunField : std::uint8_t {
    runId,
    workflowName,
    workflowPath,
    status,
    started,
    finished,
    summary,
    error
};

std::optional<PlainRunField> plainRunFieldOf(std::string_view key) {
    static constexpr std::pair<std::string_view, PlainRunField> fields[] = {
        {"runId", PlainRunField::runId},
        {"workflowName", PlainRunField::workflowName},
        {"workflowPath", PlainRunField::workflowPath},
        {"status", PlainRunField::status},
        {"startedAtMs", PlainRunField::started},
        {"finishedAtMs", PlainRunField::finished},
        {"summary", PlainRunField::summary},
        {"errorJson", PlainRunField::error},
    };
    for (const auto &[name, field] : fields) {
        if (name == key)
            return field;
    }
    return std::nullopt;
}

// The events of the parser, taken as they come; any event outside the plain
// form stops the parse (returning false), and the reply goes to the general
// decoding.
class PlainRunListReader {
public:
    using json = nlohmann::json;

    std::vector<RunSummary> runs;
    bool finished() const { return m_state == State::done; }

    bool null() { return false; }
    bool boolean(bool) { return false; }
    bool binary(json::binary_t &) { return false; }
    bool number_float(json::number_float_t, const json::string_t &) { return false; }
    bool number_integer(json::number_integer_t value) { return integer(value); }
    bool number_unsigned(json::number_unsigned_t value) {
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return false;
        return integer(static_cast<std::int64_t>(value));
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

    bool string(json::string_t &text) {
        if (m_state != State::runValue)
            return false;
        RunSummary &run = runs.back();
        switch (m_field) {
        case PlainRunField::runId:
            if (text.empty())
                return false;
            run.runId = std::move(text);
            break;
        case PlainRunField::workflowName: run.workflowName = normalizedText(std::string_view(text)); break;
        case PlainRunField::workflowPath: run.workflowPath = normalizedText(std::string_view(text)); break;
        case PlainRunField::status: run.status = RunStatuses::normalizing(std::string_view(text)); break;
        case PlainRunField::error: run.errorJson = normalizedText(std::string_view(text)); break;
        default: return false;
        }
        m_state = State::run;
        return true;
    }

    bool start_object(std::size_t) {
        switch (m_state) {
        case State::start: m_state = State::wrapper; return true;
        case State::list:
            runs.emplace_back();
            m_seen = 0;
            m_state = State::run;
            return true;
        case State::runValue:
            if (m_field != PlainRunField::summary)
                return false;
            runs.back().summary.emplace();
            m_state = State::counts;
            return true;
        default: return false;
        }
    }

    bool key(json::string_t &name) {
        switch (m_state) {
        case State::wrapper:
            if (name != "runs")
                return false;
            m_state = State::wrapperValue;
            return true;
        case State::run: {
            const auto field = plainRunFieldOf(name);
            const unsigned bit = field ? 1u << unsigned(*field) : 0;
            if (!field || (m_seen & bit))
                return false;
            m_seen |= bit;
            m_field = *field;
            m_state = State::runValue;
            return true;
        }
        case State::counts:
            if (runs.back().summary->contains(name))
                return false;
            m_countKey = std::move(name);
            m_state = State::countValue;
            return true;
        default: return false;
        }
    }

    bool end_object() {
        switch (m_state) {
        case State::run:
            // A run needs its id; the general decoding names what is missing.
            if (!(m_seen & (1u << unsigned(PlainRunField::runId))))
                return false;
            m_state = State::list;
            return true;
        case State::counts: m_state = State::run; return true;
        case State::wrapperEnd: m_state = State::done; return true;
        default: return false;
        }
    }

    bool start_array(std::size_t) {
        if (m_state == State::start) {
            m_bare = true;
            m_state = State::list;
            return true;
        }
        if (m_state == State::wrapperValue) {
            m_state = State::list;
            return true;
        }
        return false;
    }

    bool end_array() {
        if (m_state != State::list)
            return false;
        m_state = m_bare ? State::done : State::wrapperEnd;
        return true;
    }

private:
    enum class State : std::uint8_t {
        start,        // nothing read yet
        wrapper,      // in {"runs": ...}, before its key
        wrapperValue, // after "runs"
        list,         // in the list, between runs
        run,          // in a run, between its keys
        runValue,     // after a run's key
        counts,       // in a run's node counts, between keys
        countValue,   // after a node count's key
        wrapperEnd,   // after the list inside {"runs": ...}
        done,
    };

    bool integer(std::int64_t value) {
        if (m_state == State::countValue) {
            runs.back().summary->emplace(std::move(m_countKey), value);
            m_state = State::counts;
            return true;
        }
        if (m_state != State::runValue)
            return false;
        if (m_field == PlainRunField::started)
            runs.back().startedAtMs = value;
        else if (m_field == PlainRunField::finished)
            runs.back().finishedAtMs = value;
        else
            return false;
        m_state = State::run;
        return true;
    }

    State m_state = State::start;
    PlainRunField m_field = PlainRunField::runId;
    unsigned m_seen = 0;
    bool m_bare = false;
    std::string m_countKey;
};

} // namespace

std::optional<std::vector<RunSummary>> decodePlainRunList(std::string_view reply) {
    PlainRunListReader reader;
    const bool parsed = nlohmann::json::sax_parse(reply.begin(), reply.end(), &reader);
    if (!parsed || !reader.finished())
        return std::nullopt;
    return std::move(reader.runs);
}

} // namespace Quenlark
