// Runtime SQL methods over a real SQLite file, `.quenlark/quenlark-standin.db`,
// built from the runs of the state file (runs, nodes, events, scores and the
// run_overview view). The file is rebuilt when the state changed or a run in
// it has moved on since, and is always read through a read-only connection:
// every statement must be read-only, ATTACH, DETACH and writing PRAGMAs are
// refused by an authorizer, and so are functions that hand out the engine's
// memory addresses (fts3_tokenizer); a query has a time limit and returns at
// most 10 000 rows and 8 MiB of values.

#include "Runtime.h"

#include "Runs.h"
#include "StandinSupport.h"

#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>

#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace standin {

namespace {

constexpr const char *databaseFile = "quenlark-standin.db";
constexpr std::size_t maxRows = 10000;
// The rows' values in bytes as the reply writes them; a longer single value
// is refused by SQLite itself (its length limit).
constexpr std::size_t maxReplyBytes = 8 * 1024 * 1024;
constexpr auto queryTimeLimit = std::chrono::seconds(5);

// The PRAGMAs a query may read (never with a value to set).
const std::set<std::string> readablePragmas = {
    "table_info",       "table_xinfo",     "table_list",     "index_list",     "index_info",   "index_xinfo",
    "foreign_key_list", "user_version",    "schema_version", "application_id", "page_count",   "page_size",
    "encoding",         "compile_options", "collation_list", "function_list",  "module_list",  "pragma_list",
    "freelist_count",   "integrity_check", "quick_check",    "data_version",   "database_list"};

class Database {
public:
    Database(const std::string &path, int flags) {
        if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
            const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            sqlite3_close(m_db);
            m_db = nullptr;
            throw Failure{1, "cannot open " + path + ": " + message};
        }
    }
    ~Database() { sqlite3_close(m_db); }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;
    sqlite3 *handle() const { return m_db; }

    void exec(const std::string &sql) {
        char *error = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw Failure{1, "database error: " + message};
        }
    }

private:
    sqlite3 *m_db = nullptr;
};

class Statement {
public:
    Statement(sqlite3 *db, const std::string &sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &m_statement, nullptr) != SQLITE_OK)
            throw Failure{1, std::string("database error: ") + sqlite3_errmsg(db)};
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    sqlite3_stmt *get() const { return m_statement; }

    // Binds the values in order (texts, integers, reals, nulls) and runs once.
    void run(const std::vector<json> &values) {
        sqlite3_reset(m_statement);
        int index = 1;
        for (const auto &value : values) {
            if (value.is_string())
                sqlite3_bind_text(m_statement, index, value.get_ref<const std::string &>().c_str(), -1,
                                  SQLITE_TRANSIENT);
            else if (value.is_number_integer())
                sqlite3_bind_int64(m_statement, index, value.get<std::int64_t>());
            else if (value.is_number())
                sqlite3_bind_double(m_statement, index, value.get<double>());
            else
                sqlite3_bind_null(m_statement, index);
            ++index;
        }
        if (sqlite3_step(m_statement) != SQLITE_DONE)
            throw Failure{1, std::string("database error: ") + sqlite3_errmsg(sqlite3_db_handle(m_statement))};
    }

private:
    sqlite3_stmt *m_statement = nullptr;
};

const char *schema = R"sql(
CREATE TABLE runs (
  run_id TEXT PRIMARY KEY,
  workflow_name TEXT NOT NULL,
  workflow_path TEXT NOT NULL,
  status TEXT NOT NULL,
  started_at_ms INTEGER NOT NULL,
  finished_at_ms INTEGER,
  error_json TEXT
);
CREATE TABLE nodes (
  run_id TEXT NOT NULL REFERENCES runs(run_id),
  node_id TEXT NOT NULL,
  label TEXT NOT NULL,
  state TEXT NOT NULL,
  attempt INTEGER NOT NULL DEFAULT 1,
  updated_at_ms INTEGER NOT NULL,
  PRIMARY KEY (run_id, node_id)
);
CREATE TABLE events (
  seq INTEGER PRIMARY KEY,
  run_id TEXT NOT NULL REFERENCES runs(run_id),
  type TEXT NOT NULL,
  node_id TEXT,
  at_ms INTEGER NOT NULL
);
CREATE TABLE scores (
  id TEXT PRIMARY KEY,
  run_id TEXT NOT NULL REFERENCES runs(run_id),
  node_id TEXT NOT NULL,
  scorer_id TEXT NOT NULL,
  scorer_name TEXT NOT NULL,
  score REAL NOT NULL,
  reason TEXT,
  latency_ms INTEGER,
  scored_at_ms INTEGER NOT NULL
);
CREATE VIEW run_overview AS
  SELECT r.run_id, r.workflow_name, r.status, r.started_at_ms,
         COUNT(s.id) AS score_count, ROUND(AVG(s.score), 3) AS mean_score
  FROM runs r LEFT JOIN scores s ON s.run_id = r.run_id
  GROUP BY r.run_id ORDER BY r.started_at_ms DESC;
)sql";

