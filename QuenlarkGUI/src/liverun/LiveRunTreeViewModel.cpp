#include "liverun/LiveRunTreeViewModel.h"

#include "foundation/CategoryLogger.h"
#include "foundation/Signposts.h"
#include "foundation/SoftAssert.h"
#include "liverun/TreeRowTexts.h"
#include "liverun/TreeWalk.h"

#include <QDateTime>

#include <algorithm>

namespace Quenlark {

LiveRunTreeViewModel::LiveRunTreeViewModel(DevToolsStore *store, LastLogPerNodeStore *lastLogStore,
                                           LiveRunTreeExpansionStore *expansionStore, AppSettings *settings,
                                           QObject *parent)
    : QAbstractListModel(parent), m_store(store), m_lastLogStore(lastLogStore), m_expansionStore(expansionStore),
      m_settings(settings) {
    m_nowMs = [] { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()); };
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_frameTimer, &QTimer::timeout, this, &LiveRunTreeViewModel::flush);
    m_sinceLastPass.start();

    if (m_store) {
        QObject::connect(m_store, &DevToolsStore::treeChanged, this, &LiveRunTreeViewModel::treeChanged);
        QObject::connect(m_store, &DevToolsStore::changed, this, &LiveRunTreeViewModel::storeChanged);
    }
    if (m_expansionStore)
        QObject::connect(m_expansionStore, &LiveRunTreeExpansionStore::expansionChanged, this,
                         [this](const QString &changedRun) {
                             if (runId() == changedRun.toStdString()) {
                                 // What a rebuild opens, it looks at itself.
                                 if (!m_openingPaths)
                                     m_structureDirty = true;
                                 m_pendingRowPass = true;
                                 schedule();
                             }
                         });
    if (m_lastLogStore)
        QObject::connect(m_lastLogStore, &LastLogPerNodeStore::lastContentChanged, this, [this] {
            m_allValuesDirty = true;
            m_pendingRowPass = true;
            schedule();
        });
    if (m_settings)
        QObject::connect(m_settings, &AppSettings::reduceMotionChanged, this,
                         &LiveRunTreeViewModel::reduceMotionChanged);

    // Appearing: the indices of the current seq, the selection revealed, and
    // the rows built before any view is attached.
    if (m_store) {
        m_seenSelection = m_store->selectedNodeId();
        const auto &mode = m_store->mode();
        m_seenFrame = {mode.historical, mode.historical ? mode.frameNo : m_store->latestFrameNo()};
        rebuildIndices(m_store->seq(), false);
        if (m_seenSelection)
            revealNode(*m_seenSelection);
    }
    m_pendingReset = true;
    rowPass();
    m_seenHasTree = hasTree();
    m_seenUnavailable = isUnavailable();
    m_seenTooLarge = isTooLarge();
    m_seenSelectedRow = selectedRow();
}

LiveRunTreeViewModel::~LiveRunTreeViewModel() = default;

// --- Store and expansion changes ---------------------------------------------------------

void LiveRunTreeViewModel::treeChanged(const DevToolsTreeChange &change) {
    if (change.replaced) {
        // Rows follow the new tree by id; only another root starts them over.
        const DevToolsNode *root = m_store ? m_store->tree().get() : nullptr;
        if (!root || m_rows.empty() || m_rows.front().node->id != root->id)
            m_pendingReset = true;
        // Another tree's rows are compared by what they show; the same tree
        // announced again may have been edited in place, so every row is.
        if (!m_rows.empty() && m_rows.front().node.get() == root)
            m_allRowsDirty = true;
        m_structureDirty = true;
        m_indicesNeedWalk = true;
    } else {
        m_dirtyIds.insert(change.changed.begin(), change.changed.end());
        m_dirtyIds.insert(change.childrenChanged.begin(), change.childrenChanged.end());
        // Added or removed nodes change the list (and the indices' tree);
        // edits alone change rows, and the indices by their nodes.
        if (!change.childrenChanged.empty() || !change.inserted.empty() || !change.removed.empty()) {
            m_structureDirty = true;
            m_indicesNeedWalk = true;
        }
        if (!m_indicesNeedWalk)
            m_editedIds.insert(m_editedIds.end(), change.changed.begin(), change.changed.end());
    }
    m_pendingRowPass = true;
    schedule();
}

