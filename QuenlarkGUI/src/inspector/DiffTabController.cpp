/*
 * Watches the store and turns its selected task node into load calls on the model it owns. A
 * change is recognised by comparing the request key with the last one seen, so store signals about
 * other things do not reload the diff. Loads start only while the tab is on screen.
 */
#include "inspector/DiffTabController.h"

namespace Quenlark {

DiffTabController::DiffTabController(DevToolsStore *store, std::shared_ptr<NodeDiffFetching> fetcher, QObject *parent)
    : QObject(parent), m_store(store), m_model(new DiffTabModel(std::move(fetcher), this)) {
    if (m_store)
        connect(m_store, &DevToolsStore::changed, this, &DiffTabController::storeChanged);
    // Sets the starting point, so the first store signal counts as a change only if the request
    // really differs.
    m_seenKey = requestKey();
}

std::optional<DiffTabRequest> DiffTabController::currentRequest() const {
    if (!m_store || !m_store->runId())
        return std::nullopt;
    const DevToolsNode *node = m_store->selectedNode();
    if (!node || !node->task)
        return std::nullopt;
    // A missing iteration and -1 both become 0 and therefore give the same key.
    const std::int64_t iteration = node->task->iteration && *node->task->iteration >= 0 ? *node->task->iteration : 0;
    return DiffTabRequest{*m_store->runId(), node->task->nodeId, iteration};
}

std::optional<std::string> DiffTabController::requestKey() const {
    const auto request = currentRequest();
    if (!request)
        return std::nullopt;
    return request->runId + '|' + request->nodeId + '|' + std::to_string(request->iteration);
}

void DiffTabController::setModalPresented(bool on) {
    if (m_modalPresented == on)
        return;
    m_modalPresented = on;
    emit modalPresentedChanged();
}

void DiffTabController::appeared() {
    m_onScreen = true;
    // Records the key before loading, so a later signal for this same request does not load it
    // twice.
    m_seenKey = requestKey();
    loadCurrentRequest();
}

void DiffTabController::disappeared() {
    m_onScreen = false;
    m_model->cancelLoad();
}

void DiffTabController::storeChanged() {
    auto key = requestKey();
    if (key == m_seenKey)
        return;
    const bool hadRequest = m_seenKey.has_value();
    // The key is updated off screen too; appeared() then loads whatever is current.
    m_seenKey = std::move(key);
    // `hasRequest` changes only when a request comes or goes, so moving from one task node to
    // another emits nothing here.
    if (hadRequest != m_seenKey.has_value())
        emit requestChanged();
    if (m_onScreen)
        loadCurrentRequest();
}

void DiffTabController::loadCurrentRequest() {
    // Without a request the model is left as it is, including its files and a running load.
    if (auto request = currentRequest())
        m_model->load(*request);
}

} // namespace Quenlark
