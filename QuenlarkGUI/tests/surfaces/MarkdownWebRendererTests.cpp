// The markdown page's go-between: the page call's escaping, when content is
// sent, and what happens to each kind of link.
#include "surfaces/ExternalURLOpener.h"
#include "surfaces/MarkdownWebRenderer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Quenlark;

TEST(MarkdownWebRenderer, PageCallEscaping) {
    struct Case {
        const char *name;
        QString content;
        QString literal;
    };
    const Case cases[] = {
        {"empty", "", R"("")"},
        {"quotes and backslashes", R"(say "hi" \ there)", R"("say \"hi\" \\ there")"},
        {"line breaks and tabs", "a\nb\r\tc", R"("a\nb\r\tc")"},
        {"line and paragraph separators", QString("x") + QChar(0x2028) + "y" + QChar(0x2029), R"("x\u2028y\u2029")"},
        {"script end tag stays text", "</script><b>", R"("</script><b>")"},
        {"non-ASCII", "é 😀", "\"é 😀\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString script = markdownSetContentScript(c.content);
        EXPECT_EQ(script, "window.quenlarkMarkdown.setContent(" + c.literal + ");");
        // What the page receives is the content itself.
        const QJsonDocument back = QJsonDocument::fromJson(("[" + c.literal + "]").toUtf8());
        EXPECT_EQ(back.array().at(0).toString(), c.content);
    }
}

TEST(MarkdownWebRenderer, ContentWaitsForTheShellAndIsSentOnce) {
    MarkdownWebRenderer renderer;
    QSignalSpy scripts(&renderer, &MarkdownWebRenderer::scriptReady);
    EXPECT_EQ(renderer.loadShellIfNeeded(), "url");
    EXPECT_EQ(renderer.loadShellIfNeeded(), "");
    for (const char *text : {"one", "two", "three"})
        renderer.setContent(text);
    EXPECT_EQ(scripts.count(), 0);
    EXPECT_FALSE(renderer.upToDate());

    renderer.navigationFinished();
    ASSERT_EQ(scripts.count(), 1);
    EXPECT_EQ(scripts.at(0).at(0).toString(), markdownSetContentScript("three"));
    EXPECT_TRUE(renderer.upToDate());

    struct Step {
        QString content;
        int calls;
    };
    for (const Step &step : {Step{"three", 1}, Step{"four", 2}, Step{"four", 2}, Step{"", 3}}) {
        renderer.setContent(step.content);
        EXPECT_EQ(scripts.count(), step.calls) << step.content.toStdString();
    }
    EXPECT_EQ(scripts.last().at(0).toString(), "window.quenlarkMarkdown.setContent(\"\");");
}

TEST(MarkdownWebRenderer, WhereLinksGo) {
    MarkdownWebRenderer renderer;
    renderer.loadShellIfNeeded();
    const QUrl shell = renderer.shellURL();
    ASSERT_EQ(shell.scheme(), "qrc") << "the shell page is in the resources";

    std::vector<QUrl> opened;
    setExternalURLHandler([&](const QUrl &url) { opened.push_back(url); });
    struct Case {
        const char *name;
        QUrl url;
        bool link;
        bool allowed;
        QString opened;
    };
    const Case cases[] = {
        {"web link opens outside", QUrl("https://example.org/a"), true, false, "https://example.org/a"},
        {"plain http", QUrl("http://127.0.0.1:8000/"), true, false, "http://127.0.0.1:8000/"},
        {"mail", QUrl("mailto:a@example.org"), true, false, "mailto:a@example.org"},
        {"file link opens its folder", QUrl("file:///tmp/docs/plan.md"), true, false, "file:///tmp/docs"},
        {"anchor in the page", QUrl(shell.toString() + "#usage"), true, true, ""},
        {"about:blank", QUrl("about:blank"), true, true, ""},
        {"javascript is dropped", QUrl("javascript:alert(1)"), true, false, ""},
        {"other schemes are dropped", QUrl("ssh://host"), true, false, ""},
        {"another resource without anchor is dropped", QUrl("qrc:/other.html"), true, false, ""},
        {"no scheme", QUrl("relative/path"), true, true, ""},
        {"navigation not from a link", QUrl("https://example.org"), false, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        EXPECT_EQ(renderer.allowNavigation(c.url, c.link), c.allowed);
        if (c.opened.isEmpty())
            EXPECT_TRUE(opened.empty());
        else
            EXPECT_EQ(opened, std::vector<QUrl>{QUrl(c.opened)});
    }
    setExternalURLHandler({});
}