void LiveRunTreeViewModel::storeChanged() {
    if (!m_store)
        return;
    if (m_store->seq() != m_lastProcessedSeq)
        m_pendingRebuild = true;
    // A historical frame can change the tree without changing seq.
    const auto &mode = m_store->mode();
    const std::pair<bool, std::int64_t> frame{mode.historical,
                                              mode.historical ? mode.frameNo : m_store->latestFrameNo()};
    if (frame != m_seenFrame) {
        // The live tree's new frames come with new seqs; a historical frame
        // (or leaving one) is looked at whatever its seq.
        if (frame.first || m_seenFrame.first)
            m_pendingForce = true;
        m_seenFrame = frame;
        m_pendingRebuild = true;
    }
    const auto selection = m_store->selectedNodeId();
    if (selection != m_seenSelection) {
        for (const auto &id : {m_seenSelection, selection})
            if (id)
                m_recheckIds.insert(*id);
        m_seenSelection = selection;
        if (selection)
            revealNode(*selection);
    }
    // Ghosts are few and rare: while there are any, every row is looked at.
    const std::size_t ghosts = m_store->ghostNodes().size();
    if (ghosts > 0 || ghosts != m_seenGhostCount) {
        m_seenGhostCount = ghosts;
        m_allValuesDirty = true;
    }
    // Selection, ghosts and the connection show in the rows and the pane.
    m_pendingRowPass = true;
    updateContentState();
    schedule();
}

void LiveRunTreeViewModel::schedule() {
    if (m_frameTimer.isActive())
        return;
    const auto elapsed = std::chrono::milliseconds(m_sinceLastPass.elapsed());
    // While the window draws, the pass waits for its next swap, however long
    // ago the last pass was: the timer only covers a window that stops. An
    // idle window gets it once the interval since the last pass is over, and
    // draws it at once.
    const bool drawing = m_frameWindow && m_sinceSwap.isValid() &&
                         std::chrono::milliseconds(m_sinceSwap.elapsed()) < 2 * m_frameInterval;
    const auto wait = drawing ? std::max(m_frameInterval, 2 * m_frameInterval - elapsed) : m_frameInterval - elapsed;
    m_frameTimer.start(std::max(std::chrono::milliseconds(0), wait));
}

void LiveRunTreeViewModel::setFrameWindow(QQuickWindow *window) {
    if (window == m_frameWindow)
        return;
    QObject::disconnect(m_frameSwapConnection);
    m_frameWindow = window;
    m_sinceSwap.invalidate();
    // Swapped on the render thread under a threaded render loop: the pass
    // runs on this thread when the signal comes through.
    if (window)
        m_frameSwapConnection =
            QObject::connect(window, &QQuickWindow::frameSwapped, this, &LiveRunTreeViewModel::frameSwapped);
}

void LiveRunTreeViewModel::frameSwapped() {
    // A frame just went out: work that waits goes into the next one, unless
    // the last pass was moments ago (the window draws for other reasons
    // too), when the interval's timer stays in charge.
    m_sinceSwap.start();
    if (!hasPendingWork() || !m_frameTimer.isActive())
        return;
    if (std::chrono::milliseconds(m_sinceLastPass.elapsed()) * 4 < m_frameInterval * 3)
        return;
    flush();
}

void LiveRunTreeViewModel::flush() {
    m_frameTimer.stop();
    m_sinceLastPass.restart();
    if (m_pendingRebuild && m_store) {
        const bool force = std::exchange(m_pendingForce, false);
        m_pendingRebuild = false;
        rebuildIndices(m_store->seq(), force);
    }
    if (std::exchange(m_pendingRowPass, false) || m_pendingReset)
        rowPass();
    updateContentState();
    // Work this pass raised for itself (its own expansions) is done already.
    if (!hasPendingWork())
        m_frameTimer.stop();
}

