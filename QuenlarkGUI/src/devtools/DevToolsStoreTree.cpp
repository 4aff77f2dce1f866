// DevToolsStore: applying the stream's events to the live tree, ghost records
// of nodes that left it, the selection, and the run status.

#include "devtools/DevToolsStore.h"
#include "foundation/GatewayJson.h"

#include <algorithm>
#include <cctype>

namespace Quenlark {

namespace {

// Gives the enumerator's own name for the status log in updateRunStatus. The return after the
// switch covers a value outside the enumerators, and leaving out a default label lets the compiler
// warn when a new status has no case.
std::string_view caseName(RunStatus status) {
    switch (status) {
    case RunStatus::running: return "running";
    case RunStatus::waitingApproval: return "waitingApproval";
    case RunStatus::waitingEvent: return "waitingEvent";
    case RunStatus::waitingTimer: return "waitingTimer";
    case RunStatus::finished: return "finished";
    case RunStatus::failed: return "failed";
    case RunStatus::cancelled: return "cancelled";
    case RunStatus::stale: return "stale";
    case RunStatus::orphaned: return "orphaned";
    case RunStatus::unknown: return "unknown";
    }
    return "unknown";
}

} // namespace

// --- Status -------------------------------------------------------------------------

std::optional<RunStatus> DevToolsStore::runStatusFromState(std::string_view state) {
    // Lowercasing first lets one comparison cover the camel-case form too: "waitingApproval"
    // becomes "waitingapproval" and matches the second spelling.
    const std::string text = asciiLowered(state);
    if (text == "running" || text == "recovering")
        return RunStatus::running;
    if (text == "waiting-approval" || text == "waitingapproval")
        return RunStatus::waitingApproval;
    // An event or timer wait is not an approval wait: no approval banner for it.
    if (text == "waiting-event" || text == "waitingevent")
        return RunStatus::waitingEvent;
    if (text == "waiting-timer" || text == "waitingtimer")
        return RunStatus::waitingTimer;
    if (text == "succeeded" || text == "success" || text == "finished" || text == "complete" || text == "completed")
        return RunStatus::finished;
    if (text == "failed")
        return RunStatus::failed;
    if (text == "cancelled" || text == "canceled")
        return RunStatus::cancelled;
    if (text == "stale")
        return RunStatus::stale;
    if (text == "orphaned")
        return RunStatus::orphaned;
    if (text == "unknown")
        return RunStatus::unknown;
    // Unrecognised text gives no value, so applySnapshot can fall back to the root's props. The
    // literal text "unknown" is a real answer and stops that fallback.
    return std::nullopt;
}

// Reads the status from the root's "state" prop. A missing root, a missing prop or a value that is
// not a string keeps the current status, while a string outside the lists below gives unknown. So
// "in-progress" yields running, but "paused" yields unknown even if the run was running before.
RunStatus DevToolsStore::deriveRunStatus(const DevToolsNode *root) const {
    if (!root)
        return m_runStatus;
    const auto state = root->props.find("state");
    const std::string *text = state == root->props.end() ? nullptr : state->second.asString();
    if (!text)
        return m_runStatus;
    const std::string value = asciiLowered(*text);
    if (value == "running" || value == "in-progress")
        return RunStatus::running;
    // "blocked" counts as an approval wait only here; runStatusFromState has no such word and
    // returns no value for it.
    if (value == "waitingapproval" || value == "waiting-approval" || value == "blocked")
        return RunStatus::waitingApproval;
    // The same reading as the run state's, so the poll and the stream agree.
    if (value == "waiting-event" || value == "waitingevent")
        return RunStatus::waitingEvent;
    if (value == "waiting-timer" || value == "waitingtimer")
        return RunStatus::waitingTimer;
    if (value == "stale")
        return RunStatus::stale;
    if (value == "orphaned")
        return RunStatus::orphaned;
    if (value == "finished" || value == "complete" || value == "completed" || value == "success" ||
        value == "succeeded" || value == "done")
        return RunStatus::finished;
    if (value == "failed" || value == "error")
        return RunStatus::failed;
    if (value == "cancelled" || value == "canceled")
        return RunStatus::cancelled;
    return RunStatus::unknown;
}

void DevToolsStore::updateRunStatus(RunStatus status) {
    // Copied before the assignment below, because the log needs both values and must stay silent
    // when the status did not change.
    const RunStatus previous = m_runStatus;
    set(m_runStatus, status);
    if (RunStatuses::rawValue(previous) != RunStatuses::rawValue(status))
        log(LogCategory::state, LogLevel::info, "DevTools runStatus changed",
            {{"run_id", runIdOrEmpty()},
             {"previous", std::string(caseName(previous))},
             {"next", std::string(caseName(status))}});
}

// --- Events -----------------------------------------------------------------------------

void DevToolsStore::setTree(DevToolsNodePtr tree) {
    // The same root object may have been edited in place: always announce.
    m_tree = std::move(tree);
    // The recount is put off until recountRunningNodes is called, so several replacements in a row
    // cost one walk of the tree.
    m_runningNodesStale = true;
    m_pendingTreeChange.markReplaced();
    notifyChanged();
}

// Routes one stream event to the live state and, outside historical mode, on to the shown state.
// In historical mode m_liveTree and m_liveSeq still advance while m_tree and m_seq stay on what
// the user is viewing.
void DevToolsStore::applyEvent(const DevToolsEvent &event) {
    ChangeBatch batch(*this);
    std::string type;
    if (const auto *snapshot = event.snapshot()) {
        type = "snapshot";
        // A refused snapshot skips publishing but still reaches the bookkeeping at the end: the
        // event time, the counter and markFresh record that the stream delivered something, not
        // that the tree changed.
        if (applySnapshot(*snapshot)) {
            set(m_latestFrameNo, m_liveLatestFrameNo);
            if (!m_mode.historical) {
                publishLiveState();
                refreshGhostSelection();
            }
        }
    } else if (const auto *delta = event.delta()) {
        type = "delta";
        applyDeltaEvent(*delta);
    } else {
        type = "gap_resync";
        handleGapResync(event.gapResync()->fromSeq, event.gapResync()->toSeq);
    }
    log(LogCategory::network, LogLevel::debug, "DevTools applyEvent",
        {{"run_id", runIdOrEmpty()},
         {"event_type", type},
         {"seq", std::to_string(m_seq)},
         {"mode", m_mode.historical ? "historical" : "live"}});
    set(m_lastEventAt, std::optional(m_clock->now()));
    ++m_eventsApplied;
    markFresh();
    // The selection is checked again even after a refused event or a gap. In historical mode the
    // event is counted instead, as one that arrived while the shown tree stood still.
    if (!m_mode.historical)
        refreshGhostSelection();
    else
        ++m_bufferedLiveEvents;
}

// The maximum keeps m_latestFrameNo from moving back in historical mode. In live mode
// publishLiveState then sets it to the live number directly.
void DevToolsStore::applyDeltaEvent(const DevToolsDelta &delta) {
    if (!applyDelta(delta))
        return;
    set(m_latestFrameNo, std::max(m_latestFrameNo, m_liveLatestFrameNo));
    if (!m_mode.historical) {
        publishLiveState();
        refreshGhostSelection();
    }
}

// Replaces the live tree with a whole new one. Returns false, with the live tree left as it was,
// when the snapshot is for another run or is not newer. Ghosts of vanished nodes must be taken
// from the old tree before it is let go.
bool DevToolsStore::applySnapshot(const DevToolsSnapshot &snapshot) {
    // With no m_runId set, a snapshot of any run is accepted. Otherwise a mismatch also
    // disconnects, so the other run's events do not keep arriving.
    if (m_runId && *m_runId != snapshot.runId) {
        log(LogCategory::error, LogLevel::error, "DevTools snapshot runId mismatch",
            {{"expected", *m_runId}, {"received", snapshot.runId}});
        disconnect();
        return false;
    }
    // At live seq 7 a snapshot with seq 7 is refused and one with seq 8 is taken. Seq 0 means
    // nothing has been applied, so any snapshot passes. After a gap m_liveSeq already equals the
    // gap's end, and without the flag the snapshot that closes the gap at that same seq would be
    // refused as a duplicate.
    if (m_liveSeq >= snapshot.seq && m_liveSeq >= 1 && !m_awaitingSnapshotAfterGapResync) {
        log(LogCategory::network, LogLevel::warning, "DevTools duplicate snapshot seq",
            {{"current_seq", std::to_string(m_liveSeq)}, {"received_seq", std::to_string(snapshot.seq)}});
        return false;
    }
    std::set<std::string> newKeys;
    if (snapshot.root)
        collectGhostKeys(*snapshot.root, newKeys);
    // Capturing stores bare pointers into the old tree, so the copies must be finished before
    // m_liveTree is reassigned below and the old nodes may be freed.
    if (m_liveTree) {
        captureUnmountedGhosts(*m_liveTree, newKeys, snapshot.frameNo, snapshot.seq);
        copyCapturedGhosts();
    }
    m_awaitingSnapshotAfterGapResync = false;
    m_liveTree = snapshot.root;
    m_liveSeq = snapshot.seq;
    m_liveLatestFrameNo = std::max(m_liveLatestFrameNo, snapshot.frameNo);
    set(m_runStateView, snapshot.runState);
    // The run state's own text wins. The root's props are read only when there is no run state or
    // its text is not recognised, and if they say nothing either, the current status stays.
    std::optional<RunStatus> fromState;
    if (snapshot.runState)
        fromState = runStatusFromState(snapshot.runState->state);
    set(m_runStatus, fromState ? *fromState : deriveRunStatus(snapshot.root.get()));
    if (snapshot.root)
        recordMountedFrames(*snapshot.root, snapshot.frameNo);
    // A subtree captured above may contain nodes that the new tree still has elsewhere; their
    // ghost records go here, once m_liveTree is the new tree.
    dropRemountedGhosts();
    m_stateRunId = snapshot.runId;
    m_lastSeqSeenByRunId[snapshot.runId] = snapshot.seq;
    return true;
}

// Applies a delta only on top of the exact state it was built from. The checks run in order:
// waiting for a gap snapshot, then an old seq, then a matching base. At live seq 5, a delta with
// seq 5 is dropped, base 5 with seq 6 is applied, and base 6 with seq 7 is a gap that asks for a
// resync.
bool DevToolsStore::applyDelta(const DevToolsDelta &delta) {
    if (m_awaitingSnapshotAfterGapResync) {
        log(LogCategory::network, LogLevel::warning, "DevTools delta ignored while waiting for gap snapshot",
            {{"seq", std::to_string(delta.seq)}, {"base_seq", std::to_string(delta.baseSeq)}});
        return false;
    }
    if (m_liveSeq >= delta.seq && m_liveSeq >= 1) {
        log(LogCategory::network, LogLevel::warning, "DevTools backwards seq",
            {{"current_seq", std::to_string(m_liveSeq)}, {"delta_seq", std::to_string(delta.seq)}});
        return false;
    }
    // Below seq 1 there is no state to compare with, so the first delta is accepted whatever its
    // base.
    if (m_liveSeq < 1 || m_liveSeq == delta.baseSeq) {
        // Must come before the ops: they edit the tree in place, and a removed node can no longer
        // be found afterwards. The copies therefore show the nodes as they were before this delta.
        captureGhostsForOps(delta.seq, delta.ops);
        copyCapturedGhosts();
        // In live mode the shown tree is the live tree, edited in place.
        const bool shown = !m_mode.historical && m_tree == m_liveTree;
        std::expected<DevToolsNodePtr, ApplyDeltaError> applied = m_liveTree;
        // Each op works on the root the previous one returned, and the first failure ends the
        // loop. On failure m_liveSeq stays at the last delta that was fully applied.
        for (const auto &op : delta.ops) {
            applied = applyDeltaOp(op, std::move(*applied), shown);
            if (!applied)
                break;
        }
        if (!applied) {
            log(LogCategory::error, LogLevel::error, "DevTools applyDelta failed",
                {{"error", applied.error().description()}, {"seq", std::to_string(delta.seq)}});
            if (m_runId && m_shouldReconnect)
                restartStreamForResync();
            return false;
        }
        m_liveTree = std::move(*applied);
        m_liveSeq = delta.seq;
        // A delta's seq serves as its frame number here. With the latest frame at 12, seq 13 moves
        // it to 13, while seq 11 would leave it at 12.
        m_liveLatestFrameNo = std::max(m_liveLatestFrameNo, delta.seq);
        recordMountedFramesForOps(delta.ops, m_liveLatestFrameNo);
        if (m_runId)
            m_lastSeqSeenByRunId[*m_runId] = delta.seq;
        set(m_runStatus, deriveRunStatus(m_liveTree.get()));
        if (m_liveTree)
            dropRemountedGhosts();
        return true;
    }
    log(LogCategory::network, LogLevel::warning, "DevTools seq gap \u2014 requesting resync",
        {{"current_seq", std::to_string(m_liveSeq)}, {"delta_base_seq", std::to_string(delta.baseSeq)}});
    if (m_runId && m_shouldReconnect)
        restartStreamForResync();
    return false;
}

// Empties the live tree and waits for a snapshot, with deltas refused meanwhile. In live mode the
// shown tree is replaced by its own copy, so the view does not go blank and no longer shares nodes
// with the old live tree. Historical mode leaves the shown tree untouched.
void DevToolsStore::handleGapResync(std::int64_t fromSeq, std::int64_t toSeq) {
    DevToolsNodePtr copy = m_tree ? m_tree->deepCopy() : nullptr;
    const std::int64_t shownSeq = m_seq;
    m_liveTree = nullptr;
    m_liveSeq = toSeq;
    if (m_runId)
        m_lastSeqSeenByRunId[*m_runId] = toSeq;
    // Cleared only by the next accepted snapshot. Until then applyDelta refuses everything, since
    // there is no tree to apply a delta to.
    m_awaitingSnapshotAfterGapResync = true;
    if (!m_mode.historical) {
        setTree(std::move(copy));
        set(m_seq, shownSeq);
        set(m_latestFrameNo, m_liveLatestFrameNo);
    }
    log(LogCategory::network, LogLevel::warning, "DevTools gap resync",
        {{"run_id", runIdOrEmpty()}, {"from_seq", std::to_string(fromSeq)}, {"to_seq", std::to_string(toSeq)}});
}

// Finds a node by id through a map that is rebuilt only when the root is a different object or the
// index was dropped. The map holds bare pointers, so any edit that changes the tree's shape has to
// reset m_indexedRoot first, as applyDeltaOp does.
DevToolsNode *DevToolsStore::indexedNode(const DevToolsNodePtr &root, std::int64_t id) {
    if (!root)
        return nullptr;
    // The weak reference tells a tree still alive from another one allocated
    // where a freed tree was.
    const auto indexed = m_indexedRoot.lock();
    if (indexed != root) {
        m_nodeIndex.clear();
        // An explicit stack avoids recursion. Children are pushed in reverse, so they are popped
        // in their own order, parents first; with try_emplace the first node in that order keeps a
        // repeated id.
        std::vector<std::pair<DevToolsNode *, int>> stack{{root.get(), 0}};
        while (!stack.empty()) {
            auto [node, level] = stack.back();
            stack.pop_back();
            m_nodeIndex.try_emplace(node->id, node);
            // Nodes below this depth are not indexed, so a props or task update aimed at one of
            // them reports an unknown node.
            if (level >= maxTreeWalkDepth)
                continue;
            for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
                stack.emplace_back(child->get(), level + 1);
        }
        m_indexedRoot = root;
    }
    const auto it = m_nodeIndex.find(id);
    return it == m_nodeIndex.end() ? nullptr : it->second;
}

// Applies one op and returns the root to use next. When the tree is the shown one, it also records
// what changed in m_pendingTreeChange and keeps the running-node count in step, so readers need
// not start over for each edit.
std::expected<DevToolsNodePtr, ApplyDeltaError> DevToolsStore::applyDeltaOp(const DevToolsDeltaOp &op,
                                                                            DevToolsNodePtr root, bool shown) {
    // Edits of a node's props or task keep the tree's shape: the node is
    // found through the index. Other edits change the shape: the index goes.
    DevToolsNode *edited = nullptr;
    if (const auto *props = std::get_if<DevToolsDeltaOp::UpdateProps>(&op.value)) {
        edited = indexedNode(root, props->id);
        if (!edited)
            return std::unexpected(ApplyDeltaError{ApplyDeltaError::Kind::unknownNode, props->id});
        // Props are merged: keys that the op does not name keep their old values.
        for (const auto &[key, value] : props->props)
            edited->props[key] = value;
    } else if (const auto *task = std::get_if<DevToolsDeltaOp::UpdateTask>(&op.value)) {
        edited = indexedNode(root, task->id);
        if (!edited)
            return std::unexpected(ApplyDeltaError{ApplyDeltaError::Kind::unknownNode, task->id});
        edited->task = task->task;
    } else {
        // A shape edit can keep the same root object, so comparing roots would not notice it.
        // Resetting the reference forces a rebuild at the next lookup.
        m_indexedRoot.reset();
        m_nodeIndex.clear();
    }
    if (edited) {
        if (shown) {
            // When a full recount is already due, adjusting the old count would be wasted work.
            if (!m_runningNodesStale)
                m_runningNodes.refresh(*edited);
            m_pendingTreeChange.changed.push_back(edited->id);
            notifyChanged();
        }
        return root;
    }
    if (!shown)
        return DevToolsDelta::apply(op, std::move(root));
    // Holding the old root keeps it alive through the edit, so the comparison below cannot mistake
    // a new root allocated at the same address for the old one.
    const DevToolsNodePtr before = root;
    // What the edit will touch, found before it runs.
    DevToolsNode *parent = nullptr;
    // Shared ownership keeps the detached subtree alive after the edit, when its nodes are still
    // needed to take them out of the count and to report its id.
    DevToolsNodePtr removed;
    if (const auto *add = std::get_if<DevToolsDeltaOp::AddNode>(&op.value)) {
        parent = root ? root->find(add->parentId) : nullptr;
    } else if (const auto *remove = std::get_if<DevToolsDeltaOp::RemoveNode>(&op.value)) {
        // The root has no parent. Removing it leaves this null, and the change is then reported as
        // a replacement.
        parent = root && root->id != remove->id ? root->parent(remove->id) : nullptr;
        if (parent) {
            for (const auto &child : parent->children)
                if (child->id == remove->id)
                    removed = child;
        }
    }
    auto next = DevToolsDelta::apply(op, std::move(root));
    if (!next)
        return next;
    // The second test keeps an empty tree that stays empty from counting as an edit in place.
    const bool sameRoot = *next == before && before;
    if (!sameRoot) {
        // A new root (or none): the tree is another one, shown when the
        // delta is published.
        m_runningNodesStale = true;
        m_pendingTreeChange.markReplaced();
    } else if (const auto *add = std::get_if<DevToolsDeltaOp::AddNode>(&op.value); add && parent) {
        if (!m_runningNodesStale) {
            m_runningNodes.addSubtree(*add->node);
            m_runningNodes.refresh(*parent);
        }
        m_pendingTreeChange.inserted.push_back(add->node->id);
        m_pendingTreeChange.childrenChanged.push_back(parent->id);
    } else if (removed && parent &&
               std::find(parent->children.begin(), parent->children.end(), removed) == parent->children.end()) {
        if (!m_runningNodesStale) {
            m_runningNodes.removeSubtree(*removed);
            m_runningNodes.refresh(*parent);
        }
        m_pendingTreeChange.removed.push_back(removed->id);
        m_pendingTreeChange.childrenChanged.push_back(parent->id);
    } else {
        // The removal took another node than the one looked up (ids repeated
        // in the tree): count again and let readers start over.
        m_runningNodesStale = true;
        m_pendingTreeChange.markReplaced();
    }
    notifyChanged();
    return next;
}

void DevToolsStore::publishLiveState() {
    // A tree edited in place was announced edit by edit; another tree is a
    // replacement.
    if (m_tree != m_liveTree)
        setTree(m_liveTree);
    else
        notifyChanged();
    set(m_seq, m_liveSeq);
    set(m_latestFrameNo, m_liveLatestFrameNo);
}

// Brings the running-node count up to date on demand. The exchange reads and clears the flag in
// one step, so repeated calls do nothing until the flag is set again.
void DevToolsStore::recountRunningNodes() const {
    if (!std::exchange(m_runningNodesStale, false))
        return;
    m_runningNodes.recount(m_tree.get());
}

// Clears what belongs to the previous run. m_lastSeqSeenByRunId is left alone, since it is keyed
// by run and holds the last seq of each.
void DevToolsStore::resetForRun(const std::string &runId) {
    m_stateRunId = runId;
    setTree(nullptr);
    set(m_seq, std::int64_t(0));
    m_liveTree = nullptr;
    // Zero marks that nothing has been applied, which lets the new run's first snapshot or delta
    // in whatever its seq.
    m_liveSeq = 0;
    set(m_latestFrameNo, std::int64_t(0));
    m_liveLatestFrameNo = 0;
    set(m_runStatus, RunStatus::unknown);
    set(m_runStateView, std::optional<RunStateView>());
    set(m_lastToastMessage, std::optional<std::string>());
    set(m_lastAuditRowId, std::optional<std::string>());
    set(m_selectedNodeId, std::optional<std::int64_t>());
    set(m_selectedNodeGhostKey, std::optional<std::string>());
    // Comes after the selection is emptied, so the refresh inside it finds nothing selected and
    // also resets m_isGhost.
    clearGhosts();
}

// --- Ghosts -------------------------------------------------------------------------------

std::optional<std::string> DevToolsStore::recordedGhostKey(const DevToolsNode &node) {
    // Only a node with a non-empty task node id has a key that outlives the node itself. Nodes
    // without one leave no ghost record.
    if (node.task && !node.task->nodeId.empty())
        return node.task->nodeId;
    return std::nullopt;
}

// Selection needs a key for every node, so one without a task id gets a made-up key such as
// "selected:42". captureGhost does not store such keys, so the selection is normally dropped when
// that node leaves the tree.
std::string DevToolsStore::ghostKey(const DevToolsNode &node) {
    return recordedGhostKey(node).value_or("selected:" + std::to_string(node.id));
}

bool DevToolsStore::isGhostNode(const DevToolsNode &node) const {
    const auto key = recordedGhostKey(node);
    return key && m_ghostNodes.contains(*key);
}

void DevToolsStore::recordMountedFrames(const DevToolsNode &node, std::int64_t frameNo, int depth) {
    if (const auto key = recordedGhostKey(node)) {
        // Keeps the earliest frame a key was seen in: with 8 recorded, a later snapshot at frame
        // 12 changes nothing.
        auto [it, inserted] = m_mountedFrameByGhostKey.try_emplace(*key, frameNo);
        if (!inserted)
            it->second = std::min(it->second, frameNo);
    }
    // A node at the limit is still recorded; only its children are skipped. The other recursive
    // walks here stop the same way.
    if (depth >= maxTreeWalkDepth)
        return;
    for (const auto &child : node.children)
        recordMountedFrames(*child, frameNo, depth + 1);
}

// Only added nodes and replaced roots can bring new keys into the tree, so the other ops need no
// walk.
void DevToolsStore::recordMountedFramesForOps(const std::vector<DevToolsDeltaOp> &ops, std::int64_t frameNo) {
    for (const auto &op : ops) {
        if (const auto *add = std::get_if<DevToolsDeltaOp::AddNode>(&op.value))
            recordMountedFrames(*add->node, frameNo);
        else if (const auto *replace = std::get_if<DevToolsDeltaOp::ReplaceRoot>(&op.value))
            recordMountedFrames(*replace->node, frameNo);
    }
}

void DevToolsStore::collectGhostKeys(const DevToolsNode &node, std::set<std::string> &keys, int depth) const {
    if (auto key = recordedGhostKey(node))
        keys.insert(std::move(*key));
    if (depth >= maxTreeWalkDepth)
        return;
    for (const auto &child : node.children)
        collectGhostKeys(*child, keys, depth + 1);
}

void DevToolsStore::captureUnmountedGhosts(const DevToolsNode &old, const std::set<std::string> &kept,
                                           std::int64_t frameNo, std::int64_t seq, int depth) {
    // Once a node is gone its whole subtree is captured, including descendants that may live on
    // elsewhere in the new tree. dropRemountedGhosts removes those records later. Nodes without a
    // key do not stop the walk; their children are still checked.
    if (const auto key = recordedGhostKey(old); key && !kept.contains(*key)) {
        captureGhostSubtree(old, frameNo, seq);
        return;
    }
    if (depth >= maxTreeWalkDepth)
        return;
    for (const auto &child : old.children)
        captureUnmountedGhosts(*child, kept, frameNo, seq, depth + 1);
}

// Looks the ops up in the tree as it stands before the delta. A node both added and removed within
// one delta is not found and leaves no ghost.
void DevToolsStore::captureGhostsForOps(std::int64_t seq, const std::vector<DevToolsDeltaOp> &ops) {
    if (!m_liveTree)
        return;
    const std::int64_t frameNo = std::max(m_liveLatestFrameNo, seq);
    for (const auto &op : ops) {
        if (const auto *replace = std::get_if<DevToolsDeltaOp::ReplaceRoot>(&op.value)) {
            std::set<std::string> keys;
            collectGhostKeys(*replace->node, keys);
            captureUnmountedGhosts(*m_liveTree, keys, frameNo, seq);
        } else if (const auto *remove = std::get_if<DevToolsDeltaOp::RemoveNode>(&op.value)) {
            if (m_liveTree->id == remove->id)
                captureGhostSubtree(*m_liveTree, frameNo, seq);
            else if (const DevToolsNode *node = m_liveTree->find(remove->id))
                captureGhostSubtree(*node, frameNo, seq);
        }
    }
}

void DevToolsStore::captureGhostSubtree(const DevToolsNode &node, std::int64_t frameNo, std::int64_t seq, int depth) {
    captureGhost(node, frameNo, seq);
    if (depth >= maxTreeWalkDepth)
        return;
    for (const auto &child : node.children)
        captureGhostSubtree(*child, frameNo, seq, depth + 1);
}

// Files a record for a node that is about to leave, replacing an older one with the same key. The
// record has no node yet: copyCapturedGhosts must run before the tree is edited or freed, because
// until then only a bare pointer is held.
void DevToolsStore::captureGhost(const DevToolsNode &node, std::int64_t frameNo, std::int64_t seq) {
    const auto key = recordedGhostKey(node);
    if (!key)
        return;
    const auto mounted = m_mountedFrameByGhostKey.find(*key);
    // If the key's first frame was not recorded, the frame it left in stands for both ends of its
    // life.
    GhostNodeRecord record{*key,    nullptr, mounted == m_mountedFrameByGhostKey.end() ? frameNo : mounted->second,
                           frameNo, seq,     m_clock->now()};
    m_ghostNodes[*key] = std::move(record);
    m_uncopiedGhosts[*key] = &node;
    // A key captured again moves to the back of the queue, so it counts as the newest and is
    // evicted last.
    if (const auto place = m_ghostOrderPlace.find(*key); place != m_ghostOrderPlace.end()) {
        m_ghostEvictionOrder.erase(place->second);
        m_ghostOrderPlace.erase(place);
    }
    m_ghostOrderPlace[*key] = m_ghostEvictionOrder.insert(m_ghostEvictionOrder.end(), *key);
    notifyChanged();
    evictGhostsOverCap();
}

// Copying waits until the capture is complete because eviction also drops entries from
// m_uncopiedGhosts. A removed subtree larger than the cap thus costs copies only for the records
// that survive.
void DevToolsStore::copyCapturedGhosts() {
    for (const auto &[key, node] : m_uncopiedGhosts) {
        if (auto it = m_ghostNodes.find(key); it != m_ghostNodes.end())
            it->second.node = node->deepCopy();
    }
    m_uncopiedGhosts.clear();
}

void DevToolsStore::evictGhostsOverCap() {
    if (static_cast<std::int64_t>(m_ghostNodes.size()) <= m_ghostNodeCap)
        return;
    std::vector<std::string> taken;
    // The taken keys are still in m_ghostNodes during the loop, so they are subtracted. With a cap
    // of 3 and 4 records, 4 - 0 exceeds 3 and one key is taken; 4 - 1 does not, and the loop ends
    // with the oldest gone.
    while (static_cast<std::int64_t>(m_ghostNodes.size() - taken.size()) > m_ghostNodeCap &&
           !m_ghostEvictionOrder.empty()) {
        taken.push_back(std::move(m_ghostEvictionOrder.front()));
        m_ghostEvictionOrder.pop_front();
        m_ghostOrderPlace.erase(taken.back());
    }
    removeGhosts(taken, true);
}

// Drops ghosts of nodes first mounted after the frame rewound to. For frame 10, a record mounted
// at 12 goes, while one mounted at 10 stays even if it was unmounted later.
void DevToolsStore::pruneGhostsAfterRewind(std::int64_t frameNo) {
    std::vector<std::string> keys;
    for (const auto &[key, record] : m_ghostNodes) {
        if (record.mountedFrameNo > frameNo)
            keys.push_back(key);
    }
    removeGhosts(keys, true);
}

void DevToolsStore::removeGhosts(const std::vector<std::string> &keys, bool dropMountedFrames) {
    if (keys.empty())
        return;
    const std::set<std::string> distinct(keys.begin(), keys.end());
    for (const auto &key : distinct) {
        m_ghostNodes.erase(key);
        m_uncopiedGhosts.erase(key);
        // Kept when a node has merely come back, so its first frame is still known if it leaves
        // again. Eviction and rewind forget it.
        if (dropMountedFrames)
            m_mountedFrameByGhostKey.erase(key);
    }
    for (const auto &key : distinct) {
        // The place may already be gone, since evictGhostsOverCap takes its keys out of the queue
        // before calling here.
        if (const auto place = m_ghostOrderPlace.find(key); place != m_ghostOrderPlace.end()) {
            m_ghostEvictionOrder.erase(place->second);
            m_ghostOrderPlace.erase(place);
        }
    }
    notifyChanged();
    // A selection resting on a removed record becomes an ordinary one if the shown tree has the
    // node; otherwise nothing is left to show and it is cleared.
    if (m_selectedNodeGhostKey && distinct.contains(*m_selectedNodeGhostKey)) {
        if (m_selectedNodeId && m_tree && m_tree->find(*m_selectedNodeId)) {
            set(m_isGhost, false);
            set(m_selectedNodeGhostKey, std::optional<std::string>());
        } else {
            clearSelection();
        }
    }
}

void DevToolsStore::dropRemountedGhosts() {
    if (m_ghostNodes.empty() || !m_liveTree)
        return;
    std::set<std::string> mounted;
    collectGhostKeys(*m_liveTree, mounted);
    std::vector<std::string> keys;
    // The keys are gathered first because removeGhosts erases from the map being walked.
    for (const auto &[key, record] : m_ghostNodes) {
        if (mounted.contains(key))
            keys.push_back(key);
    }
    removeGhosts(keys, false);
}

void DevToolsStore::clearGhosts() {
    m_ghostNodes.clear();
    m_ghostEvictionOrder.clear();
    m_ghostOrderPlace.clear();
    m_mountedFrameByGhostKey.clear();
    notifyChanged();
    // A selection that rested on one of the cleared records has to be dropped.
    refreshGhostSelection();
}

// --- Selection --------------------------------------------------------------------------------

void DevToolsStore::selectNode(std::optional<std::int64_t> nodeId) {
    ChangeBatch batch(*this);
    const auto previous = m_selectedNodeId;
    set(m_selectedNodeId, nodeId);
    if (nodeId && m_tree) {
        if (const DevToolsNode *node = m_tree->find(*nodeId))
            set(m_selectedNodeGhostKey, std::optional<std::string>(ghostKey(*node)));
    }
    // Settles the final state before the log line: an id found neither in the tree nor through a
    // ghost record ends up deselected, though the log still names the id that was asked for.
    refreshGhostSelection();
    log(LogCategory::state, LogLevel::info, "DevTools selectNode",
        {{"run_id", runIdOrEmpty()},
         {"node_id", nodeId ? std::to_string(*nodeId) : "nil"},
         {"previous_node_id", previous ? std::to_string(*previous) : "nil"},
         {"is_ghost", m_isGhost ? "true" : "false"},
         {"ghost_key", m_selectedNodeGhostKey.value_or("nil")}});
}

void DevToolsStore::clearSelection() {
    const auto previous = m_selectedNodeId;
    set(m_selectedNodeId, std::optional<std::int64_t>());
    set(m_selectedNodeGhostKey, std::optional<std::string>());
    set(m_isGhost, false);
    log(LogCategory::state, LogLevel::info, "DevTools clearSelection",
        {{"run_id", runIdOrEmpty()}, {"previous_node_id", previous ? std::to_string(*previous) : "nil"}});
}

// Settles the selection in a fixed order: the shown tree first, then the ghost records, and if
// neither has the node, no selection. It notifies through the same fields that selectNode sets.
void DevToolsStore::refreshGhostSelection() {
    if (!m_selectedNodeId) {
        set(m_isGhost, false);
        set(m_selectedNodeGhostKey, std::optional<std::string>());
        return;
    }
    if (m_tree) {
        // The key is renewed while the node is still present, because once it has left the tree
        // the key is the only way to its ghost record.
        if (const DevToolsNode *node = m_tree->find(*m_selectedNodeId)) {
            set(m_selectedNodeGhostKey, std::optional<std::string>(ghostKey(*node)));
            set(m_isGhost, false);
            return;
        }
    }
    if (m_selectedNodeGhostKey && m_ghostNodes.contains(*m_selectedNodeGhostKey)) {
        set(m_isGhost, true);
        return;
    }
    set(m_isGhost, false);
    set(m_selectedNodeId, std::optional<std::int64_t>());
    set(m_selectedNodeGhostKey, std::optional<std::string>());
}

} // namespace Quenlark
