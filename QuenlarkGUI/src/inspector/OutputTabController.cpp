/*
 * Fetches the output of the selected task node and turns the answer into values a QML view can
 * bind to. Store signals and the tab's appearance lead through updateContext to fetch, which
 * starts the run coroutine; run stores an answer or an error and emits changed(), and the view
 * reads the getters again. A fetch is dropped through a flag in its FetchTask, which controller
 * and coroutine share. The field rows point into m_rowValue, so it has to be replaced together
 * with m_response.
 */
#include "inspector/OutputTabController.h"

#include "foundation/QtText.h"
#include "foundation/Signposts.h"
#include "inspector/NodeInspectorPresentation.h"

#include <algorithm>
#include <chrono>

namespace Quenlark {

namespace {

std::string iterationText(const std::optional<std::int64_t> &iteration) {
    return iteration ? std::to_string(*iteration) : "nil";
}

const char *statusText(NodeOutputStatus status) {
    switch (status) {
    case NodeOutputStatus::produced: return "produced";
    case NodeOutputStatus::pending: return "pending";
    case NodeOutputStatus::failed: return "failed";
    }
    // Reached only by a value outside the enumerators; with no default case, a compiler can warn
    // when a new status is left out.
    return "pending";
}

// Static storage, because shownRow returns a reference to it when there is no row to show.
const OutputRow emptyRow;

} // namespace

// One request in flight. The context is a copy, so a later change to m_context does not alter what
// this fetch asks for or logs.
struct OutputTabController::FetchTask {
    OutputRequestContext context;
    std::string reason;
    std::chrono::steady_clock::time_point started;
    bool cancelled = false;
};

OutputTabController::OutputTabController(DevToolsStore *store, std::shared_ptr<NodeOutputFetching> fetcher,
                                         std::shared_ptr<TranscriptPasteboarding> pasteboard, QObject *parent)
    : QObject(parent), m_store(store), m_fetcher(std::move(fetcher)), m_pasteboard(std::move(pasteboard)),
      m_expansion(new ValueExpansion(this)) {
    // Seeding the seen values keeps a later signal that moves neither selection nor sequence
    // number from counting as a change. Nothing is fetched until appeared().
    if (m_store) {
        QObject::connect(m_store, &DevToolsStore::changed, this, &OutputTabController::storeChanged);
        m_seenSelection = m_store->selectedNodeId();
        m_seenSeq = m_store->seq();
    }
}

// A suspended run may still hold its share of the task; the flag tells it to stop when it resumes.
OutputTabController::~OutputTabController() { cancelFetch(); }

void OutputTabController::log(LogCategory category, LogLevel level, std::string_view message,
                              const LogMetadata &metadata) const {
    if (m_log)
        m_log(category, level, message, metadata);
}

// --- The controller proper ----------------------------------------------------

void OutputTabController::updateContext(const std::optional<OutputRequestContext> &context,
                                        const std::optional<std::string> &runtimeState) {
    // Returns without recording runtimeState, so that observeRuntimeState, called next by
    // storeChanged, can still see a move such as "running" to "finished" within the same request.
    if (context == m_context)
        return;
    // Comes before the reset, so an answer to the old request cannot land in the state of the new
    // one.
    cancelFetch();
    m_context = context;
    m_lastObservedRuntimeState = runtimeState;
    m_response.reset();
    m_rowValue.reset();
    m_partialValue.reset();
    m_error.reset();
    m_selectedIteration = context ? context->iteration : std::nullopt;
    // fetch does not clear this, so a retry within the same request leaves the expansion as it
    // was.
    m_expansion->clear();
    emit changed();
    if (m_context)
        fetch("mount");
}

// Leaves m_response in place: while a repeated fetch runs, viewState stays "output" instead of
// dropping back to "loading".
void OutputTabController::fetch(const std::string &reason) {
    if (!m_context)
        return;
    // Has to precede setting m_isLoading, which cancelFetch would turn off again.
    cancelFetch();
    m_isLoading = true;
    m_error.reset();
    auto task = std::make_shared<FetchTask>(FetchTask{*m_context, reason, std::chrono::steady_clock::now(), false});
    m_fetchTask = task;
    // Emitted before run starts: a QCoro task begins executing at once, and a fetcher that answers
    // without suspending would otherwise publish its result before the loading state.
    emit changed();
    run(QPointer(this), m_fetcher, std::move(task));
}

// Static and given its parameters by value, because the controller may be destroyed during the
// await: the QPointer then turns null, while the fetcher and the task stay alive in the
// coroutine's frame.
QCoro::Task<> OutputTabController::run(QPointer<OutputTabController> self, std::shared_ptr<NodeOutputFetching> fetcher,
                                       std::shared_ptr<FetchTask> task) {
    if (!fetcher)
        co_return;
    const OutputRequestContext context = task->context;
    auto result = co_await fetcher->getNodeOutput(context.runId, context.nodeId, context.iteration);
    // A superseded, reset or abandoned fetch publishes and logs nothing.
    if (!self || task->cancelled)
        co_return;
    // Measured on the steady clock from the moment fetch created the task, so changes to the wall
    // clock do not distort it.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - task->started).count();
    if (!result) {
        DevToolsClientError error = nodeOutputErrorFromFailure(result.error());
        self->log(LogCategory::network, LogLevel::debug, "OutputTab fetch failed",
                  {{"run_id", context.runId},
                   {"node_id", context.nodeId},
                   {"iteration", iterationText(context.iteration)},
                   {"error", error.userMessage()},
                   {"reason", task->reason}});
        // Moved only after the log call has read its message. An earlier answer stays in
        // m_response, but viewState checks the error first.
        self->m_error = std::move(error);
        self->m_isLoading = false;
        emit self->changed();
        co_return;
    }
    NodeOutputResponse response = std::move(*result);
    // Size in bytes of the pretty-printed row, for the log only; stays 0 when there is no row or
    // it yields no text.
    std::size_t rowBytes = 0;
    if (response.row)
        if (auto text = JSONValue::object(*response.row).prettyPrintedString())
            rowBytes = text->size();
    self->log(LogCategory::network, LogLevel::debug, "OutputTab fetch complete",
              {{"run_id", context.runId},
               {"node_id", context.nodeId},
               {"iteration", iterationText(context.iteration)},
               {"status", statusText(response.status)},
               {"duration_ms", std::to_string(ms)},
               {"row_bytes", std::to_string(rowBytes)},
               {"reason", task->reason}});
    // A missing row becomes an empty object, while a missing partial stays null. Both are built
    // before response is moved from below.
    self->m_rowValue = std::make_shared<const JSONValue>(JSONValue::object(response.row.value_or(OutputRow{})));
    self->m_partialValue =
        response.partial ? std::make_shared<const JSONValue>(JSONValue::object(*response.partial)) : nullptr;
    self->m_response = std::move(response);
    self->m_isLoading = false;
    emit self->changed();
}

void OutputTabController::observeRuntimeState(const std::optional<std::string> &state) {
    // Recorded before the early returns, so the next call compares with the latest state even when
    // this one does nothing.
    const auto previous = std::exchange(m_lastObservedRuntimeState, state);
    if (!m_response || m_response->status != NodeOutputStatus::pending)
        return;
    // Only a change of state counts: with a pending answer held, "running" then "finished" fetches
    // once, and a second "finished" does nothing.
    if (!state || (previous && *previous == *state))
        return;
    if (*state == "finished" || *state == "failed")
        fetch("state_transition");
}

void OutputTabController::retryIteration(std::optional<std::int64_t> iteration) {
    if (!m_context)
        return;
    // Changes the request in place rather than through updateContext, so the held answer and the
    // expansion survive until the new result arrives.
    m_context->iteration = iteration;
    m_selectedIteration = iteration;
    fetch("retry_iteration");
}

// Does not abort the fetcher's call; it marks the task so that run discards the result. After a
// completed fetch the flag has no effect and no signal is sent.
void OutputTabController::cancelFetch() {
    if (auto task = std::exchange(m_fetchTask, nullptr))
        task->cancelled = true;
    if (m_isLoading) {
        m_isLoading = false;
        emit changed();
    }
}

// --- From the store ------------------------------------------------------------

std::optional<OutputRequestContext> OutputTabController::currentRequestContext() const {
    // A run, a selected node, its task kind and its task details are all required; lacking one
    // gives no context, which viewState reports as "unavailable".
    if (!m_store || !m_store->runId())
        return std::nullopt;
    const DevToolsNode *node = m_store->selectedNode();
    if (!node || !isTaskNode(*node) || !node->task)
        return std::nullopt;
    return OutputRequestContext{*m_store->runId(), node->task->nodeId, node->task->iteration};
}

std::optional<std::string> OutputTabController::currentRuntimeState() const {
    const DevToolsNode *node = m_store ? m_store->selectedNode() : nullptr;
    if (!node)
        return std::nullopt;
    const auto state = node->props.find("state");
    // A state property that is not a string counts as no state.
    if (state == node->props.end() || !state->second.asString())
        return std::nullopt;
    return *state->second.asString();
}

// Read from the store, not from m_context, which retryIteration may have changed: after a retry of
// iteration 2 on a node at 5, this still gives 5.
std::optional<std::int64_t> OutputTabController::latestValidIteration() const {
    const auto context = currentRequestContext();
    return context ? context->iteration : std::nullopt;
}

// With 7 not found, the node at 3 and 7 selected, the result is 3, 7. A caller without a number
// passes -1, which add drops.
std::vector<std::int64_t> OutputTabController::iterationChoices(std::int64_t notFound) const {
    std::vector<std::int64_t> out;
    auto add = [&](std::optional<std::int64_t> n) {
        if (n && *n >= 0 && std::find(out.begin(), out.end(), *n) == out.end())
            out.push_back(*n);
    };
    add(notFound);
    const auto context = currentRequestContext();
    add(context ? context->iteration : std::nullopt);
    add(m_selectedIteration);
    std::sort(out.begin(), out.end());
    return out;
}

void OutputTabController::appeared() {
    m_onScreen = true;
    if (m_store) {
        m_seenSelection = m_store->selectedNodeId();
        m_seenSeq = m_store->seq();
    }
    updateContext(currentRequestContext(), currentRuntimeState());
}

void OutputTabController::disappeared() {
    m_onScreen = false;
    cancelFetch();
}

void OutputTabController::storeChanged() {
    if (!m_store)
        return;
    // Both comparisons have to be made before the seen values are overwritten below.
    const bool selectionChanged = m_store->selectedNodeId() != m_seenSelection;
    const bool seqChanged = m_store->seq() != m_seenSeq;
    m_seenSelection = m_store->selectedNodeId();
    m_seenSeq = m_store->seq();
    // The seen values are updated even off screen; appeared() takes the current context when the
    // tab returns.
    if (!m_onScreen || (!selectionChanged && !seqChanged))
        return;
    updateContext(currentRequestContext(), currentRuntimeState());
    // Follows updateContext on purpose: if the request changed, m_response is already empty and
    // this starts no second fetch.
    if (seqChanged)
        observeRuntimeState(currentRuntimeState());
}

// --- For the view ----------------------------------------------------------------

QString OutputTabController::viewState() const {
    if (!currentRequestContext())
        return QStringLiteral("unavailable");
    // Loading shows only when no answer is held; the error, which fetch clears at its start, takes
    // precedence over a held answer below.
    if (m_isLoading && !m_response)
        return QStringLiteral("loading");
    if (m_error) {
        if (m_error->kind() == DevToolsClientError::Case::iterationNotFound)
            return QStringLiteral("iterationNotFound");
        if (m_error->kind() == DevToolsClientError::Case::nodeHasNoOutput)
            return QStringLiteral("noOutputTable");
        return QStringLiteral("failure");
    }
    return m_response ? QStringLiteral("output") : QStringLiteral("loading");
}

QString OutputTabController::outputStatus() const {
    return m_response ? QString::fromLatin1(statusText(m_response->status)) : QString();
}

QString OutputTabController::errorMessage() const { return m_error ? qs(m_error->userMessage()) : QString(); }

QString OutputTabController::recoveryHint() const {
    return m_error ? qs(m_error->recoveryHint().value_or("")) : QString();
}

QString OutputTabController::iterationTitle() const {
    // -1 stands for an error without a number and leads to the general title.
    const std::int64_t n = m_error && m_error->number() ? *m_error->number() : -1;
    if (n >= 0)
        return QStringLiteral("Iteration %1 was not found.").arg(n);
    return QStringLiteral("Selected iteration was not found.");
}

QVariantList OutputTabController::iterationChoices() const {
    const std::int64_t n = m_error && m_error->number() ? *m_error->number() : -1;
    QVariantList out;
    for (std::int64_t choice : iterationChoices(n))
        out.push_back(QVariant::fromValue<qint64>(choice));
    return out;
}

QVariant OutputTabController::selectedIterationValue() const {
    return m_selectedIteration ? QVariant::fromValue<qint64>(*m_selectedIteration) : QVariant();
}

// An invalid or null variant means no iteration. Selecting does not fetch; retrySelectedIteration
// does that with the stored value.
void OutputTabController::setSelectedIterationValue(const QVariant &value) {
    const std::optional<std::int64_t> next =
        value.isValid() && !value.isNull() ? std::optional(value.toLongLong()) : std::nullopt;
    // Without this check, writing back the same value would signal a change each time.
    if (next == m_selectedIteration)
        return;
    m_selectedIteration = next;
    emit changed();
}

QVariant OutputTabController::latestValidIterationValue() const {
    const auto latest = latestValidIteration();
    return latest ? QVariant::fromValue<qint64>(*latest) : QVariant();
}

const OutputRow &OutputTabController::shownRow() const {
    return m_rowValue && m_rowValue->asObject() ? *m_rowValue->asObject() : emptyRow;
}

QString OutputTabController::contentKind() const {
    switch (outputContentKind(shownRow(), m_response ? m_response->schema : std::nullopt)) {
    case OutputContentKind::empty: return QStringLiteral("empty");
    case OutputContentKind::schemaOrdered: return QStringLiteral("schemaOrdered");
    case OutputContentKind::schemaMissing: return QStringLiteral("schemaMissing");
    }
    return QStringLiteral("empty");
}

QVariantList OutputTabController::fieldRows() const {
    QVariantList out;
    if (!m_response)
        return out;
    for (const OutputFieldRow &row : outputFieldRows(shownRow(), m_response->schema)) {
        QVariantMap item;
        item[QStringLiteral("kind")] = row.kind == OutputFieldRow::Kind::schema        ? QStringLiteral("schema")
                                       : row.kind == OutputFieldRow::Kind::outOfSchema ? QStringLiteral("outOfSchema")
                                                                                       : QStringLiteral("schemaless");
        item[QStringLiteral("name")] = qs(row.name);
        item[QStringLiteral("slug")] = qs(row.slug());
        item[QStringLiteral("typeWord")] = qs(row.typeWord);
        item[QStringLiteral("description")] = row.description ? qs(*row.description) : QString();
        item[QStringLiteral("hasValue")] = row.value != nullptr;
        // The shared m_rowValue goes along with the pointer, since row.value points into the tree
        // it owns.
        item[QStringLiteral("value")] =
            row.value ? QVariant::fromValue(InspectorValue(m_rowValue, row.value)) : QVariant();
        item[QStringLiteral("missing")] = row.missing;
        item[QStringLiteral("enumBadge")] =
            row.enumMatches ? (*row.enumMatches ? QStringLiteral("enum \u2713") : QStringLiteral("enum !")) : QString();
        // False also for a field without enumeration values; the empty enumBadge tells that case
        // from a mismatch.
        item[QStringLiteral("enumMatches")] = row.enumMatches.value_or(false);
        item[QStringLiteral("label")] = qs(row.accessibilityLabel());
        out.push_back(item);
    }
    return out;
}

// An empty partial object counts as none.
bool OutputTabController::hasPartial() const {
    return m_partialValue && m_partialValue->asObject() && !m_partialValue->asObject()->empty();
}

InspectorValue OutputTabController::partial() const {
    return m_partialValue ? InspectorValue(m_partialValue, nullptr) : InspectorValue();
}

void OutputTabController::rendererShown() {
    // Points into m_response, so it is valid only while that answer is held; null when there is no
    // answer or no schema.
    const auto *fields = m_response && m_response->schema ? &m_response->schema->fields : nullptr;
    for (const OutputDiagnostic &d : outputDiagnostics(shownRow(), fields))
        log(LogCategory::ui, LogLevel::warning, d.message, {{"field", d.field}});
    auto signpost = beginSignpostInterval(SignpostName::outputRendererRender);
    endSignpostInterval(SignpostName::outputRendererRender, signpost);
}

void OutputTabController::copyField(const QString &name) {
    if (!m_pasteboard)
        return;
    const OutputRow &row = shownRow();
    // Before an answer arrives shownRow is empty, so the lookup finds nothing and outputCopyText
    // receives nullptr.
    const auto it = row.find(name.toStdString());
    m_pasteboard->copyTranscript(outputCopyText(it == row.end() ? nullptr : &it->second));
}

} // namespace Quenlark