void LiveRunTreeViewModel::updateContentState() {
    const bool tree = hasTree();
    const bool unavailable = isUnavailable();
    const bool tooLarge = isTooLarge();
    if (tree != m_seenHasTree || unavailable != m_seenUnavailable || tooLarge != m_seenTooLarge) {
        m_seenHasTree = tree;
        m_seenUnavailable = unavailable;
        m_seenTooLarge = tooLarge;
        emit contentStateChanged();
    }
}

// --- Indices --------------------------------------------------------------------------------

void LiveRunTreeViewModel::rebuildIndices(std::int64_t seq, bool force) {
    if (!force && seq == m_lastProcessedSeq)
        return;
    m_lastProcessedSeq = seq;
    ++m_indexRebuildCount;
    const DevToolsNode *root = m_store ? m_store->tree().get() : nullptr;
    auto interval = beginSignpostInterval(SignpostName::treeIndexRebuild);
    // Nodes edited in place are restated (each with its ancestors); any other
    // change walks the tree once for the failure index, the running and
    // failed paths and the missing states. The search walks the tree only
    // while there is a query.
    std::vector<std::int64_t> newlyOnPath;
    std::vector<std::int64_t> countMoved;
    // Edits in place of the tree the indices were built from: restated when
    // the last walk kept what that needs, else walked again keeping it.
    const bool edits = !force && !m_indicesNeedWalk && root;
    bool restated = edits && m_summary.editable;
    for (std::size_t i = 0; restated && i < m_editedIds.size(); ++i)
        restated = m_summary.restate(m_editedIds[i], newlyOnPath, countMoved);
    LiveRunTreeExpansionStore::NodeIds cameOnPath;
    std::vector<const LiveRunTreeExpansionStore::NodeIds *> paths;
    if (restated) {
        m_summary.errorIndex.cachedSeq = seq;
        // The rows whose failure counts moved are looked at again.
        m_recheckIds.insert(countMoved.begin(), countMoved.end());
        cameOnPath.insert(newlyOnPath.begin(), newlyOnPath.end());
        paths = {&cameOnPath};
    } else {
        TreeStateSummary summary = TreeStateSummary::build(root, seq, edits);
        // The rows whose failure counts moved are looked at again.
        for (const auto *counts :
             {&m_summary.errorIndex.failedDescendantCounts, &summary.errorIndex.failedDescendantCounts})
            for (const auto &[id, count] : *counts)
                if (m_summary.errorIndex.failedDescendantCount(id) != summary.errorIndex.failedDescendantCount(id))
                    m_recheckIds.insert(id);
        m_summary = std::move(summary);
        paths = {&m_summary.runningPaths, &m_summary.failedPaths};
    }
    m_editedIds.clear();
    m_indicesNeedWalk = false;
    if (const bool running = !m_summary.runningPaths.empty(); running != m_hasRunningNodes) {
        m_hasRunningNodes = running;
        emit hasRunningNodesChanged();
    }
    m_searchIndex = TreeSearchIndex::build(root, m_searchQuery);
    // Matches may follow the states: with a query every row is looked at.
    if (!m_searchQuery.empty())
        m_allValuesDirty = true;
    endSignpostInterval(SignpostName::treeIndexRebuild, interval);

    if (root) {
        if (m_expansionStore) {
            const auto run = runId();
            std::vector<std::int64_t> opened;
            // The paths that came (all of them after a walk), but for the
            // nodes the user collapsed.
            for (const auto *path : paths) {
                // Read again for the second pass: the first may have changed them.
                const auto &collapsed = m_expansionStore->userCollapsedIds(run);
                LiveRunTreeExpansionStore::NodeIds open;
                if (!collapsed.empty()) {
                    open = *path;
                    for (const std::int64_t id : collapsed)
                        open.erase(id);
                    path = &open;
                }
                for (const std::int64_t id : *path)
                    if (!m_expansionStore->isExpanded(id, run))
                        opened.push_back(id);
                m_openingPaths = true;
                m_expansionStore->expandAll(*path, run);
                m_openingPaths = false;
            }
            // Opening a leaf (a running or failed task) changes its row, not
            // the list; a listed node with children shows them. A node not
            // listed is under one that is opened here too.
            for (const std::int64_t id : opened) {
                const int row = rowOf(id);
                if (row >= 0 && !m_rows[static_cast<std::size_t>(row)].node->children.empty())
                    m_structureDirty = true;
                m_recheckIds.insert(id);
            }
        }
        if (m_summary.missingStateCount > 0)
            log(LogLevel::warning, "Tree nodes missing state",
                {{"count", std::to_string(m_summary.missingStateCount)}, {"seq", std::to_string(m_lastProcessedSeq)}});
    }
    log(LogLevel::debug, "Tree indices rebuilt",
        {{"seq", std::to_string(seq)}, {"row_count", std::to_string(m_summary.nodeCount)}});
    m_pendingRowPass = true;
}

