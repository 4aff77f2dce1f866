/*
 * Loads one markdown file on the global thread pool and turns the outcome into text, availability
 * and a load time for the view. A reload takes a number, reads away from the main thread and posts
 * its result back through the application object, where applyRead() uses it only if no later
 * reload has begun. The file watcher feeds the same path: its events ask for reloads, and so does
 * its first step from stopped to watching. The setters compare before they store, so views are
 * signalled only for real changes.
 */
#include "surfaces/MarkdownSurfaceModel.h"

#include "foundation/UserFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStringDecoder>
#include <QThreadPool>

#include <cstring>

namespace Quenlark {

struct MarkdownSurfaceModel::ReadResult {
    enum class Outcome { read, missing, failed } outcome = Outcome::missing;
    QString text;
    QString error;
};

namespace {

// Runs on the thread pool. Results travel to the main thread through the
// application object, and the model is looked at only there.
MarkdownSurfaceModel::ReadResult readMarkdownFile(const QString &path) {
    using Result = MarkdownSurfaceModel::ReadResult;
    // Only a regular file, opened without blocking (a FIFO would hold a pool thread for good).
    auto read = readUserFile(path, MarkdownSurfaceModel::maxFileBytes);
    if (!read) {
        switch (read.error().kind) {
        case UserFileError::Kind::missing: return {Result::Outcome::missing, {}, {}};
        case UserFileError::Kind::notRegular:
            return {Result::Outcome::failed, {}, QStringLiteral("The path is not a regular file.")};
        case UserFileError::Kind::tooLarge:
            return {Result::Outcome::failed,
                    {},
                    QStringLiteral("The file is %1 MiB, more than the 5 MiB a markdown surface shows.")
                        .arg(double(read.error().size) / (1024.0 * 1024.0), 0, 'f', 1)};
        case UserFileError::Kind::unreadable:
            return {Result::Outcome::failed,
                    {},
                    QStringLiteral("The file could not be read: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(read.error().error)))};
        }
    }
    const QByteArray &bytes = *read;
    // Stateless makes a multi-byte sequence cut off at the end of the file count as an error; a
    // stateful decoder would hold it back and wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return {Result::Outcome::failed, {}, QStringLiteral("The file is not valid UTF-8 text.")};
    return {Result::Outcome::read, std::move(text), {}};
}

} // namespace

// Nothing is read here: the availability stays Loading until reload() has been called and its
// result has landed.
MarkdownSurfaceModel::MarkdownSurfaceModel(const QString &surfaceId, const QString &filePath,
                                           MarkdownFileWatcherRetryPolicy policy, QObject *parent)
    : QObject(parent), m_surfaceId(surfaceId), m_filePath(standardizedPath(filePath)), m_policy(policy) {}

MarkdownSurfaceModel::~MarkdownSurfaceModel() = default;

QString MarkdownSurfaceModel::displayPath() const {
    // The slash in the comparison keeps sibling directories apart: with the home /home/ann,
    // /home/ann/a.md becomes ~/a.md, while /home/anna/a.md is shown whole.
    const QString home = QDir::homePath();
    if (!home.isEmpty() && home != u'/' && (m_filePath == home || m_filePath.startsWith(home + u'/')))
        return u'~' + m_filePath.mid(home.size());
    return m_filePath;
}

void MarkdownSurfaceModel::reload(bool treatMissingAsUnavailable) {
    const quint64 generation = ++m_readGeneration;
    // Reads may overlap, so they are counted, and loadingChanged is emitted only on the steps from
    // 0 to 1 and from 1 back to 0.
    if (m_pendingReads++ == 0)
        emit loadingChanged();
    QPointer self(this);
    const QString path = m_filePath;
    QThreadPool::globalInstance()->start([self, path, generation, treatMissingAsUnavailable] {
        ReadResult result = readMarkdownFile(path);
        // The result is posted to the application object and not to the model, which may be
        // destroyed while the read runs. The pointer only travels through the pool thread; it is
        // tested and used on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, treatMissingAsUnavailable, result = std::move(result)] {
                if (self)
                    self->applyRead(generation, result, treatMissingAsUnavailable);
            },
            Qt::QueuedConnection);
    });
}

void MarkdownSurfaceModel::applyRead(quint64 generation, const ReadResult &result, bool treatMissingAsUnavailable) {
    // With reloads 1 and 2 under way, a result numbered 1 is dropped whether it lands before or
    // after 2, so older text can't replace newer text.
    const bool current = generation == m_readGeneration;
    if (current) {
        switch (result.outcome) {
        case ReadResult::Outcome::read:
            // Text and time are set before the availability, so a handler of availabilityChanged
            // already sees the new text.
            setContent(result.text);
            m_lastLoadedAt = QDateTime::currentDateTime();
            emit lastLoadedAtChanged();
            setAvailability(Availability::Available);
            break;
        // The text of the last good read stays in place here; only the availability and its reason
        // change.
        case ReadResult::Outcome::failed: setAvailability(Availability::Unavailable, result.error); break;
        case ReadResult::Outcome::missing:
            if (treatMissingAsUnavailable) {
                setContent({});
                setAvailability(Availability::Unavailable, missingMessage);
            } else {
                setAvailability(Availability::Retrying);
            }
            break;
        }
    }
    // Superseded reads are counted down too, or loading would stay true after two overlapping
    // reloads.
    if (--m_pendingReads == 0)
        emit loadingChanged();
}

void MarkdownSurfaceModel::startWatching() {
    // Stopping first also puts the state back to stopped, which setWatcherState() needs in order
    // to recognise the start of the new watch.
    stopWatching();
    QPointer self(this);
    m_watcher = std::make_unique<MarkdownFileWatcher>(
        m_filePath, m_policy,
        [self](MarkdownFileWatcherEvent event) {
            // Queued even when the watcher reports on the main thread, so the model never reacts
            // from inside the watcher's own callback.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, event] {
                    if (self)
                        self->onWatcherEvent(event);
                },
                Qt::QueuedConnection);
        },
        [self](const MarkdownFileWatcherState &state) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, state] {
                    if (self)
                        self->setWatcherState(state);
                },
                Qt::QueuedConnection);
        });
    m_watcher->start();
}

