// The source-code tokenisers and language choice: kinds and UTF-16 ranges
// per language, on small texts that each show one rule.
#include "editor/SourceCodeLanguage.h"
#include "editor/SourceCodeTokenizer.h"

#include <gtest/gtest.h>

#include <string>

using namespace Quenlark;
using K = SyntaxKind;

namespace {

// "text" of each span, with its kind, for readable comparisons.
std::vector<std::pair<std::u16string, SyntaxKind>> pieces(std::u16string_view text, const SyntaxSpans &spans) {
    std::vector<std::pair<std::u16string, SyntaxKind>> out;
    for (const SyntaxSpan &span : spans)
        out.emplace_back(std::u16string(text.substr(span.location, span.length)), span.kind);
    return out;
}

using Pieces = std::vector<std::pair<std::u16string, SyntaxKind>>;

} // namespace

TEST(SourceCodeLanguage, FromPathAndFenceInfo) {
    struct Case {
        const char *path;
        SourceCodeLanguage expected;
    };
    for (const Case &c : std::initializer_list<Case>{{"/w/App.TSX", SourceCodeLanguage::typeScriptReact},
                                                     {"a.ts", SourceCodeLanguage::typeScript},
                                                     {"a.cts", SourceCodeLanguage::typeScript},
                                                     {"a.jsx", SourceCodeLanguage::javaScriptReact},
                                                     {"a.mjs", SourceCodeLanguage::javaScript},
                                                     {"notes.markdown", SourceCodeLanguage::markdown},
                                                     {"doc.mdx", SourceCodeLanguage::mdx},
                                                     {"Makefile", SourceCodeLanguage::plainText},
                                                     {"", SourceCodeLanguage::plainText},
                                                     {"dir.tsx/file", SourceCodeLanguage::plainText}})
        EXPECT_EQ(sourceCodeLanguageFromPath(c.path), c.expected) << c.path;
    for (const Case &c : std::initializer_list<Case>{{"{tsx}", SourceCodeLanguage::typeScriptReact},
                                                     {"NODE", SourceCodeLanguage::javaScript},
                                                     {"TypeScript", SourceCodeLanguage::typeScript},
                                                     {"md", SourceCodeLanguage::markdown},
                                                     {"python", SourceCodeLanguage::plainText},
                                                     {"", SourceCodeLanguage::plainText}})
        EXPECT_EQ(sourceCodeLanguageFromFenceInfo(c.path), c.expected) << c.path;
}

TEST(ScriptTokenizer, KindsOfWords) {
    struct Case {
        std::u16string text;
        Pieces expected;
    };
    const std::vector<Case> cases{
        {u"const x = foo.bar(1)", {{u"const", K::keyword}, {u"bar", K::property}, {u"1", K::number}}},
        {u"foo (2)", {{u"foo", K::function}, {u"2", K::number}}},
        {u"let p: Promise<string> = Widget",
         {{u"let", K::keyword}, {u"Promise", K::type}, {u"string", K::type}, {u"Widget", K::type}}},
        {u"constant", {}},
        {u"a.\n  b", {{u"b", K::property}}},
        {u"0x1F 1e10 1_000 3.14",
         {{u"0x1F", K::number}, {u"1e10", K::number}, {u"1_000", K::number}, {u"3.14", K::number}}},
        {u"$el _x", {}},
        {u"// note\nreturn", {{u"// note", K::comment}, {u"return", K::keyword}}},
        {u"/* a */ if", {{u"/* a */", K::comment}, {u"if", K::keyword}}},
        {u"/* open", {{u"/* open", K::comment}}},
        {u"'it\\'s' \"x", {{u"'it\\'s'", K::string}, {u"\"x", K::string}}},
        {u"`a\nb` yield", {{u"`a\nb`", K::string}, {u"yield", K::keyword}}},
        {u"a < b", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pieces(c.text, scriptSpans(c.text, false, 0)), c.expected);
}

TEST(ScriptTokenizer, JsxTagsOnlyWhereAllowed) {
    const std::u16string text = u"<Foo bar='x' {...baz} />";
    const Pieces expected{{u"<", K::punctuation}, {u"Foo", K::function},  {u"bar", K::property},
                          {u"=", K::punctuation}, {u"'x'", K::string},    {u"{", K::punctuation},
                          {u"baz", K::property},  {u"}", K::punctuation}, {u"/>", K::punctuation}};
    EXPECT_EQ(pieces(text, scriptSpans(text, true, 0)), expected);
    // TypeScript: "<" never starts a tag.
    EXPECT_EQ(pieces(text, scriptSpans(text, false, 0)),
              (Pieces{{u"Foo", K::type}, {u"'x'", K::string}, {u"baz", K::property}}));
    // "<>" opens a fragment; "</>", "<1" and "< a" do not start tags.
    EXPECT_EQ(pieces(u"<></Box>", scriptSpans(u"<></Box>", true, 0)), (Pieces{{u"<", K::punctuation},
                                                                              {u">", K::punctuation},
                                                                              {u"</", K::punctuation},
                                                                              {u"Box", K::function},
                                                                              {u">", K::punctuation}}));
    for (std::u16string_view notTag : {u"</>", u"<1", u"< a"})
        for (const SyntaxSpan &span : scriptSpans(notTag, true, 0))
            EXPECT_NE(span.kind, K::punctuation);
}

TEST(ScriptTokenizer, RangesAreUtf16AndOffset) {
    // "é" is one code unit, the emoji two; ranges count code units.
    const std::u16string text = u"\"é😀\" x.y";
    const SyntaxSpans spans = scriptSpans(text, false, 100);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0], (SyntaxSpan{100, 5, K::string}));
    EXPECT_EQ(spans[1], (SyntaxSpan{108, 1, K::property}));
    EXPECT_TRUE(scriptSpans(u"", true, 0).empty());
}

