/*
 * Reduces score rows to one statistics entry per scorer. compute() goes over the rows twice: first
 * to learn which name belongs to which scorer id, then to group the rows, so that a row with only
 * an id can join a name given further down the list. Each group becomes one entry, and the entries
 * are sorted for display. Groups are matched by exact lower-cased text, while the display order
 * comes from the locale's collator.
 */
#include "models/AggregateScore.h"

#include "foundation/LenientJSON.h"
#include "foundation/UnicodeText.h"
#include "models/KeyReads.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <compare>
#include <memory>

namespace Quenlark {

namespace {

std::optional<std::string> trimmedText(const std::optional<std::string> &text) {
    if (!text)
        return std::nullopt;
    return nonEmptyTrimmed(std::string_view(*text));
}

std::optional<std::string> lowerTrimmedId(const ScoreRow &row) {
    if (auto id = trimmedText(row.scorerId))
        return lowercased(*id);
    return std::nullopt;
}

struct CollatorCloser {
    void operator()(UCollator *collator) const { ucol_close(collator); }
};

// Localized comparison that ignores case (secondary strength keeps accents).
// Falls back to comparing lower-cased bytes when no collator can be opened.
bool localizedCaseInsensitiveLess(const std::string &a, const std::string &b) {
    // Opened once per thread, at the first comparison, with the default locale of that moment; a
    // later change of locale does not reach it. A failed opening is kept too, as a null pointer,
    // so that thread goes on with the byte comparison.
    thread_local std::unique_ptr<UCollator, CollatorCloser> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator *opened = ucol_open(uloc_getDefault(), &status);
        if (U_FAILURE(status))
            return std::unique_ptr<UCollator, CollatorCloser>();
        ucol_setStrength(opened, UCOL_SECONDARY);
        return std::unique_ptr<UCollator, CollatorCloser>(opened);
    }();
    if (collator) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result = ucol_strcollUTF8(collator.get(), a.data(), static_cast<int32_t>(a.size()),
                                                         b.data(), static_cast<int32_t>(b.size()), &status);
        if (U_SUCCESS(status))
            return result == UCOL_LESS;
    }
    return lowercased(a) < lowercased(b);
}

} // namespace

// Only a row with both a non-blank id and a non-blank name adds an entry: id " S1 " with name
// "Quality" gives "s1" -> "Quality".
ScorerNameById scorerNamesById(const std::vector<ScoreRow> &rows) {
    ScorerNameById names;
    for (const ScoreRow &row : rows) {
        auto id = lowerTrimmedId(row);
        auto name = trimmedText(row.scorerName);
        if (id && name)
            names.try_emplace(*id, *name);
    }
    return names;
}

// The row's own name comes first, then the name known for its id, then the id itself, and
// "unknown" when both are missing or blank. With "s1" -> "Quality" known, a row with only the id
// "S1" gets the key "quality", the same as a row named "QUALITY".
std::string scorerGroupKey(const ScoreRow &row, const ScorerNameById &scorerNameById) {
    if (auto name = trimmedText(row.scorerName))
        return lowercased(*name);
    if (!row.scorerId)
        return "unknown";
    auto id = lowerTrimmedId(row);
    if (!id)
        return "unknown";
    if (auto it = scorerNameById.find(*id); it != scorerNameById.end())
        return lowercased(it->second);
    return *id;
}

ScoreRowGroups groupScoreRows(const std::vector<ScoreRow> &rows, const ScorerNameById &scorerNameById) {
    ScoreRowGroups groups;
    // Rows keep their input order within a group, which matters later: the first row decides the
    // spelling of the displayed name.
    for (const ScoreRow &row : rows)
        groups[scorerGroupKey(row, scorerNameById)].push_back(row);
    return groups;
}

