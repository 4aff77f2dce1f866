#pragma once
// ScoresViewModel: the scores screen. A full load lists the runs, resolves
// the selection (the chosen run while it is listed, else the first), loads
// that run's evaluations and their per-scorer statistics, then its token,
// latency and cost metrics. Runs and scores loads share one generation, the
// metrics loads have their own: only the newest load of each kind applies its
// outcome, and a superseded load stops where it is. A metrics load runs its
// three calls at once and shows all three reports or none. Main thread only;
// a call that ends after the screen is gone touches nothing.

#include "data/AppearanceToken.h"
#include "data/DataNumberText.h"
#include "models/AggregateScore.h"
#include "models/CostReport.h"
#include "models/LatencyMetrics.h"
#include "models/RunSummary.h"
#include "models/ScoreRow.h"
#include "models/TokenMetrics.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class QuenlarkClient;

// "Run " and the first 8 characters of the id unless the workflow name,
// trimmed, says more.
std::string scoresRunTitle(const RunSummary &run);

class ScoresViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the window's router for the scores destination")
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY stateChanged)
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY stateChanged)
    // What the content area shows: "error", "empty" or "tab".
    Q_PROPERTY(QString content READ content NOTIFY stateChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
    Q_PROPERTY(QString runPickerTitle READ runPickerTitle NOTIFY stateChanged)
    Q_PROPERTY(bool runPickerEnabled READ runPickerEnabled NOTIFY stateChanged)
    // {runId, text, checked}; empty when no run is listed.
    Q_PROPERTY(QVariantList runItems READ runItems NOTIFY stateChanged)
    Q_PROPERTY(QString summaryTitle READ summaryTitle NOTIFY stateChanged)
    // {label, value}: the six cells of the run summary.
    Q_PROPERTY(QVariantList summaryCells READ summaryCells NOTIFY stateChanged)
    // The line under the cells; metricsNoteIsError colours it as a warning.
    Q_PROPERTY(QString metricsNote READ metricsNote NOTIFY stateChanged)
    Q_PROPERTY(bool metricsNoteIsError READ metricsNoteIsError NOTIFY stateChanged)
    Q_PROPERTY(bool showScorerEmptyState READ showScorerEmptyState NOTIFY stateChanged)
    // {scorerName, countText, values: [{label, text, color}]}.
    Q_PROPERTY(QVariantList aggregateRows READ aggregateRows NOTIFY stateChanged)
    Q_PROPERTY(bool showRecentEmptyState READ showRecentEmptyState NOTIFY stateChanged)
    // {id, objectName, color, scorer, hasReason, reason, score, time}.
    Q_PROPERTY(QVariantList recentRows READ recentRows NOTIFY stateChanged)
    Q_PROPERTY(bool metricsLoading READ metricsLoading NOTIFY stateChanged)
    Q_PROPERTY(QString metricsError READ metricsErrorText NOTIFY stateChanged)
    // {title, objectName, rows: [{label, value}], note, headers: [{text, width}], periods: [[texts]]}.
    Q_PROPERTY(QVariantList metricsCards READ metricsCards NOTIFY stateChanged)

public:
    using Clock = std::function<DataText::CostClock()>;

    explicit ScoresViewModel(QuenlarkClient *client, std::optional<std::string> initialRunId = std::nullopt,
                             Clock clock = &DataText::CostClock::system, QObject *parent = nullptr);
    static constexpr std::int64_t aggregateLimit = 50;

    const std::vector<RunSummary> &runs() const { return m_runs; }
    const std::optional<std::string> &selectedRunId() const { return m_selectedRunId; }
    const std::vector<ScoreRow> &scores() const { return m_scores; }
    const std::vector<AggregateScore> &aggregates() const { return m_aggregates; }
    const std::optional<TokenMetrics> &tokenMetrics() const { return m_tokenMetrics; }
    const std::optional<LatencyMetrics> &latencyMetrics() const { return m_latencyMetrics; }
    const std::optional<CostReport> &costReport() const { return m_costReport; }
    bool isLoading() const { return m_isLoading; }
    bool metricsLoading() const { return m_metricsLoading; }
    bool isBusy() const { return m_isLoading || m_metricsLoading; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    const std::optional<QString> &metricsErrorValue() const { return m_metricsError; }
    QString metricsErrorText() const { return m_metricsError.value_or(QString()); }
    std::int64_t loadGeneration() const { return m_loadGeneration; }
    std::int64_t metricsGeneration() const { return m_metricsGeneration; }

    QString tab() const { return m_tab; }
    // "Summary", "Metrics" or "Recent"; any other text is ignored.
    void setTab(const QString &tab);
    QString content() const;
    QString runPickerTitle() const;
    bool runPickerEnabled() const { return !m_runs.empty() || m_selectedRunId; }
    QVariantList runItems() const;
    QString summaryTitle() const;
    QVariantList summaryCells() const;
    QString metricsNote() const;
    bool metricsNoteIsError() const { return !m_metricsLoading && m_metricsError.has_value(); }
    bool showScorerEmptyState() const { return m_aggregates.empty() && !m_isLoading; }
    QVariantList aggregateRows() const;
    bool showRecentEmptyState() const { return m_scores.empty() && !m_isLoading; }
    QVariantList recentRows() const;
    QVariantList metricsCards() const;
    DataText::CostSummary currentCostSummary() const { return DataText::costSummary(m_costReport, m_clock()); }

    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    // The refresh and Retry buttons.
    Q_INVOKABLE void refresh();
    // The run picker.
    Q_INVOKABLE void chooseRun(const QString &runId);
    // Up, Down, Page Up, Page Down, Home and End walk the run picker's runs
    // as every list moves (controls/KeyboardList); false for any other key.
    Q_INVOKABLE bool moveRunSelection(int key, int modifiers = 0);

    QCoro::Task<void> loadAll(AppearanceToken appearance = {});
    QCoro::Task<void> selectRun(std::string runId);
    QCoro::Task<void> loadScores(std::string runId);
    QCoro::Task<void> loadMetrics(std::optional<std::string> runId);

signals:
    void stateChanged();

private:
    QPointer<QuenlarkClient> m_client;
    Clock m_clock;
    std::vector<RunSummary> m_runs;
    std::optional<std::string> m_selectedRunId;
    std::vector<ScoreRow> m_scores;
    std::vector<AggregateScore> m_aggregates;
    std::optional<TokenMetrics> m_tokenMetrics;
    std::optional<LatencyMetrics> m_latencyMetrics;
    std::optional<CostReport> m_costReport;
    bool m_isLoading = true;
    bool m_metricsLoading = false;
    std::optional<QString> m_error;
    std::optional<QString> m_metricsError;
    QString m_tab = QStringLiteral("Summary");
    std::int64_t m_loadGeneration = 0;
    std::int64_t m_metricsGeneration = 0;
    AppearanceScope m_appearance;
};

} // namespace Quenlark