TEST(MarkdownTokenizer, LineRules) {
    struct Case {
        std::u16string text;
        bool mdx;
        Pieces expected;
    };
    const std::vector<Case> cases{
        {u"---\ntitle: x\n---\n---", false, {{u"---", K::comment}, {u"title: x", K::comment}, {u"---", K::comment}}},
        {u"# Title\n####### no\n#tag\n   ## Two", false, {{u"# Title", K::heading}, {u"## Two", K::heading}}},
        {u"```ts\nconst a = 1\n```\n~~~ zz\nraw\n~~~",
         false,
         {{u"```ts", K::comment},
          {u"const", K::keyword},
          {u"1", K::number},
          {u"```", K::comment},
          {u"~~~ zz", K::comment},
          {u"raw", K::string},
          {u"~~~", K::comment}}},
        {u"- item `code` *em*\n> quote\n-x",
         false,
         {{u"-", K::punctuation},
          {u"`code`", K::string},
          {u"*", K::punctuation},
          {u"*", K::punctuation},
          {u">", K::punctuation}}},
        {u"see [docs](http://x) and [a] (b)",
         false,
         {{u"[", K::punctuation},
          {u"docs", K::function},
          {u"](", K::punctuation},
          {u"http://x", K::string},
          {u")", K::punctuation}}},
        {u"<!-- hidden --> <Box/> {n}", false, {{u"<!-- hidden -->", K::comment}}},
        {u"<Box/> {n}",
         true,
         {{u"<", K::punctuation},
          {u"Box", K::function},
          {u"/>", K::punctuation},
          {u"{", K::punctuation},
          {u"}", K::punctuation}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pieces(c.text, markdownSpans(c.text, c.mdx)), c.expected)
            << std::string(c.text.begin(), c.text.end());
}

TEST(MarkdownTokenizer, FencedScriptRangesAreAbsolute) {
    const std::u16string text = u"intro\n```tsx\n<A b={1} />\n```";
    const SyntaxSpans spans = markdownSpans(text, false);
    // The tag's name sits at its place in the whole text.
    const auto name =
        std::find_if(spans.begin(), spans.end(), [](const SyntaxSpan &s) { return s.kind == K::function; });
    ASSERT_NE(name, spans.end());
    EXPECT_EQ(text.substr(name->location, name->length), u"A");
    EXPECT_EQ(name->location, text.find(u"<A") + 1);
}

TEST(Tokenizer, WordSets) {
    for (std::u16string_view word : {u"abstract", u"satisfies", u"yield", u"undefined", u"infer"})
        EXPECT_TRUE(isScriptKeyword(word));
    for (std::u16string_view word : {u"Const", u"constant", u"string"})
        EXPECT_FALSE(isScriptKeyword(word));
    for (std::u16string_view word : {u"WeakSet", u"bigint", u"void", u"Node"})
        EXPECT_TRUE(isScriptTypeName(word));
    EXPECT_FALSE(isScriptTypeName(u"String"));
}
