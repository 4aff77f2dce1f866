#include "workflows/TriggerListRow.h"

#include "foundation/DateFormatters.h"
#include "foundation/UnicodeText.h"

#include <QString>

namespace Quenlark {

namespace {

QString triggerTimeText(const std::optional<std::int64_t> &ms) {
    if (!ms)
        return QStringLiteral("-");
    return QString::fromStdString(DateFormatters::dateTimeMinutesFormatter().string(dateFromMilliseconds(*ms)));
}

} // namespace

QHash<int, QByteArray> TriggerListRow::roleNames() {
    return {{TriggerIdRole, "triggerId"}, {PatternRole, "pattern"}, {WorkflowPathRole, "workflowPath"},
            {EnabledRole, "isEnabled"},   {BusyRole, "busy"},       {BadgeRole, "badge"},
            {NextRole, "next"},           {LastRole, "last"},       {ErrorJsonRole, "errorJson"}};
}

QVariant TriggerListRow::roleData(const TriggerListRow &row, int role) {
    const CronSchedule &cron = row.cron;
    switch (role) {
    case TriggerIdRole: return QString::fromStdString(cron.id);
    case PatternRole: return QString::fromStdString(cron.pattern);
    case WorkflowPathRole: return QString::fromStdString(cron.workflowPath);
    case EnabledRole: return cron.enabled;
    case BusyRole: return row.busy;
    case BadgeRole:
        return row.busy       ? QStringLiteral("UPDATING")
               : cron.enabled ? QStringLiteral("ENABLED")
                              : QStringLiteral("DISABLED");
    case NextRole: return triggerTimeText(cron.nextRunAtMs);
    case LastRole: return triggerTimeText(cron.lastRunAtMs);
    case ErrorJsonRole: {
        const bool showsError = cron.errorJson && !trimmedWhitespaceAndNewlines(*cron.errorJson).empty();
        return showsError ? QString::fromStdString(*cron.errorJson) : QString();
    }
    default: return {};
    }
}

} // namespace Quenlark