void LiveRunTreeViewModel::setSearchQuery(const QString &query) {
    std::string text = query.toStdString();
    if (text == m_searchQuery)
        return;
    m_searchQuery = std::move(text);
    m_searchIndex = TreeSearchIndex::build(m_store ? m_store->tree().get() : nullptr, m_searchQuery);
    emit searchQueryChanged();
    m_allValuesDirty = true;
    m_pendingRowPass = true;
    schedule();
}

void LiveRunTreeViewModel::revealNode(std::int64_t nodeId) {
    if (!m_store || !m_store->tree() || !m_expansionStore)
        return;
    // The path from the root down to the node, the node included.
    LiveRunTreeExpansionStore::NodeIds path;
    bool found = false;
    walkTree(m_store->tree().get(), [&](const DevToolsNode &node, const std::vector<std::int64_t> &ancestors) {
        if (found || node.id != nodeId)
            return;
        found = true;
        path.insert(ancestors.begin(), ancestors.end());
        path.insert(node.id);
    });
    if (found)
        m_expansionStore->expandAll(path, runId());
}

// --- Rows ------------------------------------------------------------------------------------

std::vector<DevToolsNodePtr> LiveRunTreeViewModel::visibleNodes() const {
    std::vector<DevToolsNodePtr> nodes;
    if (!m_store || !m_store->tree())
        return nodes;
    const auto &expanded =
        m_expansionStore ? m_expansionStore->expandedIds(runId()) : LiveRunTreeExpansionStore::NodeIds();
    std::vector<const DevToolsNodePtr *> stack{&m_store->tree()};
    while (!stack.empty()) {
        const DevToolsNodePtr &node = *stack.back();
        stack.pop_back();
        nodes.push_back(node);
        if (!expanded.contains(node->id))
            continue;
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
            stack.push_back(&*child);
    }
    return nodes;
}

void LiveRunTreeViewModel::rowPass() {
    // The open nodes, looked up once for the pass's rows (nothing in a pass
    // opens or closes one).
    m_passExpanded = m_expansionStore ? &m_expansionStore->expandedIds(runId()) : nullptr;
    // The list is walked again only when its shape may have changed; else
    // only the rows that may show something new are looked at.
    if (m_structureDirty || m_pendingReset)
        applyRows(visibleNodes());
    else if (m_allValuesDirty)
        announceChangedRows();
    else
        updateRows();
    m_passExpanded = nullptr;
    m_dirtyIds.clear();
    m_recheckIds.clear();
    m_allRowsDirty = false;
    m_allValuesDirty = false;
    m_structureDirty = false;
    const int row = selectedRow();
    if (row != m_seenSelectedRow) {
        m_seenSelectedRow = row;
        emit selectedRowChanged();
    }
}

namespace {

// Whether a row of `a` reads the same as one of `b` (what the row takes from
// its place in the tree and the indices is compared apart).
bool showsTheSame(const DevToolsNode &a, const DevToolsNode &b) {
    return a.type == b.type && a.depth == b.depth && a.name == b.name && a.props == b.props && a.task == b.task;
}

} // namespace

