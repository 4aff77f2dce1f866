// The file watcher against real file operations in a temporary directory:
// the reports it makes, in order, for writes, appends, saves by rename,
// sed -i, deletion and re-creation, a missing parent, and stop/start.
#include "surfaces/MarkdownFileWatcher.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QWaitCondition>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>

namespace markdownfilewatchertests {

using namespace Quenlark;
using namespace std::chrono_literals;

namespace {

// Fast retries keep the sequences short; the rules are the same.
constexpr MarkdownFileWatcherRetryPolicy fastPolicy{3, 60ms, 120ms};

// Every report of a watcher, as text ("state watchingFile", "event fileChanged").
class Recorder {
public:
    MarkdownFileWatcher::EventHandler events() {
        return [this](MarkdownFileWatcherEvent e) { add("event " + markdownFileWatcherEventText(e)); };
    }
    MarkdownFileWatcher::StateHandler states() {
        return [this](const MarkdownFileWatcherState &s) { add("state " + s.text()); };
    }
    void add(const QString &entry) {
        {
            QMutexLocker lock(&m_mutex);
            m_entries << entry;
            m_changed.wakeAll();
        }
        // Outside the lock: the watcher may report again from inside.
        if (entry == "event fileChanged")
            if (MarkdownFileWatcher *watcher = stopOnChange.load())
                watcher->stop();
    }
    // Waits until the reports since the last take() hold `expected` in a row,
    // then returns them up to its end (later ones stay); fails after the deadline.
    QStringList waitFor(const QStringList &expected, std::chrono::milliseconds deadline = 5s) {
        QMutexLocker lock(&m_mutex);
        QDeadlineTimer timer(deadline);
        while (end(expected) < 0 && m_changed.wait(&m_mutex, timer)) {
        }
        const qsizetype found = end(expected);
        EXPECT_GE(found, 0) << "got: " << m_entries.join(", ").toStdString()
                            << "\nwanted in a row: " << expected.join(", ").toStdString();
        if (found < 0)
            return std::exchange(m_entries, {});
        QStringList head = m_entries.first(found);
        m_entries.remove(0, found);
        return head;
    }
    QStringList take() {
        QMutexLocker lock(&m_mutex);
        return std::exchange(m_entries, {});
    }
    // Stopped from inside its callback when set.
    std::atomic<MarkdownFileWatcher *> stopOnChange{nullptr};

private:
    // Where the first run of `run` ends, or -1.
    qsizetype end(const QStringList &run) const {
        for (qsizetype i = 0; i + run.size() <= m_entries.size(); ++i)
            if (m_entries.mid(i, run.size()) == run)
                return i + run.size();
        return -1;
    }
    QMutex m_mutex;
    QWaitCondition m_changed;
    QStringList m_entries;
};

void writeFile(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly) {
    QFile file(path);
    ASSERT_TRUE(file.open(mode));
    file.write(bytes);
}

void run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForFinished(10000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

const QStringList retriedAndBack{"event fileTemporarilyUnavailable", "state retrying(1)", "state watchingFile",
                                 "event fileReattached"};

} // namespace

TEST(MarkdownFileWatcher, FollowsWritesAndSavesByRename) {
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.md");
    writeFile(path, "one\n");
    Recorder r;
    MarkdownFileWatcher watcher(path, fastPolicy, r.events(), r.states());
    watcher.start();
    r.waitFor({"state watchingFile"});

    struct Step {
        const char *name;
        std::function<void()> change;
        QStringList reports;
    };
    const Step steps[] = {
        {"write in place", [&] { writeFile(path, "two\n"); }, {"event fileChanged"}},
        {"append", [&] { writeFile(path, "more\n", QIODevice::Append); }, {"event fileChanged"}},
        {"sed -i",
         [&] {
             run("sed", {"-i", "s/two/three/", path});
         },
         retriedAndBack},
        {"temporary file renamed over it",
         [&] {
             writeFile(dir.filePath(".notes.md.tmp"), "four\n");
             ASSERT_EQ(std::rename(QFile::encodeName(dir.filePath(".notes.md.tmp")).constData(),
                                   QFile::encodeName(path).constData()),
                       0);
         },
         retriedAndBack},
        {"write after reattaching", [&] { writeFile(path, "five\n"); }, {"event fileChanged"}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const QStringList got = r.waitFor(step.reports);
        // Only the reports of this step: a save by rename reports no extra states.
        if (step.reports == retriedAndBack) {
            EXPECT_EQ(got.mid(got.indexOf("event fileTemporarilyUnavailable")), retriedAndBack);
        }
    }
}

TEST(MarkdownFileWatcher, DeletedFileIsGivenUpThenFoundAgain) {
    QTemporaryDir dir;
    const QString path = dir.filePath("gone.md");
    writeFile(path, "x");
    Recorder r;
    MarkdownFileWatcher watcher(path, fastPolicy, r.events(), r.states());
    watcher.start();
    r.waitFor({"state watchingFile"});

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(r.waitFor({"state watchingDirectory", "event fileUnavailable"}),
              (QStringList{"event fileTemporarilyUnavailable", "state retrying(1)", "state retrying(2)",
                           "state retrying(3)", "state watchingDirectory", "event fileUnavailable"}));

    writeFile(path, "back");
    r.waitFor({"state watchingFile", "event fileReattached"});
    writeFile(path, "again", QIODevice::Append);
    r.waitFor({"event fileChanged"});
}

TEST(MarkdownFileWatcher, DeletionWhileSomeoneHoldsTheFileOpen) {
    QTemporaryDir dir;
    const QString path = dir.filePath("held.md");
    writeFile(path, "x");
    QFile holder(path);
    ASSERT_TRUE(holder.open(QIODevice::ReadOnly));
    Recorder r;
    MarkdownFileWatcher watcher(path, fastPolicy, r.events(), r.states());
    watcher.start();
    r.waitFor({"state watchingFile"});
    ASSERT_TRUE(QFile::remove(path));
    r.waitFor({"event fileTemporarilyUnavailable", "state retrying(1)"});
}

TEST(MarkdownFileWatcher, MissingParentIsPolledUntilTheFileExists) {
    QTemporaryDir dir;
    const QString path = dir.filePath("later/deeper/plan.md");
    Recorder r;
    MarkdownFileWatcher watcher(path, fastPolicy, r.events(), r.states());
    watcher.start();
    EXPECT_EQ(r.waitFor({"state watchingDirectory", "event fileUnavailable"}),
              (QStringList{"state watchingDirectory", "event fileUnavailable"}));
    ASSERT_TRUE(QDir(dir.path()).mkpath("later/deeper"));
    writeFile(path, "# Plan");
    r.waitFor({"state watchingFile", "event fileReattached"});
}

TEST(MarkdownFileWatcher, StopFromInsideACallbackAndStartAgain) {
    QTemporaryDir dir;
    const QString path = dir.filePath("stop.md");
    writeFile(path, "x");
    Recorder r;
    MarkdownFileWatcher watcher(path, fastPolicy, r.events(), r.states());
    watcher.start();
    r.waitFor({"state watchingFile"});
    r.stopOnChange = &watcher;
    writeFile(path, "y");
    r.waitFor({"event fileChanged", "state stopped"});
    r.stopOnChange = nullptr;

    // Nothing more while stopped: a deletion and a write go unreported.
    ASSERT_TRUE(QFile::remove(path));
    writeFile(path, "z");
    watcher.stop();
    EXPECT_EQ(r.take(), (QStringList{"state stopped"}));

    watcher.start();
    r.waitFor({"state watchingFile"});
    writeFile(path, "w");
    r.waitFor({"event fileChanged"});
}

TEST(MarkdownFileWatcher, StopWhileARetryIsPendingEndsIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath("pending.md");
    writeFile(path, "x");
    Recorder r;
    // Long retry interval: the check is still pending when stop() comes.
    MarkdownFileWatcher watcher(path, {3, 300ms, 300ms}, r.events(), r.states());
    watcher.start();
    r.waitFor({"state watchingFile"});
    ASSERT_TRUE(QFile::remove(path));
    r.waitFor({"state retrying(1)"});
    watcher.stop();
    EXPECT_EQ(r.take(), (QStringList{"state stopped"}));
    writeFile(path, "back");
    watcher.start();
    r.waitFor({"state watchingFile"});
    writeFile(path, "more", QIODevice::Append);
    EXPECT_EQ(r.waitFor({"event fileChanged"}), (QStringList{"event fileChanged"}));
}

} // namespace markdownfilewatchertests
