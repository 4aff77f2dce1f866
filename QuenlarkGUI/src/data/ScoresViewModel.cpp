#include "data/ScoresViewModel.h"

#include "controls/KeyboardList.h"
#include "data/MemoryText.h"
#include "foundation/DateFormatters.h"
#include "foundation/NumberText.h"
#include "foundation/QtText.h"
#include "foundation/UnicodeText.h"
#include "gateway/CallErrorText.h"
#include "gateway/QuenlarkClient.h"
#include "models/MetricsFilter.h"
#include "theme/ThemePalette.h"

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace Quenlark {

namespace {

const QString dash = QStringLiteral("\u2014");

std::optional<std::string> trimmedId(const std::optional<std::string> &id) {
    if (!id)
        return std::nullopt;
    std::string text(trimmedWhitespaceAndNewlines(*id));
    if (text.empty())
        return std::nullopt;
    return text;
}

std::string firstCharacters(const std::string &text, std::size_t count) {
    return std::string(graphemePrefix(text, count).prefix);
}

QVariantMap row(const QString &label, const std::string &value) {
    return {{QStringLiteral("label"), label}, {QStringLiteral("value"), qs(value)}};
}

QVariantMap header(const QString &text, int width) {
    return {{QStringLiteral("text"), text}, {QStringLiteral("width"), width}};
}

QVariantMap card(const QString &title, const QString &objectName) {
    return {{QStringLiteral("title"), title},
            {QStringLiteral("objectName"), objectName},
            {QStringLiteral("rows"), QVariantList()},
            {QStringLiteral("note"), QString()},
            {QStringLiteral("headers"), QVariantList()},
            {QStringLiteral("periods"), QVariantList()}};
}

} // namespace

std::string scoresRunTitle(const RunSummary &run) {
    if (run.workflowName) {
        std::string name(trimmedWhitespaceAndNewlines(*run.workflowName));
        if (!name.empty())
            return name;
    }
    return "Run " + firstCharacters(run.runId, 8);
}

ScoresViewModel::ScoresViewModel(QuenlarkClient *client, std::optional<std::string> initialRunId, Clock clock,
                                 QObject *parent)
    : QObject(parent), m_client(client), m_clock(std::move(clock)), m_selectedRunId(std::move(initialRunId)) {}

// --- Derived values ----------------------------------------------------------------

void ScoresViewModel::setTab(const QString &tab) {
    if (tab == m_tab ||
        (tab != QLatin1String("Summary") && tab != QLatin1String("Metrics") && tab != QLatin1String("Recent")))
        return;
    m_tab = tab;
    emit stateChanged();
}

QString ScoresViewModel::content() const {
    if (m_error)
        return QStringLiteral("error");
    if (!m_selectedRunId && !m_isLoading)
        return QStringLiteral("empty");
    return QStringLiteral("tab");
}

QString ScoresViewModel::runPickerTitle() const {
    for (const RunSummary &run : m_runs)
        if (m_selectedRunId && run.runId == *m_selectedRunId)
            return qs(scoresRunTitle(run));
    if (m_selectedRunId && !m_selectedRunId->empty())
        return qs("Run " + firstCharacters(*m_selectedRunId, 8));
    return m_runs.empty() ? QStringLiteral("No runs") : QStringLiteral("Select run");
}

QVariantList ScoresViewModel::runItems() const {
    QVariantList items;
    for (const RunSummary &run : m_runs)
        items.push_back(QVariantMap{
            {QStringLiteral("runId"), qs(run.runId)},
            // The id whole: the menu lists runs one under another, and a cut
            // id (run-1000 of run-10000) would read as another run.
            {QStringLiteral("text"),
             qs(scoresRunTitle(run) + " - " + std::string(RunStatuses::label(run.status)) + " - " + run.runId)},
            {QStringLiteral("checked"), m_selectedRunId == run.runId}});
    return items;
}

QString ScoresViewModel::summaryTitle() const {
    return m_selectedRunId ? QStringLiteral("Run Summary") : QStringLiteral("Summary");
}

QVariantList ScoresViewModel::summaryCells() const {
    double sum = 0;
    for (const ScoreRow &score : m_scores)
        sum += score.score;
    const double mean = m_scores.empty() ? 0 : sum / static_cast<double>(m_scores.size());
    QString tokens = dash, duration = dash, cache = dash, cost = dash;
    if (m_tokenMetrics) {
        tokens = qs(DataText::formatTokenCount(m_tokenMetrics->totalTokens));
        if (m_tokenMetrics->totalTokens > 0)
            cache = qs(*DataText::cacheHitShareText(*m_tokenMetrics));
    }
    if (m_latencyMetrics && m_latencyMetrics->count >= 1)
        duration = qs(DataText::formatDurationMs(m_latencyMetrics->meanMs));
    if (m_costReport)
        cost = qs(DataText::dollarText(m_costReport->totalCostUSD, 4));
    auto cell = [](const char *label, const QString &value) {
        return QVariantMap{{QStringLiteral("label"), QString::fromLatin1(label)}, {QStringLiteral("value"), value}};
    };
    return {cell("Evaluations", QString::number(static_cast<qlonglong>(m_scores.size()))),
            cell("Mean score", qs(fixedDecimalsText(mean, 2))),
            cell("Tokens", tokens),
            cell("Avg duration", duration),
            cell("Cache hit rate", cache),
            cell("Est. cost", cost)};
}

QString ScoresViewModel::metricsNote() const {
    if (m_metricsLoading)
        return QStringLiteral("Loading token, latency, and cost metrics…");
    if (m_metricsError)
        return QStringLiteral("Metrics unavailable: ") + *m_metricsError;
    return {};
}

QVariantList ScoresViewModel::aggregateRows() const {
    QVariantList rows;
    const ThemePalette &theme = ThemePalette::shared();
    for (const AggregateScore &aggregate : m_aggregates) {
        auto value = [&](const char *label, std::optional<double> number) {
            return QVariantMap{{QStringLiteral("label"), QString::fromLatin1(label)},
                               {QStringLiteral("text"), number ? qs(fixedDecimalsText(*number, 2)) : dash},
                               {QStringLiteral("color"), number ? scoreColor(*number) : theme.textTertiary}};
        };
        rows.push_back(QVariantMap{
            {QStringLiteral("scorerName"), qs(aggregate.scorerName)},
            {QStringLiteral("countText"),
             QString::number(static_cast<qlonglong>(aggregate.count)) +
                 (aggregate.count == 1 ? QStringLiteral(" eval") : QStringLiteral(" evals"))},
            {QStringLiteral("values"), QVariantList{value("Mean", aggregate.mean), value("Min", aggregate.min),
                                                    value("Max", aggregate.max), value("P50", aggregate.p50)}}});
    }
    return rows;
}

QVariantList ScoresViewModel::recentRows() const {
    QVariantList rows;
    const DateFormatter &formatter = DateFormatters::shortDateShortTimeFormatter();
    for (const ScoreRow &score : m_scores)
        rows.push_back(
            QVariantMap{{QStringLiteral("id"), qs(score.id)},
                        {QStringLiteral("objectName"), QStringLiteral("scores.recent.") + qs(score.id)},
                        {QStringLiteral("color"), scoreColor(score.score)},
                        {QStringLiteral("scorer"), qs(score.displayScorerName())},
                        {QStringLiteral("hasReason"), score.reason.has_value()},
                        {QStringLiteral("reason"), qs(score.reason.value_or(""))},
                        {QStringLiteral("score"), qs(fixedDecimalsText(score.score, 2))},
                        {QStringLiteral("time"), qs(formatter.string(dateFromMilliseconds(score.scoredAtMs)))}});
    return rows;
}

QVariantList ScoresViewModel::metricsCards() const {
    QVariantMap tokens = card(QStringLiteral("Token Usage"), QStringLiteral("scores.metrics.tokens"));
    if (!m_tokenMetrics) {
        tokens[QStringLiteral("note")] = QStringLiteral("No token data available.");
    } else {
        const TokenMetrics &t = *m_tokenMetrics;
        QVariantList rows{row(QStringLiteral("Total"), DataText::formatTokenCount(t.totalTokens)),
                          row(QStringLiteral("Input"), DataText::formatTokenCount(t.totalInputTokens)),
                          row(QStringLiteral("Output"), DataText::formatTokenCount(t.totalOutputTokens))};
        if (t.cacheReadTokens > 0 || t.cacheWriteTokens > 0) {
            rows.push_back(row(QStringLiteral("Cache read"), DataText::formatTokenCount(t.cacheReadTokens)));
            rows.push_back(row(QStringLiteral("Cache write"), DataText::formatTokenCount(t.cacheWriteTokens)));
            if (auto share = DataText::cacheHitShareText(t))
                rows.push_back(row(QStringLiteral("Cache hit %"), *share));
        }
        tokens[QStringLiteral("rows")] = rows;
        if (!t.byPeriod.empty()) {
            tokens[QStringLiteral("headers")] =
                QVariantList{header(QStringLiteral("Period"), 0), header(QStringLiteral("Input"), 90),
                             header(QStringLiteral("Output"), 90)};
            QVariantList periods;
            for (const TokenPeriodBatch &batch : t.byPeriod)
                periods.push_back(QStringList{qs(DataText::shortenedLabel(batch.label, 30)),
                                              qs(DataText::formatTokenCount(batch.inputTokens)),
                                              qs(DataText::formatTokenCount(batch.outputTokens))});
            tokens[QStringLiteral("periods")] = periods;
        }
    }

    QVariantMap latency = card(QStringLiteral("Latency"), QStringLiteral("scores.metrics.latency"));
    if (!m_latencyMetrics || m_latencyMetrics->count < 1) {
        latency[QStringLiteral("note")] = QStringLiteral("No latency data available.");
    } else {
        const LatencyMetrics &l = *m_latencyMetrics;
        latency[QStringLiteral("rows")] =
            QVariantList{row(QStringLiteral("Count"), std::to_string(l.count) + " nodes"),
                         row(QStringLiteral("Mean"), DataText::formatDurationMs(l.meanMs)),
                         row(QStringLiteral("Min"), DataText::formatDurationMs(l.minMs)),
                         row(QStringLiteral("P50"), DataText::formatDurationMs(l.p50Ms)),
                         row(QStringLiteral("P95"), DataText::formatDurationMs(l.p95Ms)),
                         row(QStringLiteral("Max"), DataText::formatDurationMs(l.maxMs))};
    }

    QVariantMap cost = card(QStringLiteral("Cost Tracking"), QStringLiteral("scores.metrics.cost"));
    if (!m_costReport) {
        cost[QStringLiteral("note")] = QStringLiteral("No cost data available.");
    } else {
        const CostReport &c = *m_costReport;
        QVariantList rows{row(QStringLiteral("Total"), DataText::dollarsUSDText(c.totalCostUSD)),
                          row(QStringLiteral("Input"), DataText::dollarsUSDText(c.inputCostUSD)),
                          row(QStringLiteral("Output"), DataText::dollarsUSDText(c.outputCostUSD))};
        if (c.runCount > 0) {
            rows.push_back(row(QStringLiteral("Runs"), std::to_string(c.runCount)));
            rows.push_back(row(QStringLiteral("Per run"),
                               DataText::dollarsUSDText(c.totalCostUSD / static_cast<double>(c.runCount))));
        }
        cost[QStringLiteral("rows")] = rows;
        if (!c.byPeriod.empty()) {
            cost[QStringLiteral("headers")] =
                QVariantList{header(QStringLiteral("Period"), 0), header(QStringLiteral("Total"), 120),
                             header(QStringLiteral("Runs"), 60)};
            QVariantList periods;
            for (const CostPeriodBatch &batch : c.byPeriod)
                periods.push_back(QStringList{qs(DataText::shortenedLabel(batch.label, 20)),
                                              qs(DataText::dollarText(batch.totalCostUSD, 6)),
                                              QString::number(static_cast<qlonglong>(batch.runCount))});
            cost[QStringLiteral("periods")] = periods;
        }
    }

    QVariantMap summaries = card(QStringLiteral("Summaries"), QStringLiteral("scores.metrics.summaries"));
    const DataText::CostSummary summary = currentCostSummary();
    if (summary.noBreakdown && !m_costReport) {
        summaries[QStringLiteral("note")] = QStringLiteral("No summary data available.");
    } else if (summary.noBreakdown) {
        summaries[QStringLiteral("rows")] =
            QVariantList{row(QStringLiteral("Aggregate total"),
                             DataText::dollarsUSDWithRunsText(m_costReport->totalCostUSD, m_costReport->runCount))};
        summaries[QStringLiteral("note")] = QStringLiteral("Per-period breakdown not available.");
    } else {
        summaries[QStringLiteral("rows")] =
            QVariantList{row(QStringLiteral("Daily cost (today)"), DataText::dollarsUSDText(summary.todayUSD)),
                         row(QStringLiteral("Weekly cost (7d)"),
                             DataText::dollarsUSDWithRunsText(summary.weekUSD, summary.weekRuns))};
    }
    return {tokens, latency, cost, summaries};
}

// --- Actions -----------------------------------------------------------------------

void ScoresViewModel::appear() { loadAll(m_appearance.begin()); }

void ScoresViewModel::disappear() { m_appearance.end(); }

void ScoresViewModel::refresh() { loadAll(); }

void ScoresViewModel::chooseRun(const QString &runId) { selectRun(runId.toStdString()); }

bool ScoresViewModel::moveRunSelection(int key, int modifiers) {
    const auto move = keyboardListMove(key, modifiers);
    if (!move || *move == KeyboardListMove::activate)
        return false;
    const auto at =
        std::find_if(m_runs.begin(), m_runs.end(), [&](const RunSummary &run) { return m_selectedRunId == run.runId; });
    const int current = at == m_runs.end() ? -1 : int(at - m_runs.begin());
    if (auto row = keyboardListTarget(current, int(m_runs.size()), *move))
        selectRun(m_runs[std::size_t(*row)].runId);
    return true;
}

// --- Loads -------------------------------------------------------------------------

QCoro::Task<void> ScoresViewModel::loadAll(AppearanceToken appearance) {
    const std::int64_t generation = ++m_loadGeneration;
    m_isLoading = true;
    m_error.reset();
    emit stateChanged();
    std::optional<std::string> runInQuestion = trimmedId(m_selectedRunId);
    QPointer client = m_client;
    if (!client)
        co_return;
    QPointer self(this);
    auto current = [&] { return self && generation == m_loadGeneration && !appearance.cancelled(); };

    std::optional<QString> failure;
    auto runs = co_await client->listRuns();
    if (!current())
        co_return;
    if (runs) {
        m_runs = std::move(*runs);
        const auto wanted = trimmedId(m_selectedRunId);
        std::optional<std::string> resolved;
        if (wanted &&
            std::any_of(m_runs.begin(), m_runs.end(), [&](const RunSummary &run) { return run.runId == *wanted; }))
            resolved = wanted;
        else if (!m_runs.empty())
            resolved = m_runs.front().runId;
        m_selectedRunId = resolved;
        runInQuestion = resolved;
        emit stateChanged();
        if (resolved) {
            auto scores = co_await client->listRecentScores(*resolved);
            if (!current())
                co_return;
            if (scores) {
                m_scores = std::move(*scores);
                auto aggregates = co_await client->aggregateScores(m_scores, aggregateLimit);
                if (!current())
                    co_return;
                m_aggregates = std::move(aggregates);
            } else {
                failure = describe(scores.error());
            }
        } else {
            m_scores.clear();
            m_aggregates.clear();
        }
    } else {
        failure = describe(runs.error());
    }
    if (failure) {
        m_error = failure;
        m_scores.clear();
        m_aggregates.clear();
    }
    m_isLoading = false;
    emit stateChanged();
    loadMetrics(runInQuestion);
}

QCoro::Task<void> ScoresViewModel::selectRun(std::string runId) {
    const std::string id(trimmedWhitespaceAndNewlines(runId));
    if (id.empty() || m_selectedRunId == id)
        co_return;
    m_selectedRunId = id;
    QPointer self(this);
    co_await loadScores(id);
    if (self && m_selectedRunId == id)
        co_await loadMetrics(id);
}

QCoro::Task<void> ScoresViewModel::loadScores(std::string runId) {
    const std::string id(trimmedWhitespaceAndNewlines(runId));
    if (id.empty())
        co_return;
    const std::int64_t generation = ++m_loadGeneration;
    m_isLoading = true;
    m_error.reset();
    m_scores.clear();
    m_aggregates.clear();
    emit stateChanged();
    QPointer client = m_client;
    if (!client)
        co_return;
    QPointer self(this);
    auto scores = co_await client->listRecentScores(id);
    if (!self || generation != m_loadGeneration)
        co_return;
    if (scores) {
        m_scores = std::move(*scores);
        auto aggregates = co_await client->aggregateScores(m_scores, aggregateLimit);
        if (!self || generation != m_loadGeneration)
            co_return;
        m_aggregates = std::move(aggregates);
    } else {
        m_error = describe(scores.error());
    }
    m_isLoading = false;
    emit stateChanged();
}

QCoro::Task<void> ScoresViewModel::loadMetrics(std::optional<std::string> runId) {
    const std::int64_t generation = ++m_metricsGeneration;
    MetricsFilter filter;
    filter.runId = trimmedId(runId);
    m_metricsLoading = true;
    m_metricsError.reset();
    m_tokenMetrics.reset();
    m_latencyMetrics.reset();
    m_costReport.reset();
    emit stateChanged();
    QPointer client = m_client;
    if (!client)
        co_return;
    QPointer self(this);
    // All three start now; their outcomes are taken in this order, and the
    // first failure decides even when a later call has already failed too.
    auto tokensCall = client->getTokenUsageMetrics(filter);
    auto latencyCall = client->getLatencyMetrics(filter);
    auto costCall = client->getCostTracking(filter);
    auto tokens = co_await std::move(tokensCall);
    auto latency = co_await std::move(latencyCall);
    auto cost = co_await std::move(costCall);
    if (!self || generation != m_metricsGeneration)
        co_return;
    if (!tokens)
        m_metricsError = describe(tokens.error());
    else if (!latency)
        m_metricsError = describe(latency.error());
    else if (!cost)
        m_metricsError = describe(cost.error());
    else {
        m_tokenMetrics = std::move(*tokens);
        m_latencyMetrics = std::move(*latency);
        m_costReport = std::move(*cost);
    }
    m_metricsLoading = false;
    emit stateChanged();
}

} // namespace Quenlark
