/*
 * Checks how cron schedules, SQL tables, columns and results, and search results are read from
 * JSON and written back. Many cases sit in tables of JSON text with expected values, and the text
 * is often added to the failure message to show which row broke. The cron decoder accepts several
 * spellings and types for a field, while the SQL and search models mostly reject a wrong type. One
 * test takes its rows from a live SQLite database, so the column decoder is also checked against
 * real output.
 */
#include "ModelTestSupport.h"
#include "foundation/SHA256.h"
#include "models/CronSchedule.h"
#include "models/ModelList.h"
#include "models/SQLCellValue.h"
#include "models/SQLResult.h"
#include "models/SQLTableInfo.h"
#include "models/SQLTableSchema.h"
#include "models/SearchResult.h"
#include "models/SearchScope.h"

#include <sqlite3.h>

#include <memory>

using namespace Quenlark;

using nlohmann::json;

namespace {

// The expected form is the 5 characters of "cron-" and the 64 lowercase hex digits of a SHA-256
// hash. The search for other characters starts at 5 because the prefix itself is not hex.
bool isFallbackId(const std::string &id) {
    return id.size() == 5 + 64 && id.starts_with("cron-") &&
           id.find_first_not_of("0123456789abcdef", 5) == std::string::npos;
}

} // namespace

TEST(CronFallbackId, StableHashOfTrimmedPatternAndPath) {
    const std::string expected =
        "cron-" + sha256HexString(SHA256::hash(std::string_view("quenlark.cronschedule.fallback.v1\n"
                                                                "pattern=9:0 * * * *\n"
                                                                "workflowPath=6:wf.tsx\n")));
    // Both values are trimmed before hashing, leaving 9 and 6 bytes, so blanks around them do not
    // change the id.
    EXPECT_EQ(cronFallbackId(" 0 * * * *\n", "\twf.tsx "), expected);
    // When both are blank the result is empty, not the hash of two empty fields. The decoder
    // relies on this to notice that it has no id.
    EXPECT_EQ(cronFallbackId("", "  "), "");
    // An empty field is written with length 0, so pattern-only and path-only ids differ.
    EXPECT_NE(cronFallbackId("x", ""), cronFallbackId("", "x"));
    EXPECT_TRUE(isFallbackId(cronFallbackId("", "x")));
}

TEST(CronScheduleDecoding, FallbackAndExplicitIds) {
    const std::string nested = R"({"schedule":{"cron":"0 * * * *"},"workflow":{"path":"wf.tsx"}})";
    const CronSchedule first = decodeOk<CronSchedule>(nested);
    EXPECT_EQ(first.pattern, "0 * * * *");
    EXPECT_EQ(first.workflowPath, "wf.tsx");
    EXPECT_TRUE(first.enabled);
    EXPECT_EQ(first.id, cronFallbackId("0 * * * *", "wf.tsx"));
    // Decoding the same JSON again must give the same id, since nothing else identifies a schedule
    // that arrives without one.
    EXPECT_EQ(decodeOk<CronSchedule>(nested).id, first.id);

    const std::string fallback = cronFallbackId("p", "w");
    // Numbers and booleans become text, and an object is ignored as an id. A blank id lets cron_id
    // through, but a blank cronId does not let scheduleId through and ends in the fallback, while
    // a null cronId does. An accepted id keeps its surrounding blanks, as " s1 " shows.
    const std::pair<const char *, std::string> cases[] = {
        {R"({"id":17})", "17"},
        {R"({"id":true})", "true"},
        {R"({"id":"  ","cron_id":"c2","pattern":"p","path":"w"})", "c2"},
        {R"({"cronId":" ","scheduleId":"s1","pattern":"p","path":"w"})", fallback},
        {R"({"cronId":null,"scheduleID":"s1"})", "s1"},
        {R"({"scheduleId":" s1 "})", " s1 "},
        {R"({"cron":"p","path":"w"})", fallback},
        {R"({"cronExpression":"p","workflowFile":"w","id":{"x":1}})", fallback},
    };
    for (const auto &[text, id] : cases)
        EXPECT_EQ(decodeOk<CronSchedule>(text).id, id) << text;

    // The pattern is blank and there is no path, so the fallback id is empty and decoding fails
    // with an error that points at id.
    const DecodingError error = decodeFails<CronSchedule>(R"({"enabled":false,"pattern":"  ","error":"x"})");
    EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
    EXPECT_EQ(error.debugDescription(), "CronSchedule id resolved to an empty string");
    EXPECT_EQ(error.codingPath().back().stringValue, "id");
    decodeFails<CronSchedule>("[]");
}

