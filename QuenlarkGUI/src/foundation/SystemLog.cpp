/*
 * Delivers log texts and signposts to the systemd journal where support is built in, and to syslog
 * otherwise or when a journal send fails. Handles fetch the process-wide sink anew on each call,
 * so a sink installed through setSink also takes effect for handles that already exist. The
 * default sink filters by type only in isEnabled; its write methods send whatever they are given,
 * so a caller that wants filtering must ask first.
 */
#include "foundation/SystemLog.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>

#include <sys/uio.h>
#include <syslog.h>
#ifdef QUENLARK_HAVE_SYSTEMD
#include <systemd/sd-journal.h>
#endif

namespace Quenlark {

namespace {

int syslogPriority(SystemLogType type) {
    switch (type) {
    case SystemLogType::debug: return LOG_DEBUG;
    case SystemLogType::info: return LOG_INFO;
    // The warning level maps to defaultType, so warnings are filed as notices, not as LOG_WARNING.
    case SystemLogType::defaultType: return LOG_NOTICE;
    case SystemLogType::error: return LOG_ERR;
    }
    // Reached only by a value outside the enumerators, which is filed as info.
    return LOG_INFO;
}

class JournalSink final : public SystemLogSink {
public:
    explicit JournalSink(SystemLogType minimumType) : m_minimumType(minimumType) {}

    bool isEnabled(LogCategory, SystemLogType type) const override {
        // Relies on the enumerators running from least to most severe: with minimum info (1),
        // debug (0) is off and defaultType (2) is on. Reordering SystemLogType would change the
        // filter.
        return static_cast<int>(type) >= static_cast<int>(m_minimumType);
    }

    void write(LogCategory category, SystemLogType type, std::string_view text) override {
        const std::string_view categoryText = logCategoryText(category);
        if (sendToJournal(syslogPriority(type), categoryText, text, {}))
            return;
        sendToSyslog(syslogPriority(type), categoryText, text);
    }

    bool signpostsEnabled() const override { return isEnabled(LogCategory::performance, SystemLogType::debug); }

    void writeSignpost(SignpostPhase phase, std::string_view name, std::uint64_t id, std::string_view message,
                       std::optional<std::chrono::nanoseconds> elapsed) override {
        // Signposts become timed entries of the performance category.
        std::string text(name);
        text += phase == SignpostPhase::begin ? " begin" : " end";
        text += " id=" + std::to_string(id);
        std::string elapsedMicroseconds;
        // Without an elapsed time the string stays empty, which tells sendToJournal to leave that
        // field out. The cast drops fractions: 1234567 ns becomes 1234.
        if (elapsed) {
            elapsedMicroseconds =
                std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(*elapsed).count());
            text += " elapsed_us=" + elapsedMicroseconds;
        }
        if (!message.empty()) {
            text += ' ';
            text += message;
        }
        SignpostFields fields{phase == SignpostPhase::begin ? "begin" : "end", name, std::to_string(id),
                              elapsedMicroseconds};
        if (sendToJournal(LOG_DEBUG, "performance", text, fields))
            return;
        sendToSyslog(LOG_DEBUG, "performance", text);
    }

private:
    struct SignpostFields {
        std::string_view phase;
        std::string_view name;
        std::string id;
        std::string elapsedMicroseconds;
    };

