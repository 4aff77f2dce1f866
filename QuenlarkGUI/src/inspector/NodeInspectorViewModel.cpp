/*
 * Serves the inspector panel from the store's selected node: each getter looks the node up afresh,
 * so nothing read from it is kept between calls. The store's changed signal drives the updates
 * through storeChanged, which settles the tab for a new selection, announces the node and then
 * brings the tab controller into line. A tab picked by the user takes the shorter path through
 * setSelectedTabValue to the same syncTabController. The store is held weakly, and once it is gone
 * the getters fall back to empty or default values.
 */
#include "inspector/NodeInspectorViewModel.h"

#include "foundation/AppSettings.h"
#include "foundation/LenientJSON.h"
#include "foundation/QtText.h"
#include "inspector/DiffTabController.h"
#include "inspector/InspectorValueText.h"
#include "inspector/LogsTabController.h"
#include "inspector/OutputTabController.h"
#include "runkit/RunPresentation.h"

#include <QSet>

namespace Quenlark {

namespace {

// The pointer leads into the node's own props, so callers must copy the text before the store can
// change the node. Null stands for no node, a missing key and a value that is not a string alike.
const std::string *nodeTextProp(const DevToolsNode *node, const char *key) {
    if (!node)
        return nullptr;
    const auto it = node->props.find(key);
    return it == node->props.end() ? nullptr : it->second.asString();
}

// Names match exactly, case included: "promptPath" counts, "PromptPath" does not. The set is built
// on the first call and shared afterwards.
const QSet<QString> &promptKeys() {
    static const QSet<QString> keys = {"prompt",     "promptId",    "prompt_id", "promptPath", "prompt_path",
                                       "promptName", "prompt_name", "promptKey", "prompt_key", "text"};
    return keys;
}

} // namespace

NodeInspectorViewModel::NodeInspectorViewModel(DevToolsStore *store, NodeInspectorServices services,
                                               std::function<void()> onOpenPrompt, QObject *parent)
    : QObject(parent), m_store(store), m_services(std::move(services)), m_onOpenPrompt(std::move(onOpenPrompt)),
      m_propsExpansion(new ValueExpansion(this)) {
    // The diff and chat providers get empty implementations when the host gives none, so their
    // tabs are always handed an object. The output fetcher and the pasteboard are passed on as
    // they came, null included.
    if (!m_services.diff)
        m_services.diff = std::make_shared<EmptyNodeDiffFetcher>();
    if (!m_services.chatStream)
        m_services.chatStream = std::make_shared<EmptyChatStreamProvider>();
    if (!m_services.chatHistory)
        m_services.chatHistory = std::make_shared<EmptyChatHistoryProvider>();
    // The settings are held by a plain pointer that reduceMotion() reads on each call, so they
    // must outlive this object.
    if (m_services.settings)
        QObject::connect(m_services.settings, &AppSettings::reduceMotionChanged, this,
                         &NodeInspectorViewModel::reduceMotionChanged);
    if (m_store) {
        // A selection that already exists counts as seen, so the first changed signal for the same
        // node does not reset the tab.
        m_seenSelection = m_store->selectedNodeId();
        QObject::connect(m_store, &DevToolsStore::changed, this, &NodeInspectorViewModel::storeChanged);
    }
    // A task node selected before construction gets its controller here, without waiting for a
    // store signal.
    syncTabController();
}

NodeInspectorViewModel::~NodeInspectorViewModel() = default;

void NodeInspectorViewModel::log(LogLevel level, std::string_view message, const LogMetadata &metadata) const {
    if (m_log)
        m_log(LogCategory::ui, level, message, metadata);
}

const DevToolsNode *NodeInspectorViewModel::selectedNode() const { return m_store ? m_store->selectedNode() : nullptr; }

void NodeInspectorViewModel::appeared() { m_buildStart = m_clock(); }

// The order matters: the tab is chosen first, so that listeners to nodeChanged already see the new
// node's tab, and the controller is synced last, from the final node and tab. The sync runs on
// each store change, not just on a new selection, because it also has to drop the controller when
// the selected node is gone.
void NodeInspectorViewModel::storeChanged() {
    if (m_store && m_store->selectedNodeId() != m_seenSelection) {
        m_seenSelection = m_store->selectedNodeId();
        selectionChanged();
    }
    emit nodeChanged();
    syncTabController();
}

void NodeInspectorViewModel::selectionChanged() {
    m_buildStart = m_clock();
    const DevToolsNode *node = selectedNode();
    // With nothing selected the last tab is kept and nothing is logged.
    if (!node)
        return;
    // The default tab, written even when it is the tab already shown.
    if (const auto tab = defaultInspectorTab(*node)) {
        // Set directly rather than through setSelectedTabValue, which would skip the signal for an
        // unchanged tab and would sync the controller before nodeChanged went out. storeChanged
        // does that sync afterwards.
        m_selectedTab = *tab;
        emit selectedTabChanged();
    }
    // Covers the time since the top of this method, including slots that run directly on
    // selectedTabChanged.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock() - m_buildStart).count();
    log(LogLevel::debug, "Inspector selection changed",
        {{"node_id", std::to_string(node->id)},
         {"prop_count", std::to_string(node->props.size())},
         {"build_ms", std::to_string(ms)}});
}

// Choosing the tab already shown does nothing. Otherwise the controller is swapped before this
// returns, so tabController() matches the tab from then on.
void NodeInspectorViewModel::setSelectedTabValue(InspectorTab tab) {
    if (tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    emit selectedTabChanged();
    syncTabController();
}

// Works out which tab should have a controller, none unless a task node is selected, and replaces
// the current one only if that differs. Repeated calls with the same node and tab are therefore
// harmless.
void NodeInspectorViewModel::syncTabController() {
    const DevToolsNode *node = selectedNode();
    const std::optional<InspectorTab> wanted = node && isTaskNode(*node) ? std::optional(m_selectedTab) : std::nullopt;
    // The node's identity plays no part here: going from one task to another with Logs on both
    // keeps the same LogsTabController and emits nothing.
    if (wanted == m_controllerTab && (m_tabController != nullptr) == wanted.has_value())
        return;
    // The member is cleared before the switch, so it stays null if no tab is wanted. The old
    // controller lives on in the local pointer until listeners have been told.
    QObject *old = std::exchange(m_tabController, nullptr);
    m_controllerTab = wanted;
    if (wanted) {
        switch (*wanted) {
        case InspectorTab::output:
            m_tabController = new OutputTabController(m_store, m_services.output, m_services.pasteboard, this);
            break;
        case InspectorTab::diff: m_tabController = new DiffTabController(m_store, m_services.diff, this); break;
        case InspectorTab::logs:
            m_tabController = new LogsTabController(m_store, m_services.chatStream, m_services.chatHistory,
                                                    m_services.pasteboard, m_services.settings);
            // The constructor call above passes no parent, so ownership is set here; the other two
            // controllers take this object as parent directly.
            m_tabController->setParent(this);
            break;
        }
    }
    // Must come before the deletion below, so that bindings let go of the old controller while it
    // still exists; deleteLater then waits for the event loop.
    emit tabControllerChanged();
    // The old tab's view goes with the change; its controller after it.
    if (old)
        old->deleteLater();
}

// Gives a frame only if the store is showing a ghost, has a ghost key for the selection and still
// holds an entry under that key. ghostText drops the frame from its sentence otherwise.
std::optional<std::int64_t> NodeInspectorViewModel::ghostUnmountedFrameNo() const {
    if (!m_store || !m_store->isGhost() || !m_store->selectedNodeGhostKey())
        return std::nullopt;
    const auto it = m_store->ghostNodes().find(*m_store->selectedNodeGhostKey());
    if (it == m_store->ghostNodes().end())
        return std::nullopt;
    return it->second.unmountedFrameNo;
}

void NodeInspectorViewModel::handleRetryRequest(const std::string &nodeId) {
    // Checked here as well as being offered to the panel as a property, so a direct call on a run
    // without retry leaves no log entry.
    if (!runSupportsRetry())
        return;
    log(LogLevel::info, "DevTools retryNode requested", {{"node_id", nodeId}});
}

// --- Texts ---------------------------------------------------------------------

bool NodeInspectorViewModel::isTask() const {
    const DevToolsNode *node = selectedNode();
    return node && isTaskNode(*node);
}

QString NodeInspectorViewModel::nodeName() const {
    const DevToolsNode *node = selectedNode();
    return node ? qs(node->name) : QString();
}

// A state of "waiting-approval" shows as "WAITING APPROVAL", and a node without a state string
// shows "PENDING"; no node at all gives an empty label.
QString NodeInspectorViewModel::stateLabel() const {
    const DevToolsNode *node = selectedNode();
    return node ? qs(nodeStateLabel(nodeStateText(*node))) : QString();
}

// Unlike stateLabel, this falls back to the pending symbol when no node is selected, so there is a
// symbol at all times; stateColorName does the same.
QString NodeInspectorViewModel::stateSymbol() const {
    const DevToolsNode *node = selectedNode();
    return runTaskStateSymbol(node ? qs(nodeStateText(*node)) : QStringLiteral("pending"));
}

QString NodeInspectorViewModel::stateColorName() const {
    const DevToolsNode *node = selectedNode();
    return runTaskStateColorName(node ? qs(nodeStateText(*node)) : QStringLiteral("pending"));
}

QString NodeInspectorViewModel::nodeIdText() const {
    const DevToolsNode *node = selectedNode();
    // The qualifier is needed: inside the class the plain name finds this method, not the free
    // function.
    return node ? qs(Quenlark::nodeIdText(*node)) : QString();
}

QString NodeInspectorViewModel::iterationText() const {
    const DevToolsNode *node = selectedNode();
    // Tests whether an iteration is present, not its value, so iteration 0 still reads "iteration
    // 0".
    if (!node || !node->task || !node->task->iteration)
        return {};
    return QStringLiteral("iteration %1").arg(*node->task->iteration);
}

QString NodeInspectorViewModel::timingText() const {
    const DevToolsNode *node = selectedNode();
    const auto timing = node ? nodeTimingText(*node) : std::nullopt;
    return timing ? qs(*timing) : QString();
}

// Compares the raw prop exactly: "Failed" or a missing state is not a failure.
bool NodeInspectorViewModel::isFailed() const {
    const std::string *state = nodeTextProp(selectedNode(), "state");
    return state && *state == "failed";
}

QString NodeInspectorViewModel::errorText() const {
    const std::string *text = nodeTextProp(selectedNode(), "error");
    return text ? qs(*text) : QString();
}

QString NodeInspectorViewModel::errorStack() const {
    const std::string *text = nodeTextProp(selectedNode(), "errorStack");
    return text ? qs(*text) : QString();
}

// Tells an empty stack from an absent one, which errorStack() returns as the same empty text.
bool NodeInspectorViewModel::hasErrorStack() const { return nodeTextProp(selectedNode(), "errorStack") != nullptr; }

bool NodeInspectorViewModel::reduceMotion() const { return m_services.settings && m_services.settings->reduceMotion(); }

// Asks for the task record itself, which iterationText and requestRetry read, while isTask goes by
// isTaskNode.
bool NodeInspectorViewModel::hasTask() const {
    const DevToolsNode *node = selectedNode();
    return node && node->task;
}

bool NodeInspectorViewModel::runSupportsRetry() const { return m_store && m_store->runSupportsRetry(); }

bool NodeInspectorViewModel::isGhost() const { return m_store && m_store->isGhost(); }

QString NodeInspectorViewModel::ghostText() const {
    if (const auto frame = ghostUnmountedFrameNo())
        return QStringLiteral("This node is no longer in the running tree (unmounted at frame %1).").arg(*frame);
    return QStringLiteral("This node is no longer in the running tree.");
}

QString NodeInspectorViewModel::roleDescription() const {
    const DevToolsNode *node = selectedNode();
    return node ? qs(nodeRoleDescription(node->type)) : QString();
}

bool NodeInspectorViewModel::hasPropKeys() const {
    const DevToolsNode *node = selectedNode();
    return node && !node->props.empty();
}

// Builds the rows anew on each read. Their values point into a copy of the props, not into the
// node, so they stay valid after the store replaces or drops it.
QVariantList NodeInspectorViewModel::propRows() const {
    QVariantList out;
    const DevToolsNode *node = selectedNode();
    if (!node)
        return out;
    // One shared copy of the props keeps every row's value alive.
    auto props = std::make_shared<const JSONValue>(JSONValue::object(node->props));
    const JSONValue::Object &members = *props->asObject();
    for (const std::string &name : sortedKeys(members)) {
        const auto member = members.find(name);
        if (member == members.end())
            continue;
        const QString key = qs(name);
        // Each value pairs the shared owner with the address of one member inside it, so the copy
        // lives as long as its last row. The prompt button needs both a host action and a known
        // prompt key.
        out.push_back(
            QVariantMap{{QStringLiteral("name"), key},
                        {QStringLiteral("value"), QVariant::fromValue(InspectorValue(props, &member->second))},
                        {QStringLiteral("summary"), qs(propAccessibilitySummary(member->second))},
                        {QStringLiteral("showsOpenPrompt"), hasOpenPrompt() && promptKeys().contains(key)}});
    }
    return out;
}

QVariantList NodeInspectorViewModel::toolCalls() const {
    QVariantList out;
    const DevToolsNode *node = selectedNode();
    if (!node)
        return out;
    for (const InspectorToolCall &call : inspectorToolCalls(node->props)) {
        QVariantMap item{{QStringLiteral("id"), qs(call.id)},
                         {QStringLiteral("name"), qs(call.name)},
                         {QStringLiteral("status"), qs(call.status.value_or(""))},
                         {QStringLiteral("sideEffect"), QString()},
                         {QStringLiteral("sideEffectColor"), QStringLiteral("textTertiary")}};
        // An absent or empty side effect keeps the blank label and tertiary colour set above,
        // without asking sideEffectStyle.
        if (call.sideEffect && !call.sideEffect->empty()) {
            const SideEffectStyle style = sideEffectStyle(*call.sideEffect);
            item[QStringLiteral("sideEffect")] = qs(style.label);
            item[QStringLiteral("sideEffectColor")] = qs(style.colorName);
        }
        out.push_back(item);
    }
    return out;
}

QVariantList NodeInspectorViewModel::tabs() const {
    QVariantList out;
    for (InspectorTab tab : inspectorTabs)
        out.push_back(QVariantMap{{QStringLiteral("key"), qs(inspectorTabKey(tab))},
                                  {QStringLiteral("title"), qs(inspectorTabTitle(tab))}});
    return out;
}

QString NodeInspectorViewModel::selectedTab() const { return qs(inspectorTabKey(m_selectedTab)); }

void NodeInspectorViewModel::setSelectedTab(const QString &key) {
    // An unknown key is ignored and the current tab stays.
    if (const auto tab = inspectorTabFromKey(key.toStdString()))
        setSelectedTabValue(*tab);
}

// --- Actions --------------------------------------------------------------------

void NodeInspectorViewModel::copy(const std::string &text) {
    // Without a pasteboard the copy is dropped silently.
    if (m_services.pasteboard)
        m_services.pasteboard->copyTranscript(text);
}

void NodeInspectorViewModel::copyNodeId() {
    if (const DevToolsNode *node = selectedNode())
        copy(Quenlark::nodeIdText(*node));
}

void NodeInspectorViewModel::copyProp(const QString &name) {
    const DevToolsNode *node = selectedNode();
    if (!node)
        return;
    // Looks in the current node, not in the rows' copy, so a prop that has since vanished copies
    // nothing and a changed one copies its new value.
    const auto it = node->props.find(name.toStdString());
    if (it != node->props.end())
        copy(propCopyText(it->second));
}

void NodeInspectorViewModel::requestRetry() {
    const DevToolsNode *node = selectedNode();
    // Needs the task record for its node id; whether the run supports retry is left to
    // handleRetryRequest.
    if (node && node->task)
        handleRetryRequest(node->task->nodeId);
}

// The selection belongs to the store, so nothing is reset here; this object's own state follows
// through storeChanged.
void NodeInspectorViewModel::clearSelection() {
    if (m_store)
        m_store->clearSelection();
}

void NodeInspectorViewModel::openPrompt() {
    if (m_onOpenPrompt)
        m_onOpenPrompt();
}

} // namespace Quenlark
