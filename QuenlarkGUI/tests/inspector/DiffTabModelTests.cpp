// DiffTabModel over a fake fetcher: the large-diff rule at its edges, the
// request token against races and cancellation, failures and their logs;
// the file cards' line cap and texts; and DiffTabController deriving its
// request from the store.

#include "InspectorTestSupport.h"

#include "inspector/DiffTabController.h"
#include "inspector/DiffTabModel.h"

#include <gtest/gtest.h>

using namespace Quenlark;
using namespace inspectortest;
using devtoolstest::LogRecorder;
using devtoolstest::settle;
using devtoolstest::waitUntil;

namespace {

NodeDiffPatch sizedPatch(std::string path, std::size_t bytes) {
    NodeDiffPatch patch;
    patch.path = std::move(path);
    patch.operation = NodeDiffPatch::Operation::modify;
    patch.diff = std::string(bytes, 'x'); // text before any hunk: no lines
    return patch;
}

NodeDiffBundle bundleOf(std::size_t files, std::size_t totalBytes) {
    NodeDiffBundle bundle;
    for (std::size_t i = 0; i < files; ++i) {
        const std::size_t share = totalBytes / files + (i == 0 ? totalBytes % files : 0);
        bundle.patches.push_back(sizedPatch("f" + std::to_string(i), share));
    }
    return bundle;
}

UnifiedDiffFile fileWith(std::string path, std::optional<std::string> oldPath, UnifiedDiffFileStatus status) {
    UnifiedDiffFile file;
    file.path = std::move(path);
    file.oldPath = std::move(oldPath);
    file.status = status;
    return file;
}

// A file of `total` context lines split in hunks of `hunkSize`.
UnifiedDiffFile fileOfLines(std::int64_t total, std::int64_t hunkSize) {
    UnifiedDiffFile file = fileWith("src/main.c", std::nullopt, UnifiedDiffFileStatus::modified);
    for (std::int64_t start = 1; start <= total; start += hunkSize) {
        UnifiedDiffHunk hunk{start, hunkSize, start, hunkSize, "@@ -" + std::to_string(start) + " @@", {}};
        for (std::int64_t n = start; n < start + hunkSize && n <= total; ++n)
            hunk.lines.push_back({UnifiedDiffLine::Kind::context, "l", n, n});
        file.hunks.push_back(std::move(hunk));
    }
    return file;
}

struct DiffFixture {
    DiffFixture() { model.setLogSink(log.sink()); }
    void loadAndWait(DiffTabRequest request = {"r1", "review", 0}) {
        model.load(request);
        ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    }
    std::shared_ptr<FakeDiffFetcher> fetcher = std::make_shared<FakeDiffFetcher>();
    DiffTabModel model{fetcher};
    LogRecorder log;
};

} // namespace

TEST(DiffTabModel, EmptyFetcherLoadsNothing) {
    DiffTabModel model(std::make_shared<EmptyNodeDiffFetcher>());
    LogRecorder log;
    model.setLogSink(log.sink());
    model.load({"r1", "n", 0});
    settle();
    EXPECT_FALSE(model.isLoading());
    EXPECT_FALSE(model.hasError());
    EXPECT_TRUE(model.files().empty());
    EXPECT_EQ(model.totalBytes(), 0);
    EXPECT_FALSE(model.showLargeDiffWarning());
    EXPECT_TRUE(model.expandedFileIDs().empty());
    const auto loaded = log.named("Node diff loaded");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].metadata.at("bytes"), "0");
    EXPECT_EQ(loaded[0].metadata.at("file_count"), "0");
}

TEST(DiffTabModel, LargeDiffRuleAndOpenCards) {
    struct Case {
        const char *name;
        std::size_t files;
        std::size_t bytes;
        bool large;
        int open;
    };
    const std::vector<Case> cases = {
        {"50 files, 1,048,576 bytes", 50, 1048576, false, 3},
        {"51 files of one byte", 51, 51, true, 0},
        {"2 files, 1,048,577 bytes", 2, 1048577, true, 0},
        {"2 files", 2, 10, false, 2},
        {"4 files", 4, 10, false, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DiffFixture f;
        f.fetcher->replies.push_back({bundleOf(c.files, c.bytes)});
        f.loadAndWait();
        EXPECT_EQ(f.model.fileCount(), static_cast<int>(c.files));
        EXPECT_EQ(f.model.totalBytes(), static_cast<qint64>(c.bytes));
        EXPECT_EQ(f.model.showLargeDiffWarning(), c.large);
        EXPECT_EQ(f.model.expandedFileIDs().size(), c.open);
        if (c.open) {
            EXPECT_TRUE(f.model.isFileExpanded("f0"));
        }
    }
}

TEST(DiffTabModel, BinaryContentAndUnparsableBytesCount) {
    DiffFixture f;
    NodeDiffBundle bundle = bundleOf(1, 10);
    NodeDiffPatch logo = sizedPatch("logo.png", 5);
    logo.binaryContent = "aGVsbG8=";
    bundle.patches.push_back(logo);
    f.fetcher->replies.push_back({bundle});
    f.loadAndWait();
    EXPECT_EQ(f.model.totalBytes(), 10 + 5 + 8);
    auto *card = qobject_cast<DiffFileCard *>(f.model.fileObjects().at(1));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->binaryNote(), QStringLiteral("Binary file (5 B)"));
    // Closing a card by hand is replaced by the next load's choice.
    card->setExpanded(false);
    EXPECT_FALSE(f.model.isFileExpanded("logo.png"));
    f.fetcher->replies.push_back({bundle});
    f.loadAndWait();
    EXPECT_TRUE(f.model.isFileExpanded("logo.png"));
    EXPECT_EQ(f.fetcher->requests.size(), 2u); // the same request fetches again
}