void LiveRunTreeViewModel::applyRows(const std::vector<DevToolsNodePtr> &nodes) {
    std::unordered_map<std::int64_t, int> newPos;
    newPos.reserve(nodes.size());
    for (int j = 0; j < static_cast<int>(nodes.size()); ++j) {
        // Ids repeated in one tree cannot be followed by id: start over.
        if (!newPos.emplace(nodes[j]->id, j).second)
            m_pendingReset = true;
    }
    if (std::exchange(m_pendingReset, false)) {
        beginResetModel();
        m_rows.clear();
        m_rows.reserve(nodes.size());
        for (const auto &node : nodes)
            m_rows.push_back({node, valuesFor(*node)});
        m_rowById = std::move(newPos);
        ++m_modelResetCount;
        endResetModel();
        return;
    }

    // Old rows are walked beside the new list: a row whose id comes later is
    // kept and the new rows before it inserted; a row whose id is gone (or
    // came earlier, so it moved) is removed. Runs are announced together.
    bool reshaped = false;
    int i = 0;
    int j = 0;
    const int count = static_cast<int>(nodes.size());
    auto positionOf = [&](int row) {
        const auto it = newPos.find(m_rows[row].node->id);
        return it == newPos.end() ? -1 : it->second;
    };
    while (j < count) {
        if (i < static_cast<int>(m_rows.size()) && m_rows[i].node->id == nodes[j]->id) {
            if (m_rows[i].node != nodes[j] && !showsTheSame(*m_rows[i].node, *nodes[j]))
                m_dirtyIds.insert(nodes[j]->id);
            m_rows[i].node = nodes[j];
            ++i;
            ++j;
            continue;
        }
        int end = i;
        while (end < static_cast<int>(m_rows.size()) && positionOf(end) < j)
            ++end;
        if (end > i) {
            beginRemoveRows({}, i, end - 1);
            m_rows.erase(m_rows.begin() + i, m_rows.begin() + end);
            endRemoveRows();
            reshaped = true;
            continue;
        }
        const int until = i < static_cast<int>(m_rows.size()) ? positionOf(i) : count;
        QL_ASSERT(until > j, m_pendingReset = true; applyRows(nodes); return );
        beginInsertRows({}, i, i + (until - j) - 1);
        std::vector<Row> inserted;
        inserted.reserve(until - j);
        for (int k = j; k < until; ++k)
            inserted.push_back({nodes[k], valuesFor(*nodes[k])});
        m_rows.insert(m_rows.begin() + i, std::make_move_iterator(inserted.begin()),
                      std::make_move_iterator(inserted.end()));
        endInsertRows();
        reshaped = true;
        i += until - j;
        j = until;
    }
    if (i < static_cast<int>(m_rows.size())) {
        beginRemoveRows({}, i, static_cast<int>(m_rows.size()) - 1);
        m_rows.erase(m_rows.begin() + i, m_rows.end());
        endRemoveRows();
        reshaped = true;
    }
    m_rowById = std::move(newPos);
    // The view places its rows for the new shape first: the rows that the
    // inserted ones push out of it are let go, not updated and then rebound
    // to other nodes in the same frame.
    if (reshaped)
        emit rowsReshaped();
    announceChangedRows();
}

void LiveRunTreeViewModel::announceChangedRows() {
    // Rows whose values or node changed, announced in runs.
    int first = -1;
    auto announce = [&](int last) {
        if (first >= 0)
            emit dataChanged(index(first), index(last));
        first = -1;
    };
    for (int row = 0; row < static_cast<int>(m_rows.size()); ++row) {
        Row &entry = m_rows[row];
        RowValues values = valuesFor(*entry.node);
        const bool dirty = m_allRowsDirty || m_dirtyIds.contains(entry.node->id) || values != entry.values;
        entry.values = std::move(values);
        if (dirty && first < 0)
            first = row;
        else if (!dirty)
            announce(row - 1);
    }
    announce(static_cast<int>(m_rows.size()) - 1);
}

