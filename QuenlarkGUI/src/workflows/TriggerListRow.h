#pragma once
// One row of the cron triggers list: the trigger as the engine last reported
// it and whether an enable, disable or delete of it is running. Its roles are
// the row's texts, made when the list shows them; rows compare by value, so a
// trigger that did not change keeps its delegate. Pure values, any thread.

#include "models/CronSchedule.h"

#include <QByteArray>
#include <QHash>
#include <QVariant>

#include <string>

namespace Quenlark {

struct TriggerListRow {
    CronSchedule cron;
    bool busy = false;

    const std::string &id() const { return cron.id; }
    friend bool operator==(const TriggerListRow &, const TriggerListRow &) = default;

    // badge: "UPDATING" while busy, else "ENABLED" or "DISABLED"; next and
    // last: the time to the minute, "-" without one; errorJson: empty when
    // blank.
    enum Role {
        TriggerIdRole = Qt::UserRole + 1,
        PatternRole,
        WorkflowPathRole,
        EnabledRole,
        BusyRole,
        BadgeRole,
        NextRole,
        LastRole,
        ErrorJsonRole,
    };
    static QHash<int, QByteArray> roleNames();
    static QVariant roleData(const TriggerListRow &row, int role);
};

} // namespace Quenlark
