// The hosted screens' pure rules, by table.

#include "hosted/HostedText.h"
#include "models/Landing.h"
#include "models/PelloryRepo.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace Quenlark;

namespace {

std::optional<std::string> opt(const char *value) { return value ? std::optional<std::string>(value) : std::nullopt; }

} // namespace

TEST(HostedText, StateWords) {
    const std::pair<const char *, const char *> issues[] = {
        {nullptr, ""},       {"open", "open"},     {" Opened\n", "open"},    {"OPEN", "open"},
        {"CLOSE", "closed"}, {"closed", "closed"}, {" Triaged ", "triaged"}, {"", ""}};
    for (const auto &[state, word] : issues)
        EXPECT_EQ(normalizedIssueState(opt(state)), QString::fromLatin1(word)) << (state ? state : "none");

    const std::pair<const char *, const char *> landings[] = {
        {nullptr, "all"},       {"", "all"},          {" ALL ", "all"},      {" Ready ", "open"},
        {"open", "open"},       {"Landed", "merged"}, {"merged", "merged"},  {"draft", "draft"},
        {"Closed\n", "closed"}, {"queued", "other"},  {"ready-ish", "other"}};
    for (const auto &[state, word] : landings)
        EXPECT_EQ(normalizedLandingState(opt(state)), QString::fromLatin1(word)) << (state ? state : "none");
}

TEST(HostedText, LandingSymbolsAndColours) {
    const std::tuple<const char *, const char *, const char *> icons[] = {
        {"merged", "checkmark.circle.fill", "success"},
        {"closed", "xmark.circle.fill", "textTertiary"},
        {"open", "circle.fill", "accent"},
        {"draft", "circle.dashed", "info"},
        {"all", "circle.dashed", "textTertiary"},
        {"other", "circle.dashed", "textTertiary"}};
    for (const auto &[state, symbol, color] : icons)
        EXPECT_EQ(landingStateIcon(QString::fromLatin1(state)),
                  (StateSymbol{QString::fromLatin1(symbol), QString::fromLatin1(color)}))
            << state;
    EXPECT_EQ(landingStateColor(opt(" READY ")), QStringLiteral("accent"));
    EXPECT_EQ(landingStateColor(opt("landed")), QStringLiteral("success"));
    EXPECT_EQ(landingStateColor(std::nullopt), QStringLiteral("textTertiary"));
    EXPECT_EQ(reviewStatusColor("approved"), QStringLiteral("success"));
    EXPECT_EQ(reviewStatusColor("changes_requested"), QStringLiteral("danger"));
    EXPECT_EQ(reviewStatusColor("Approved"), QStringLiteral("textTertiary"));
    EXPECT_EQ(reviewStatusColor("changes-requested"), QStringLiteral("textTertiary"));
}