void LiveRunTreeViewModel::updateRows() {
    std::vector<int> changed;
    auto look = [&](std::int64_t id, bool nodeChanged) {
        const int row = rowOf(id);
        if (row < 0)
            return;
        Row &entry = m_rows[static_cast<std::size_t>(row)];
        RowValues values = valuesFor(*entry.node);
        if (nodeChanged || m_allRowsDirty || values != entry.values)
            changed.push_back(row);
        entry.values = std::move(values);
    };
    for (const std::int64_t id : m_dirtyIds)
        look(id, true);
    for (const std::int64_t id : m_recheckIds)
        if (!m_dirtyIds.contains(id))
            look(id, false);
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    for (std::size_t i = 0; i < changed.size();) {
        std::size_t end = i + 1;
        while (end < changed.size() && changed[end] == changed[end - 1] + 1)
            ++end;
        emit dataChanged(index(changed[i]), index(changed[end - 1]));
        i = end;
    }
}

LiveRunTreeViewModel::RowValues LiveRunTreeViewModel::valuesFor(const DevToolsNode &node) const {
    RowValues values;
    values.state = treeState(node);
    values.isSelected = m_store && m_store->selectedNodeId() == node.id;
    values.isExpanded = m_passExpanded ? m_passExpanded->contains(node.id)
                                       : m_expansionStore && m_expansionStore->isExpanded(node.id, runId());
    values.hasChildren = !node.children.empty();
    values.failedDescendantCount = m_summary.errorIndex.failedDescendantCount(node.id);
    values.isDimmed = m_searchIndex.isDimmed(node.id);
    values.isGhost = m_store && !m_store->ghostNodes().empty() && m_store->isGhostNode(node);
    values.isHighlighted = !m_searchQuery.empty() && m_searchIndex.isMatch(node.id);
    if (!values.hasChildren && values.state == TreeNodeState::running && node.task && !node.task->nodeId.empty() &&
        m_lastLogStore)
        values.lastLogLine = m_lastLogStore->lastLog(node.task->nodeId);
    return values;
}

void LiveRunTreeViewModel::refreshDurations() {
    // Unfinished rows count up; only their elapsed texts change.
    for (int row = 0; row < static_cast<int>(m_rows.size()); ++row) {
        const auto &props = m_rows[row].node->props;
        if (props.contains("startedAtMs") && !props.contains("finishedAtMs"))
            emit dataChanged(index(row), index(row), {DurationTextRole, AccessibilityValueRole});
    }
}

int LiveRunTreeViewModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QHash<int, QByteArray> LiveRunTreeViewModel::roleNames() const {
    return {
        {NodeIdRole, "nodeId"},
        {NameRole, "name"},
        {NodeTypeRole, "nodeType"},
        {TypeSymbolRole, "typeSymbol"},
        {StateRole, "nodeState"},
        {StateLabelRole, "stateLabel"},
        {StateSymbolRole, "stateSymbol"},
        {StateColorRole, "stateColor"},
        {IsSelectedRole, "isSelected"},
        {IsExpandedRole, "isExpanded"},
        {HasChildrenRole, "hasChildren"},
        {HasFailedDescendantRole, "hasFailedDescendant"},
        {FailedDescendantCountRole, "failedDescendantCount"},
        {FailedDescendantTextRole, "failedDescendantText"},
        {IsDimmedRole, "isDimmed"},
        {IsGhostRole, "isGhost"},
        {IsHighlightedRole, "isHighlighted"},
        {DepthRole, "depth"},
        {IsRunningLeafRole, "isRunningLeaf"},
        {LastLogLineRole, "lastLogLine"},
        {ShowsLastLogLineRole, "showsLastLogLine"},
        {TaskSummaryRole, "taskSummary"},
        {DurationTextRole, "durationText"},
        {AccessibilityLabelRole, "accessibilityLabel"},
        {AccessibilityValueRole, "accessibilityValue"},
    };
}