TEST(DiffTabModel, OnlyTheNewestLoadIsApplied) {
    DiffFixture f;
    f.fetcher->replies.push_back({bundleOf(1, 1), std::chrono::milliseconds(80)});
    f.fetcher->replies.push_back({bundleOf(2, 2), std::chrono::milliseconds(10)});
    f.model.load({"r1", "review", 0});
    f.model.load({"r1", "review", 1});
    ASSERT_TRUE(waitUntil([&] { return f.fetcher->answered == 1; }));
    EXPECT_EQ(f.model.fileCount(), 2);
    EXPECT_FALSE(f.model.isLoading());
    ASSERT_TRUE(waitUntil([&] { return f.fetcher->answered == 2; }));
    settle();
    EXPECT_EQ(f.model.fileCount(), 2);
    EXPECT_EQ(f.log.named("Node diff loaded").size(), 1u);

    // Cancelled while the fetch runs: the fetch's answer only ends the load.
    f.fetcher->replies.push_back({bundleOf(5, 5), std::chrono::milliseconds(30)});
    f.model.load({"r1", "review", 2});
    EXPECT_TRUE(f.model.isLoading());
    f.model.cancelLoad();
    ASSERT_TRUE(waitUntil([&] { return f.fetcher->answered == 3; }));
    settle();
    EXPECT_FALSE(f.model.isLoading());
    EXPECT_EQ(f.model.fileCount(), 2);
    EXPECT_EQ(f.log.named("Node diff loaded").size(), 1u);
}

TEST(DiffTabModel, FailuresClearTheFilesAndMapTheirErrors) {
    struct Case {
        const char *name;
        NodeDiffFailure failure;
        DevToolsClientError::Case kind;
        QString message;
    };
    const std::vector<Case> cases = {
        {"too large", CallError(QuenlarkError::cli("diff of node review is over the limit (error.DiffTooLarge)")),
         DevToolsClientError::Case::diffTooLarge, "Diff is too large to render."},
        {"dev-tools error as it is", DevToolsClientError::make(DevToolsClientError::Case::diffTooLarge, "Too big."),
         DevToolsClientError::Case::diffTooLarge, "Too big."},
        {"transport", CallError::transport(7, "connection refused"), DevToolsClientError::Case::network,
         "Network error: connection refused"},
        {"no code", CallError(QuenlarkError::cli("exit status 2")), DevToolsClientError::Case::unknown, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DiffFixture f;
        f.fetcher->replies.push_back({bundleOf(2, 2)});
        f.loadAndWait();
        ASSERT_EQ(f.model.fileCount(), 2);
        f.fetcher->replies.push_back({std::unexpected(c.failure)});
        f.loadAndWait();
        ASSERT_TRUE(f.model.lastError());
        EXPECT_EQ(f.model.lastError()->kind(), c.kind);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(f.model.errorMessage(), c.message);
        }
        EXPECT_EQ(f.model.fileCount(), 0);
        EXPECT_TRUE(f.model.expandedFileIDs().empty());
        EXPECT_EQ(f.model.totalBytes(), 0);
        EXPECT_FALSE(f.model.showLargeDiffWarning());
        EXPECT_EQ(f.log.named("Node diff too large").size(), c.kind == DevToolsClientError::Case::diffTooLarge);
    }
}

TEST(DiffTabModel, AReloadKeepsExpandRemainingOfTheSameFile) {
    DiffFixture f;
    const auto cardAt = [&](int i) { return qobject_cast<DiffFileCard *>(f.model.fileObjects().at(i)); };
    f.fetcher->replies.push_back({bundleOf(2, 20)});
    f.loadAndWait();
    cardAt(0)->setShowRemainingLines(true);
    // The same files again: the first card still shows all its lines.
    f.fetcher->replies.push_back({bundleOf(2, 20)});
    f.loadAndWait();
    EXPECT_TRUE(cardAt(0)->showRemainingLines());
    EXPECT_FALSE(cardAt(1)->showRemainingLines());
    // Another file in its place starts capped.
    NodeDiffBundle other;
    other.patches.push_back(sizedPatch("g0", 10));
    f.fetcher->replies.push_back({other});
    f.loadAndWait();
    EXPECT_FALSE(cardAt(0)->showRemainingLines());
}

