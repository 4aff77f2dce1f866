#pragma once
// LiveRunTreeExpansionStore: per run, the nodes of the live run tree that are
// expanded and those the user collapsed (which the automatic opening of
// running and failed paths never reopens). One instance serves every tree of
// the process: the composition root makes it and hands it to each view, so a
// run's tree keeps its shape while its pane comes and goes. Nothing is saved
// and no run's entry is ever dropped.
//
// Main thread only. Without a run id reads are empty and writes do nothing.
// Every write that changes a run's sets announces expansionChanged(runId).

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>

namespace Quenlark {

class LiveRunTreeExpansionStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The expansion store comes from the composition root")

public:
    using RunId = std::optional<std::string>;
    using NodeIds = std::unordered_set<std::int64_t>;

    explicit LiveRunTreeExpansionStore(QObject *parent = nullptr) : QObject(parent) {}

    const NodeIds &expandedIds(const RunId &runId) const;
    const NodeIds &userCollapsedIds(const RunId &runId) const;
    bool isExpanded(std::int64_t nodeId, const RunId &runId) const { return expandedIds(runId).contains(nodeId); }

    // Expanded: collapse and mark user-collapsed; otherwise expand and unmark.
    void toggle(std::int64_t nodeId, const RunId &runId);
    void expand(std::int64_t nodeId, const RunId &runId);
    void collapse(std::int64_t nodeId, const RunId &runId);
    // Expands them all and clears their user-collapsed marks.
    void expandAll(const NodeIds &nodeIds, const RunId &runId);

signals:
    void expansionChanged(const QString &runId);

private:
    struct RunSets {
        NodeIds expanded;
        NodeIds userCollapsed;
    };
    void announce(const std::string &runId) { emit expansionChanged(QString::fromStdString(runId)); }

    std::map<std::string, RunSets> m_runs;
};

} // namespace Quenlark
