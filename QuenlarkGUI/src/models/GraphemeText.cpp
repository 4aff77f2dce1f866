/*
 * Splits UTF-8 text into user-perceived characters and numbers them so that canonically equivalent
 * ones compare equal as integers. split walks the boundaries and takes a shortcut for plain ASCII
 * and CR LF; other clusters go through a cache of raw bytes and, on a miss, through NFC
 * normalization. The id maps grow over the life of the interner, so texts to be compared must pass
 * through the same one. Results are views into the caller's bytes, and each split text holds one
 * more offset than ids.
 */
#include "models/GraphemeText.h"

#include <unicode/ubrk.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include <memory>

namespace Quenlark {

namespace {

// An ASCII character is its own id (0 to 127), so CR LF takes the next value and interned clusters
// start after it; overlapping ranges would make different characters compare equal.
constexpr uint32_t kCrLfId = 128;
constexpr uint32_t kFirstInternedId = 129;

bool isAscii(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

struct BreakIteratorCloser {
    void operator()(UBreakIterator *it) const { ubrk_close(it); }
};

// One character break iterator per thread: opening one costs far more than
// re-targeting it.
UBreakIterator *characterBreakIterator() {
    // The initializer runs once per thread, so a failed open leaves null for the rest of that
    // thread and its non-ASCII texts are then split by code point.
    thread_local std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator *it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        return std::unique_ptr<UBreakIterator, BreakIteratorCloser>(U_SUCCESS(status) ? it : nullptr);
    }();
    return iterator.get();
}

// Calls `onBoundary(offset)` for every character boundary after the start,
// the end of the text included. Stops early when it returns false.
template <typename F> void forEachBoundary(std::string_view text, F &&onBoundary) {
    if (text.empty())
        return;
    if (isAscii(text)) {
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i; // CR LF is one character (UAX #29 GB3)
            if (!onBoundary(i + 1))
                return;
        }
        return;
    }
    // Without a break iterator, one character per code point.
    auto codePoints = [&] {
        for (size_t i = 1; i <= text.size(); ++i) {
            // Bytes of the form 10xxxxxx continue a code point, so a boundary lies before any
            // other byte and at the end: a lone two-byte "é" reports only offset 2.
            if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
                if (!onBoundary(i))
                    return;
            }
        }
    };
    UBreakIterator *it = characterBreakIterator();
    UErrorCode status = U_ZERO_ERROR;
    // Opening the bytes as UTF-8 makes ICU report native indexes, so the positions below are byte
    // offsets into text and need no conversion from UTF-16.
    UText *ut = it ? utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status) : nullptr;
    if (ut && U_SUCCESS(status))
        ubrk_setUText(it, ut, &status);
    // The fallback is chosen before any boundary has been reported, so the callback does not see
    // part of the text twice.
    if (!ut || U_FAILURE(status)) {
        if (ut)
            utext_close(ut);
        codePoints();
        return;
    }
    // Rewinds to offset 0, which is not reported; the last position before UBRK_DONE is the length
    // of the text.
    int32_t pos = ubrk_first(it);
    while ((pos = ubrk_next(it)) != UBRK_DONE) {
        if (!onBoundary(static_cast<size_t>(pos)))
            break;
    }
    // Detach the iterator from the text before the text goes away.
    UText *empty = utext_openUTF8(nullptr, "", 0, &status);
    ubrk_setUText(it, empty, &status);
    utext_close(empty);
    utext_close(ut);
}

} // namespace

// Reads offsets[to] even for to == size(), which is why the closing offset must exist. For "a", CR
// LF, "b" the offsets are 0, 1, 3, 4, so slice(1, 2) returns the two bytes of CR LF.
std::string_view GraphemeText::slice(size_t from, size_t to) const {
    if (from >= to || from >= size())
        return {};
    if (to > size())
        to = size();
    return text.substr(offsets[from], offsets[to] - offsets[from]);
}

GraphemeText GraphemeText::suffix(size_t from) const {
    GraphemeText result;
    if (from >= size()) {
        // Past the end the result is an empty view at the end of the text, still with its single
        // closing offset of 0.
        result.text = text.substr(text.size());
        result.offsets.push_back(0);
        return result;
    }
    // Offsets must count from the start of the new view, so the first one is subtracted from the
    // rest: 0, 1, 3, 4 cut at character 1 becomes 0, 2, 3.
    const uint32_t base = offsets[from];
    result.text = text.substr(base);
    result.ids.assign(ids.begin() + static_cast<std::ptrdiff_t>(from), ids.end());
    result.offsets.reserve(offsets.size() - from);
    for (size_t i = from; i < offsets.size(); ++i)
        result.offsets.push_back(offsets[i] - base);
    return result;
}