// Writes the runs of the state into a new database file and renames it into
// place, so a reader never sees half a file.
void buildDatabase(const fs::path &path) {
    const json state = withState(runStateFile, seedRunState, [](json &) {});
    const fs::path temporary = path.string() + "." + std::to_string(::getpid()) + ".tmp";
    fs::remove(temporary);
    {
        Database db(temporary.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        db.exec(schema);
        db.exec("BEGIN");
        Statement run(db.handle(), "INSERT INTO runs VALUES (?, ?, ?, ?, ?, ?, ?)");
        Statement node(db.handle(), "INSERT INTO nodes VALUES (?, ?, ?, ?, ?, ?)");
        Statement event(db.handle(), "INSERT INTO events (run_id, type, node_id, at_ms) VALUES (?, ?, ?, ?)");
        Statement score(db.handle(), "INSERT INTO scores VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const auto now = nowMs();
        for (const auto &stored : state["runs"]) {
            const RunView view = viewRun(stored, now);
            const json &s = view.summary;
            run.run({s["runId"], s["workflowName"], s["workflowPath"], s["status"], s["startedAtMs"],
                     s.value("finishedAtMs", json()), s.value("errorJson", json())});
            event.run({s["runId"], "RunStarted", json(), s["startedAtMs"]});
            for (const auto &task : view.tasks) {
                node.run({s["runId"], task["nodeId"], task["label"], task["state"], task["lastAttempt"],
                          task["updatedAtMs"]});
                const std::string state = task["state"];
                if (state == "finished" || state == "failed" || state == "waiting-approval")
                    event.run({s["runId"],
                               state == "finished" ? "NodeFinished"
                               : state == "failed" ? "NodeFailed"
                                                   : "NodeWaitingApproval",
                               task["nodeId"], task["updatedAtMs"]});
            }
            const std::string status = s["status"];
            if (isTerminalStatus(status))
                event.run({s["runId"],
                           status == "finished" ? "RunFinished"
                           : status == "failed" ? "RunFailed"
                                                : "RunCancelled",
                           json(), s["finishedAtMs"]});
            for (const auto &row : runScores(stored, view))
                score.run({row["id"], row["runId"], row["nodeId"], row["scorerId"], row["scorerName"], row["score"],
                           row["reason"], row["latencyMs"], row["scoredAtMs"]});
        }
        db.exec("COMMIT");
    }
    fs::rename(temporary, path);
}

// True when every run the file holds as not ended still reads as it did when
// the file was built. A run still working moves on with time; one waiting for
// a decision, for its timer or held in its status does not, and keeps the file
// as it is until the state changes.
bool openRunsUnchanged(Database &db) {
    json state = withState(runStateFile, seedRunState, [](json &) {});
    const auto now = nowMs();
    Statement open(db.handle(),
                   "SELECT run_id, status FROM runs WHERE status NOT IN ('finished', 'failed', 'cancelled')");
    Statement nodes(db.handle(), "SELECT node_id, state, updated_at_ms FROM nodes WHERE run_id = ?");
    auto text = [](sqlite3_stmt *statement, int column) {
        const auto *value = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        return std::string(value ? value : "");
    };
    while (sqlite3_step(open.get()) == SQLITE_ROW) {
        const std::string runId = text(open.get(), 0);
        const RunView view = viewRun(findRun(state, runId), now);
        if (view.summary["status"] != text(open.get(), 1))
            return false;
        json held = json::object();
        sqlite3_reset(nodes.get());
        sqlite3_bind_text(nodes.get(), 1, runId.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(nodes.get()) == SQLITE_ROW)
            held[text(nodes.get(), 0)] = {text(nodes.get(), 1), sqlite3_column_int64(nodes.get(), 2)};
        json computed = json::object();
        for (const auto &task : view.tasks)
            computed[task["nodeId"].get<std::string>()] = {task["state"], task["updatedAtMs"]};
        if (held != computed)
            return false;
    }
    return true;
}

// The database file, rebuilt when missing, older than the state, or when a run
// it holds as not ended has moved on since.
std::string databasePath() {
    const fs::path directory = projectDirectory();
    const fs::path path = directory / databaseFile;
    const fs::path statePath = directory / runStateFile;
    std::error_code error;
    bool rebuild = !fs::exists(path, error);
    if (!rebuild && fs::exists(statePath, error))
        rebuild = fs::last_write_time(statePath, error) > fs::last_write_time(path, error);
    if (!rebuild) {
        try {
            Database db(path.string(), SQLITE_OPEN_READONLY);
            rebuild = !openRunsUnchanged(db);
        } catch (const Failure &) {
            rebuild = true;
        }
    }
    if (rebuild)
        buildDatabase(path);
    return path.string();
}

// Why the authorizer refused the statement being prepared.
struct Guard {
    std::string refusal;
    std::chrono::steady_clock::time_point deadline;
    bool timedOut = false;
};

int authorize(void *context, int action, const char *first, const char *second, const char *, const char *) {
    auto *guard = static_cast<Guard *>(context);
    if (action == SQLITE_ATTACH || action == SQLITE_DETACH) {
        guard->refusal = std::string(action == SQLITE_ATTACH ? "ATTACH" : "DETACH") +
                         " is not allowed: queries read the run database only";
        return SQLITE_DENY;
    }
    // With one argument it answers a tokenizer's address, with two it installs one.
    if (action == SQLITE_FUNCTION && second && sqlite3_stricmp(second, "fts3_tokenizer") == 0) {
        guard->refusal = "fts3_tokenizer is not allowed: it exposes the engine's memory";
        return SQLITE_DENY;
    }
    if (action == SQLITE_PRAGMA) {
        const std::string name = first ? first : "";
        // A value after the name sets the pragma, except for the pragmas that
        // take a table or index name as their argument.
        const bool takesName = name.find("_info") != std::string::npos || name.find("_list") != std::string::npos ||
                               name.ends_with("_check") || name == "table_xinfo" || name == "index_xinfo";
        if (!readablePragmas.contains(name) || (second && !takesName)) {
            guard->refusal = "PRAGMA " + name + (second ? " = " + std::string(second) : "") +
                             " is not allowed: the run database is read-only";
            return SQLITE_DENY;
        }
    }
    return SQLITE_OK;
}

int progress(void *context) {
    auto *guard = static_cast<Guard *>(context);
    if (std::chrono::steady_clock::now() < guard->deadline)
        return 0;
    guard->timedOut = true;
    return 1;
}

// A cell as JSON: integers and reals as numbers, texts as texts, NULL as
// null, blobs as hexadecimal text.
json cellValue(sqlite3_stmt *statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: return sqlite3_column_int64(statement, column);
    case SQLITE_FLOAT: return sqlite3_column_double(statement, column);
    case SQLITE_NULL: return nullptr;
    case SQLITE_BLOB: {
        const auto *bytes = static_cast<const unsigned char *>(sqlite3_column_blob(statement, column));
        const int size = sqlite3_column_bytes(statement, column);
        static const char digits[] = "0123456789ABCDEF";
        std::string hex;
        for (int i = 0; i < size; ++i) {
            hex += digits[bytes[i] >> 4];
            hex += digits[bytes[i] & 15];
        }
        return hex;
    }
    default: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
    }
    }
}