TEST(DiffFileCard, LineCapAndBudget) {
    EXPECT_EQ(visibleDiffHunks(fileOfLines(2000, 100), false).size(), 20u);
    EXPECT_EQ(hiddenDiffLineCount(fileOfLines(2000, 100), false), 0);
    const UnifiedDiffFile over = fileOfLines(2001, 100);
    EXPECT_EQ(hiddenDiffLineCount(over, false), 1001);
    EXPECT_EQ(hiddenDiffLineCount(over, true), 0);
    // The budget of 1,000 ends at a hunk boundary: the next hunks are left out.
    EXPECT_EQ(visibleDiffHunks(over, false).size(), 10u);
    // It ends inside a hunk: that hunk is cut and keeps its header and counts.
    const auto cut = visibleDiffHunks(fileOfLines(2400, 300), false);
    ASSERT_EQ(cut.size(), 4u);
    EXPECT_EQ(cut[3].lines.size(), 100u);
    EXPECT_EQ(cut[3].oldCount, 300);
    EXPECT_EQ(cut[3].id(), fileOfLines(2400, 300).hunks[3].id());
    EXPECT_EQ(visibleDiffHunks(fileOfLines(2400, 300), true).size(), 8u);
    UnifiedDiffFile binary = over;
    binary.isBinary = true;
    EXPECT_TRUE(visibleDiffHunks(binary, false).empty());
    EXPECT_EQ(hiddenDiffLineCount(binary, false), 0);
}

TEST(DiffFileCard, TextsAndIdentifiers) {
    const std::vector<std::pair<std::int64_t, std::string>> sizes = {
        {0, "0 B"},     {1023, "1023 B"},     {1024, "1 KB"},   {1535, "1 KB"},
        {2048, "2 KB"}, {1048575, "1023 KB"}, {1048576, "1 MB"}};
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(binarySizeText(bytes), text) << bytes;
    EXPECT_EQ(diffAccessibilitySuffix("src/main.c"), "src_main_c");
    EXPECT_EQ(diffAccessibilitySuffix("a.txt->b.txt"), "a_txt__b_txt");
    EXPECT_EQ(diffAccessibilitySuffix("доc 1-2"), "доc_1_2");
    EXPECT_EQ(diffAccessibilitySuffix(""), "");
    using K = UnifiedDiffLine::Kind;
    EXPECT_EQ(diffLineAccessibilityLabel({K::addition, "", std::nullopt, std::nullopt}), "line unknown added");
    EXPECT_EQ(diffLineAccessibilityLabel({K::context, "", 4, std::nullopt}), "line 4 context");
    EXPECT_EQ(diffLineAccessibilityLabel({K::deletion, "", 7, std::nullopt}), "line 7 removed");

    DiffFileCard card(fileWith("b.txt", "a.txt", UnifiedDiffFileStatus::renamed), nullptr);
    EXPECT_TRUE(card.showsRenameOrigin());
    EXPECT_EQ(card.accessibilitySuffix(), QStringLiteral("a_txt__b_txt"));
    DiffFileCard modified(fileWith("b.txt", "a.txt", UnifiedDiffFileStatus::modified), nullptr);
    EXPECT_FALSE(modified.showsRenameOrigin());
    DiffFileCard emptyOrigin(fileWith("b.txt", "", UnifiedDiffFileStatus::renamed), nullptr);
    EXPECT_FALSE(emptyOrigin.showsRenameOrigin());
}

TEST(DiffTabController, LoadsTheSelectedTaskNodesRequest) {
    StoreFixture s(std::nullopt);
    auto fetcher = std::make_shared<FakeDiffFetcher>();
    DiffTabController controller(&s.store, fetcher);
    controller.appeared();
    EXPECT_FALSE(controller.hasRequest());
    EXPECT_TRUE(fetcher->requests.empty());
    s.store.selectNode(2);
    EXPECT_TRUE(controller.hasRequest());
    ASSERT_EQ(fetcher->requests, std::vector<std::string>{"r1|review|0"}); // no iteration: 0
    s.push(0);                                                             // an iteration of 0 is the same request
    EXPECT_EQ(fetcher->requests.size(), 1u);
    s.push(-3); // negative: 0 as well
    EXPECT_EQ(fetcher->requests.size(), 1u);
    s.push(2);
    EXPECT_EQ(fetcher->requests.back(), "r1|review|2");
    s.store.selectNode(3); // no task: unavailable, nothing loaded
    EXPECT_FALSE(controller.hasRequest());
    EXPECT_EQ(fetcher->requests.size(), 2u);
    controller.disappeared();
    s.store.selectNode(2);
    EXPECT_EQ(fetcher->requests.size(), 2u); // off screen: no load
    controller.appeared();
    EXPECT_EQ(fetcher->requests.size(), 3u); // every appearance loads
}
