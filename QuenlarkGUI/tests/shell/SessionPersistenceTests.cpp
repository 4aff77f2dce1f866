// The session persistence file, the application-support location, and the
// toast of a session save that failed.
#include "shell/AppModel.h"
#include "shell/SessionPersistence.h"
#include "shell/SessionTabFile.h"

#include "notifications/AppNotifications.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Quenlark;

namespace {

QByteArray readAll(const QString &path) {
    // A file that cannot be opened gives the same empty result as an empty one, so callers that
    // must tell them apart check existence as well.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs it. A failed assertion leaves only this helper, and the
// calling test goes on.
void writeAll(const QString &path, const QByteArray &data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

} // namespace

TEST(SessionPersistence, RoundTripAndPrivateFile) {
    QTemporaryDir dir;
    // The parent folder does not exist yet: opening the store has to create it.
    const QString path = dir.filePath("nested/app.sqlite");
    auto store = SessionPersistence::open(path.toStdString());
    ASSERT_TRUE(store);
    EXPECT_TRUE(QDir(dir.filePath("nested")).exists());
    // A key that was not saved reads as "[]", while a saved empty string reads back as "", so the
    // two stay distinct.
    EXPECT_EQ(store->value("/w/a"), "[]");
    ASSERT_TRUE(store->setValue("/w/a", R"([{"id":"t1"}])"));
    ASSERT_TRUE(store->setValue("/w/b", ""));
    // Values are plain strings to the store: this one is not valid JSON and must still come back
    // unchanged.
    ASSERT_TRUE(store->setValue("/w/a", "[]x"));
    EXPECT_EQ(store->value("/w/a"), "[]x");
    EXPECT_EQ(store->value("/w/b"), "");
    // Another store on the same file reads the latest content.
    auto other = SessionPersistence::open(path.toStdString());
    EXPECT_EQ(other->value("/w/b"), "");
    const QJsonObject object = QJsonDocument::fromJson(readAll(path)).object();
    // Three writes to two keys leave two members, since the second write to /w/a replaces the
    // first.
    EXPECT_EQ(object.size(), 2);
    struct stat info {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &info), 0);
    // The mask drops the file type bits. What remains must be read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SessionPersistence, UnreadableFileIsKeptAsideBeforeTheNextWrite) {
    struct Case {
        const char *name;
        QByteArray contents;
        bool keptAside;
    };
    // One member that is not a string makes the whole file count as unreadable. An empty file
    // holds nothing worth keeping, so it is replaced without a copy.
    for (const Case &c : std::initializer_list<Case>{{"not json", "{\"a\": ", true},
                                                     {"non-string member", "{\"a\": 1}", true},
                                                     {"array", "[]", true},
                                                     {"empty", "", false}}) {
        QTemporaryDir dir;
        const QString path = dir.filePath("app.sqlite");
        writeAll(path, c.contents);
        auto store = SessionPersistence::open(path.toStdString());
        // A fixed stamp makes the name of the kept file predictable. Setting it after open() is
        // early enough, because the file is moved aside only by the write below.
        store->timestamp = [] { return std::string("T1"); };
        EXPECT_EQ(store->value("a"), "[]") << c.name;
        ASSERT_TRUE(store->setValue("k", "v")) << c.name;
        // The new file starts from nothing: in the "non-string member" case a is found only in the
        // file kept aside.
        EXPECT_EQ(QJsonDocument::fromJson(readAll(path)).object(), (QJsonObject{{"k", "v"}})) << c.name;
        EXPECT_EQ(QFile::exists(path + ".corrupt-T1"), c.keptAside) << c.name;
        if (c.keptAside) {
            EXPECT_EQ(readAll(path + ".corrupt-T1"), c.contents) << c.name;
        }
    }
}

// A FIFO in the file's place is neither read nor waited on (the window would
// hang); like a file past 64 MiB, it is kept aside by the next write.
TEST(SessionPersistence, AFifoIsNotWaitedOn) {
    QTemporaryDir dir;
    const QString path = dir.filePath("app.sqlite");
    // Nothing opens the other end, so a plain blocking open for reading would hang the test here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    auto store = SessionPersistence::open(path.toStdString());
    store->timestamp = [] { return std::string("T1"); };
    EXPECT_EQ(store->value("a"), "[]");
    ASSERT_TRUE(store->setValue("k", "v"));
    EXPECT_EQ(QJsonDocument::fromJson(readAll(path)).object(), (QJsonObject{{"k", "v"}}));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path + ".corrupt-T1").constData(), &info), 0);
    // What was kept aside is still a FIFO, so it was moved and not read into a copy.
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(AppSupportPath, ExplicitEnvironmentAndDefault) {
    QTemporaryDir dir;
    const QString explicitFile = dir.filePath("x/y/store.json");
    // An explicit path is used as given, and its missing parent folders are created.
    EXPECT_EQ(appSupportDatabasePath(explicitFile.toStdString(), {}), explicitFile.toStdString());
    EXPECT_TRUE(QDir(dir.filePath("x/y")).exists());

    const QString support = dir.filePath("support");
    // The variable names a folder, to which the file name is added.
    EXPECT_EQ(appSupportDatabasePath(std::nullopt, {{"QUENLARK_APP_SUPPORT", support}}),
              (support + "/app.sqlite").toStdString());
    EXPECT_TRUE(QDir(support).exists());

    QStandardPaths::setTestModeEnabled(true); // keeps the user's data directory out of it
    // An empty variable counts as unset and leads to the default location.
    const auto fallback = appSupportDatabasePath(std::nullopt, {{"QUENLARK_APP_SUPPORT", ""}});
    ASSERT_TRUE(fallback);
    EXPECT_TRUE(QString::fromStdString(*fallback).endsWith("/Quenlark/app.sqlite"));

    // A file where the directory should be: no path, so no store.
    writeAll(dir.filePath("blocked"), "x");
    EXPECT_EQ(appSupportDatabasePath(std::nullopt, {{"QUENLARK_APP_SUPPORT", dir.filePath("blocked/sub")}}),
              std::nullopt);
    // Without a usable location the application has no store, yet it still reports itself ready.
    const App app(std::nullopt, {{"QUENLARK_APP_SUPPORT", dir.filePath("blocked/sub")}});
    EXPECT_EQ(app.persistenceStore(), nullptr);
    EXPECT_EQ(app.readiness(), App::Readiness::ready);
    const App working(std::nullopt, {{"QUENLARK_APP_SUPPORT", support}});
    ASSERT_NE(working.persistenceStore(), nullptr);
    EXPECT_EQ(working.persistenceStore()->path(), (support + "/app.sqlite").toStdString());
}