TEST(CronScheduleDecoding, LenientFields) {
    // A blank or unusable value gives way to the next spelling: cron_pattern replaces the blank
    // pattern and also wins over the schedule string. The number 42 becomes a text path. An
    // enabled value of "maybe" is passed over, so isEnabled decides if present, and otherwise the
    // schedule counts as enabled.
    const struct {
        const char *json;
        const char *pattern;
        const char *path;
        bool enabled;
    } cases[] = {
        {R"({"id":"c","schedule":{"expression":"*/5 * * * *"}})", "*/5 * * * *", "", true},
        {R"({"id":"c","pattern":" ","cron_pattern":"1 2 * * *","schedule":"0 0 * * *"})", "1 2 * * *", "", true},
        {R"({"id":"c","schedule":"@daily","workflow_path":42})", "@daily", "42", true},
        {R"({"id":"c","workflow":{"entryFile":"a.tsx"},"is_enabled":"no"})", "", "a.tsx", false},
        {R"({"id":"c","enabled":"maybe","isEnabled":0})", "", "", false},
        {R"({"id":"c","enabled":"maybe"})", "", "", true},
        {R"({"id":"c","enabled":"TRUE","pattern":[1]})", "", "", true},
    };
    for (const auto &c : cases) {
        const CronSchedule cron = decodeOk<CronSchedule>(c.json);
        EXPECT_EQ(cron.pattern, c.pattern) << c.json;
        EXPECT_EQ(cron.workflowPath, c.path) << c.json;
        EXPECT_EQ(cron.enabled, c.enabled) << c.json;
    }

    // Times may be ISO text, digits in a string or plain numbers. The unusable nextRunAtMs "x" is
    // skipped and next_run_at is read instead.
    const CronSchedule timed = decodeOk<CronSchedule>(
        R"({"id":"c","createdAt":"2024-01-02T03:04:05.678Z","last_run_at":"1700000000000","nextRunAtMs":"x",
            "next_run_at":"2024-01-02T03:04:05Z"})");
    EXPECT_EQ(timed.createdAtMs, 1704164645678);
    EXPECT_EQ(timed.lastRunAtMs, 1700000000000);
    EXPECT_EQ(timed.nextRunAtMs, 1704164645000);
    EXPECT_EQ(decodeOk<CronSchedule>(R"({"id":"c","createdAt":1704164645678})").createdAtMs, 1704164645678);
    // A relative time is resolved against the clock during decoding. That moment lies between the
    // two clock readings, so the result is bounded on both sides instead of compared with one
    // value; 5 minutes are 300000 ms.
    const std::int64_t before = currentMs();
    const auto relative = decodeOk<CronSchedule>(R"({"id":"c","created_at":"5 minutes ago"})").createdAtMs;
    ASSERT_TRUE(relative.has_value());
    EXPECT_LE(*relative, currentMs() - 300000);
    EXPECT_GE(*relative, before - 300000);

    // An error object becomes compact JSON with sorted keys, and a plain string is kept as it is.
    // A blank string under error is written as quoted JSON, while a blank errorJson is skipped in
    // favour of error_json, whose blanks are kept.
    const std::pair<const char *, std::optional<std::string>> errors[] = {
        {R"({"id":"c","error":{"code":1,"at":"a"}})", R"({"at":"a","code":1})"},
        {R"({"id":"c","error":"boom"})", "boom"},
        {R"({"id":"c","error":"   "})", R"("   ")"},
        {R"({"id":"c","error":7})", "7"},
        {R"({"id":"c","errorJson":" ","error_json":" {} ","error":"e"})", " {} "},
        {R"({"id":"c","error":null})", std::nullopt},
    };
    for (const auto &[text, errorJson] : errors)
        EXPECT_EQ(decodeOk<CronSchedule>(text).errorJson, errorJson) << text;
}

TEST(CronScheduleDecoding, EncodingRoundTrips) {
    const CronSchedule cron =
        decodeOk<CronSchedule>(R"({"cron":"0 * * * *","path":"wf.tsx","enabled":0,"createdAtMs":1,"error":{"a":[1]}})");
    const json encoded = cron.encode();
    // The input has no id, so the computed one is written out. Absent times are left out instead
    // of being written as null.
    EXPECT_EQ(encoded["id"], cron.id);
    EXPECT_FALSE(encoded.contains("lastRunAtMs"));
    expectRoundTrip(cron);
}

