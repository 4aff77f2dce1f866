// core-driver: drives the core library's C interface from a command script and
// prints every result and every session event as one JSON line.
//
// Usage: core-driver [script]   (reads standard input without a script)
// One command per line; "#" starts a comment line. Results:
//   {"cmd":"subscribe","ok":true,"result":1}
//   {"cmd":"query","ok":true,"text":"[...]"}
//   {"cmd":"write","ok":false,"code":1,"message":"..."}
// Events, printed from the session's tick thread as they arrive:
//   {"kind":3,"text":"{\"shape\":...}"}     (text null for kind 1)
// Commands: see usage() below. At the end of input a session still connected
// is disconnected and the core freed.
#include "quenlark_core.h"
#include "quenlark_core_testing.h"

#include "base/JsonString.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char *usage() {
    return "commands:\n"
           "  bearer [token]            credentials the core will get (none without token)\n"
           "  new | memory | free       create the core / use the memory transport / free the core\n"
           "  connect [base [shape [pty]]]   connect a session; disconnect\n"
           "  subscribe SHAPE [PARAMS]  unsubscribe H | pin H | unpin H\n"
           "  query TABLE [LIMIT [OFFSET]] | wipe | tick\n"
           "  write KIND [PAYLOAD]\n"
           "  attach ID | pty-write T JSONSTRING | pty-resize T COLS ROWS | detach T\n"
           "  push-upsert STREAM SHAPE PK ROW | push-delete SHAPE PK\n"
           "  push-cursor STREAM SHAPE HANDLE OFFSET | push-refetch STREAM SHAPE | push-auth-expired\n"
           "  push-ack FUTURE STATUS [BODY] | push-pty-data T JSONSTRING | push-pty-closed T\n"
           "  recorded                  what the memory transport was asked to do\n"
           "  wait N [TIMEOUT_MS]       until N events have been printed in total\n"
           "  obs-record LEVEL SUBSYSTEM NAME DURATION [FIELDS] | obs-min-level N\n"
           "  obs-drain SEQ | obs-metrics | obs-counter NAME N | obs-method NAME MS FAILED\n";
}

// JSON string encoding that keeps every byte from 0x80 unchanged, like the core.
std::string quote(std::string_view bytes) {
    std::string out;
    quenlark::core::appendJsonString(out, bytes);
    return out;
}

// Turns script lines into calls on the core's C interface and owns what those calls return: one
// core, one session and the attached terminals. Two threads meet here. The thread reading the
// script calls run() and prints through print(), while the core calls back into onEvent() and
// credentials() with this object as the user pointer. The object must therefore stay at one
// address and outlive both session and core, which finish() ensures by releasing them before
// destruction completes.
class Driver {
public:
    ~Driver() { finish(); }

    // Runs one command line; false when it could not be understood.
    bool run(const std::string &line);
    // Releases terminals, session and core in that order. A second call finds an empty map and
    // null pointers, so main() can call it explicitly although the destructor calls it again.
    void finish();

private:
    // One command line cut into a fixed number of leading words and an uncut tail, so that a last
    // argument such as a JSON object may contain spaces.
    struct Args {
        std::vector<std::string> words;
        std::string rest; // the remainder after the fixed words, raw
    };
    static Args split(const std::string &line, size_t fixedWords);

    void print(const std::string &line);
    // The member is a ready-made JSON fragment such as "result":1 and goes into the line as it
    // stands; a caller that puts text in it must run that text through quote() first.
    void result(const std::string &cmd, const std::string &member = {});
    // Takes over the error: its message is printed and then freed here, so a caller must not use
    // or free err afterwards.
    void failure(const std::string &cmd, quenlark_core_error err);
    // Reports a problem found by the driver itself, marked by code -1. There is no core error
    // behind it, so nothing has to be freed.
    void usageError(const std::string &cmd, const std::string &message);
    // Reports a call that returns its error by value and frees that error exactly once on either
    // path. The return value tells whether the call succeeded.
    bool check(const std::string &cmd, quenlark_core_error err, const std::string &member = {});

    static bool credentials(void *user, quenlark_core_credentials *out);
    static void onEvent(void *user, uint32_t kind, const char *json);

