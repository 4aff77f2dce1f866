#include "data/MemoryViewModel.h"

#include "controls/KeyboardList.h"
#include "data/MemoryText.h"
#include "foundation/NumberText.h"
#include "foundation/QtText.h"
#include "foundation/UnicodeText.h"
#include "gateway/CallErrorText.h"
#include "gateway/QuenlarkClient.h"

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace Quenlark {

MemoryViewModel::MemoryViewModel(QuenlarkClient *client, std::optional<std::string> workflowPath, QObject *parent)
    : QObject(parent), m_client(client), m_workflowPath(std::move(workflowPath)) {}

// --- Derived values ----------------------------------------------------------------

std::vector<std::string> MemoryViewModel::availableNamespaces() const {
    std::set<std::string> names;
    for (const MemoryFact &fact : m_allNamespaceFacts)
        names.insert(fact.namespace_);
    return {names.begin(), names.end()};
}

std::optional<std::string> MemoryViewModel::effectiveNamespace() const {
    if (!m_namespaceFilter)
        return std::nullopt;
    for (const MemoryFact &fact : m_allNamespaceFacts)
        if (fact.namespace_ == *m_namespaceFilter)
            return m_namespaceFilter;
    return std::nullopt;
}

std::vector<MemoryFact> MemoryViewModel::visibleFacts() const {
    const auto scope = effectiveNamespace();
    if (!scope)
        return m_facts;
    std::vector<MemoryFact> visible;
    for (const MemoryFact &fact : m_facts)
        if (fact.namespace_ == *scope)
            visible.push_back(fact);
    return visible;
}

QString MemoryViewModel::content() const {
    if (m_mode == ViewMode::recall)
        return QStringLiteral("recall");
    if (m_listError)
        return QStringLiteral("error");
    if (m_selectedFact)
        return QStringLiteral("detail");
    return QStringLiteral("table");
}

QStringList MemoryViewModel::namespaces() const {
    QStringList names;
    for (const std::string &name : availableNamespaces())
        names.push_back(qs(name));
    return names;
}

QString MemoryViewModel::namespaceLabel() const {
    const auto scope = effectiveNamespace();
    return scope ? qs(*scope) : QStringLiteral("All Namespaces");
}

QString MemoryViewModel::countText() const {
    return QString::number(static_cast<qlonglong>(visibleFacts().size())) + QStringLiteral(" facts");
}

QVariantList MemoryViewModel::factRows() const {
    QVariantList rows;
    for (const MemoryFact &fact : visibleFacts()) {
        const QString id = qs(fact.id());
        rows.push_back(QVariantMap{{QStringLiteral("id"), id},
                                   {QStringLiteral("objectName"), QStringLiteral("memory.fact.") + id},
                                   {QStringLiteral("namespace"), qs(fact.namespace_)},
                                   {QStringLiteral("key"), qs(fact.key)},
                                   {QStringLiteral("preview"), qs(memoryValuePreview(fact.valueJson, previewLength))},
                                   {QStringLiteral("updated"), qs(memoryRelativeTime(fact.updatedAtMs))}});
    }
    return rows;
}

bool MemoryViewModel::showEmptyState() const { return !m_isLoading && visibleFacts().empty(); }

QVariantMap MemoryViewModel::detail() const {
    if (!m_selectedFact)
        return {};
    const MemoryFact &fact = *m_selectedFact;
    QVariantMap map{{QStringLiteral("id"), qs(fact.id())},
                    {QStringLiteral("namespace"), qs(fact.namespace_)},
                    {QStringLiteral("key"), qs(fact.key)},
                    {QStringLiteral("updated"), qs(memoryFormatTimestamp(fact.updatedAtMs, true))},
                    {QStringLiteral("created"), qs(memoryFormatTimestamp(fact.createdAtMs, false))},
                    {QStringLiteral("value"), qs(memoryPrettyJSON(fact.valueJson))}};
    if (fact.ttlMs)
        map.insert(QStringLiteral("ttl"), QString::number(static_cast<qlonglong>(*fact.ttlMs)) + QStringLiteral("ms"));
    return map;
}

QString MemoryViewModel::scopeText() const {
    const auto scope = effectiveNamespace();
    return QStringLiteral("Semantic recall in: ") + (scope ? qs(*scope) : QStringLiteral("all namespaces"));
}

QString MemoryViewModel::recallState() const {
    if (m_recallError)
        return QStringLiteral("error");
    if (!m_recallResults.empty() || m_isRecalling)
        return QStringLiteral("hits");
    return QStringLiteral("empty");
}

QString MemoryViewModel::recallEmptyMessage() const {
    return m_hasAttemptedRecall ? QStringLiteral("No results found.")
                                : QStringLiteral("Enter a query to search memory");
}

QVariant MemoryViewModel::factRowForKey(int index, int key, int modifiers) const {
    const auto row = keyboardListRowForKey(index, int(visibleFacts().size()), key, modifiers);
    return row ? QVariant(*row) : QVariant();
}

QVariant MemoryViewModel::recallHitRowForKey(int index, int key, int modifiers) const {
    const auto row = keyboardListRowForKey(index, int(m_recallResults.size()), key, modifiers);
    return row ? QVariant(*row) : QVariant();
}

QVariantList MemoryViewModel::recallHitRows() const {
    QVariantList rows;
    for (const MemoryRecallResult &hit : m_recallResults) {
        const std::string metadata = hit.metadata ? std::string(trimmedWhitespaceAndNewlines(*hit.metadata)) : "";
        rows.push_back(QVariantMap{{QStringLiteral("score"), qs(fixedDecimalsText(hit.score, 2))},
                                   {QStringLiteral("scoreColor"), scoreColor(hit.score)},
                                   {QStringLiteral("content"), qs(hit.content)},
                                   {QStringLiteral("metadata"), qs(metadata)}});
    }
    return rows;
}

// --- Actions -----------------------------------------------------------------------

void MemoryViewModel::appear() { loadFacts(m_appearance.begin()); }

void MemoryViewModel::disappear() { m_appearance.end(); }

void MemoryViewModel::refresh() { loadFacts(); }

void MemoryViewModel::showFacts() {
    m_mode = ViewMode::list;
    m_selectedFact.reset();
    m_recallError.reset();
    emit stateChanged();
}

void MemoryViewModel::showRecall() {
    m_mode = ViewMode::recall;
    m_listError.reset();
    m_recallError.reset();
    m_recallResults.clear();
    m_hasAttemptedRecall = false;
    setRecallQuery(QString());
    emit stateChanged();
}

void MemoryViewModel::chooseNamespace(const QString &name) {
    if (name.isEmpty())
        m_namespaceFilter.reset();
    else
        m_namespaceFilter = name.toStdString();
    emit stateChanged();
}

void MemoryViewModel::openFact(const QString &id) {
    const std::string wanted = id.toStdString();
    for (const MemoryFact &fact : visibleFacts()) {
        if (fact.id() == wanted) {
            m_selectedFact = fact;
            emit stateChanged();
            return;
        }
    }
}

void MemoryViewModel::closeDetail() {
    if (!m_selectedFact)
        return;
    m_selectedFact.reset();
    emit stateChanged();
}

void MemoryViewModel::setRecallQuery(const QString &query) {
    if (query == m_recallQuery)
        return;
    m_recallQuery = query;
    emit recallQueryChanged();
}

void MemoryViewModel::setRecallTopK(int topK) {
    const int value = std::max(topK, 1);
    if (value == m_recallTopK)
        return;
    m_recallTopK = value;
    emit stateChanged();
}

void MemoryViewModel::setTopKFromSlider(double value) {
    if (!std::isfinite(value))
        return;
    const double rounded = std::round(value); // halves away from zero
    setRecallTopK(rounded >= 1e9 ? 1000000000 : static_cast<int>(std::max(rounded, 1.0)));
}

void MemoryViewModel::startRecall() { recall(); }

// --- Loads -------------------------------------------------------------------------

QCoro::Task<void> MemoryViewModel::loadFacts(AppearanceToken appearance) {
    const std::int64_t id = ++m_factsLoadID;
    m_isLoading = true;
    m_listError.reset();
    emit stateChanged();
    QPointer client = m_client;
    if (!client)
        co_return;
    QPointer self(this);
    auto result = co_await client->listAllMemoryFacts(std::nullopt, m_workflowPath);
    if (!self || id != m_factsLoadID)
        co_return;
    const bool isCancelled = appearance.cancelled();
    if (!isCancelled) {
        if (result) {
            m_allNamespaceFacts = *result;
            if (effectiveNamespace() != m_namespaceFilter)
                m_namespaceFilter.reset();
            m_facts = std::move(*result);
            if (m_selectedFact) {
                const auto visible = visibleFacts();
                const std::string openId = m_selectedFact->id();
                if (std::none_of(visible.begin(), visible.end(),
                                 [&](const MemoryFact &fact) { return fact.id() == openId; }))
                    m_selectedFact.reset();
            }
        } else {
            m_listError = describe(result.error());
        }
    }
    m_isLoading = false;
    emit stateChanged();
}

QCoro::Task<void> MemoryViewModel::recall() {
    const std::int64_t generation = ++m_recallGeneration;
    const std::string query(trimmedWhitespaceAndNewlines(m_recallQuery.toStdString()));
    if (query.empty()) {
        m_recallError.reset();
        m_recallResults.clear();
        m_isRecalling = false;
        emit stateChanged();
        co_return;
    }
    m_hasAttemptedRecall = true;
    m_recallError.reset();
    m_recallResults.clear();
    m_isRecalling = true;
    emit stateChanged();
    QPointer client = m_client;
    if (!client)
        co_return;
    const auto scope = effectiveNamespace();
    nlohmann::json args = {{"query", query},
                           {"namespace", scope ? nlohmann::json(*scope) : nlohmann::json(nullptr)},
                           {"workflowPath", m_workflowPath ? nlohmann::json(*m_workflowPath) : nlohmann::json(nullptr)},
                           {"topK", m_recallTopK}};
    QPointer self(this);
    auto reply = co_await client->callDataAsync("recallMemory", std::move(args));
    if (!self || generation != m_recallGeneration)
        co_return;
    if (reply) {
        auto hits = decodeReply<std::vector<MemoryRecallResult>>(*reply, {"results"});
        if (hits)
            m_recallResults = std::move(*hits);
        else
            m_recallError = describe(hits.error());
    } else {
        m_recallError = describe(reply.error());
    }
    m_isRecalling = false;
    emit stateChanged();
}

} // namespace Quenlark
