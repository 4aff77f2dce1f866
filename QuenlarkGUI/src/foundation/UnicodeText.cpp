/*
 * Trims, folds, normalizes and counts characters of UTF-8 text with ICU. The case and
 * normalization functions give ASCII text a short path and check validity before converting,
 * because conversion would replace undecodable bytes. The grapheme functions share one break
 * iterator per thread, which is attached to a text for the duration of a call and detached before
 * that text is closed.
 */
#include "foundation/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace Quenlark {

namespace {

bool isAscii(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

} // namespace

bool isWhitespaceOrNewline(char32_t codePoint) { return u_isUWhiteSpace(static_cast<UChar32>(codePoint)); }

std::string_view trimmedWhitespaceAndNewlines(std::string_view text) {
    const auto *s = reinterpret_cast<const uint8_t *>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        // U8_NEXT moves its index even over a malformed sequence and then yields a negative code
        // point. Working on a copy keeps start in front of the character that ends the trim.
        U8_NEXT(s, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        start = next;
    }
    int32_t end = length;
    // Stopping at start keeps the two scans from crossing: text that is all whitespace leaves
    // start at length, so this loop is skipped and the result is empty.
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(s, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        end = previous;
    }
    // The result views the caller's bytes and is valid only as long as they are.
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::string lowercased(std::string_view text) {
    if (isAscii(text)) {
        std::string result(text);
        for (char &c : result) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return result;
    }
    if (!isValidUtf8(text)) {
        // Keep undecodable bytes as they are; lower-case only the ASCII letters.
        std::string result(text);
        for (char &c : result) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return result;
    }
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result independent of the user's language; Turkish rules, for
    // example, would turn "I" into a dotless i.
    unicode.toLower(icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

namespace {

// One character break iterator per thread: creating one is costly.
icu::BreakIterator *characterIterator() {
    // A failed creation leaves a null pointer for the rest of the thread's life, with no second
    // attempt, so callers must check for null.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            it.reset();
        return it;
    }();
    return iterator.get();
}

} // namespace

GraphemePrefix graphemePrefix(std::string_view text, std::size_t maxCharacters) {
    // A cluster holds at least one byte: short texts need no segmentation.
    if (text.size() <= maxCharacters)
        return {text, false};
    icu::BreakIterator *iterator = characterIterator();
    UErrorCode status = U_ZERO_ERROR;
    UText *utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (!iterator || U_FAILURE(status)) {
        if (utext)
            utext_close(utext);
        // Without segmentation the limit counts bytes. The size check above has already shown the
        // text to be longer, hence true.
        return {text.substr(0, maxCharacters), true};
    }
    iterator->setText(utext, status);
    std::size_t count = 0;
    int32_t boundary = iterator->first();
    int32_t cut = boundary;
    bool truncated = false;
    while (true) {
        const int32_t next = iterator->next();
        if (next == icu::BreakIterator::DONE)
            break;
        // Tested before counting, so the flag is set only when a further cluster exists. With a
        // limit of 2, "abc" stops at its third cluster with cut at 2, while "éa" (three bytes, two
        // clusters) ends normally and is returned whole.
        if (count == maxCharacters) {
            truncated = true;
            break;
        }
        ++count;
        cut = next;
    }
    // Detach the iterator from the UText before closing it.
    iterator->setText(icu::UnicodeString());
    utext_close(utext);
    if (!truncated)
        return {text, false};
    // Boundaries in a UTF-8 UText are byte offsets, so cut can index the text directly.
    return {text.substr(0, static_cast<std::size_t>(cut)), true};
}

namespace {

std::size_t segmentedGraphemeCount(std::string_view text);

} // namespace

std::size_t graphemeCount(std::string_view text) {
    // Between two ASCII characters there is always a boundary (a carriage
    // return before a line feed aside): only the stretches around other
    // characters go through the segmenter.
    std::size_t count = 0, start = 0;
    bool plain = true; // the stretch since `start` is ASCII
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // In "abé" the split falls before "b", giving "a" (1) and "bé" (2 by the segmenter), 3 in
        // all. The ASCII character before a non-ASCII one stays in its stretch because a combining
        // mark may attach to it.
        if (i > start && c < 0x80 && static_cast<unsigned char>(text[i - 1]) < 0x80 &&
            !(text[i - 1] == '\r' && c == '\n')) {
            // An ASCII stretch is either one character or a carriage return with its line feed, so
            // it counts as 1.
            count += plain ? 1 : segmentedGraphemeCount(text.substr(start, i - start));
            start = i;
            plain = true;
        }
        plain = plain && c < 0x80;
    }
    if (start < text.size())
        count += plain ? 1 : segmentedGraphemeCount(text.substr(start));
    return count;
}

namespace {

std::size_t segmentedGraphemeCount(std::string_view text) {
    icu::BreakIterator *iterator = characterIterator();
    if (text.empty())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    UText *utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (!iterator || U_FAILURE(status)) {
        if (utext)
            utext_close(utext);
        // A cluster has at least one byte, so this fallback is an upper bound.
        return text.size();
    }
    iterator->setText(utext, status);
    std::size_t count = 0;
    // The iterator starts on boundary 0, and each further boundary closes one cluster, so counting
    // the steps counts the clusters.
    iterator->first();
    while (iterator->next() != icu::BreakIterator::DONE)
        ++count;
    iterator->setText(icu::UnicodeString());
    utext_close(utext);
    return count;
}

} // namespace

std::string canonicalComposition(std::string_view text) {
    // ASCII is already in NFC form, so it can be copied as it is.
    if (isAscii(text) || !isValidUtf8(text))
        return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return std::string(text);
    std::string result;
    icu::StringByteSink<std::string> sink(&result);
    nfc->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr, status);
    if (U_FAILURE(status))
        return std::string(text);
    return result;
}

bool canonicallyEquivalent(std::string_view a, std::string_view b) {
    if (a == b)
        return true;
    // Differing ASCII texts are both in NFC form already and cannot be equivalent.
    if (isAscii(a) && isAscii(b))
        return false;
    // "é" as one code point and as "e" plus U+0301 compose to the same bytes. Invalid text comes
    // back unchanged, so it matches only identical bytes.
    return canonicalComposition(a) == canonicalComposition(b);
}

std::string foldedCaseAndDiacritics(std::string_view text) {
    if (isAscii(text) || !isValidUtf8(text))
        return lowercased(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return lowercased(text);
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    // Folding goes further than lower-casing: "Straße" becomes "strasse".
    unicode.foldCase();
    icu::UnicodeString decomposed = nfd->normalize(unicode, status);
    if (U_FAILURE(status))
        return lowercased(text);
    icu::UnicodeString stripped;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        // Only non-spacing marks are dropped. A letter without a decomposition, such as "ø",
        // therefore keeps its form.
        if (u_charType(c) != U_NON_SPACING_MARK)
            stripped.append(c);
        // A code point beyond U+FFFF takes two UTF-16 units, so the step must follow its length.
        i += U16_LENGTH(c);
    }
    // Decomposition also takes apart characters that lose no mark, such as Hangul syllables;
    // composing joins them again.
    icu::UnicodeString composed = nfc->normalize(stripped, status);
    if (U_FAILURE(status))
        return lowercased(text);
    std::string result;
    composed.toUTF8String(result);
    return result;
}

bool isLetterOrNumber(char32_t codePoint) {
    const UChar32 c = static_cast<UChar32>(codePoint);
    // The mask covers all number categories, so "½" and the Roman numeral "Ⅷ" count as well as
    // decimal digits.
    return u_isalpha(c) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

bool isValidUtf8(std::string_view text) {
    const auto *s = reinterpret_cast<const uint8_t *>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    // Empty text never enters the loop and counts as valid.
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

} // namespace Quenlark
