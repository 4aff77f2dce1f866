/*
 * Turns the query field, the scope tab and the issue filter into one gateway call, and its reply
 * into rows and texts for a view. A search from any of them runs through performSearch, which
 * takes a new generation, clears the old hits and suspends on the call; the reply counts only
 * while that generation is still the newest. The getters compute their texts from the members on
 * each read, so members are changed before a signal goes out.
 */
#include "data/SearchViewModel.h"

#include "controls/KeyboardList.h"
#include "foundation/GatewayJson.h"
#include "foundation/QtText.h"
#include "foundation/UnicodeText.h"
#include "gateway/CallErrorText.h"
#include "gateway/QuenlarkClient.h"

#include <qcoro/qcorotask.h>

namespace Quenlark {

namespace {

// Also the lookup key of selectScopeTitled, so two scopes must not share a title. The repos case
// leaves the switch for the final return, which gives every input a title.
QString scopeTitle(SearchScope scope) {
    switch (scope) {
    case SearchScope::code: return QStringLiteral("Code");
    case SearchScope::issues: return QStringLiteral("Issues");
    case SearchScope::repos: break;
    }
    return QStringLiteral("Repos");
}

} // namespace

SearchViewModel::SearchViewModel(QuenlarkClient *client, QObject *parent) : QObject(parent), m_client(client) {}

void SearchViewModel::setQuery(const QString &query) {
    // Setting the same text again emits nothing, so a field bound both ways cannot loop.
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    emit stateChanged(); // the empty state's message follows the field
}

QString SearchViewModel::tabTitle() const { return scopeTitle(m_tab); }

QString SearchViewModel::issueStateLabel() const { return m_issueState ? qs(*m_issueState) : QStringLiteral("All"); }

QString SearchViewModel::countText() const {
    const auto count = static_cast<qlonglong>(m_results.size());
    return QString::number(count) + (count == 1 ? QStringLiteral(" result") : QStringLiteral(" results"));
}

QString SearchViewModel::resultsState() const {
    // A search clears the hits when it starts; without the second test the empty message would
    // show while it runs.
    if (!m_results.empty() || m_isSearching)
        return QStringLiteral("hits");
    return m_error ? QStringLiteral("error") : QStringLiteral("empty");
}

QString SearchViewModel::emptyMessage() const {
    return trimmed(m_query.toStdString()).empty() ? QStringLiteral("Enter a search query")
                                                  : QStringLiteral("No results found");
}

QVariant SearchViewModel::resultRowForKey(int index, int key, int modifiers) const {
    const auto row = keyboardListRowForKey(index, int(m_results.size()), key, modifiers);
    return row ? QVariant(*row) : QVariant();
}

QVariantList SearchViewModel::resultRows() const {
    QVariantList rows;
    for (const SearchResult &hit : m_results) {
        // Read once for both the flag and the text. The has... flags let the view tell a missing
        // value from an empty one, as both give an empty string.
        const auto snippet = hit.displaySnippet();
        rows.push_back(
            QVariantMap{{QStringLiteral("id"), qs(hit.id)},
                        {QStringLiteral("objectName"), QStringLiteral("search.result.") + qs(hit.id)},
                        {QStringLiteral("title"), qs(hit.title)},
                        {QStringLiteral("lineText"),
                         hit.lineNumber ? QStringLiteral("L") + QString::number(static_cast<qlonglong>(*hit.lineNumber))
                                        : QString()},
                        {QStringLiteral("hasPath"), hit.filePath.has_value()},
                        {QStringLiteral("filePath"), qs(hit.filePath.value_or(""))},
                        {QStringLiteral("hasSnippet"), snippet.has_value()},
                        {QStringLiteral("snippet"), qs(snippet.value_or(""))},
                        {QStringLiteral("hasDescription"), hit.description.has_value()},
                        {QStringLiteral("description"), qs(hit.description.value_or(""))}});
    }
    return rows;
}

void SearchViewModel::submit() { performSearch(); }

void SearchViewModel::selectScopeTitled(const QString &title) {
    // A title that belongs to no scope changes nothing.
    for (const SearchScope scope : SearchScopes::allCases)
        if (scopeTitle(scope) == title)
            selectScope(scope);
}

void SearchViewModel::chooseIssueState(const QString &state) {
    if (state == QLatin1String("open") || state == QLatin1String("closed"))
        m_issueState = state.toStdString();
    else
        m_issueState.reset();
    emit stateChanged();
    // Runs for a blank query too, which then clears the hits and the error.
    performSearch();
}

void SearchViewModel::selectScope(SearchScope scope) {
    // Compared with the old tab, so it must come before the assignment. Going from issues with
    // "open" to code drops the filter; choosing issues, or the current tab again, keeps it.
    if (scope != m_tab && scope != SearchScope::issues)
        m_issueState.reset();
    m_tab = scope;
    emit stateChanged();
    if (!trimmed(m_query.toStdString()).empty())
        performSearch();
}

QCoro::Task<void> SearchViewModel::performSearch() {
    // Taken before the blank test so that clearing the field also retires a running search: if
    // search 4 is waiting, a blank start makes the number 5 and the reply to 4 is dropped.
    const std::int64_t generation = ++m_searchGeneration;
    const std::string query = trimmed(m_query.toStdString());
    if (query.empty()) {
        m_results.clear();
        m_error.reset();
        m_isSearching = false;
        emit stateChanged();
        co_return;
    }
    m_isSearching = true;
    m_results.clear();
    m_error.reset();
    emit stateChanged();
    QPointer client = m_client;
    if (!client)
        co_return;
    nlohmann::json args = {{"query", query},
                           {"scope", std::string(SearchScopes::rawValue(m_tab))},
                           {"issueState", m_issueState ? nlohmann::json(*m_issueState) : nlohmann::json(nullptr)},
                           {"limit", limit}};
    QPointer self(this);
    auto reply = co_await client->callDataAsync("search", std::move(args));
    // The object may have been destroyed during the wait, so the guard is tested first; reading
    // the member would otherwise go through a dangling pointer.
    if (!self || generation != m_searchGeneration)
        co_return;
    if (reply) {
        auto hits = decodeReply<std::vector<SearchResult>>(*reply, {"results", "items"});
        if (hits)
            m_results = std::move(*hits);
        else
            m_error = describe(hits.error());
    } else {
        m_error = describe(reply.error());
    }
    // resultsState looks at the hits before the error, so an error shows only with an empty list.
    if (m_error)
        m_results.clear();
    m_isSearching = false;
    emit stateChanged();
}

} // namespace Quenlark
