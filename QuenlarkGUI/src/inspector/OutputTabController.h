#pragma once
// OutputTabController: the output tab of the node inspector. It asks for the
// output of the store's selected task node ({run, the task's node id, its
// iteration}), keeps the latest answer or failure, and decides when to ask
// again: when the tab appears or the request changes ("mount"), when a
// pending output's node finishes or fails ("state_transition"), and on the
// Retry buttons ("retry", "retry_iteration"). A newer fetch, a change of
// request and leaving the tab drop the older answer unseen. It also lays the
// answer out for the view (state, field rows, iteration choices) and copies
// field values. Main thread.

#include "devtools/DevToolsStore.h"
#include "inspector/InspectorLog.h"
#include "inspector/InspectorValue.h"
#include "inspector/NodeOutputFetching.h"
#include "inspector/OutputRendering.h"
#include "inspector/TranscriptPasteboarding.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>

namespace Quenlark {

struct OutputRequestContext {
    std::string runId;
    std::string nodeId;
    std::optional<std::int64_t> iteration;
    friend bool operator==(const OutputRequestContext &, const OutputRequestContext &) = default;
};

class OutputTabController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("OutputTabController is built by the node inspector")
    // "unavailable", "loading", "iterationNotFound", "noOutputTable", "failure", "output"
    Q_PROPERTY(QString viewState READ viewState NOTIFY changed)
    // "produced", "pending", "failed" (an answer is held)
    Q_PROPERTY(QString outputStatus READ outputStatus NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QString recoveryHint READ recoveryHint NOTIFY changed)
    Q_PROPERTY(QString iterationTitle READ iterationTitle NOTIFY changed)
    Q_PROPERTY(QVariantList iterationChoices READ iterationChoices NOTIFY changed)
    Q_PROPERTY(QVariant selectedIteration READ selectedIterationValue WRITE setSelectedIterationValue NOTIFY changed)
    Q_PROPERTY(QVariant latestValidIteration READ latestValidIterationValue NOTIFY changed)
    // "empty", "schemaOrdered", "schemaMissing"
    Q_PROPERTY(QString contentKind READ contentKind NOTIFY changed)
    // [{kind, name, slug, typeWord, description, hasValue, value, missing, enumBadge, enumMatches, label}]
    Q_PROPERTY(QVariantList fieldRows READ fieldRows NOTIFY changed)
    Q_PROPERTY(bool hasPartial READ hasPartial NOTIFY changed)
    Q_PROPERTY(Quenlark::InspectorValue partial READ partial NOTIFY changed)
    Q_PROPERTY(Quenlark::ValueExpansion *expansion READ expansion CONSTANT)

public:
    OutputTabController(DevToolsStore *store, std::shared_ptr<NodeOutputFetching> fetcher,
                        std::shared_ptr<TranscriptPasteboarding> pasteboard, QObject *parent = nullptr);
    ~OutputTabController() override;

    void setLogSink(InspectorLogSink sink) { m_log = std::move(sink); }

    // --- The controller proper ---------------------------------------------
    void updateContext(const std::optional<OutputRequestContext> &context,
                       const std::optional<std::string> &runtimeState);
    void fetch(const std::string &reason);
    void observeRuntimeState(const std::optional<std::string> &state);
    void retryIteration(std::optional<std::int64_t> iteration);
    void cancelFetch();

    const std::optional<OutputRequestContext> &context() const { return m_context; }
    const std::optional<NodeOutputResponse> &response() const { return m_response; }
    const std::optional<DevToolsClientError> &error() const { return m_error; }
    const std::optional<std::int64_t> &selectedIteration() const { return m_selectedIteration; }
    bool isLoading() const { return m_isLoading; }

    // --- What the view derives from the store -----------------------------
    std::optional<OutputRequestContext> currentRequestContext() const;
    std::optional<std::string> currentRuntimeState() const;
    std::optional<std::int64_t> latestValidIteration() const;
    // The not-found iteration (when 0 or more), the context's and the
    // selected one, distinct, non-negative, ascending.
    std::vector<std::int64_t> iterationChoices(std::int64_t notFound) const;

    QString viewState() const;
    QString outputStatus() const;
    QString errorMessage() const;
    QString recoveryHint() const;
    QString iterationTitle() const;
    QVariantList iterationChoices() const;
    QVariant selectedIterationValue() const;
    void setSelectedIterationValue(const QVariant &value);
    QVariant latestValidIterationValue() const;
    QString contentKind() const;
    QVariantList fieldRows() const;
    bool hasPartial() const;
    InspectorValue partial() const;
    ValueExpansion *expansion() const { return m_expansion; }

    // The tab came on screen / left it.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void disappeared();
    // The failure state's Retry.
    Q_INVOKABLE void retry() { fetch("retry"); }
    // The iteration-not-found state's Retry and "Use latest".
    Q_INVOKABLE void retrySelectedIteration() { retryIteration(m_selectedIteration); }
    Q_INVOKABLE void useLatestIteration() { retryIteration(latestValidIteration()); }
    // The produced output came on screen: logs its mismatches.
    Q_INVOKABLE void rendererShown();
    // Copies the value of the row with that name (the empty text for a row
    // without a value).
    Q_INVOKABLE void copyField(const QString &name);

signals:
    void changed();

private:
    struct FetchTask;
    static QCoro::Task<> run(QPointer<OutputTabController> self, std::shared_ptr<NodeOutputFetching> fetcher,
                             std::shared_ptr<FetchTask> task);
    void storeChanged();
    void syncWithStore(bool seqChanged);
    const OutputRow &shownRow() const;
    void log(LogCategory category, LogLevel level, std::string_view message, const LogMetadata &metadata) const;

    QPointer<DevToolsStore> m_store;
    std::shared_ptr<NodeOutputFetching> m_fetcher;
    std::shared_ptr<TranscriptPasteboarding> m_pasteboard;
    InspectorLogSink m_log = logToCategoryLogger;
    ValueExpansion *m_expansion = nullptr;

    bool m_isLoading = false;
    std::optional<NodeOutputResponse> m_response;
    std::optional<DevToolsClientError> m_error;
    std::optional<std::int64_t> m_selectedIteration;
    std::optional<OutputRequestContext> m_context;
    std::optional<std::string> m_lastObservedRuntimeState;
    std::shared_ptr<FetchTask> m_fetchTask;

    // The rows of the held answer, built once per answer.
    std::shared_ptr<const JSONValue> m_rowValue;
    std::shared_ptr<const JSONValue> m_partialValue;

    bool m_onScreen = false;
    std::optional<std::int64_t> m_seenSelection;
    std::int64_t m_seenSeq = 0;
};

} // namespace Quenlark