GraphemeInterner::GraphemeInterner() : m_next(kFirstInternedId) {}

uint32_t GraphemeInterner::internCluster(std::string_view cluster) {
    // The transparent hash lets the view be looked up without building a string; only a miss
    // copies the bytes and pays for normalization.
    if (auto it = m_rawIds.find(cluster); it != m_rawIds.end())
        return it->second;
    const uint32_t id = normalizedId(cluster);
    m_rawIds.emplace(std::string(cluster), id);
    return id;
}

uint32_t GraphemeInterner::normalizedId(std::string_view cluster) {
    std::string key;
    // Canonically equivalent characters must share an id: key them by their NFC form.
    UErrorCode status = U_ZERO_ERROR;
    // UTF-16 needs no more units than UTF-8 has bytes, so the extra unit leaves room for the
    // terminator.
    std::u16string utf16(cluster.size() + 1, u'\0');
    int32_t length = 0;
    int32_t substitutions = 0;
    u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &length, cluster.data(),
                         static_cast<int32_t>(cluster.size()), 0xFFFD, &substitutions, &status);
    const UNormalizer2 *nfc = U_SUCCESS(status) ? unorm2_getNFCInstance(&status) : nullptr;
    // Malformed input must not be keyed by its converted form, where different bad bytes would all
    // have become U+FFFD and shared an id.
    if (U_FAILURE(status) || substitutions > 0 || !nfc) {
        key.reserve(cluster.size() + 1);
        key.push_back('\xff'); // never part of valid UTF-8: raw bytes stay distinct
        key.append(cluster);
    } else if (unorm2_isNormalized(nfc, utf16.data(), length, &status) && U_SUCCESS(status)) {
        key.assign(cluster);
    } else {
        // The check above may have left a failure in status, and ICU calls do nothing when entered
        // with one.
        status = U_ZERO_ERROR;
        std::u16string normalized(static_cast<size_t>(length) * 4 + 8, u'\0');
        int32_t normalizedLength = unorm2_normalize(nfc, utf16.data(), length, normalized.data(),
                                                    static_cast<int32_t>(normalized.size()), &status);
        std::string utf8(static_cast<size_t>(normalizedLength) * 3 + 4, '\0');
        int32_t utf8Length = 0;
        if (U_SUCCESS(status))
            u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &utf8Length, normalized.data(),
                        normalizedLength, &status);
        // When normalization or conversion fails, the cluster's own bytes are the key: the id
        // stays stable, but equivalent spellings may get a different one.
        if (U_FAILURE(status)) {
            key.assign(cluster);
        } else {
            utf8.resize(static_cast<size_t>(utf8Length));
            key = std::move(utf8);
        }
    }
    // Must return what split gives the plain letter, so KELVIN SIGN gets 75 just as "K" does.
    if (key.size() == 1 && static_cast<unsigned char>(key[0]) < 0x80)
        return static_cast<unsigned char>(key[0]); // e.g. KELVIN SIGN is canonically "K"
    if (key == "\r\n")
        return kCrLfId;
    // The counter moves only for a new key. If precomposed "é" came first and took 129, "e" with a
    // combining acute normalizes to the same key and gets 129 too.
    auto [it, inserted] = m_ids.try_emplace(std::move(key), m_next);
    if (inserted)
        ++m_next;
    return it->second;
}

GraphemeText GraphemeInterner::split(std::string_view text) {
    GraphemeText result;
    result.text = text;
    // There are at most as many characters as bytes, so neither vector reallocates during the
    // walk.
    result.ids.reserve(text.size());
    result.offsets.reserve(text.size() + 1);
    result.offsets.push_back(0);
    size_t start = 0;
    // Each boundary closes the cluster begun at the previous one. With a fresh interner "aé" gives
    // ids 97 and 129 and offsets 0, 1, 3.
    forEachBoundary(text, [&](size_t end) {
        std::string_view cluster = text.substr(start, end - start);
        uint32_t id;
        if (cluster.size() == 1 && static_cast<unsigned char>(cluster[0]) < 0x80)
            id = static_cast<unsigned char>(cluster[0]);
        else if (cluster == "\r\n")
            id = kCrLfId;
        else
            id = internCluster(cluster);
        result.ids.push_back(id);
        result.offsets.push_back(static_cast<uint32_t>(end));
        start = end;
        return true;
    });
    return result;
}

} // namespace Quenlark
