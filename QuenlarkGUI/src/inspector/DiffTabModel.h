#pragma once
// DiffTabModel: the diff tab of one task node. Fetches the node's diff
// bundle, parses each patch into a file card (a patch that cannot be parsed
// is left out and logged), and publishes the cards, the byte total, the
// large-diff flag (more than 50 files or more than 1,048,576 bytes) and the
// open cards (the first three unless the diff is large). Only the newest
// load's outcome is applied (a request token); a failure clears the files.
// Main thread.

#include "devtools/DevToolsClientError.h"
#include "inspector/DiffFileCard.h"
#include "inspector/InspectorLog.h"
#include "inspector/NodeDiffFetching.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

struct DiffTabRequest {
    std::string runId;
    std::string nodeId;
    std::int64_t iteration = 0;
    friend bool operator==(const DiffTabRequest &, const DiffTabRequest &) = default;
};

class DiffTabModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("DiffTabModel is built with its fetcher")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY lastErrorChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY lastErrorChanged)
    Q_PROPERTY(QString recoveryHint READ recoveryHint NOTIFY lastErrorChanged)
    Q_PROPERTY(QList<QObject *> files READ fileObjects NOTIFY filesChanged)
    Q_PROPERTY(int fileCount READ fileCount NOTIFY filesChanged)
    Q_PROPERTY(bool showLargeDiffWarning READ showLargeDiffWarning NOTIFY showLargeDiffWarningChanged)
    Q_PROPERTY(qint64 totalBytes READ totalBytes NOTIFY totalBytesChanged)

public:
    static constexpr std::int64_t largeDiffBytes = 1048576;
    static constexpr std::size_t largeDiffFiles = 50;

    explicit DiffTabModel(std::shared_ptr<NodeDiffFetching> client, QObject *parent = nullptr);
    ~DiffTabModel() override;

    void setLogSink(InspectorLogSink sink) { m_log = std::move(sink); }

    bool isLoading() const { return m_isLoading; }
    const std::optional<DevToolsClientError> &lastError() const { return m_lastError; }
    bool hasError() const { return m_lastError.has_value(); }
    QString errorMessage() const;
    QString recoveryHint() const;
    const std::vector<UnifiedDiffFile> &files() const { return m_files; }
    QList<QObject *> fileObjects() const;
    int fileCount() const { return static_cast<int>(m_files.size()); }
    bool showLargeDiffWarning() const { return m_showLargeDiffWarning; }
    qint64 totalBytes() const { return m_totalBytes; }
    const QSet<QString> &expandedFileIDs() const { return m_expandedFileIDs; }
    const std::optional<DiffTabRequest> &lastRequest() const { return m_lastRequest; }
    bool hasLoadTask() const { return m_loadTask != nullptr; }

    void load(const DiffTabRequest &request);
    Q_INVOKABLE void retryLastRequest();
    // The view left: the running load is cancelled (its outcome then only ends it).
    void cancelLoad();
    Q_INVOKABLE void setFileExpanded(const QString &id, bool expanded);
    Q_INVOKABLE bool isFileExpanded(const QString &id) const { return m_expandedFileIDs.contains(id); }

signals:
    void isLoadingChanged();
    void lastErrorChanged();
    void filesChanged();
    void showLargeDiffWarningChanged();
    void totalBytesChanged();
    void expandedFileIDsChanged();

private:
    struct LoadTask;
    static QCoro::Task<> fetch(QPointer<DiffTabModel> self, std::shared_ptr<NodeDiffFetching> client,
                               std::shared_ptr<LoadTask> task);
    void applyPatches(const std::vector<NodeDiffPatch> &patches, const DiffTabRequest &request);
    void setIsLoading(bool on);
    void setExpanded(QSet<QString> ids);
    void setFiles(std::vector<UnifiedDiffFile> files);
    void setTotals(std::int64_t bytes, bool large);

    std::shared_ptr<NodeDiffFetching> m_client;
    InspectorLogSink m_log = logToCategoryLogger;
    bool m_isLoading = false;
    std::optional<DevToolsClientError> m_lastError;
    std::vector<UnifiedDiffFile> m_files;
    std::vector<DiffFileCard *> m_cards;
    bool m_showLargeDiffWarning = false;
    QSet<QString> m_expandedFileIDs;
    std::int64_t m_totalBytes = 0;
    std::shared_ptr<LoadTask> m_loadTask;
    QUuid m_activeRequestToken = QUuid::createUuid();
    std::optional<DiffTabRequest> m_lastRequest;
};

} // namespace Quenlark
