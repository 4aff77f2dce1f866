#pragma once
// The one scripted engine for tests above the gateway: each method answers
// from a queue of scripted replies or errors (once the queue is empty the last
// reply given repeats; a method never scripted is "unavailable"), and a reply
// can be held back until the test releases it, so tests decide in which order
// concurrent calls finish. A reply can be kept for calls with given arguments,
// for calls of one method that may reach the engine in either order. Streams
// are scripted lists of events, one list per opening. Every call and stream
// request is recorded with its arguments.

#include "gateway/LocalDispatcher.h"
#include "gateway/QuenlarkError.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

class ScriptedDispatcher final : public Quenlark::LocalDispatcher {
public:
    struct Reply {
        std::string text; // the reply, or the error's message when !ok
        bool ok = true;
        int gate = 0;                  // non-zero: held until release(gate)
        nlohmann::json when = nullptr; // non-null: only for a call with these arguments
    };

    void script(const std::string &method, Reply reply) {
        std::lock_guard lock(m_mutex);
        m_replies[method].push_back(std::move(reply));
    }
    void answer(const std::string &method, const std::string &text) { script(method, {text}); }
    // Answers every method of the table (name to reply).
    void answerAll(const std::map<std::string, std::string> &replies) {
        for (const auto &[method, text] : replies)
            answer(method, text);
    }
    void fail(const std::string &method, const std::string &message) { script(method, {message, false}); }
    void release(int gate) {
        std::lock_guard lock(m_mutex);
        m_released.push_back(gate);
        m_changed.notify_all();
    }
    // Opens every gate, now and later (a failed test must not leave a call
    // of the gateway's pool waiting for ever).
    void releaseAll() {
        std::lock_guard lock(m_mutex);
        m_allReleased = true;
        m_changed.notify_all();
    }
    // Stream events of the next opening of `method` (one list per opening;
    // the last one given repeats). An end event alone: the stream ends at once.
    void scriptStream(const std::string &method, std::vector<Quenlark::Event> events) {
        std::lock_guard lock(m_mutex);
        m_streams[method].push_back(std::move(events));
    }

    // Every call in order, with its method, argument text and folder.
    std::vector<Quenlark::LocalClientCallContext> calls() {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::vector<std::string> methods() {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> names;
        for (const auto &call : m_calls)
            names.push_back(call.method);
        return names;
    }
    std::vector<nlohmann::json> argumentsOf(const std::string &method) {
        std::lock_guard lock(m_mutex);
        std::vector<nlohmann::json> args;
        for (const auto &call : m_calls)
            if (call.method == method)
                args.push_back(nlohmann::json::parse(call.argsJSON, nullptr, false));
        return args;
    }
    // Every stream request in order: method and argument text.
    std::vector<std::pair<std::string, std::string>> streamRequests() {
        std::lock_guard lock(m_mutex);
        return m_streamRequests;
    }
    // The streams handed out, in order (their read position shows how far a reader got).
    std::vector<std::shared_ptr<Quenlark::EventStream>> openedStreams() {
        std::lock_guard lock(m_mutex);
        return m_openedStreams;
    }
    int count(const std::string &method) { return static_cast<int>(argumentsOf(method).size()); }
    int streamOpenings() {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_openedStreams.size());
    }

    std::expected<std::string, Quenlark::CallError> perform(const Quenlark::LocalClientCallContext &context) override {
        Reply reply;
        {
            std::unique_lock lock(m_mutex);
            m_calls.push_back(context);
            const auto args = nlohmann::json::parse(context.argsJSON, nullptr, false);
            const auto fits = [&](const Reply &r) { return r.when.is_null() || r.when == args; };
            auto &queue = m_replies[context.method];
            auto &given = m_givenReplies[context.method];
            if (const auto next = std::find_if(queue.begin(), queue.end(), fits); next != queue.end()) {
                given.push_back(*next);
                queue.erase(next);
            }
            // Once the queue holds nothing for it, the last reply given that fits repeats.
            const auto last = std::find_if(given.rbegin(), given.rend(), fits);
            if (last == given.rend())
                return std::unexpected(Quenlark::QuenlarkError::notAvailable(
                    "Local method " + context.method + " is unavailable without the Quenlark runtime"));
            reply = *last;
            if (reply.gate != 0)
                m_changed.wait(lock, [&] {
                    return m_allReleased ||
                           std::find(m_released.begin(), m_released.end(), reply.gate) != m_released.end();
                });
        }
        if (!reply.ok)
            return std::unexpected(Quenlark::QuenlarkError::cli(reply.text));
        return reply.text;
    }

    std::expected<std::shared_ptr<Quenlark::EventStream>, Quenlark::CallError>
    openEventStream(std::string_view method, std::string_view argsJSON) override {
        std::lock_guard lock(m_mutex);
        const std::string name(method);
        m_streamRequests.emplace_back(name, std::string(argsJSON));
        auto &lists = m_streams[name];
        if (!lists.empty()) {
            m_lastStreams[name] = lists.front();
            lists.pop_front();
        }
        const auto last = m_lastStreams.find(name);
        if (last == m_lastStreams.end())
            return std::unexpected(Quenlark::QuenlarkError::notAvailable(
                "Local stream " + name + " is unavailable without the Quenlark runtime"));
        m_openedStreams.push_back(std::make_shared<Quenlark::EventStream>(last->second));
        return m_openedStreams.back();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, std::deque<Reply>> m_replies;
    std::map<std::string, std::vector<Reply>> m_givenReplies;
    std::map<std::string, std::vector<Quenlark::Event>> m_lastStreams;
    std::map<std::string, std::deque<std::vector<Quenlark::Event>>> m_streams;
    std::vector<int> m_released;
    bool m_allReleased = false;
    std::vector<Quenlark::LocalClientCallContext> m_calls;
    std::vector<std::pair<std::string, std::string>> m_streamRequests;
    std::vector<std::shared_ptr<Quenlark::EventStream>> m_openedStreams;
};

// One stream event carrying `json` as its data, then the end of the stream.
inline std::vector<Quenlark::Event> eventsThenEnd(const std::vector<std::string> &payloads) {
    std::vector<Quenlark::Event> events;
    for (const auto &payload : payloads)
        events.push_back({Quenlark::Event::Tag::json, payload});
    events.push_back({Quenlark::Event::Tag::end, {}});
    return events;
}

} // namespace testsupport
