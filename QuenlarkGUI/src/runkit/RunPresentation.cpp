#include "runkit/RunPresentation.h"

#include <QRegularExpression>

#include <algorithm>

#include <cmath>

namespace Quenlark {

QString shortRunId(const QString &runId) {
    // Counted in scalars, so a surrogate pair is never cut in half.
    const auto scalars = runId.toUcs4();
    if (scalars.size() <= 8)
        return runId;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(scalars.constData()), 8);
}

QString shortRunId(const std::string &runId) { return shortRunId(QString::fromStdString(runId)); }

QString denyApprovalQuestion(const std::string *nodeId, std::optional<std::int64_t> iteration, const QString &runId) {
    if (!nodeId)
        return QStringLiteral("Deny this approval? This will fail the waiting gate.");
    QString text = QStringLiteral("Deny approval for ") + QString::fromStdString(*nodeId);
    if (iteration)
        text += QStringLiteral(" iter ") + QString::number(*iteration);
    return text + QStringLiteral(" on run ") + shortRunId(runId) + QStringLiteral("? This will fail the waiting gate.");
}

QString runStatusColorName(RunStatus status) {
    switch (status) {
    case RunStatus::running: return QStringLiteral("accent");
    case RunStatus::waitingApproval:
    case RunStatus::waitingEvent:
    case RunStatus::waitingTimer:
    case RunStatus::stale:
    case RunStatus::orphaned: return QStringLiteral("warning");
    case RunStatus::finished: return QStringLiteral("success");
    case RunStatus::failed: return QStringLiteral("danger");
    case RunStatus::cancelled:
    case RunStatus::unknown: return QStringLiteral("textTertiary");
    }
    return QStringLiteral("textTertiary");
}

QString runStatusMenuPillColorName(RunStatus status) {
    return status == RunStatus::unknown ? QStringLiteral("textSecondary") : runStatusColorName(status);
}

QString runStatusLabel(RunStatus status) {
    const auto label = RunStatuses::label(status);
    return QString::fromLatin1(label.data(), static_cast<qsizetype>(label.size()));
}

QString runStatusRawValue(RunStatus status) {
    const auto raw = RunStatuses::rawValue(status);
    return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
}

bool isActiveRunStatus(RunStatus status) {
    return status == RunStatus::running || status == RunStatus::waitingApproval;
}

bool isTerminalRunStatus(RunStatus status) {
    return status == RunStatus::finished || status == RunStatus::failed || status == RunStatus::cancelled;
}

QString runTaskStateSymbol(const QString &state) {
    if (state == u"running")
        return QStringLiteral("circle.fill");
    if (state == u"finished")
        return QStringLiteral("checkmark.circle.fill");
    if (state == u"failed")
        return QStringLiteral("xmark.circle.fill");
    if (state == u"cancelled")
        return QStringLiteral("minus.circle.fill");
    if (state == u"skipped")
        return QStringLiteral("arrowshape.turn.up.right.circle.fill");
    if (state == u"blocked" || state == u"waiting-approval")
        return QStringLiteral("pause.circle.fill");
    return QStringLiteral("circle");
}

QString runTaskStateColorName(const QString &state) {
    if (state == u"running")
        return QStringLiteral("accent");
    if (state == u"finished")
        return QStringLiteral("success");
    if (state == u"failed")
        return QStringLiteral("danger");
    if (state == u"blocked" || state == u"waiting-approval")
        return QStringLiteral("warning");
    return QStringLiteral("textTertiary");
}

QString runsNodeStateSymbol(const QString &state) {
    if (state == u"skipped")
        return QStringLiteral("minus.circle.fill");
    if (state == u"cancelled")
        return QStringLiteral("circle");
    return runTaskStateSymbol(state);
}

QString taskStateText(const QString &state) { return QString(state).replace(u'-', u' ').toUpper(); }

QString accessibilityIdentifierSlug(const QString &text) {
    QString slug;
    slug.reserve(text.size());
    for (const char32_t scalar : text.toUcs4()) {
        const bool keep = QChar::isLetterOrNumber(scalar) || QChar::isMark(scalar) || scalar == U'-' || scalar == U'_';
        if (keep)
            slug.append(QString::fromUcs4(&scalar, 1));
        else
            slug.append(u'-');
    }
    return slug;
}

