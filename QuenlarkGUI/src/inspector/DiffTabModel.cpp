/*
 * Loads a node's diff asynchronously, parses its patches and publishes files, cards, totals and
 * open state. load() replaces the running task and starts the fetch coroutine, which on return
 * either discards a stale reply, publishes an error with everything emptied, or hands the patches
 * to applyPatches(). Staleness rests on two marks: the task's cancelled flag and the token of the
 * newest load. Setters compare before they emit, so unchanged values cause no signals.
 */
#include "inspector/DiffTabModel.h"

#include "diff/UnifiedDiffParser.h"
#include "foundation/Signposts.h"

#include <chrono>

namespace Quenlark {

namespace {

UnifiedDiffFileStatus diffTabFileStatus(NodeDiffPatch::Operation operation) {
    switch (operation) {
    case NodeDiffPatch::Operation::add: return UnifiedDiffFileStatus::added;
    case NodeDiffPatch::Operation::modify: return UnifiedDiffFileStatus::modified;
    case NodeDiffPatch::Operation::remove: return UnifiedDiffFileStatus::deleted;
    case NodeDiffPatch::Operation::rename: return UnifiedDiffFileStatus::renamed;
    case NodeDiffPatch::Operation::unknown: return UnifiedDiffFileStatus::unknown;
    }
    return UnifiedDiffFileStatus::unknown;
}

// A node's patch as the diff parser reads it.
UnifiedDiffPatch diffTabPatch(const NodeDiffPatch &patch) {
    return {patch.path, patch.oldPath, diffTabFileStatus(patch.operation), patch.diff, patch.binaryContent};
}

} // namespace

// Shared by the model and the coroutine. The model cancels by setting the flag, which the
// coroutine reads after its await; the request and signpost live here so they outlast a newer
// load.
struct DiffTabModel::LoadTask {
    DiffTabRequest request;
    QUuid token;
    SignpostIntervalState signpost;
    bool cancelled = false;
};

// A null client is replaced by the empty fetcher, so fetch() can call its client without a check.
DiffTabModel::DiffTabModel(std::shared_ptr<NodeDiffFetching> client, QObject *parent)
    : QObject(parent), m_client(client ? std::move(client) : std::make_shared<EmptyNodeDiffFetcher>()) {}

DiffTabModel::~DiffTabModel() {
    // The coroutine holds its own reference to the task and may resume after the model is gone.
    if (m_loadTask)
        m_loadTask->cancelled = true;
}

QString DiffTabModel::errorMessage() const {
    return m_lastError ? QString::fromStdString(m_lastError->userMessage()) : QString();
}

QString DiffTabModel::recoveryHint() const {
    return m_lastError ? QString::fromStdString(m_lastError->recoveryHint().value_or("")) : QString();
}

QList<QObject *> DiffTabModel::fileObjects() const { return {m_cards.begin(), m_cards.end()}; }

void DiffTabModel::setIsLoading(bool on) {
    if (m_isLoading == on)
        return;
    m_isLoading = on;
    emit isLoadingChanged();
}

void DiffTabModel::setExpanded(QSet<QString> ids) {
    if (m_expandedFileIDs == ids)
        return;
    m_expandedFileIDs = std::move(ids);
    emit expandedFileIDsChanged();
}

void DiffTabModel::setFiles(std::vector<UnifiedDiffFile> files) {
    const bool wasEmpty = m_files.empty();
    m_files = std::move(files);
    // Going from empty to empty leaves no cards to rebuild, so no signal is sent.
    if (wasEmpty && m_files.empty())
        return;
    // A reload keeps a card's "Expand remaining" when its file is still there;
    // only another file starts capped.
    QSet<QString> showingAll;
    for (DiffFileCard *card : m_cards) {
        if (card->showRemainingLines())
            showingAll.insert(card->fileId());
        // Deletion waits for the event loop, because a view may still be using the card until it
        // has handled filesChanged.
        card->deleteLater();
    }
    m_cards.clear();
    for (const auto &file : m_files) {
        auto *card = new DiffFileCard(file, this, this);
        // Lifted before filesChanged is emitted, so the view first sees the card in its kept
        // state.
        if (showingAll.contains(card->fileId()))
            card->setShowRemainingLines(true);
        m_cards.push_back(card);
    }
    emit filesChanged();
}

void DiffTabModel::setTotals(std::int64_t bytes, bool large) {
    if (m_totalBytes != bytes) {
        m_totalBytes = bytes;
        emit totalBytesChanged();
    }
    if (m_showLargeDiffWarning != large) {
        m_showLargeDiffWarning = large;
        emit showLargeDiffWarningChanged();
    }
}

void DiffTabModel::setFileExpanded(const QString &id, bool expanded) {
    // Works on a copy so setExpanded can compare old and new; opening a file that is already open
    // emits nothing.
    QSet<QString> ids = m_expandedFileIDs;
    if (expanded)
        ids.insert(id);
    else
        ids.remove(id);
    setExpanded(std::move(ids));
}

void DiffTabModel::load(const DiffTabRequest &request) {
    // Kept after a failure or a cancellation, so retryLastRequest() can repeat it. On a retry
    // `request` refers to this very member, and the assignment leaves it unchanged.
    m_lastRequest = request;
    cancelLoad();
    setIsLoading(true);
    if (m_lastError) {
        m_lastError.reset();
        emit lastErrorChanged();
    }
    // The new token makes earlier loads stale. When a cancelled one resumes, its token no longer
    // matches and it leaves the loading flag on for this load.
    m_activeRequestToken = QUuid::createUuid();
    auto task = std::make_shared<LoadTask>(
        LoadTask{request, m_activeRequestToken, beginSignpostInterval(SignpostName::diffTabLoad), false});
    // Stored before fetch() is called, because a QCoro task starts running at once; a client that
    // answers without suspending could otherwise finish first and leave a completed task stored
    // here.
    m_loadTask = task;
    fetch(QPointer(this), m_client, std::move(task));
}

void DiffTabModel::retryLastRequest() {
    if (m_lastRequest)
        load(*m_lastRequest);
}

// Does not interrupt the request itself. The token stays, so with no newer load the coroutine
// clears the loading flag when it resumes; until then isLoading remains true.
void DiffTabModel::cancelLoad() {
    if (auto task = std::exchange(m_loadTask, nullptr))
        task->cancelled = true;
}

// Static, with guarded and shared parameters held in the coroutine frame, because the model may be
// destroyed during the await. Nothing of the model may be touched before `self` is checked. Each
// way out after the await ends the signpost interval.
QCoro::Task<> DiffTabModel::fetch(QPointer<DiffTabModel> self, std::shared_ptr<NodeDiffFetching> client,
                                  std::shared_ptr<LoadTask> task) {
    const auto started = std::chrono::steady_clock::now();
    // Refers into the task, which the frame keeps alive, so it stays valid across the await.
    const DiffTabRequest &request = task->request;
    auto result = co_await client->getNodeDiff(request.runId, request.nodeId, request.iteration);
    if (!self || task->cancelled) {
        // Cancellation: ends the load when it is still the newest.
        if (self && self->m_activeRequestToken == task->token)
            self->setIsLoading(false);
        endSignpostInterval(SignpostName::diffTabLoad, task->signpost);
        co_return;
    }
    // A reply that does not carry the newest token changes no model state.
    if (self->m_activeRequestToken != task->token) {
        endSignpostInterval(SignpostName::diffTabLoad, task->signpost);
        co_return;
    }
    if (self->m_loadTask == task)
        self->m_loadTask = nullptr;
    const LogMetadata ids = {
        {"run_id", request.runId}, {"node_id", request.nodeId}, {"iteration", std::to_string(request.iteration)}};
    if (!result) {
        DevToolsClientError error = nodeDiffErrorFromFailure(result.error());
        // Read before the error is moved into the model.
        const bool tooLarge = error.kind() == DevToolsClientError::Case::diffTooLarge;
        self->m_lastError = std::move(error);
        emit self->lastErrorChanged();
        // A failed load clears the earlier diff, so old files are not shown beside the new error.
        self->setFiles({});
        self->setExpanded({});
        self->setTotals(0, false);
        self->setIsLoading(false);
        endSignpostInterval(SignpostName::diffTabLoad, task->signpost);
        if (tooLarge)
            self->m_log(LogCategory::network, LogLevel::warning, "Node diff too large", ids);
        co_return;
    }
    self->applyPatches(result->patches, request);
    self->setIsLoading(false);
    endSignpostInterval(SignpostName::diffTabLoad, task->signpost);
    // Measured after applyPatches(), so the time covers parsing as well as the fetch.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    LogMetadata loaded = ids;
    loaded["duration_ms"] = std::to_string(ms);
    loaded["bytes"] = std::to_string(self->m_totalBytes);
    loaded["file_count"] = std::to_string(self->m_files.size());
    self->m_log(LogCategory::network, LogLevel::debug, "Node diff loaded", loaded);
}

void DiffTabModel::applyPatches(const std::vector<NodeDiffPatch> &patches, const DiffTabRequest &request) {
    const LogMetadata ids = {
        {"run_id", request.runId}, {"node_id", request.nodeId}, {"iteration", std::to_string(request.iteration)}};
    std::vector<UnifiedDiffFile> files;
    std::vector<UnifiedDiffParseWarning> warnings;
    std::int64_t bytes = 0;
    for (const auto &patch : patches) {
        // Counted before parsing, so a patch that fails to parse still adds to the total and can
        // trigger the large-diff warning. Text and binary content both count.
        bytes += static_cast<std::int64_t>(patch.diff.size());
        if (patch.binaryContent)
            bytes += static_cast<std::int64_t>(patch.binaryContent->size());
        auto parsed = parseUnifiedDiffPatch(diffTabPatch(patch), false);
        if (!parsed) {
            LogMetadata metadata = ids;
            metadata["line"] = std::to_string(parsed.error().line);
            m_log(LogCategory::ui, LogLevel::warning, "Unified diff parse error", metadata);
            // A patch that cannot be parsed loses its own file only; the rest are still shown.
            continue;
        }
        files.push_back(std::move(parsed->file));
        warnings.insert(warnings.end(), parsed->warnings.begin(), parsed->warnings.end());
    }
    for (const auto &warning : warnings) {
        LogMetadata metadata = ids;
        metadata["line"] = std::to_string(warning.line);
        m_log(LogCategory::ui, LogLevel::warning, "Unified diff parse warning", metadata);
    }
    // Either limit alone is enough, and a value exactly at a limit is not large. A large diff
    // starts with its files closed.
    const bool large = files.size() > largeDiffFiles || bytes > largeDiffBytes;
    QSet<QString> expanded;
    // Opens the first three parsed files: if the second of five patches fails, the files of
    // patches 1, 3 and 4 open. A reload replaces the user's open set with this choice.
    if (!large)
        for (std::size_t i = 0; i < files.size() && i < 3; ++i)
            expanded.insert(QString::fromStdString(files[i].id()));
    // Taken before setExpanded so that the new cards exist and relay the change; the ids above had
    // to be collected before `files` is moved.
    setFiles(std::move(files));
    setTotals(bytes, large);
    setExpanded(std::move(expanded));
}

} // namespace Quenlark