TEST(SQLModels, TableInfoAndColumns) {
    const SQLTableInfo table = decodeOk<SQLTableInfo>(R"({"name":"runs"})");
    EXPECT_EQ(table.rowCount, 0);
    EXPECT_EQ(table.type, "table");
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the count survives only if it
    // stays an integer all the way.
    expectRoundTrip(decodeOk<SQLTableInfo>(R"({"name":"v","rowCount":9007199254740993,"type":"view"})"));
    EXPECT_EQ(decodeOk<SQLTableInfo>(R"({"name":"v","rowCount":9007199254740993})").rowCount, 9007199254740993);
    for (const char *bad : {R"({"rowCount":1})", R"({"name":"t","rowCount":"1"})", R"({"name":"t","type":1})"})
        decodeFails<SQLTableInfo>(bad);

    // Columns may use SQLite's names (notnull, dflt_value, pk) or the camel-case ones, which win
    // unless they are null. SQLite's pk is a position within the key, so 2 also means primary key.
    const struct {
        const char *json;
        bool notNull;
        std::optional<std::string> defaultValue;
        bool primaryKey;
    } columns[] = {
        {R"({"cid":1,"name":"id","type":"TEXT","notnull":1,"dflt_value":null,"pk":2})", true, std::nullopt, true},
        {R"({"name":"c","notnull":1,"pk":0})", true, std::nullopt, false},
        {R"({"name":"c","notNull":false,"notnull":1})", false, std::nullopt, false},
        {R"({"name":"c","notNull":null,"notnull":1,"primaryKey":true,"pk":0})", true, std::nullopt, true},
        {R"({"name":"c","defaultValue":"'a'","dflt_value":"b"})", false, "'a'", false},
        {R"({"name":"c","dflt_value":"0"})", false, "0", false},
    };
    for (const auto &c : columns) {
        const SQLTableColumn column = decodeOk<SQLTableColumn>(c.json);
        EXPECT_EQ(column.notNull, c.notNull) << c.json;
        EXPECT_EQ(column.defaultValue, c.defaultValue) << c.json;
        EXPECT_EQ(column.primaryKey, c.primaryKey) << c.json;
        expectRoundTrip(column);
    }
    EXPECT_EQ(decodeOk<SQLTableColumn>(columns[0].json).id(), "1:id");
    // A missing default is written as an explicit null, not left out.
    EXPECT_TRUE(decodeOk<SQLTableColumn>(R"({"name":"c"})").encode()["defaultValue"].is_null());
    // The SQLite spellings are strict about type: notnull and pk must be numbers, not booleans or
    // text, and dflt_value must be text.
    for (const char *bad : {R"({"cid":0})", R"({"name":"c","notnull":true})", R"({"name":"c","pk":"1"})",
                            R"({"name":"c","cid":"1"})", R"({"name":"c","dflt_value":0})"})
        decodeFails<SQLTableColumn>(bad);
    decodeFails<SQLTableSchema>(R"({"tableName":"t"})");
    decodeFails<SQLTableSchema>(R"({"columns":[]})");
}

// The rows of the database's own table-information listing, exactly as SQLite
// returns them, decode as columns.
TEST(SQLModels, PragmaTableInfoOutput) {
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
    // The key spans two columns, so pk comes back as 1 and 2, and node is in the key without being
    // declared NOT NULL.
    ASSERT_EQ(sqlite3_exec(db.get(),
                           "CREATE TABLE runs (run_id TEXT NOT NULL, node INTEGER DEFAULT 0, "
                           "note TEXT DEFAULT 'x', PRIMARY KEY (run_id, node));",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt *statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.get(), "PRAGMA table_info(runs)", -1, &statement, nullptr), SQLITE_OK);
    json rows = json::array();
    while (sqlite3_step(statement) == SQLITE_ROW) {
        json row = json::object();
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const std::string name = sqlite3_column_name(statement, i);
            // Values keep their SQLite type in the JSON, because the decoder rejects a pk that
            // arrives as text.
            switch (sqlite3_column_type(statement, i)) {
            case SQLITE_INTEGER: row[name] = sqlite3_column_int64(statement, i); break;
            case SQLITE_NULL: row[name] = nullptr; break;
            default: row[name] = reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
            }
        }
        rows.push_back(row);
    }
    // The statement must be finalized before db is destroyed, since sqlite3_close refuses to close
    // a connection with open statements.
    sqlite3_finalize(statement);

    auto schema = SQLTableSchema::decode(json{{"tableName", "runs"}, {"columns", rows}});
    ASSERT_TRUE(schema.has_value()) << schema.error().description() << rows.dump();
    ASSERT_EQ(schema->columns.size(), 3u);
    const SQLTableColumn &runId = schema->columns[0];
    EXPECT_EQ(runId.id(), "0:run_id");
    EXPECT_EQ(runId.type, "TEXT");
    EXPECT_TRUE(runId.notNull);
    EXPECT_FALSE(runId.defaultValue.has_value());
    EXPECT_TRUE(runId.primaryKey);
    // SQLite reports a default as the text of its SQL expression, so the number 0 arrives as "0"
    // and the string 'x' keeps its quotes.
    EXPECT_EQ(schema->columns[1].defaultValue, "0");
    EXPECT_TRUE(schema->columns[1].primaryKey); // pk 2: second key column
    EXPECT_FALSE(schema->columns[1].notNull);
    EXPECT_EQ(schema->columns[2].defaultValue, "'x'");
    EXPECT_FALSE(schema->columns[2].primaryKey);
    expectRoundTrip(*schema);
}

