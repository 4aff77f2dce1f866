// The browser address rules and the surface's view model: what a typed text
// opens, which search engine words go to, and what reaches the workspace.
#include "foundation/AppSettings.h"
#include "surfaces/BrowserAddress.h"
#include "surfaces/BrowserSurfaceViewModel.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Quenlark;

TEST(BrowserAddress, Normalisation) {
    struct Case {
        const char *text;
        QString engine;
        const char *expected; // nullptr: no URL
    };
    const Case cases[] = {
        {"localhost:3000", "", "http://localhost:3000"},
        {"LocalHost", "", "http://localhost"},
        {"127.0.0.1:8080/x", "", "http://127.0.0.1:8080/x"},
        {"192.168.1.5:3000", "", "http://192.168.1.5:3000"},
        {"dev.box:8080", "", "http://dev.box:8080"},
        {"  example.org  ", "", "https://example.org"},
        {"https://example.org/a?b=c", "", "https://example.org/a?b=c"},
        {"file:///tmp/page.html", "", "file:///tmp/page.html"},
        {"about:blank", "", "about:blank"},
        {"mailto:a@example.org", "", "mailto:a@example.org"},
        {"custom://thing", "", "custom://thing"},
        {"hello", "", "https://duckduckgo.com/?q=hello"},
        {"two words", "google", "https://www.google.com/search?q=two%20words"},
        {"a&b=c+d", "bing", "https://www.bing.com/search?q=a%26b%3Dc%2Bd"},
        {"words", "Google", "https://duckduckgo.com/?q=words"},
        {"", "", nullptr},
        {"   \n", "", nullptr},
        {"http://exa mple.org", "", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto url = normalizedBrowserURL(c.text, browserSearchEngine(c.engine));
        if (!c.expected) {
            EXPECT_FALSE(url);
            continue;
        }
        ASSERT_TRUE(url);
        EXPECT_EQ(url->toString(QUrl::FullyEncoded), c.expected);
    }
}

namespace {

struct Update {
    QString surfaceId;
    std::optional<QString> address;
    std::optional<QString> title;
    friend bool operator==(const Update &, const Update &) = default;
};

class RecordingWorkspace : public BrowserSurfaceWorkspace {
public:
    void updateBrowserSurface(const QString &surfaceId, const std::optional<QString> &address,
                              const std::optional<QString> &title) override {
        updates.push_back({surfaceId, address, title});
    }
    std::vector<Update> updates;
};

} // namespace

TEST(BrowserSurfaceViewModel, AddressFieldPageAndWorkspace) {
    QTemporaryDir dir;
    AppSettings settings(dir.filePath("settings.ini"));
    settings.setValue(SettingsKey::browserSearchEngine, "google");
    RecordingWorkspace workspace;
    BrowserSurfaceViewModel model;
    model.setSettings(&settings);
    model.setSurfaceId("S");
    model.setWorkspace(&workspace);

    // Appearing with a stored address: the field shows it and the page loads it once.
    model.setStoredAddress("localhost:3000");
    EXPECT_EQ(model.addressText(), "localhost:3000");
    EXPECT_EQ(model.addressToLoad(QUrl()), QUrl("http://localhost:3000"));
    EXPECT_EQ(model.addressToLoad(QUrl("http://localhost:3000")), QUrl());

    // The page moved on by a link: the field follows, the workspace stores it.
    model.pageURLChanged(QUrl("http://localhost:3000/docs"));
    model.pageTitleChanged("Docs");
    model.pageTitleChanged("");
    EXPECT_EQ(model.addressText(), "http://localhost:3000/docs");

    // The workspace stores what the page reported: the field already shows it.
    model.setStoredAddress("http://localhost:3000/docs");
    EXPECT_EQ(model.addressText(), "http://localhost:3000/docs");
    // Words go to the chosen engine.
    model.setAddressText("qt quick");
    EXPECT_EQ(model.go(), QUrl("https://www.google.com/search?q=qt%20quick"));
    EXPECT_EQ(model.addressText(), "https://www.google.com/search?q=qt%20quick");
    model.setAddressText("   ");
    EXPECT_EQ(model.go(), QUrl());
    EXPECT_EQ(model.addressText(), "   ");

    const std::vector<Update> expected{
        {"S", "http://localhost:3000/docs", std::nullopt},
        {"S", std::nullopt, "Docs"},
        {"S", "https://www.google.com/search?q=qt%20quick", std::nullopt},
    };
    EXPECT_EQ(workspace.updates, expected);
}