QVariant LiveRunTreeViewModel::data(const QModelIndex &index, int role) const {
    QL_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid), return {});
    const Row &row = m_rows[static_cast<std::size_t>(index.row())];
    const DevToolsNode &node = *row.node;
    const RowValues &v = row.values;
    auto text = [](std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); };
    auto flags = [&] {
        return TreeRowFlags{v.isSelected, v.hasChildren,           v.isExpanded,
                            v.isGhost,    v.failedDescendantCount, v.lastLogLine};
    };
    switch (role) {
    case NodeIdRole: return QVariant::fromValue<qint64>(node.id);
    case NameRole: return text(node.name);
    case NodeTypeRole: return text(nodeTypeRawValue(node.type));
    case TypeSymbolRole: return text(nodeTypeSymbolName(node.type));
    case StateRole: return text(treeStateRawValue(v.state));
    case StateLabelRole: return text(treeStateDisplayName(v.state));
    case StateSymbolRole: return text(treeStateSymbolName(v.state));
    case StateColorRole: return text(treeStateColorName(v.state));
    case IsSelectedRole: return v.isSelected;
    case IsExpandedRole: return v.isExpanded;
    case HasChildrenRole: return v.hasChildren;
    case HasFailedDescendantRole: return v.failedDescendantCount > 0;
    case FailedDescendantCountRole: return QVariant::fromValue<qint64>(v.failedDescendantCount);
    case FailedDescendantTextRole: return text(failedDescendantText(v.failedDescendantCount));
    case IsDimmedRole: return v.isDimmed;
    case IsGhostRole: return v.isGhost;
    case IsHighlightedRole: return v.isHighlighted;
    case DepthRole: return QVariant::fromValue<qint64>(node.depth);
    case IsRunningLeafRole: return v.state == TreeNodeState::running && !v.hasChildren;
    case LastLogLineRole: return v.lastLogLine ? text(*v.lastLogLine) : QString();
    case ShowsLastLogLineRole: return showsLastLogLine(node, v.lastLogLine);
    case TaskSummaryRole: return text(taskSummary(node, 120));
    case DurationTextRole: return text(durationText(node, m_nowMs()).value_or(""));
    case AccessibilityLabelRole: return text(treeRowAccessibilityLabel(node, flags()));
    case AccessibilityValueRole: return text(treeRowAccessibilityValue(node, flags(), m_nowMs()));
    default: return {};
    }
}

std::vector<std::int64_t> LiveRunTreeViewModel::rowIds() const {
    std::vector<std::int64_t> ids;
    ids.reserve(m_rows.size());
    for (const auto &row : m_rows)
        ids.push_back(row.node->id);
    return ids;
}

int LiveRunTreeViewModel::rowOf(std::int64_t nodeId) const {
    const auto it = m_rowById.find(nodeId);
    return it == m_rowById.end() ? -1 : it->second;
}

int LiveRunTreeViewModel::selectedRow() const {
    if (!m_store || !m_store->selectedNodeId())
        return -1;
    return rowOf(*m_store->selectedNodeId());
}

const DevToolsNode *LiveRunTreeViewModel::rowNode(int row) const {
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<std::size_t>(row)].node.get()
                                                             : nullptr;
}

bool LiveRunTreeViewModel::isUnavailable() const {
    return m_store && !m_store->tree() && m_store->connectionState().kind == DevToolsConnectionState::Kind::error;
}

bool LiveRunTreeViewModel::isTooLarge() const {
    if (!isUnavailable())
        return false;
    const auto &error = m_store->connectionState().error;
    return error && error->kind() == DevToolsClientError::Case::payloadTooLarge;
}

std::optional<std::string> LiveRunTreeViewModel::runId() const { return m_store ? m_store->runId() : std::nullopt; }

// --- Actions ---------------------------------------------------------------------------------

void LiveRunTreeViewModel::select(std::int64_t nodeId) {
    if (!m_store)
        return;
    m_store->selectNode(nodeId);
}