    // Guards stdout as well as the event count, which keeps result lines and event lines from
    // mixing when both threads print.
    std::mutex m_outputMutex;
    std::condition_variable m_eventSeen;
    uint64_t m_events = 0; // guarded by m_outputMutex

    // The bearer command changes the token on the script thread while the core may be asking for
    // it through credentials(), so both take this mutex. The bearer command also prints while
    // holding it, giving the order m_bearerMutex, then m_outputMutex; taking them the other way
    // round elsewhere could deadlock.
    std::mutex m_bearerMutex;
    std::optional<std::string> m_bearer;
    // A separate copy, so that a bearer command replacing m_bearer does not invalidate the pointer
    // last given to the core.
    std::string m_bearerHeld; // valid until the next credentials call

    // Null before "new" and after "free", just as m_session is null before "connect" and after
    // "disconnect".
    quenlark_core *m_core = nullptr;
    quenlark_core_session *m_session = nullptr;
    // Keyed by the number that "attach" prints, which is how later script lines name a terminal.
    // An entry stays until "detach" or finish() removes it.
    std::map<uint64_t, quenlark_core_pty *> m_ptys;
};

// Example: "push-ack 7 200 {"a": 1}" with fixedWords 3 gives the words push-ack, 7 and 200, and
// the rest {"a": 1} with its inner space kept. A short line gives fewer words and an empty rest
// instead of an error, so callers must check words.size() before indexing.
Driver::Args Driver::split(const std::string &line, size_t fixedWords) {
    Args args;
    size_t pos = 0;
    for (size_t i = 0; i < fixedWords; ++i) {
        pos = line.find_first_not_of(" \t", pos);
        if (pos == std::string::npos)
            return args;
        const size_t end = line.find_first_of(" \t", pos);
        args.words.push_back(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        pos = end;
        if (pos == std::string::npos)
            return args;
    }
    pos = line.find_first_not_of(" \t", pos);
    if (pos != std::string::npos)
        args.rest = line.substr(pos);
    return args;
}

void Driver::print(const std::string &line) {
    std::lock_guard lock(m_outputMutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // Flushed per line so that a program reading the output through a pipe sees each result at
    // once and can react to it.
    std::fflush(stdout);
}

void Driver::result(const std::string &cmd, const std::string &member) {
    print("{\"cmd\":" + quote(cmd) + ",\"ok\":true" + (member.empty() ? "" : "," + member) + "}");
}

void Driver::failure(const std::string &cmd, quenlark_core_error err) {
    print("{\"cmd\":" + quote(cmd) + ",\"ok\":false,\"code\":" + std::to_string(err.code) +
          ",\"message\":" + (err.message ? quote(err.message) : "null") + "}");
    // Must follow the print, which still reads err.message.
    quenlark_core_error_free(err);
}

void Driver::usageError(const std::string &cmd, const std::string &message) {
    print("{\"cmd\":" + quote(cmd) + ",\"ok\":false,\"code\":-1,\"message\":" + quote(message) + "}");
}

bool Driver::check(const std::string &cmd, quenlark_core_error err, const std::string &member) {
    if (err.code != QUENLARK_CORE_OK) {
        failure(cmd, err);
        return false;
    }
    quenlark_core_error_free(err);
    result(cmd, member);
    return true;
}

bool Driver::credentials(void *user, quenlark_core_credentials *out) {
    auto *self = static_cast<Driver *>(user);
    std::lock_guard lock(self->m_bearerMutex);
    if (!self->m_bearer)
        return false;
    // Copied under the lock, since the returned pointer is read after this function has returned
    // and the lock is gone. The next call overwrites the copy, which ends the life of the earlier
    // pointer.
    self->m_bearerHeld = *self->m_bearer;
    out->bearer = self->m_bearerHeld.c_str();
    return true;
}

void Driver::onEvent(void *user, uint32_t kind, const char *json) {
    auto *self = static_cast<Driver *>(user);
    // Built before locking, so the mutex is held just for the output and the count. The text is
    // copied here, so nothing keeps the json pointer after the callback returns.
    const std::string line =
        "{\"kind\":" + std::to_string(kind) + ",\"text\":" + (json ? quote(json) : std::string("null")) + "}";
    {
        std::lock_guard lock(self->m_outputMutex);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        // Counted under the same lock as the write, so once "wait" sees the count, the event's
        // line is already out and comes before the result line of "wait". Calling print() inside
        // this block would deadlock, because it locks the same non-recursive mutex.
        ++self->m_events;
    }
    self->m_eventSeen.notify_all();
}

bool Driver::run(const std::string &line) {
    // This first split finds just the command name. Commands with several arguments split the line
    // again with their own word count; those with a single free-form argument use head.rest.
    const Args head = split(line, 1);
    if (head.words.empty() || head.words[0].starts_with("#"))
        return true;
    const std::string &cmd = head.words[0];
    // Base 0 lets scripts write 16 as 16 or 0x10, but a leading zero means octal, so 010 is 8.
    // Text that is not a number throws and ends in the catch below.
    auto number = [](const std::string &s) { return std::stoull(s, nullptr, 0); };
    // Terminal bytes are written as a JSON string so that control characters fit on one script
    // line: "ls\n" becomes three bytes, the last a newline. A missing argument, malformed JSON or
    // a JSON value that is not a string throws into the catch below.
    auto bytesArg = [](const std::string &s) { return nlohmann::json::parse(s).get<std::string>(); };

    try {
        if (cmd == "bearer") {
            std::lock_guard lock(m_bearerMutex);
            // Without an argument the token is removed, not set to empty, and credentials() then
            // returns false.
            m_bearer = head.rest.empty() ? std::nullopt : std::optional<std::string>(head.rest);
            result(cmd);
        } else if (cmd == "new") {
            quenlark_core_error err{};
            m_core = quenlark_core_new(&Driver::credentials, this, &err);
            if (m_core)
                result(cmd);
            else
                failure(cmd, err);
        } else if (cmd == "memory") {
            quenlark_core_use_memory_transport(m_core);
            result(cmd);
        } else if (cmd == "connect") {
            // The config below borrows pointers into these words, so they must live until the
            // connect call has returned.
            const Args a = split(line, 4);
            quenlark_core_config cfg{};
            cfg.engine_id = "default";
            cfg.base_url = a.words.size() > 1 ? a.words[1].c_str() : "http://127.0.0.1:4000";
            cfg.shape_proxy_url = a.words.size() > 2 ? a.words[2].c_str() : nullptr;
            cfg.ws_pty_url = a.words.size() > 3 ? a.words[3].c_str() : nullptr;
            cfg.cache_max_mb = 512;
            quenlark_core_error err{};
            m_session = quenlark_core_connect(m_core, &cfg, &err);
            if (!m_session) {
                failure(cmd, err);
            } else {
                // Registered on the new session, with this object as the user pointer that
                // onEvent() casts back.
                quenlark_core_set_event_callback(m_session, &Driver::onEvent, this);
                result(cmd);
            }
        } else if (cmd == "disconnect") {
            // The member is cleared as the pointer is handed over, so finish() does not disconnect
            // the same session a second time. "free" does the same with the core.
            quenlark_core_disconnect(std::exchange(m_session, nullptr));
            result(cmd);
        } else if (cmd == "free") {
            quenlark_core_free(std::exchange(m_core, nullptr));
            result(cmd);
        } else if (cmd == "subscribe") {
            const Args a = split(line, 2);
            // Too few words is a usage error: it is printed, and the comma expression then makes
            // run() return false, which turns the exit status to 1. The other commands follow the
            // same pattern.
            if (a.words.size() < 2)
                return usageError(cmd, "subscribe SHAPE [PARAMS]"), false;
            quenlark_core_error err{};
            const uint64_t h =
                quenlark_core_subscribe(m_session, a.words[1].c_str(), a.rest.empty() ? "{}" : a.rest.c_str(), &err);
            // A handle of 0 means failure, and err then holds the reason. "write" reads its id the
            // same way.
            if (h)
                result(cmd, "\"result\":" + std::to_string(h));
            else
                failure(cmd, err);
        } else if (cmd == "unsubscribe" || cmd == "pin" || cmd == "unpin") {
            const Args a = split(line, 2);
            if (a.words.size() < 2)
                return usageError(cmd, cmd + " HANDLE"), false;
            const uint64_t h = number(a.words[1]);
            if (cmd == "unsubscribe")
                quenlark_core_unsubscribe(m_session, h);
            else if (cmd == "pin")
                quenlark_core_pin(m_session, h);
            else
                quenlark_core_unpin(m_session, h);
            result(cmd);
        } else if (cmd == "query") {
            // LIMIT and OFFSET are read as decimal, unlike the arguments that go through number(),
            // and each is 0 when left out.
            const Args a = split(line, 4);
            if (a.words.size() < 2)
                return usageError(cmd, "query TABLE [LIMIT [OFFSET]]"), false;
            const auto limit = a.words.size() > 2 ? static_cast<int32_t>(std::stol(a.words[2])) : 0;
            const auto offset = a.words.size() > 3 ? static_cast<int32_t>(std::stol(a.words[3])) : 0;
            quenlark_core_error err{};
            const quenlark_core_buffer rows =
                quenlark_core_cache_query(m_session, a.words[1].c_str(), nullptr, limit, offset, &err);
            // Success is judged by the error code and not by the buffer, whose data may be null.
            // The rows are copied into the result line before the buffer is freed below.
            if (err.code != QUENLARK_CORE_OK) {
                failure(cmd, err);
            } else {
                result(cmd, "\"text\":" + quote(std::string_view(rows.data ? rows.data : "", rows.len)));
                quenlark_core_error_free(err);
            }
            quenlark_core_buffer_free(rows.data, rows.len);
        } else if (cmd == "wipe") {
            check(cmd, quenlark_core_cache_wipe(m_session));
        } else if (cmd == "tick") {
            quenlark_core_tick(m_session);
            result(cmd);
        } else if (cmd == "write") {
            const Args a = split(line, 2);
            if (a.words.size() < 2)
                return usageError(cmd, "write KIND [PAYLOAD]"), false;
            quenlark_core_error err{};
            // A missing payload is passed as an empty string, whereas "subscribe" substitutes {}
            // for missing parameters.
            const uint64_t id = quenlark_core_write(m_session, a.words[1].c_str(), a.rest.c_str(), &err);
            if (id)
                result(cmd, "\"result\":" + std::to_string(id));
            else
                failure(cmd, err);
        } else if (cmd == "attach") {
            quenlark_core_error err{};
            // The whole remainder of the line is the ID, so it may contain spaces.
            quenlark_core_pty *pty = quenlark_core_attach_pty(m_session, head.rest.c_str(), &err);
            if (!pty) {
                failure(cmd, err);
            } else {
                const uint64_t id = quenlark_core_pty_handle(pty);
                m_ptys[id] = pty;
                result(cmd, "\"result\":" + std::to_string(id));
            }
        } else if (cmd == "pty-write" || cmd == "pty-resize" || cmd == "detach") {
            // "pty-resize" needs four words, the others two plus the raw rest. The check below
            // covers just the terminal number, so an unknown terminal is reported before missing
            // COLS or ROWS.
            const Args a = split(line, cmd == "pty-resize" ? 4 : 2);
            if (a.words.size() < 2)
                return usageError(cmd, cmd + " TERMINAL ..."), false;
            const auto it = m_ptys.find(number(a.words[1]));
            if (it == m_ptys.end())
                return usageError(cmd, "unknown terminal"), false;
            if (cmd == "detach") {
                quenlark_core_detach_pty(it->second);
                // Erased right after detaching, so finish() cannot detach the same terminal again
                // and later commands get "unknown terminal".
                m_ptys.erase(it);
                result(cmd);
            } else if (cmd == "pty-write") {
                const std::string bytes = bytesArg(a.rest);
                check(cmd, quenlark_core_pty_write(it->second, reinterpret_cast<const uint8_t *>(bytes.data()),
                                                   bytes.size()));
            } else {
                if (a.words.size() < 4)
                    return usageError(cmd, "pty-resize TERMINAL COLS ROWS"), false;
                check(cmd, quenlark_core_pty_resize(it->second, static_cast<uint16_t>(number(a.words[2])),
                                                    static_cast<uint16_t>(number(a.words[3]))));
            }
        } else if (cmd == "push-upsert") {
            // ROW is the raw rest and may contain spaces; STREAM, SHAPE and PK are single words
            // and may not.
            const Args a = split(line, 4);
            if (a.words.size() < 4)
                return usageError(cmd, "push-upsert STREAM SHAPE PK ROW"), false;
            check(cmd, quenlark_core_testing_push_upsert(m_session, number(a.words[1]), a.words[2].c_str(),
                                                         a.words[3].c_str(), a.rest.c_str()));
        } else if (cmd == "push-delete") {
            const Args a = split(line, 3);
            if (a.words.size() < 3)
                return usageError(cmd, "push-delete SHAPE PK"), false;
            check(cmd, quenlark_core_testing_push_delete(m_session, a.words[1].c_str(), a.words[2].c_str()));
        } else if (cmd == "push-cursor") {
            const Args a = split(line, 5);
            if (a.words.size() < 5)
                return usageError(cmd, "push-cursor STREAM SHAPE HANDLE OFFSET"), false;
            check(cmd, quenlark_core_testing_push_cursor(m_session, number(a.words[1]), a.words[2].c_str(),
                                                         a.words[3].c_str(), a.words[4].c_str()));
        } else if (cmd == "push-refetch") {
            const Args a = split(line, 3);
            if (a.words.size() < 3)
                return usageError(cmd, "push-refetch STREAM SHAPE"), false;
            check(cmd, quenlark_core_testing_push_must_refetch(m_session, number(a.words[1]), a.words[2].c_str()));
        } else if (cmd == "push-auth-expired") {
            check(cmd, quenlark_core_testing_push_auth_expired(m_session));
        } else if (cmd == "push-ack") {
            const Args a = split(line, 3);
            if (a.words.size() < 3)
                return usageError(cmd, "push-ack FUTURE STATUS [BODY]"), false;
            check(cmd, quenlark_core_testing_push_write_ack(m_session, number(a.words[1]),
                                                            static_cast<uint16_t>(number(a.words[2])), a.rest.c_str()));
        } else if (cmd == "push-pty-data") {
            const Args a = split(line, 2);
            if (a.words.size() < 2)
                return usageError(cmd, "push-pty-data TERMINAL JSONSTRING"), false;
            // Unlike "pty-write", the terminal number goes straight to the core without a lookup
            // in m_ptys, so a script can also name a terminal it has not attached.
            const std::string bytes = bytesArg(a.rest);
            check(cmd,
                  quenlark_core_testing_push_pty_data(m_session, number(a.words[1]),
                                                      reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
        } else if (cmd == "push-pty-closed") {
            const Args a = split(line, 2);
            if (a.words.size() < 2)
                return usageError(cmd, "push-pty-closed TERMINAL"), false;
            check(cmd, quenlark_core_testing_push_pty_closed(m_session, number(a.words[1])));
        } else if (cmd == "recorded") {
            quenlark_core_error err{};
            const quenlark_core_buffer text = quenlark_core_testing_recorded_json(m_session, &err);
            if (err.code != QUENLARK_CORE_OK)
                failure(cmd, err);
            else
                result(cmd, "\"text\":" + quote(std::string_view(text.data, text.len)));
            quenlark_core_buffer_free(text.data, text.len);
        } else if (cmd == "wait") {
            const Args a = split(line, 3);
            if (a.words.size() < 2)
                return usageError(cmd, "wait COUNT [TIMEOUT_MS]"), false;
            // The count is a total since the driver started, not since the previous wait. After
            // three events, "wait 3" returns at once and "wait 4" waits for one more.
            const uint64_t count = number(a.words[1]);
            const auto timeout = std::chrono::milliseconds(a.words.size() > 2 ? number(a.words[2]) : 5000);
            std::unique_lock lock(m_outputMutex);
            // Waiting releases m_outputMutex, which onEvent() needs to print and count. The
            // condition is tested before the first sleep, so events that arrived earlier are not
            // missed.
            const bool seen = m_eventSeen.wait_for(lock, timeout, [&] { return m_events >= count; });
            const uint64_t events = m_events;
            // Unlocked before reporting, because result() and usageError() both lock this mutex
            // again through print().
            lock.unlock();
            // A timeout prints ok false, yet run() still returns true: the command was understood,
            // so the exit status does not change. The same holds for errors returned by the core.
            if (seen)
                result(cmd, "\"result\":" + std::to_string(events));
            else
                usageError(cmd, "timed out with " + std::to_string(events) + " events");
        } else if (cmd == "obs-record") {
            // The obs commands pass neither core nor session, so a script can use them before
            // "new" or "connect".
            const Args a = split(line, 5);
            if (a.words.size() < 5)
                return usageError(cmd, "obs-record LEVEL SUBSYSTEM NAME DURATION [FIELDS]"), false;
            quenlark_obs_record_event(static_cast<int32_t>(std::stol(a.words[1])), a.words[2].c_str(),
                                      a.words[3].c_str(), std::stoll(a.words[4]),
                                      a.rest.empty() ? nullptr : a.rest.c_str());
            result(cmd);
        } else if (cmd == "obs-min-level") {
            quenlark_obs_set_min_level(static_cast<int32_t>(std::stol(head.rest)));
            result(cmd);
        } else if (cmd == "obs-drain" || cmd == "obs-metrics") {
            // Without SEQ, draining starts from 0. "obs-metrics" ignores anything after its name.
            const quenlark_core_buffer text = cmd == "obs-drain"
                                                  ? quenlark_obs_drain_json(head.rest.empty() ? 0 : number(head.rest))
                                                  : quenlark_obs_metrics_json();
            result(cmd, "\"text\":" + quote(std::string_view(text.data ? text.data : "", text.len)));
            quenlark_core_buffer_free(text.data, text.len);
        } else if (cmd == "obs-counter") {
            const Args a = split(line, 3);
            if (a.words.size() < 3)
                return usageError(cmd, "obs-counter NAME AMOUNT"), false;
            quenlark_obs_counter_add(a.words[1].c_str(), number(a.words[2]));
            result(cmd);
        } else if (cmd == "obs-method") {
            const Args a = split(line, 4);
            if (a.words.size() < 4)
                return usageError(cmd, "obs-method NAME MS FAILED"), false;
            // Just the exact word 1 counts as failed; 0, true or yes all give false.
            quenlark_obs_record_method(a.words[1].c_str(), std::stoll(a.words[2]), a.words[3] == "1");
            result(cmd);
        } else {
            usageError(cmd, "unknown command");
            return false;
        }
    } catch (const std::exception &e) {
        // Catches what the number and JSON conversions throw, so a bad argument costs one line of
        // the script and the lines after it still run.
        usageError(cmd, std::string("bad arguments: ") + e.what());
        return false;
    }
    return true;
}

void Driver::finish() {
    // Terminals go first because they were attached through the session, and the session goes
    // before the core it was connected from.
    for (auto &[id, pty] : m_ptys)
        quenlark_core_detach_pty(pty);
    m_ptys.clear();
    quenlark_core_disconnect(std::exchange(m_session, nullptr));
    quenlark_core_free(std::exchange(m_core, nullptr));
}

} // namespace

int main(int argc, char **argv) {
    // Help goes to stderr, leaving stdout to JSON lines. Asking for it exits with 0, while too
    // many arguments exit with 2.
    if (argc > 2 || (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help"))) {
        std::fprintf(stderr, "usage: core-driver [script]\n%s", usage());
        return argc > 2 ? 2 : 0;
    }
    std::ifstream file;
    if (argc == 2) {
        file.open(argv[1]);
        if (!file) {
            std::fprintf(stderr, "core-driver: cannot open %s\n", argv[1]);
            return 2;
        }
    }
    // The cast gives both branches the type std::istream, which the conditional needs to bind a
    // reference to either one.
    std::istream &in = argc == 2 ? static_cast<std::istream &>(file) : std::cin;
    bool allUnderstood = true;
    {
        // The inner scope destroys the driver, and with it anything still held from the core,
        // before main() returns its status.
        Driver driver;
        std::string line;
        // run() stands on the left of && on purpose: with the operands swapped, the first line not
        // understood would make the rest of the script be skipped unrun.
        while (std::getline(in, line))
            allUnderstood = driver.run(line) && allUnderstood;
        driver.finish();
    }
    // 1 means at least one line was not understood. Calls that the core refused show up in the
    // output, not here.
    return allUnderstood ? 0 : 1;
}