// A read-only connection with the guard installed.
struct ReadOnlyConnection {
    Guard guard;
    Database db;
    ReadOnlyConnection() : db(databasePath(), SQLITE_OPEN_READONLY) {
        guard.deadline = std::chrono::steady_clock::now() + queryTimeLimit;
        sqlite3_limit(db.handle(), SQLITE_LIMIT_ATTACHED, 0);
        // A blob is written as hexadecimal, twice its length.
        sqlite3_limit(db.handle(), SQLITE_LIMIT_LENGTH, static_cast<int>(maxReplyBytes / 2));
        sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_set_authorizer(db.handle(), authorize, &guard);
        sqlite3_progress_handler(db.handle(), 1000, progress, &guard);
    }
    std::string error() {
        if (guard.timedOut)
            return "the query ran longer than " + std::to_string(queryTimeLimit.count()) + " seconds and was stopped";
        if (!guard.refusal.empty())
            return guard.refusal;
        return sqlite3_errmsg(db.handle());
    }
};

// Runs every statement of the text; the result is that of the last one.
json executeQuery(const std::string &query) {
    ReadOnlyConnection connection;
    json columns = json::array();
    json rows = json::array();
    bool truncated = false;
    const char *tail = query.c_str();
    const char *end = tail + query.size();
    while (tail < end) {
        sqlite3_stmt *raw = nullptr;
        connection.guard.refusal.clear();
        if (sqlite3_prepare_v2(connection.db.handle(), tail, static_cast<int>(end - tail), &raw, &tail) != SQLITE_OK)
            throw Failure{1, connection.error()};
        if (!raw)
            break; // only white space or comments were left
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> statement(raw, sqlite3_finalize);
        if (!sqlite3_stmt_readonly(raw)) {
            std::string text = sqlite3_sql(raw);
            if (text.size() > 60)
                text = text.substr(0, 57) + "...";
            throw Failure{1, "only read-only statements are allowed: " + text};
        }
        columns = json::array();
        rows = json::array();
        truncated = false;
        const int count = sqlite3_column_count(raw);
        for (int i = 0; i < count; ++i)
            columns.push_back(sqlite3_column_name(raw, i));
        std::size_t bytes = 0;
        int step;
        while ((step = sqlite3_step(raw)) == SQLITE_ROW) {
            if (rows.size() >= maxRows) {
                truncated = true;
                break;
            }
            json row = json::array();
            for (int i = 0; i < count; ++i)
                row.push_back(cellValue(raw, i));
            bytes += row.dump().size();
            if (bytes > maxReplyBytes) {
                truncated = true;
                break;
            }
            rows.push_back(std::move(row));
        }
        if (step != SQLITE_ROW && step != SQLITE_DONE)
            throw Failure{1, connection.error()};
    }
    json result = {{"columns", columns}, {"rows", rows}};
    if (truncated)
        result["truncated"] = true;
    return result;
}

