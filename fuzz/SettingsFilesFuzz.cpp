// The user's files read at start: the shortcut settings (settings.json) and
// the session persistence file (first byte: which).
#include "commands/KeyboardShortcutSettingsFileStore.h"
#include "shell/SessionFileText.h"

#include <cstddef>
#include <cstdint>

using namespace Quenlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray contents(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    if (data[0] & 1)
        (void)parseSessionFileText(contents);
    else
        (void)parseShortcutOverrides(contents, [](const std::string &) {});
    return 0;
}