void MarkdownSurfaceModel::stopWatching() {
    if (m_watcher)
        m_watcher->stop();
    m_watcher.reset();
    setWatcherState(MarkdownFileWatcherState::stopped());
}

void MarkdownSurfaceModel::onWatcherEvent(MarkdownFileWatcherEvent event) {
    if (event == MarkdownFileWatcherEvent::fileTemporarilyUnavailable) {
        // Retrying is shown at once, and the read with false keeps it, and the text, if the file
        // is still missing. Other events read with true, so a missing file then clears the text.
        setAvailability(Availability::Retrying);
        reload(false);
    } else {
        reload(true);
    }
}

void MarkdownSurfaceModel::setAvailability(Availability availability, const QString &message) {
    // Both parts are compared because a second failure may keep the availability but bring another
    // reason.
    if (m_availability == availability && m_message == message)
        return;
    m_availability = availability;
    m_message = message;
    emit availabilityChanged();
}

void MarkdownSurfaceModel::setContent(const QString &content) {
    if (m_content == content)
        return;
    m_content = content;
    emit contentChanged();
}

void MarkdownSurfaceModel::setWatcherState(const MarkdownFileWatcherState &state) {
    if (m_watcherState == state)
        return;
    // The file was read before its watch began: a change in between would
    // otherwise go unseen, so the first watch reads it once more.
    const bool watchBegan = m_watcherState.kind == MarkdownFileWatcherState::Kind::stopped &&
                            state.kind == MarkdownFileWatcherState::Kind::watchingFile && m_watcher;
    // watchBegan had to be worked out before this line, which overwrites the old kind. It also
    // asks for a live watcher, so a report delivered after stopWatching() starts no read.
    m_watcherState = state;
    emit watcherStateChanged();
    if (watchBegan)
        reload(true);
}

} // namespace Quenlark