void LiveRunTreeViewModel::selectRow(int row) {
    const DevToolsNode *node = rowNode(row);
    QL_ASSERT(node, return );
    const std::int64_t id = node->id;
    select(id);
    if (m_onInspectNode)
        m_onInspectNode(id);
}

void LiveRunTreeViewModel::toggleRow(int row) {
    const DevToolsNode *node = rowNode(row);
    QL_ASSERT(node, return );
    if (m_expansionStore)
        m_expansionStore->toggle(node->id, runId());
}

bool LiveRunTreeViewModel::clearSearchFromField() {
    if (m_searchQuery.empty())
        return false;
    setSearchQuery({});
    return true;
}

void LiveRunTreeViewModel::retry() {
    if (m_store && m_store->runId())
        m_store->connectRun(*m_store->runId());
}

bool LiveRunTreeViewModel::handleKey(int key, int modifiers) {
    if (!m_store)
        return false;
    // Keys act on the rows as drawn.
    flush();
    const bool command = (modifiers & Qt::ControlModifier) != 0;
    const auto selection = m_store->selectedNodeId();
    const int rows = static_cast<int>(m_rows.size());
    const int selectedAt = selection ? rowOf(*selection) : -1;
    std::optional<std::int64_t> target;
    std::optional<std::int64_t> expand;
    std::optional<std::int64_t> collapse;
    auto rowId = [&](int row) { return m_rows[static_cast<std::size_t>(row)].node->id; };

    switch (key) {
    case Qt::Key_Up:
        if (rows > 0)
            target = !selection ? rowId(rows - 1) : selectedAt < 0 ? rowId(0) : rowId(std::max(selectedAt - 1, 0));
        break;
    case Qt::Key_Down:
        if (rows > 0)
            target = !selection ? rowId(0) : selectedAt < 0 ? rowId(0) : rowId(std::min(selectedAt + 1, rows - 1));
        break;
    case Qt::Key_Home:
        if (rows > 0)
            target = rowId(0);
        break;
    case Qt::Key_End:
        if (rows > 0)
            target = rowId(rows - 1);
        break;
    case Qt::Key_Left:
        if (selection && m_store->tree()) {
            DevToolsNode *root = m_store->tree().get();
            if (const DevToolsNode *node = root->find(*selection)) {
                const bool expanded = m_expansionStore && m_expansionStore->isExpanded(node->id, runId());
                if (!node->children.empty() && expanded)
                    collapse = node->id;
                else if (const DevToolsNode *parent = root->parent(node->id))
                    target = parent->id;
            }
        }
        break;
    case Qt::Key_Right:
        if (const DevToolsNode *node = rowNode(selectedAt); node && !node->children.empty()) {
            if (!m_rows[static_cast<std::size_t>(selectedAt)].values.isExpanded)
                expand = node->id;
            else if (selectedAt + 1 < rows)
                target = rowId(selectedAt + 1);
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: break;
    case Qt::Key_F:
        if (!command)
            return false;
        break;
    default: return false;
    }

    if (target && selection != target) {
        select(*target);
        flush();
        emit scrollToRowRequested(rowOf(*target));
    }
    if (m_expansionStore) {
        if (expand)
            m_expansionStore->expand(*expand, runId());
        if (collapse)
            m_expansionStore->collapse(*collapse, runId());
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (selection && m_onInspectNode)
            m_onInspectNode(*selection);
        break;
    case Qt::Key_F: emit focusSearchRequested(); break;
    case Qt::Key_Escape:
        if (!m_searchQuery.empty())
            setSearchQuery({});
        else
            m_store->selectNode(std::nullopt);
        break;
    default: break;
    }
    flush();
    return true;
}

void LiveRunTreeViewModel::log(LogLevel level, std::string_view message, const LogMetadata &metadata) const {
    if (m_logSink)
        m_logSink(level, message, metadata);
    else
        CategoryLogger::ui().log(level, message, metadata);
}

} // namespace Quenlark
