#pragma once
// LiveRunSectionContext: what every section of the live run screen shares
// with the screen that owns it: the run, its session's store and clock, the
// engine's client and the screen's log.

#include "foundation/LogCategory.h"
#include "foundation/LogLevel.h"
#include "foundation/LogMetadata.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Quenlark {

class DevToolsClock;
class DevToolsStore;
class QuenlarkClient;

struct LiveRunSectionContext {
    using Log = std::function<void(LogCategory, LogLevel, std::string_view, const LogMetadata &)>;

    QPointer<QuenlarkClient> quenlark;
    QString runId;
    std::shared_ptr<DevToolsStore> store;
    std::shared_ptr<DevToolsClock> clock;
    Log log;

    std::string runIdString() const { return runId.toStdString(); }
    // Ids beginning with "-" would read as options on an engine command line.
    bool refusesRunId() const { return runId.startsWith(u'-'); }
};

} // namespace Quenlark