TEST(SQLModels, ResultCellTexts) {
    // Cells are turned into display text: null becomes "NULL", arrays and objects become empty,
    // -0.0 loses its sign and 3.0 its fraction. The large integer must keep its last digit, which
    // a detour through double would change.
    const SQLResult mixed = decodeOk<SQLResult>(
        R"({"columns":["a","b","c","d","e","f","g"],
            "rows":[[1,2.5,null,true,"x",[1],{"k":1}],[9007199254740993,-0.0,1e20,3.0,false,"",0.1]]})");
    ASSERT_EQ(mixed.rows.size(), 2u);
    EXPECT_EQ(mixed.rows[0], (std::vector<std::string>{"1", "2.5", "NULL", "true", "x", "", ""}));
    EXPECT_EQ(mixed.rows[1], (std::vector<std::string>{"9007199254740993", "0", "1e+20", "3", "false", "", "0.1"}));

    // The string "NULL" yields the same text as a null cell, so the text alone cannot tell them
    // apart. Blanks are kept.
    const SQLResult texts = decodeOk<SQLResult>(R"({"columns":["a"],"rows":[[" 1 "],["NULL"]]})");
    EXPECT_EQ(texts.rows, (std::vector<std::vector<std::string>>{{" 1 "}, {"NULL"}}));
    expectRoundTrip(texts);

    // Missing or malformed rows count as no rows, but malformed columns fail the decoding.
    for (const char *noRows : {R"({"columns":["a"]})", R"({"rows":null})", R"({"rows":[1,2]})", R"({"rows":{"a":1}})"})
        EXPECT_TRUE(decodeOk<SQLResult>(noRows).rows.empty()) << noRows;
    decodeFails<SQLResult>(R"({"columns":"a"})");
    decodeFails<SQLResult>(R"({"columns":["a",1]})");
    decodeFails<SQLResult>("[]");

    // A single cell value still encodes as null or a number, not as its display text.
    EXPECT_EQ(SQLCellValue::decode(json(nullptr)).encode(), json(nullptr));
    EXPECT_EQ(SQLCellValue::decode(json(2.5)).encode(), json(2.5));
    EXPECT_EQ(SQLCellValue::decode(json::array()).text(), "");
}

TEST(SearchModels, ScopesResultsAndSnippets) {
    for (SearchScope scope : SearchScopes::allCases)
        EXPECT_EQ(SearchScopes::decode(SearchScopes::encode(scope)), scope);
    // Scope names are case-sensitive.
    EXPECT_FALSE(SearchScopes::decode(json("Code")).has_value());
    EXPECT_FALSE(SearchScopes::decode(json(1)).has_value());

    const SearchResult result = decodeOk<SearchResult>(
        R"({"id":"r1","title":"main.cpp","filePath":"src/main.cpp","lineNumber":10,"kind":"code",
            "snippetRanges":[{"content":"a\nb","startLine":10},{"content":"c","startLine":null}]})");
    ASSERT_TRUE(result.snippetRanges.has_value());
    EXPECT_EQ((*result.snippetRanges)[1].startLine, std::nullopt);
    // Numbering starts at a range's startLine and goes up by one per line, so "a\nb" from 10 gives
    // L10 and L11. The range without a start line gets no labels.
    EXPECT_EQ(result.displaySnippet(), "L10: a\nL11: b\nc");
    EXPECT_FALSE((*result.snippetRanges)[1].encode().contains("startLine"));
    expectRoundTrip(result);
    for (const char *bad : {R"({"id":"r"})", R"({"id":1,"title":"t"})", R"({"id":"r","title":"t","lineNumber":"3"})",
                            R"({"id":"r","title":"t","snippetRanges":[{"startLine":1}]})"})
        decodeFails<SearchResult>(bad);

    EXPECT_EQ(formatSnippetLines("x\ny", 10, false), (std::vector<std::string>{"L10: x", "L11: y"}));
    // With true as the last argument the lines come back without labels.
    EXPECT_EQ(formatSnippetLines("x\ny", 10, true), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(formatSnippetLines("", 1, true), (std::vector<std::string>{""}));
    // A trailing newline opens one more, empty line, which is numbered as well.
    EXPECT_EQ(formatSnippetLines("x\n", 1, false), (std::vector<std::string>{"L1: x", "L2: "}));
}
