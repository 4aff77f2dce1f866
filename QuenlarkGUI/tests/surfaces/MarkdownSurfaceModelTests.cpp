// The markdown surface model and its registry over real files: reading,
// the unavailable states with their reasons, following the watcher's events,
// and when the registry keeps or replaces a surface's model.
#include "surfaces/MarkdownSurfaceRegistry.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

#include <cstdio>

namespace markdownsurfacemodeltests {

using namespace Quenlark;
using namespace std::chrono_literals;
using Availability = MarkdownSurfaceModel::Availability;

namespace {

constexpr MarkdownFileWatcherRetryPolicy quickRetryPolicy{3, 60ms, 120ms};

void writeMarkdownFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

bool waitUntil(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 5000); }

} // namespace

TEST(MarkdownSurfaceModel, ReadsOrSaysWhyNot) {
    QTemporaryDir dir;
    struct Case {
        const char *name;
        QByteArray bytes;
        bool create;
        Availability availability;
        QString message;
        QString content;
        bool fifo = false; // a FIFO in the file's place, which nobody writes
    };
    const Case cases[] = {
        {"text", "# Hi\n", true, Availability::Available, "", "# Hi\n"},
        {"empty file", "", true, Availability::Available, "", ""},
        {"missing", "", false, Availability::Unavailable, "File unavailable", ""},
        {"not UTF-8", "ok \xff\xfe", true, Availability::Unavailable, "The file is not valid UTF-8 text.", ""},
        {"above 5 MiB", QByteArray(5 * 1024 * 1024 + 1, 'a'), true, Availability::Unavailable,
         "The file is 5.0 MiB, more than the 5 MiB a markdown surface shows.", ""},
        {"a FIFO", "", false, Availability::Unavailable, "The path is not a regular file.", "", true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString("f%1.md").arg(++n));
        if (c.create)
            writeMarkdownFile(path, c.bytes);
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        MarkdownSurfaceModel model("S", path, quickRetryPolicy);
        EXPECT_EQ(model.availability(), Availability::Loading);
        model.reload(true);
        ASSERT_TRUE(waitUntil([&] { return !model.loading(); }));
        EXPECT_EQ(model.availability(), c.availability);
        EXPECT_EQ(model.availabilityMessage(), c.message);
        EXPECT_EQ(model.content(), c.content);
        EXPECT_EQ(model.lastLoadedAt().isValid(), c.availability == Availability::Available);
    }
}

TEST(MarkdownSurfaceModel, FollowsTheFileThroughItsWatcher) {
    QTemporaryDir dir;
    const QString path = dir.filePath("live.md");
    writeMarkdownFile(path, "one");
    MarkdownSurfaceRegistry registry(quickRetryPolicy);
    MarkdownSurfaceModel *model = registry.model("S1", path);
    ASSERT_TRUE(waitUntil([&] {
        return model->content() == "one" && model->watcherState().kind == MarkdownFileWatcherState::Kind::watchingFile;
    }));

    writeMarkdownFile(path, "two");
    ASSERT_TRUE(waitUntil([&] { return model->content() == "two"; }));

    // A save by rename: retrying for a moment, then the new text.
    QSignalSpy availability(model, &MarkdownSurfaceModel::availabilityChanged);
    writeMarkdownFile(dir.filePath("tmp"), "three");
    ASSERT_EQ(std::rename(QFile::encodeName(dir.filePath("tmp")).constData(), QFile::encodeName(path).constData()), 0);
    // The new text can arrive while the watcher still reports the replaced
    // file as gone, so the surface settles on available rather than being so
    // at the first read.
    ASSERT_TRUE(waitUntil([&] { return model->content() == "three"; }));
    EXPECT_TRUE(waitUntil([&] { return model->availability() == Availability::Available; }));
    EXPECT_EQ(model->content(), "three");

    // Not UTF-8: unavailable, old text kept; a later good write shows again.
    writeMarkdownFile(path, "\xff");
    ASSERT_TRUE(waitUntil([&] { return model->availability() == Availability::Unavailable; }));
    EXPECT_EQ(model->content(), "three");
    writeMarkdownFile(path, "four");
    ASSERT_TRUE(waitUntil([&] { return model->content() == "four"; }));
    EXPECT_EQ(model->availability(), Availability::Available);

    // Deleted for good: retrying with the old text, then empty and unavailable.
    // The retrying state may pass before a poll sees it on a loaded machine,
    // so its text is read when the state is entered.
    std::optional<QString> textWhileRetrying;
    QObject::connect(model, &MarkdownSurfaceModel::availabilityChanged, model, [&] {
        if (model->availability() == Availability::Retrying && !textWhileRetrying)
            textWhileRetrying = model->content();
    });
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(waitUntil([&] { return textWhileRetrying.has_value(); }));
    EXPECT_EQ(*textWhileRetrying, "four");
    ASSERT_TRUE(waitUntil([&] { return model->availability() == Availability::Unavailable; }));
    EXPECT_EQ(model->content(), "");
    EXPECT_EQ(model->availabilityMessage(), "File unavailable");
    writeMarkdownFile(path, "five");
    ASSERT_TRUE(waitUntil([&] { return model->content() == "five"; }));
}

TEST(MarkdownSurfaceRegistry, KeepsOrReplacesASurfacesModel) {
    QTemporaryDir dir;
    writeMarkdownFile(dir.filePath("a.md"), "a");
    writeMarkdownFile(dir.filePath("b.md"), "b");
    MarkdownSurfaceRegistry registry(quickRetryPolicy);
    QSignalSpy released(&registry, &MarkdownSurfaceRegistry::webViewReleaseRequested);

    MarkdownSurfaceModel *first = registry.model("S", dir.filePath("a.md"));
    EXPECT_EQ(first->filePath(), QDir::cleanPath(dir.filePath("a.md")));
    for (const QString &same : {dir.path() + "/./a.md", dir.path() + "//a.md", dir.path() + "/sub/../a.md"})
        EXPECT_EQ(registry.model("S", same), first) << same.toStdString();
    EXPECT_EQ(released.count(), 1);

    QPointer<MarkdownSurfaceModel> old = first;
    MarkdownSurfaceModel *second = registry.model("S", dir.filePath("b.md"));
    EXPECT_NE(second, first);
    EXPECT_EQ(released.count(), 2);
    EXPECT_EQ(old->watcherState(), MarkdownFileWatcherState::stopped());
    ASSERT_TRUE(waitUntil([&] { return second->availability() == Availability::Available; }));
    EXPECT_EQ(second->content(), "b");
    ASSERT_TRUE(waitUntil([&] { return old.isNull(); }));

    // Another surface, a missing file: unavailable, then shown once created.
    MarkdownSurfaceModel *missing = registry.model("T", dir.filePath("later.md"));
    ASSERT_TRUE(waitUntil([&] { return missing->availability() == Availability::Unavailable; }));
    writeMarkdownFile(dir.filePath("later.md"), "now");
    ASSERT_TRUE(waitUntil([&] { return missing->content() == "now"; }))
        << missing->watcherStateText().toStdString() << " " << int(missing->availability());

    registry.removeSurface("S");
    EXPECT_EQ(registry.existingModel("S"), nullptr);
    EXPECT_EQ(released.count(), 4);
    EXPECT_EQ(registry.count(), 1);
}

} // namespace markdownsurfacemodeltests