TEST(HostedText, LandingDiffSections) {
    const QString sep72 = QStringLiteral("\n\n") + QString(72, u'-') + u'\n';
    const QString sep71 = QStringLiteral("\n\n") + QString(71, u'-') + u'\n';
    const QString single = QStringLiteral("\n") + QString(72, u'-') + u'\n';
    const QString a = QStringLiteral("diff --git a/a b/a\n+x");
    const QString long40 = QStringLiteral("diff --git a/some/long/path.txt b/some/long/path.txt\n+y");
    struct Case {
        const char *name;
        QString text;
        std::vector<LandingDiffChunk> chunks;
    };
    const Case cases[] = {
        {"no separator, titled",
         QStringLiteral("Change abc: Fix\n\n\n") + a,
         {{QStringLiteral("0:Change abc: Fix"), QStringLiteral("Change abc: Fix"), a}}},
        {"71 hyphens do not cut",
         a + sep71 + a,
         {{QStringLiteral("0:") + (a + sep71 + a).left(32), {}, a + sep71 + a}}},
        {"one line feed before 72 hyphens does not cut",
         a + single + a,
         {{QStringLiteral("0:") + (a + single + a).left(32), {}, a + single + a}}},
        {"a blank middle section keeps its number",
         QStringLiteral("Change one: A\n") + a + sep72 + QStringLiteral("  \n\t ") + sep72 +
             QStringLiteral("Change three: C\n") + a,
         {{QStringLiteral("0:Change one: A"), QStringLiteral("Change one: A"), a},
          {QStringLiteral("2:Change three: C"), QStringLiteral("Change three: C"), a}}},
        {"lower-case change is no title",
         QStringLiteral("change x\n") + a,
         {{QStringLiteral("0:") + (QStringLiteral("change x\n") + a).left(32), {}, QStringLiteral("change x\n") + a}}},
        {"Changes is no title",
         QStringLiteral("Changes: many\n") + a,
         {{QStringLiteral("0:Changes: many\ndiff --git a/a b/a"), {}, QStringLiteral("Changes: many\n") + a}}},
        {"the id takes 32 characters", long40, {{QStringLiteral("0:") + long40.left(32), {}, long40}}},
        {"whole characters in the id",
         QString(40, QChar(0x00e9)),
         {{QStringLiteral("0:") + QString(32, QChar(0x00e9)), {}, QString(40, QChar(0x00e9))}}},
        {"blank lines inside a section stay",
         QStringLiteral("Change t: T\n \n\nline1\n\nline2\n\n"),
         {{QStringLiteral("0:Change t: T"), QStringLiteral("Change t: T"), QStringLiteral("line1\n\nline2")}}},
        {"only blanks", QStringLiteral(" \n\t\n"), {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(splitLandingDiff(c.text), c.chunks) << c.name;
    // A surrogate pair counts as one character of the 32.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(40);
    EXPECT_EQ(splitLandingDiff(emoji).front().id,
              QStringLiteral("0:") + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(32));
}

TEST(HostedText, Timestamps) {
    const Date now = *parseISO8601Date("2026-03-01T12:00:00Z");
    const auto ago = [&](std::int64_t seconds) {
        return std::optional(DateFormatters::iso8601Formatter().string(now - std::chrono::seconds(seconds)));
    };
    const std::pair<std::optional<std::string>, const char *> cases[] = {
        {ago(30), "just now"},
        {ago(59), "just now"},
        {ago(60), "1m ago"},
        {ago(90), "1m ago"},
        {ago(3599), "59m ago"},
        {ago(7200), "2h ago"},
        {ago(3 * 86400), "3d ago"},
        {ago(604799), "6d ago"},
        {ago(604800), "1w ago"},
        {ago(29 * 86400), "4w ago"},
        {ago(2591999), "4w ago"},
        {ago(2592000), "1mo ago"},
        {ago(45 * 86400), "1mo ago"},
        {ago(400 * 86400), "1y ago"},
        {ago(-3600), "just now"},
        {std::nullopt, "-"},
        {std::string(), "-"},
        {std::string("yesterday"), "yesterday"},
        {std::string("2026-02-28T12:00:00.250Z"), "23h ago"},
        {std::string("2026-02-28T11:59:59.500Z"), "1d ago"}};
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(relativeTimestamp(value, now), QString::fromLatin1(expected)) << value.value_or("none");

    EXPECT_EQ(absoluteTimestamp(std::nullopt), QStringLiteral("-"));
    EXPECT_EQ(absoluteTimestamp(std::string()), QStringLiteral("-"));
    EXPECT_EQ(absoluteTimestamp(std::string("last week")), QStringLiteral("last week"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$"))
                    .match(absoluteTimestamp(std::string("2025-11-20T08:15:00.250Z")))
                    .hasMatch());
    EXPECT_EQ(landingDisplayDate("last Tuesday"), QStringLiteral("last Tuesday"));
    const QString created = landingDisplayDate("2026-01-04T16:45:30Z");
    EXPECT_NE(created, QStringLiteral("2026-01-04T16:45:30Z"));
    EXPECT_TRUE(created.contains(QStringLiteral("2026"))) << created.toStdString();
}

TEST(HostedText, LandConfirmationTexts) {
    Landing landing;
    landing.title = "Fix parser";
    landing.number = 42;
    EXPECT_EQ(landConfirmationMessage(landing),
              QStringLiteral("Land #42 \"Fix parser\"? This will merge it and cannot be undone."));
    landing.number.reset();
    EXPECT_EQ(landConfirmationMessage(landing),
              QStringLiteral("Land \"Fix parser\"? This will merge it and cannot be undone."));
    EXPECT_EQ(landConfirmationMessage(std::nullopt),
              QStringLiteral("Land this landing? This will merge it and cannot be undone."));
}

TEST(HostedText, RepositoryLabelAndPaths) {
    PelloryRepo repo;
    EXPECT_EQ(repoLabel(std::nullopt), QString());
    EXPECT_EQ(repoLabel(repo), QString());
    repo.name = "tools";
    EXPECT_EQ(repoLabel(repo), QStringLiteral("tools"));
    repo.owner = "core";
    repo.fullName = "";
    EXPECT_EQ(repoLabel(repo), QStringLiteral("core/tools"));
    repo.fullName = "core/tools";
    repo.owner = "other";
    EXPECT_EQ(repoLabel(repo), QStringLiteral("core/tools"));
    EXPECT_EQ(displayPath("   "), QStringLiteral("-"));
    EXPECT_EQ(displayPath(" a/b.yaml\n"), QStringLiteral("a/b.yaml"));
}

TEST(HostedText, IssueBodiesLoadNothingAndRunNoHtml) {
    const std::pair<const char *, const char *> cases[] = {
        {"<img src=\"http://x/t.png\">", "\\<img src=\"http://x/t.png\">"},
        {"see ![chart](https://x/c.png) here", "see [chart](https://x/c.png) here"},
        {"`<b>` and <b>", "`<b>` and \\<b>"},
        {"```\n<script>\n![a](b)\n```\n<i>", "```\n<script>\n![a](b)\n```\n\\<i>"},
        {"    <indented code>", "    <indented code>"},
        {"a [link](https://example.org) stays", "a [link](https://example.org) stays"},
        {"Hello!", "Hello!"}};
    for (const auto &[body, safe] : cases)
        EXPECT_EQ(issueBodyMarkdown(QString::fromUtf8(body)), QString::fromUtf8(safe)) << body;
}
