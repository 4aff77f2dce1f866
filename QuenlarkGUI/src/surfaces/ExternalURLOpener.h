#pragma once
// Opens a URL with the desktop's default handler (QDesktopServices). Whether
// an application took it is not reported. Tests replace the handler.

#include <QUrl>

#include <functional>

namespace Quenlark {

void openExternalURL(const QUrl &url);
// Replaces what openExternalURL does (tests); an empty function restores it.
void setExternalURLHandler(std::function<void(const QUrl &)> handler);

} // namespace Quenlark
