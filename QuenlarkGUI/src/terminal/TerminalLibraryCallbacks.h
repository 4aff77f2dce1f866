#pragma once
// The six runtime callbacks the terminal library calls: each finds its
// coordinator through the user data, drops the call when that is gone or
// invalid, copies what the library lends it and hands the work to the view on
// the main thread (the wake-up instead ticks the host). Titles, notifications,
// directories and bells from the child go on at most once per frame, the
// latest of each (TerminalCallbackCoordinator); their text is cleaned before
// it goes on.

#include "quenlark_term.h"

#include <QString>

namespace Quenlark {

class TerminalCallbackCoordinator;

qlt_runtime_config_s terminalRuntimeConfig(TerminalCallbackCoordinator *appCoordinator);

void terminalWakeup(void *userdata);
bool terminalAction(qlt_app_t app, qlt_target_s target, qlt_action_s action);
bool terminalReadClipboard(void *userdata, qlt_clipboard_e clipboard, void *state);
void terminalConfirmReadClipboard(void *userdata, const char *text, void *state, qlt_clipboard_request_e request);
void terminalWriteClipboard(void *userdata, qlt_clipboard_e clipboard, const qlt_clipboard_content_s *contents,
                            size_t count, bool confirm);
void terminalCloseSurface(void *userdata, bool processAlive);

// Text from terminal output as the application shows it: invalid UTF-8
// replaced, control characters (C0, DEL, C1) and bidirectional overrides
// removed, at most 256 characters.
QString cleanTerminalText(const char *text);

} // namespace Quenlark