// A writer killed with SIGKILL at arbitrary points of its writes: the file
// always reads whole, with the last counter it reported or one just after,
// and the next writer goes on from there.
TEST(SessionPersistence, KilledWritersLeaveAReadableFileTheNextOneGoesOnFrom) {
    QTemporaryDir dir;
    const QString path = dir.filePath("app.sqlite");
    long reported = 0;
    for (int round = 0; round < 8; ++round) {
        QProcess writer;
        writer.start(QString::fromUtf8(QUENLARK_PERSISTENCE_WRITER), {path});
        ASSERT_TRUE(writer.waitForStarted(10000));
        QList<QByteArray> lines;
        // Each round waits for one more line before the kill: round 0 for START and two counters,
        // round 7 for ten lines.
        while (lines.size() < 3 + round) {
            ASSERT_TRUE(writer.waitForReadyRead(20000)) << "round " << round;
            while (writer.canReadLine())
                lines << writer.readLine().trimmed();
        }
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(10000));
        // Output is drained only after the process has ended, so counters printed between the last
        // read and the kill are included. Splitting can leave empty pieces, which the loop below
        // skips.
        lines << writer.readAllStandardOutput().split('\n');
        // The writer started from what the killed one before it had saved.
        EXPECT_EQ(lines.front(), "START " + QByteArray::number(static_cast<qlonglong>(reported)));
        long last = reported;
        for (const QByteArray &line : lines)
            if (!line.isEmpty() && !line.startsWith("START"))
                last = line.toLong();

        auto store = SessionPersistence::open(path.toStdString());
        ASSERT_NE(store, nullptr);
        const std::string saved = store->value("counter");
        // At least two counters were printed, each after its save, so a missing key would mean a
        // lost write.
        ASSERT_NE(saved, "[]") << "round " << round;
        const long counter = std::stol(saved);
        // The writer prints a counter after saving it. If it is killed between the two with 41
        // printed last, the file already holds 42.
        EXPECT_GE(counter, last);
        EXPECT_LE(counter, last + 1);
        // The large value is written first: it belongs to this counter or the next.
        const std::string bulk = store->value("bulk");
        const std::string filler(256 * 1024, 'x');
        // A kill between the two saves leaves the bulk of 42 beside counter 41.
        EXPECT_TRUE(bulk == filler + std::to_string(counter) || bulk == filler + std::to_string(counter + 1));
        // The next writer resumes from the saved counter, which may be one above the last printed.
        reported = counter;
    }
    // Checked over all rounds: no store found the file unreadable and set it aside.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*corrupt*")}).isEmpty());
}

TEST(SessionPersistence, AFailedSaveIsToldOnceUntilASaveSucceedsAgain) {
    // A storage whose failure can be switched on and off. The test keeps its own pointer to it, so
    // it can flip the flag beneath the reporting wrapper.
    struct FullDisk final : SessionTabStorage {
        bool full = true;
        std::string value(const std::string &) override { return "[]"; }
        std::expected<void, std::string> setValue(const std::string &, const std::string &) override {
            if (full)
                return std::unexpected(std::string("No space left on device"));
            return {};
        }
    };
    auto disk = std::make_shared<FullDisk>();
    AppNotifications notifications(nullptr);
    const auto storage = sessionStorageReportingFailures(disk, &notifications);
    ASSERT_TRUE(storage);
    // The wrapper still returns the failure to its caller, whether or not it shows a toast.
    EXPECT_FALSE(storage->setValue("/w/a", "[1]"));
    EXPECT_FALSE(storage->setValue("/w/a", "[1,2]")); // the next change tries again, quietly
    ASSERT_EQ(notifications.toasts().size(), 1u);
    // This reference points into the live list, so it is used up before the later failure adds a
    // second toast.
    const GUIToast &toast = notifications.toasts()[0];
    EXPECT_EQ(toast.title, QStringLiteral("Session not saved"));
    EXPECT_EQ(toast.message, QStringLiteral("No space left on device. It is saved again with the next change."));
    EXPECT_EQ(toast.level, GUINotificationLevel::error);

    disk->full = false;
    // A success adds no toast, but it ends the run of failures, so the next failure is told again.
    EXPECT_TRUE(storage->setValue("/w/a", "[1,2,3]"));
    EXPECT_EQ(notifications.toasts().size(), 1u);
    disk->full = true;
    EXPECT_FALSE(storage->setValue("/w/a", "[1,2,3,4]"));
    EXPECT_EQ(notifications.toasts().size(), 2u);
}
