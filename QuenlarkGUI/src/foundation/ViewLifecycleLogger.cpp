#include "foundation/ViewLifecycleLogger.h"

#include "foundation/CategoryLogger.h"

namespace Quenlark {

ViewLifecycleLogger::ViewLifecycleLogger(QObject *parent) : QObject(parent) {}

ViewLifecycleLogger::ViewLifecycleLogger(QString viewName, QObject *parent)
    : QObject(parent), m_viewName(std::move(viewName)) {}

void ViewLifecycleLogger::setViewName(const QString &viewName) {
    if (m_viewName == viewName)
        return;
    m_viewName = viewName;
    emit viewNameChanged();
}

void ViewLifecycleLogger::appeared() const {
    CategoryLogger::ui().log(LogLevel::debug, m_viewName.toStdString() + " appeared");
}

void ViewLifecycleLogger::disappeared() const {
    CategoryLogger::ui().log(LogLevel::debug, m_viewName.toStdString() + " disappeared");
}

} // namespace Quenlark
