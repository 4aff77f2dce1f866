// An issue body (any bytes, read as UTF-8) through the markdown block parser,
// and each of its lines through the heading reader.
#include "surfaces/MarkdownBlocks.h"

#include <QString>

#include <cstddef>
#include <cstdint>

using namespace Quenlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)parseMarkdownBlocks(text);
    for (const QString &line : text.split(u'\n'))
        (void)parseHeading(line.trimmed());
    return 0;
}
