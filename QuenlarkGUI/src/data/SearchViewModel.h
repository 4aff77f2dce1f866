#pragma once
// SearchViewModel: the search screen over the hosted repository's code,
// issues and repositories. A search sends the trimmed query, the scope, the
// issue-state filter (issues only) and a limit of 20 as the engine's "search"
// method; every start takes a new generation and only the newest applies its
// hits, its error and the end of its running state (an empty query counts as
// a start that sends nothing). Main thread only; a call that ends after the
// screen is gone touches nothing.

#include "models/SearchResult.h"
#include "models/SearchScope.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class QuenlarkClient;

class SearchViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the window's router for the search destination")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // "Code", "Issues" or "Repos".
    Q_PROPERTY(QString tab READ tabTitle NOTIFY stateChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY stateChanged)
    // The filter as stored ("open", "closed"), "All" when there is none.
    Q_PROPERTY(QString issueStateLabel READ issueStateLabel NOTIFY stateChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY stateChanged)
    // What the results area shows: "hits", "error" or "empty".
    Q_PROPERTY(QString resultsState READ resultsState NOTIFY stateChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY queryChanged)
    // {id, objectName, title, lineText (empty: none), hasPath, filePath,
    //  hasSnippet, snippet, hasDescription, description}.
    Q_PROPERTY(QVariantList results READ resultRows NOTIFY stateChanged)

public:
    explicit SearchViewModel(QuenlarkClient *client, QObject *parent = nullptr);

    static constexpr int limit = 20;

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    SearchScope tab() const { return m_tab; }
    QString tabTitle() const;
    const std::vector<SearchResult> &results() const { return m_results; }
    bool isSearching() const { return m_isSearching; }
    const std::optional<std::string> &issueState() const { return m_issueState; }
    QString issueStateLabel() const;
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    std::int64_t searchGeneration() const { return m_searchGeneration; }
    QString countText() const;
    QString resultsState() const;
    QString emptyMessage() const;
    QVariantList resultRows() const;

    // Return in the query field and the results' refresh action.
    Q_INVOKABLE void submit();
    // The results keep their row in the view: the row a key moves them to
    // from `index`, as every list moves (controls/KeyboardList); `index` when
    // the move goes nowhere, undefined for any other key.
    Q_INVOKABLE QVariant resultRowForKey(int index, int key, int modifiers = 0) const;
    // A scope tab, by its title.
    Q_INVOKABLE void selectScopeTitled(const QString &title);
    // An item of the issue-state menu: "" (All), "open" or "closed".
    Q_INVOKABLE void chooseIssueState(const QString &state);

    void selectScope(SearchScope scope);
    QCoro::Task<void> performSearch();

signals:
    void stateChanged();
    void queryChanged();

private:
    QPointer<QuenlarkClient> m_client;
    QString m_query;
    SearchScope m_tab = SearchScope::code;
    std::vector<SearchResult> m_results;
    bool m_isSearching = false;
    std::optional<std::string> m_issueState;
    std::optional<QString> m_error;
    std::int64_t m_searchGeneration = 0;
};

} // namespace Quenlark
