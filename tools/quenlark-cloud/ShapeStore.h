// The stand-in's tables and their shape logs.
//
// Each of the eight shapes is one table of JSON rows keyed by its primary-key
// field, plus an append-only change log that the shape feed serves. A log
// position is written as the offset "<position>_0"; a shape handle names one
// generation of the log. Rotating a table's handle (must-refetch) starts a
// new generation whose log is the table's current rows as inserts.
//
// Single-threaded: the server calls it from its one I/O thread only.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlark::cloud {

enum class RefetchMode { Status409, ControlMessage };

// Text that a response shares with the log it was taken from: pieces in
// order, kept alive by `keep` (blocks of the log, which never move).
struct SharedText {
    std::vector<std::string_view> pieces;
    std::vector<std::shared_ptr<const void>> keep;

    size_t size() const;
    std::string flatten() const;
};

// A table's change log: each message serialised once, as it is appended,
// and followed by a comma, in blocks that are written once and never move,
// so a response is a few spans of it instead of a copy.
class ShapeLog {
public:
    size_t size() const { return m_entries.size(); }
    void append(std::string_view message);
    void clear();
    // Messages [first, end) with a comma after each, as spans of the log.
    void appendSpans(size_t first, size_t end, SharedText &out) const;

private:
    struct Block {
        std::unique_ptr<char[]> data;
        size_t capacity = 0;
        size_t used = 0;
    };
    struct Entry {
        size_t block;
        size_t offset;
        size_t length; // with its comma
    };
    std::vector<std::shared_ptr<Block>> m_blocks;
    std::vector<Entry> m_entries;
};

// One change of the log as data: the row before and after it (none before an
// insert, none after a delete), so a shape with a filter or with full rows can
// tell what the change is in that shape.
struct RowChange {
    std::string pk;
    std::shared_ptr<const nlohmann::json> before;
    std::shared_ptr<const nlohmann::json> after;
};

struct ShapeTable {
    std::string name;
    std::string pkField;
    std::map<std::string, nlohmann::json> rows; // by primary key
    ShapeLog log;                               // each entry one shape message, serialised (key + changed columns)
    std::vector<RowChange> changes;             // the same entries as data
    std::map<std::string, std::shared_ptr<const nlohmann::json>> latest; // each row's last version in `changes`
    // The type of each column as "electric-schema" gives it (text, int8,
    // float8), from the first value stored in it; kept as rows are stored.
    std::map<std::string, std::string> columnTypes;
    std::string handle;                         // current generation
    std::map<std::string, RefetchMode> retired; // old handles and how they are told to refetch
};

// A row filter of a shape: the conjunction of "column = literal" and
// "column IN (literal, ...)" terms (literals: 'text' with '' for a quote, or
// a signed integer), as the app's shapes use. No filter: every row.
class RowFilter {
public:
    struct Term {
        std::string column;
        std::vector<nlohmann::json> values; // strings or integers
    };
    // Nothing when the text is none of these forms; an empty text is no filter.
    static std::optional<RowFilter> parse(std::string_view text);
    bool matches(const nlohmann::json &row) const;
    bool empty() const { return m_terms.empty(); }

private:
    std::vector<Term> m_terms;
};

// How a request sees a table: its filter, and whether updates carry whole rows.
struct ShapeView {
    RowFilter filter;
    bool fullRows = false; // replica=full
};

// What a shape request gets back from the log.
struct ShapeSlice {
    SharedText body;       // JSON array text
    std::string offset;    // electric-offset of the response
    bool upToDate = false; // the slice reaches the end of the log
    size_t rowMessages = 0;
};

class ShapeStore {
public:
    explicit ShapeStore(std::string handleSeed);

    // nullptr for a name that is none of the eight shapes.
    ShapeTable *table(std::string_view name);
    const std::vector<std::string> &tableNames() const { return m_names; }

    // Inserts or replaces a row (keyed by the table's primary-key field, which
    // must be a string or an integer); appends an insert or update message.
    // Returns the key, or nothing when the row has no usable key.
    std::optional<std::string> upsert(std::string_view tableName, nlohmann::json row);
    // Removes a row and appends a delete message; false when it was not there.
    bool remove(std::string_view tableName, const std::string &pk);
    const nlohmann::json *find(std::string_view tableName, const std::string &pk) const;

    // Starts a new generation of the table's log; requests with the old handle
    // are told to refetch in the given way.
    void rotateHandle(std::string_view tableName, RefetchMode mode);

    // Messages of the log from `position`, at most `maxRows`, with the
    // up-to-date control message when the slice reaches the end (and
    // `markUpToDate`).
    ShapeSlice slice(const ShapeTable &table, size_t position, size_t maxRows, bool markUpToDate = true) const;
    // The same through a view: a change that is not in the filtered shape is
    // left out, one that brings a row into it is an insert, one that takes a
    // row out of it a delete; updates are whole rows with `fullRows`.
    ShapeSlice slice(const ShapeTable &table, const ShapeView &view, size_t position, size_t maxRows,
                     bool markUpToDate = true) const;

    // Called after every change of a table (the server wakes held live requests).
    void setChangeListener(std::function<void(const std::string &table)> listener) { m_listener = std::move(listener); }

    // The protocol's quoted row key: "public"."<table>"/"<pk>".
    static std::string rowKey(std::string_view table, std::string_view pk);
    // "<position>_0"; parses back only that form.
    static std::string offsetText(size_t position);
    static std::optional<size_t> parseOffset(std::string_view offset);

private:
    void append(ShapeTable &table, std::string_view operation, const std::string &pk, const nlohmann::json *value,
                std::shared_ptr<const nlohmann::json> before, std::shared_ptr<const nlohmann::json> after);
    void changed(const ShapeTable &table);

    std::string m_handleSeed;
    uint64_t m_generation = 0;
    std::map<std::string, ShapeTable, std::less<>> m_tables;
    std::vector<std::string> m_names;
    std::function<void(const std::string &)> m_listener;
};

// An update as the protocol's default replica sends it: the key column and
// every column whose value changed, a column that went as an explicit null.
nlohmann::json changedColumns(const nlohmann::json &before, const nlohmann::json &after, const std::string &pkField);

// Text of a key value: strings as they are, integers in decimal; else nothing.
std::optional<std::string> keyText(const nlohmann::json &value);

} // namespace quenlark::cloud
