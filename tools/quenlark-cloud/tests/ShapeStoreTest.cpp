// The shape log served as spans of its text: every way of cutting a log into
// responses gives JSON arrays whose messages, joined, are the whole log in order.
#include "ShapeStore.h"

#include <gtest/gtest.h>

using namespace quenlark::cloud;
using nlohmann::json;

namespace {

const std::string upToDateText = R"({"headers":{"control":"up-to-date"}})";

// A store whose workflow_runs log holds `rows` inserts, then an update and a delete.
void fill(ShapeStore &store, size_t rows, size_t padding) {
    for (size_t i = 0; i < rows; ++i)
        store.upsert("workflow_runs",
                     json{{"run_id", "r" + std::to_string(i)}, {"padding", std::string(padding, 'p')}});
    store.upsert("workflow_runs", json{{"run_id", "r0"}, {"status", "done"}});
    store.remove("workflow_runs", "r1");
}

// The operation and key of each message, in order.
std::vector<std::string> summary(const json &messages) {
    std::vector<std::string> out;
    for (const json &m : messages)
        out.push_back(m["headers"].value("operation", m["headers"].value("control", "?")) + " " +
                      m.value("key", std::string()));
    return out;
}

} // namespace

TEST(ShapeLogSlices, EveryChunkingServesTheWholeLogInOrder) {
    struct Case {
        const char *name;
        size_t rows, padding;
    };
    // Rows of 1.5 MB fill a log block after two, so responses join spans of several blocks.
    const Case cases[] = {{"small rows", 7, 10}, {"rows across log blocks", 5, 1500000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShapeStore store("h");
        fill(store, c.rows, c.padding);
        const ShapeTable &table = *store.table("workflow_runs");
        const size_t size = table.log.size();
        ASSERT_EQ(size, c.rows + 2);
        const json whole = json::parse(store.slice(table, 0, size).body.flatten());
        ASSERT_EQ(whole.size(), size + 1);
        EXPECT_EQ(summary(whole).front(), R"(insert "public"."workflow_runs"/"r0")");
        EXPECT_EQ(summary(whole)[size - 2], R"(update "public"."workflow_runs"/"r0")");
        EXPECT_EQ(summary(whole)[size - 1], R"(delete "public"."workflow_runs"/"r1")");
        EXPECT_EQ(whole.back().dump(), upToDateText);

        for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size, size + 5}) {
            SCOPED_TRACE(chunk);
            json joined = json::array();
            size_t position = 0;
            for (bool upToDate = false; !upToDate;) {
                const ShapeSlice slice = store.slice(table, position, chunk);
                const std::string text = slice.body.flatten();
                EXPECT_EQ(slice.body.size(), text.size());
                const json part = json::parse(text, nullptr, false);
                ASSERT_FALSE(part.is_discarded()) << text.substr(0, 200);
                upToDate = slice.upToDate;
                EXPECT_EQ(part.size(), slice.rowMessages + (upToDate ? 1 : 0));
                for (const json &m : part)
                    joined.push_back(m);
                position = *ShapeStore::parseOffset(slice.offset);
                ASSERT_LE(position, size);
            }
            EXPECT_EQ(joined, whole);
        }
        EXPECT_EQ(store.slice(table, size, 3).body.flatten(), "[" + upToDateText + "]");
    }
}

// A response being sent keeps its text when the log starts over under it.
TEST(ShapeLogSlices, AResponseKeepsItsTextWhenTheLogStartsOver) {
    ShapeStore store("h");
    fill(store, 4, 100);
    const ShapeSlice slice = store.slice(*store.table("workflow_runs"), 1, 2);
    const std::string before = slice.body.flatten();
    store.rotateHandle("workflow_runs", RefetchMode::Status409);
    fill(store, 9, 200);
    EXPECT_EQ(slice.body.flatten(), before);
    EXPECT_EQ(summary(json::parse(before)), (std::vector<std::string>{R"(insert "public"."workflow_runs"/"r1")",
                                                                      R"(insert "public"."workflow_runs"/"r2")"}));
}