bool hasUsableNodeCounts(const RunSummary &run) {
    if (!run.summary || run.summary->empty())
        return false;
    const auto total = run.summary->find("total");
    return total != run.summary->end() && total->second >= 1;
}

namespace {

std::int64_t countOf(const NodeCounts &counts, const char *key) {
    const auto it = counts.find(key);
    return it == counts.end() ? 0 : it->second;
}

} // namespace

QString nodeSummaryText(const RunSummary &run) {
    const NodeCounts counts = run.summary.value_or(NodeCounts{});
    const std::int64_t total = countOf(counts, "total");
    const std::int64_t failed = countOf(counts, "failed");
    if (failed > 0) {
        const std::int64_t succeeded =
            counts.contains("succeeded") ? countOf(counts, "succeeded") : countOf(counts, "finished");
        return QStringLiteral("%1 succeeded, %2 failed / %3 nodes").arg(succeeded).arg(failed).arg(total);
    }
    return QStringLiteral("%1/%2 nodes").arg(run.completedNodeCount()).arg(total);
}

std::vector<RunSummary> sortRunsNewestFirst(std::vector<RunSummary> runs) {
    const auto newer = [&runs](std::size_t a, std::size_t b) {
        const auto &first = runs[a].startedAtMs, &second = runs[b].startedAtMs;
        if (first && second)
            return *first > *second;
        return first.has_value() && !second.has_value();
    };
    // Positions are sorted and each run moved once: a run is a large value,
    // and lists of ten thousand come in newest first more often than not.
    std::vector<std::size_t> order(runs.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    if (std::is_sorted(order.begin(), order.end(), newer))
        return runs;
    std::stable_sort(order.begin(), order.end(), newer);
    std::vector<RunSummary> sorted;
    sorted.reserve(runs.size());
    for (const std::size_t i : order)
        sorted.push_back(std::move(runs[i]));
    return sorted;
}

QString percentText(double progress) {
    return QString::number(static_cast<long long>(std::llround(progress * 100.0))) + u'%';
}

QString elapsedLabel(const RunSummary &run, std::int64_t nowMs) {
    return QString::fromStdString(run.elapsedLabel(nowMs));
}

QHash<int, QByteArray> runRowRoleNames() {
    return {{RunRowTitleRole, "title"},
            {RunRowStatusLabelRole, "statusLabel"},
            {RunRowStatusColorRole, "statusColor"},
            {RunRowNodeSummaryRole, "nodeSummary"},
            {RunRowShowsProgressRole, "showsProgress"},
            {RunRowProgressRole, "progress"},
            {RunRowFailureRatioRole, "failureRatio"},
            {RunRowStartedAtMsRole, "startedAtMs"},
            {RunRowFinishedAtMsRole, "finishedAtMs"},
            {RunRowIsActiveRole, "isActive"}};
}

QVariant runRowRole(const RunSummary &run, int role) {
    const auto ms = [](const std::optional<std::int64_t> &value) {
        return value ? QVariant::fromValue<qint64>(*value) : QVariant();
    };
    switch (role) {
    case RunRowTitleRole: return QString::fromStdString(run.workflowName.value_or(run.runId));
    case RunRowStatusLabelRole: return runStatusLabel(run.status);
    case RunRowStatusColorRole: return runStatusColorName(run.status);
    case RunRowNodeSummaryRole: return hasUsableNodeCounts(run) ? nodeSummaryText(run) : QString();
    case RunRowShowsProgressRole: return hasUsableNodeCounts(run) && isActiveRunStatus(run.status);
    case RunRowProgressRole: return run.progress();
    case RunRowFailureRatioRole: return run.failureRatio();
    case RunRowStartedAtMsRole: return ms(run.startedAtMs);
    case RunRowFinishedAtMsRole: return ms(run.finishedAtMs);
    case RunRowIsActiveRole: return isActiveRunStatus(run.status);
    }
    return {};
}

} // namespace Quenlark
