#pragma once
// MemoryViewModel: the memory screen. Facts mode lists every memory fact of
// the project (the engine is always asked for all namespaces; the namespace
// menu filters on the screen) and opens one in a detail with its times and
// its indented value; Recall mode asks the engine for the entries most
// similar to a query within the chosen namespace. Facts loads and recalls
// each carry a generation: only the newest one applies its outcome and ends
// its busy state, and older ones are dropped without a message. Main thread
// only; a call that ends after the screen is gone touches nothing.

#include "data/AppearanceToken.h"
#include "models/MemoryFact.h"
#include "models/MemoryRecallResult.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class QuenlarkClient;

class MemoryViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the window's router for the memory destination")
    Q_PROPERTY(QString mode READ modeText NOTIFY stateChanged)
    // What the content area shows: "recall", "error", "detail" or "table".
    Q_PROPERTY(QString content READ content NOTIFY stateChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString listError READ listErrorText NOTIFY stateChanged)
    Q_PROPERTY(QStringList namespaces READ namespaces NOTIFY stateChanged)
    Q_PROPERTY(QString namespaceLabel READ namespaceLabel NOTIFY stateChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY stateChanged)
    // The visible facts: {id, objectName, namespace, key, preview, updated}.
    Q_PROPERTY(QVariantList facts READ factRows NOTIFY stateChanged)
    Q_PROPERTY(bool showEmptyState READ showEmptyState NOTIFY stateChanged)
    // The open fact: {namespace, key, updated, created, ttl (absent: none), value}.
    Q_PROPERTY(QVariantMap detail READ detail NOTIFY stateChanged)
    Q_PROPERTY(QString recallQuery READ recallQuery WRITE setRecallQuery NOTIFY recallQueryChanged)
    Q_PROPERTY(int recallTopK READ recallTopK WRITE setRecallTopK NOTIFY stateChanged)
    Q_PROPERTY(int topKSliderMaximum READ topKSliderMaximum NOTIFY stateChanged)
    Q_PROPERTY(bool canSearch READ canSearch NOTIFY recallQueryChanged)
    Q_PROPERTY(QString scopeText READ scopeText NOTIFY stateChanged)
    // What the results area shows: "error", "hits" or "empty".
    Q_PROPERTY(QString recallState READ recallState NOTIFY stateChanged)
    Q_PROPERTY(QString recallError READ recallErrorText NOTIFY stateChanged)
    Q_PROPERTY(QString recallEmptyMessage READ recallEmptyMessage NOTIFY stateChanged)
    // The hits: {score ("0.80"), scoreColor, content, metadata (empty: none)}.
    Q_PROPERTY(QVariantList recallHits READ recallHitRows NOTIFY stateChanged)

public:
    enum class ViewMode { list, recall };

    explicit MemoryViewModel(QuenlarkClient *client, std::optional<std::string> workflowPath = std::nullopt,
                             QObject *parent = nullptr);
    static constexpr int previewLength = 60;

    ViewMode mode() const { return m_mode; }
    QString modeText() const { return m_mode == ViewMode::recall ? QStringLiteral("recall") : QStringLiteral("list"); }
    QString content() const;
    bool isLoading() const { return m_isLoading; }
    bool isRecalling() const { return m_isRecalling; }
    bool isBusy() const { return m_isLoading || m_isRecalling; }
    const std::optional<QString> &listError() const { return m_listError; }
    QString listErrorText() const { return m_listError.value_or(QString()); }
    const std::vector<MemoryFact> &facts() const { return m_facts; }
    const std::optional<std::string> &namespaceFilter() const { return m_namespaceFilter; }
    const std::optional<MemoryFact> &selectedFact() const { return m_selectedFact; }
    std::vector<std::string> availableNamespaces() const;
    std::optional<std::string> effectiveNamespace() const;
    std::vector<MemoryFact> visibleFacts() const;
    QStringList namespaces() const;
    QString namespaceLabel() const;
    QString countText() const;
    QVariantList factRows() const;
    bool showEmptyState() const;
    QVariantMap detail() const;

    QString recallQuery() const { return m_recallQuery; }
    void setRecallQuery(const QString &query);
    int recallTopK() const { return m_recallTopK; }
    // Below 1 stores 1.
    void setRecallTopK(int topK);
    int topKSliderMaximum() const { return std::max(50, m_recallTopK); }
    bool canSearch() const { return !m_recallQuery.trimmed().isEmpty(); }
    QString scopeText() const;
    QString recallState() const;
    const std::optional<QString> &recallError() const { return m_recallError; }
    QString recallErrorText() const { return m_recallError.value_or(QString()); }
    QString recallEmptyMessage() const;
    const std::vector<MemoryRecallResult> &recallResults() const { return m_recallResults; }
    bool hasAttemptedRecall() const { return m_hasAttemptedRecall; }
    std::int64_t recallGeneration() const { return m_recallGeneration; }
    QVariantList recallHitRows() const;

    // The screen appears: the first load, cancelled when it goes away.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    // Header refresh, the table's refresh action and Retry.
    Q_INVOKABLE void refresh();
    // The mode pills.
    Q_INVOKABLE void showFacts();
    Q_INVOKABLE void showRecall();
    // The namespace menu; an empty name is "All Namespaces".
    Q_INVOKABLE void chooseNamespace(const QString &name);
    Q_INVOKABLE void openFact(const QString &id);
    Q_INVOKABLE void closeDetail();
    // The facts list and the recall results keep their row in the view: the
    // row a key moves one to from `index`, as every list moves
    // (controls/KeyboardList: Up, Down, Page Up, Page Down, Home, End);
    // `index` when the move goes nowhere, undefined for any other key
    // (Return included).
    Q_INVOKABLE QVariant factRowForKey(int index, int key, int modifiers = 0) const;
    Q_INVOKABLE QVariant recallHitRowForKey(int index, int key, int modifiers = 0) const;
    // The query field's Return, Search and the results' refresh action.
    Q_INVOKABLE void startRecall();
    // The slider: rounded half away from zero, at least 1.
    Q_INVOKABLE void setTopKFromSlider(double value);

    QCoro::Task<void> loadFacts(AppearanceToken appearance = {});
    QCoro::Task<void> recall();

signals:
    void stateChanged();
    void recallQueryChanged();

private:
    QPointer<QuenlarkClient> m_client;
    std::optional<std::string> m_workflowPath;
    std::vector<MemoryFact> m_facts;
    std::vector<MemoryFact> m_allNamespaceFacts;
    std::vector<MemoryRecallResult> m_recallResults;
    bool m_isLoading = true;
    std::optional<QString> m_listError;
    std::optional<QString> m_recallError;
    std::optional<std::string> m_namespaceFilter;
    QString m_recallQuery;
    int m_recallTopK = 10;
    bool m_isRecalling = false;
    bool m_hasAttemptedRecall = false;
    std::int64_t m_recallGeneration = 0;
    ViewMode m_mode = ViewMode::list;
    std::optional<MemoryFact> m_selectedFact;
    std::int64_t m_factsLoadID = 0;
    AppearanceScope m_appearance;
};

} // namespace Quenlark
