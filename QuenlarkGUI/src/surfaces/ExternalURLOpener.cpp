#include "surfaces/ExternalURLOpener.h"

#include <QDesktopServices>

namespace Quenlark {

namespace {
std::function<void(const QUrl &)> &handlerSlot() {
    static std::function<void(const QUrl &)> handler;
    return handler;
}
} // namespace

void openExternalURL(const QUrl &url) {
    if (handlerSlot())
        handlerSlot()(url);
    else
        QDesktopServices::openUrl(url);
}

void setExternalURLHandler(std::function<void(const QUrl &)> handler) { handlerSlot() = std::move(handler); }

} // namespace Quenlark