    bool sendToJournal(int priority, std::string_view category, std::string_view text,
                       const std::optional<SignpostFields> &signpost) {
#ifdef QUENLARK_HAVE_SYSTEMD
        // Relaxed order is enough because the flag guards no other data; a thread that misses the
        // change just tries the journal once more.
        if (m_journalUnavailable.load(std::memory_order_relaxed))
            return false;
        // Binary-safe fields: sd_journal_sendv takes exact lengths.
        std::string message = "MESSAGE=";
        message += text;
        const std::string priorityField = "PRIORITY=" + std::to_string(priority);
        std::string subsystemField = "QUENLARK_SUBSYSTEM=";
        subsystemField += systemLogSubsystem;
        std::string categoryField = "QUENLARK_CATEGORY=";
        categoryField += category;
        // Up to four signpost fields plus the four fixed ones fill the eight iovec entries below;
        // a new field needs both arrays checked.
        std::string fields[4];
        int fieldCount = 0;
        if (signpost) {
            fields[fieldCount++] = std::string("QUENLARK_SIGNPOST=") += signpost->phase;
            fields[fieldCount++] = std::string("QUENLARK_SIGNPOST_NAME=") += signpost->name;
            fields[fieldCount++] = "QUENLARK_SIGNPOST_ID=" + signpost->id;
            if (!signpost->elapsedMicroseconds.empty())
                fields[fieldCount++] = "QUENLARK_SIGNPOST_ELAPSED_US=" + signpost->elapsedMicroseconds;
        }
        iovec vector[8];
        int count = 0;
        auto add = [&](const std::string &field) {
            // The entry borrows the string's bytes, so every added string must stay alive and
            // unchanged until sd_journal_sendv returns. That is why the fields are named locals
            // and not temporaries.
            vector[count].iov_base = const_cast<char *>(field.data());
            vector[count].iov_len = field.size();
            ++count;
        };
        add(message);
        add(priorityField);
        add(subsystemField);
        add(categoryField);
        for (int i = 0; i < fieldCount; ++i)
            add(fields[i]);
        const int result = sd_journal_sendv(vector, count);
        if (result >= 0)
            return true;
        // No journal here: use syslog from now on. Other failures (a busy
        // journal) send only this text to syslog.
        if (result == -ENOENT || result == -ECONNREFUSED || result == -ENOTCONN)
            m_journalUnavailable.store(true, std::memory_order_relaxed);
        return false;
#else
        (void)priority;
        (void)category;
        (void)text;
        (void)signpost;
        return false;
#endif
    }

    void sendToSyslog(int priority, std::string_view category, std::string_view text) {
        // Runs once per sink object, before its first syslog line, even when several threads write
        // at once.
        std::call_once(m_openOnce, [] { openlog(nullptr, LOG_PID, LOG_USER); });
        // The %s conversion needs a terminated string, which a view does not promise, hence the
        // copy; a null byte inside the text ends the line there. Subsystem and category are passed
        // with explicit lengths instead.
        const std::string line(text);
        syslog(priority, "[%.*s:%.*s] %s", static_cast<int>(systemLogSubsystem.size()), systemLogSubsystem.data(),
               static_cast<int>(category.size()), category.data(), line.c_str());
    }

    SystemLogType m_minimumType;
    std::atomic<bool> m_journalUnavailable{false};
    std::once_flag m_openOnce;
};

std::atomic<std::shared_ptr<SystemLogSink>> &currentSink() {
    // Never destroyed: logging may happen while static objects are torn down.
    static auto *sink = new std::atomic<std::shared_ptr<SystemLogSink>>(SystemLog::makeJournalSink());
    return *sink;
}

} // namespace

namespace SystemLog {

std::shared_ptr<SystemLogSink> makeJournalSink(SystemLogType minimumType) {
    return std::make_shared<JournalSink>(minimumType);
}

// The returned pointer shares ownership, so a sink being replaced by another thread lives on until
// the calls already using it finish.
std::shared_ptr<SystemLogSink> sink() { return currentSink().load(); }

void setSink(std::shared_ptr<SystemLogSink> sink) { currentSink().store(std::move(sink)); }

} // namespace SystemLog

bool SystemLogHandle::isEnabled(SystemLogType type) const {
    auto sink = SystemLog::sink();
    // A null sink counts as disabled here, and write drops the text, so setSink with null silences
    // every handle.
    return sink && sink->isEnabled(m_category, type);
}

void SystemLogHandle::write(SystemLogType type, std::string_view text) const {
    if (auto sink = SystemLog::sink())
        sink->write(m_category, type, text);
}

} // namespace Quenlark