// Gives one name for each row whose id is known, in row order and with repeats.
std::vector<std::string> knownScorerNames(const std::vector<ScoreRow> &group, const ScorerNameById &scorerNameById) {
    std::vector<std::string> names;
    for (const ScoreRow &row : group) {
        auto id = lowerTrimmedId(row);
        if (!id)
            continue;
        if (auto it = scorerNameById.find(*id); it != scorerNameById.end())
            names.push_back(it->second);
    }
    return names;
}

AggregateScore aggregateScoreGroup(const std::vector<ScoreRow> &group, const ScorerNameById &scorerNameById) {
    AggregateScore aggregate;
    // An empty group returns here because front() and the division by the count below need at
    // least one row; its p50 stays absent.
    if (group.empty()) {
        aggregate.scorerName = "Unknown";
        return aggregate;
    }
    std::vector<double> scores;
    scores.reserve(group.size());
    for (const ScoreRow &row : group)
        scores.push_back(row.score);
    // A total order, so a NaN score cannot break the sort.
    std::sort(scores.begin(), scores.end(), [](double a, double b) { return std::strong_order(a, b) < 0; });

    const ScoreRow &first = group.front();
    // The name keeps its original case, unlike the group key. If the first row has no name of its
    // own, a name known for the id of any row in the group is preferred to the first row's bare
    // id.
    if (auto name = trimmedText(first.scorerName)) {
        aggregate.scorerName = *name;
    } else if (auto known = knownScorerNames(group, scorerNameById); !known.empty()) {
        aggregate.scorerName = known.front();
    } else if (auto id = trimmedText(first.scorerId)) {
        aggregate.scorerName = *id;
    } else {
        aggregate.scorerName = "Unknown";
    }

    const size_t n = scores.size();
    double sum = 0;
    for (double score : scores)
        sum += score;
    aggregate.count = static_cast<std::int64_t>(n);
    aggregate.mean = sum / static_cast<double>(n);
    // This relies on the sort above: the smallest score is at the front and the largest at the
    // back.
    aggregate.min = scores.front();
    aggregate.max = scores.back();
    // An odd count takes the middle score, an even count the mean of the two middle ones: 1, 3, 10
    // gives 3 (index 1), and 1, 3, 4, 10 gives (3 + 4) * 0.5 = 3.5.
    aggregate.p50 = n % 2 == 1 ? scores[n / 2] : (scores[n / 2 - 1] + scores[n / 2]) * 0.5;
    return aggregate;
}

std::vector<AggregateScore> AggregateScore::compute(const std::vector<ScoreRow> &rows) {
    const ScorerNameById names = scorerNamesById(rows);
    std::vector<AggregateScore> result;
    for (const auto &[key, group] : groupScoreRows(rows, names))
        result.push_back(aggregateScoreGroup(group, names));
    // The groups arrive in key order from the map; a stable sort keeps that order for names the
    // collator treats as equal, so the result does not vary between calls.
    std::stable_sort(result.begin(), result.end(), [](const AggregateScore &a, const AggregateScore &b) {
        return localizedCaseInsensitiveLess(a.scorerName, b.scorerName);
    });
    return result;
}

std::expected<AggregateScore, DecodingError> AggregateScore::decode(const nlohmann::json &json,
                                                                    const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    AggregateScore aggregate;
    QLK_TRY_ASSIGN(aggregate.scorerName, c.decodeString("scorerName"));
    QLK_TRY_ASSIGN(aggregate.count, c.decodeInt("count"));
    QLK_TRY_ASSIGN(aggregate.mean, c.decodeDouble("mean"));
    QLK_TRY_ASSIGN(aggregate.min, c.decodeDouble("min"));
    QLK_TRY_ASSIGN(aggregate.max, c.decodeDouble("max"));
    QLK_TRY_ASSIGN(aggregate.p50, c.decodeDoubleIfPresent("p50"));
    return aggregate;
}

nlohmann::json AggregateScore::encode() const {
    nlohmann::json out = {{"scorerName", scorerName}, {"count", count}, {"mean", mean}, {"min", min}, {"max", max}};
    putIfPresent(out, "p50", p50);
    return out;
}

} // namespace Quenlark
