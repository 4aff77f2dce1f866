#pragma once
// MarkdownSurfaceModel: what one markdown surface shows: the file's text,
// whether it is available, the state of its file watcher and when the text
// was last read. Reads run on the thread pool and land here in order (a newer
// read supersedes an older one still running); a file above 5 MiB, an
// unreadable one or one that is not UTF-8 is unavailable with the reason.
// Main thread only; the watcher's reports hop here and reach nothing once the
// model is gone.

#include "surfaces/MarkdownFileWatcher.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <qqmlintegration.h>

#include <memory>

namespace Quenlark {

class MarkdownSurfaceModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by MarkdownSurfaceRegistry")
    Q_PROPERTY(QString surfaceId READ surfaceId CONSTANT)
    Q_PROPERTY(QString filePath READ filePath CONSTANT)
    // The path with the home directory written as "~".
    Q_PROPERTY(QString displayPath READ displayPath CONSTANT)
    Q_PROPERTY(QString content READ content NOTIFY contentChanged)
    Q_PROPERTY(Availability availability READ availability NOTIFY availabilityChanged)
    // The reason while unavailable, else empty.
    Q_PROPERTY(QString availabilityMessage READ availabilityMessage NOTIFY availabilityChanged)
    Q_PROPERTY(QString watcherState READ watcherStateText NOTIFY watcherStateChanged)
    Q_PROPERTY(QDateTime lastLoadedAt READ lastLoadedAt NOTIFY lastLoadedAtChanged)
    // True while a read is running (the view's loading state and the tour wait on it).
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    enum class Availability { Loading, Available, Retrying, Unavailable };
    Q_ENUM(Availability)

    static constexpr qint64 maxFileBytes = 5 * 1024 * 1024;
    static inline const QString missingMessage = QStringLiteral("File unavailable");

    MarkdownSurfaceModel(const QString &surfaceId, const QString &filePath, MarkdownFileWatcherRetryPolicy policy = {},
                         QObject *parent = nullptr);
    ~MarkdownSurfaceModel() override;

    QString surfaceId() const { return m_surfaceId; }
    QString filePath() const { return m_filePath; }
    QString displayPath() const;
    QString content() const { return m_content; }
    Availability availability() const { return m_availability; }
    QString availabilityMessage() const { return m_message; }
    MarkdownFileWatcherState watcherState() const { return m_watcherState; }
    QString watcherStateText() const { return m_watcherState.text(); }
    QDateTime lastLoadedAt() const { return m_lastLoadedAt; }
    bool loading() const { return m_pendingReads > 0; }

    // Reads the file again. A missing file is unavailable ("File unavailable",
    // empty text) with true, and retrying (text kept) with false.
    Q_INVOKABLE void reload(bool treatMissingAsUnavailable = true);
    void startWatching();
    void stopWatching();

    // What one read found (made on the thread pool).
    struct ReadResult;

signals:
    void contentChanged();
    void availabilityChanged();
    void watcherStateChanged();
    void lastLoadedAtChanged();
    void loadingChanged();

private:
    void applyRead(quint64 generation, const ReadResult &result, bool treatMissingAsUnavailable);
    void onWatcherEvent(MarkdownFileWatcherEvent event);
    void setAvailability(Availability availability, const QString &message = {});
    void setContent(const QString &content);
    void setWatcherState(const MarkdownFileWatcherState &state);

    const QString m_surfaceId;
    const QString m_filePath;
    const MarkdownFileWatcherRetryPolicy m_policy;
    QString m_content;
    Availability m_availability = Availability::Loading;
    QString m_message;
    MarkdownFileWatcherState m_watcherState;
    QDateTime m_lastLoadedAt;
    quint64 m_readGeneration = 0;
    int m_pendingReads = 0;
    std::unique_ptr<MarkdownFileWatcher> m_watcher;
};

} // namespace Quenlark