json listTables() {
    ReadOnlyConnection connection;
    Statement names(connection.db.handle(), "SELECT name, type FROM sqlite_schema WHERE type IN ('table', 'view') "
                                            "AND name NOT LIKE 'sqlite_%' ORDER BY name");
    json tables = json::array();
    while (sqlite3_step(names.get()) == SQLITE_ROW) {
        const std::string name = reinterpret_cast<const char *>(sqlite3_column_text(names.get(), 0));
        const std::string type = reinterpret_cast<const char *>(sqlite3_column_text(names.get(), 1));
        // An identifier in double quotes, each inner quote doubled.
        std::string quoted = "\"";
        for (const char c : name)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += "\"";
        Statement count(connection.db.handle(), "SELECT COUNT(*) FROM " + quoted);
        const std::int64_t rows = sqlite3_step(count.get()) == SQLITE_ROW ? sqlite3_column_int64(count.get(), 0) : 0;
        tables.push_back({{"name", name}, {"rowCount", rows}, {"type", type}});
    }
    return json{{"tables", tables}};
}

json tableSchema(const std::string &tableName) {
    ReadOnlyConnection connection;
    Statement columns(connection.db.handle(),
                      "SELECT cid, name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1)");
    sqlite3_bind_text(columns.get(), 1, tableName.c_str(), -1, SQLITE_TRANSIENT);
    json list = json::array();
    while (sqlite3_step(columns.get()) == SQLITE_ROW) {
        json column = {{"cid", sqlite3_column_int64(columns.get(), 0)},
                       {"name", cellValue(columns.get(), 1)},
                       {"type", cellValue(columns.get(), 2)},
                       {"notNull", sqlite3_column_int64(columns.get(), 3) != 0},
                       {"primaryKey", sqlite3_column_int64(columns.get(), 5) != 0}};
        if (sqlite3_column_type(columns.get(), 4) != SQLITE_NULL)
            column["defaultValue"] = cellValue(columns.get(), 4);
        list.push_back(std::move(column));
    }
    if (list.empty())
        throw Failure{1, "no such table: " + tableName};
    return json{{"tableName", tableName}, {"columns", list}};
}

} // namespace

bool sqlMethod(const std::string &method, const json &args, json &reply) {
    if (method == "listSQLTables")
        reply = listTables();
    else if (method == "getSQLTableSchema")
        reply = tableSchema(requiredText(args, "tableName"));
    else if (method == "executeSQL")
        reply = executeQuery(requiredText(args, "query"));
    else
        return false;
    return true;
}

} // namespace standin
