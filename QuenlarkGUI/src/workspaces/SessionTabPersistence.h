#pragma once
// SessionTabPersistence: the saving of one window's tab lists under its folder's
// key in the application's session file. Saves are debounced: written a
// while after the last change, and never later than a deadline after the
// first unsaved one, however busy the tabs are. Reading goes entry by entry;
// entries that do not load are logged and their texts kept under a key of
// their own, so the next save cannot lose them silently. Write failures are
// logged; nothing throws. Main thread.

#include "workspaces/PersistedSessions.h"

#include "process/DefaultShellPath.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Quenlark {

class SessionTabPersistence {
public:
    struct Settings {
        // The session file; none turns loading and saving off.
        std::shared_ptr<SessionTabStorage> storage;
        // The folder's key in the session file.
        std::string key;
        // Turns loading and saving off (see disabledBy).
        bool disabled = false;
        std::chrono::milliseconds saveDelay{500};
        std::chrono::milliseconds maxSaveDelay{2000};
        // Called after each write (tests count them).
        std::function<void(const std::string &text)> onWrite;
    };

    // `text` gives the lists' saved form when a save is written.
    SessionTabPersistence(Settings settings, std::function<std::string()> text);

    // Whether the environment turns persistence off (QUENLARK_SESSION_PERSISTENCE_DISABLE=1, exactly).
    static bool disabledBy(const Environment &environment);

    bool disabled() const { return m_settings.disabled; }
    // The saved lists; nothing when off.
    PersistedSessionRead load();
    // Each change restarts the wait, but never past the deadline of the first unsaved change.
    void scheduleSave();
    // Writes now, whether or not a save is pending.
    void saveNow();
    bool hasPendingSave() const { return m_timer.isActive(); }

private:
    void write();
    void keepUnreadableEntries(const std::vector<PersistedSessionRead::Rejected> &rejected);

    Settings m_settings;
    std::function<std::string()> m_text;
    QTimer m_timer;
    // When the first change not yet saved came (steady clock), while a save is pending.
    std::optional<std::chrono::steady_clock::time_point> m_firstUnsavedChange;
};

} // namespace Quenlark
