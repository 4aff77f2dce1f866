#include "commands/ScreenWiring.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace Quenlark {

std::function<bool(TourContext &)> navigateTo(const QString &caseName) {
    return [caseName](TourContext &context) {
        context.screen->closeRunSnapshots();
        return context.screen->navigate(caseName);
    };
}

std::chrono::milliseconds scaledTourLimit(std::chrono::milliseconds quiet) {
    double load = 0;
    const double cores = std::max(1u, std::thread::hardware_concurrency());
    if (getloadavg(&load, 1) != 1)
        return quiet;
    return std::chrono::milliseconds(qint64(double(quiet.count()) * std::max(1.0, load / cores)));
}

QQuickItem *findTourItem(QQuickItem *item, const QString &objectName) {
    if (item->objectName() == objectName)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findTourItem(child, objectName))
            return found;
    return nullptr;
}

QQuickItem *findTourItemNamedFrom(QQuickItem *item, const QString &prefix) {
    if (item->objectName().startsWith(prefix) && item->isVisible())
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findTourItemNamedFrom(child, prefix))
            return found;
    return nullptr;
}

void holdTourUntil(TourContext &c, std::function<bool(QQuickItem *root)> ready) {
    auto *hold = new QQuickItem(c.window->contentItem());
    hold->setProperty("busy", true);
    auto *poll = new QTimer(hold);
    const auto started = std::chrono::steady_clock::now();
    const auto limit = scaledTourLimit(std::chrono::seconds(60));
    QObject::connect(poll, &QTimer::timeout, hold, [hold, started, limit, ready] {
        if (ready(hold->parentItem()) || std::chrono::steady_clock::now() - started > limit)
            hold->deleteLater();
    });
    poll->start(100);
}

} // namespace Quenlark
