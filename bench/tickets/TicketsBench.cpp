// Tickets figures on a copy of the demo project (eight tickets) with the
// `quenlark` stand-in as the engine runtime:
//  - switch: from the click on a row to the editor holding the ticket's text,
//    with a warm content cache (filled by a hover) and a cold one (the list
//    comes without contents, so the text is fetched with getTicket);
//  - Neovim: from the click to the shown terminal displaying the ticket, with
//    the session started ahead by a hover and without, beside the floor of
//    `nvim --headless +q` started and ended as a plain process.
//
//   build/bench/tickets/tickets_bench [repetitions]

#include "tickets/TicketsViewModel.h"

#include "foundation/AppSettings.h"
#include "gateway/QuenlarkClient.h"
#include "gateway/RuntimeDispatcher.h"
#include "process/LoginShellEnvironment.h"
#include "support/TestServices.h"
#include "terminal/NeovimSession.h"
#include "terminal/TerminalSurfaceRegistry.h"
#include "terminal/TerminalSurfaceView.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <qcoro/qcorotask.h>

#include "QuenlarkAreaPlugins.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace Quenlark;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A wait that sets up a figure (a warm cache, a loaded list) must succeed: a
// figure taken without it would be measured under the wrong name.
template <typename Ready> void waitOrStop(Ready ready, const char *what) {
    // qWaitFor keeps running the event loop while it polls, so queued replies and QML updates
    // arrive during the wait. After 30 seconds without success the whole run ends with status 1.
    if (!QTest::qWaitFor(ready, 30000)) {
        std::fprintf(stderr, "tickets_bench: timed out waiting for %s\n", what);
        std::exit(1);
    }
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The runtime, with the contents left out of list replies when `cold`.
class ListWithoutContents final : public LocalDispatcher {
public:
    explicit ListWithoutContents(std::shared_ptr<LocalDispatcher> inner) : m_inner(std::move(inner)) {}
    std::expected<std::string, CallError> perform(const LocalClientCallContext &context) override {
        auto reply = m_inner->perform(context);
        // Errors and replies to other methods pass through untouched. A getTicket call therefore
        // still returns its content, which is how a ticket's text arrives when the list came
        // without it.
        if (!reply || context.method != "listTickets")
            return reply;
        auto json = nlohmann::json::parse(*reply);
        for (auto &ticket : json["tickets"])
            ticket.erase("content");
        return json.dump();
    }
    std::expected<std::shared_ptr<EventStream>, CallError> openEventStream(std::string_view method,
                                                                           std::string_view args) override {
        return m_inner->openEventStream(method, args);
    }

private:
    std::shared_ptr<LocalDispatcher> m_inner;
};

// Gathers the samples of one kind of measurement across the repetitions and reduces them to a
// single line at the end.
struct Figures {
    std::vector<double> samples;
    void add(double ms) { samples.push_back(ms); }
    void print(const char *name) {
        // Sorting puts the minimum first and the maximum last, and the median is read at index
        // size / 2. With an even count that is the upper of the two middle values: for 24 samples
        // it is index 12, the 13th smallest.
        std::sort(samples.begin(), samples.end());
        if (samples.empty()) {
            std::printf("%-44s no samples\n", name);
            return;
        }
        std::printf("%-44s median %8.2f ms  min %8.2f  max %8.2f  (n=%zu)\n", name, samples[samples.size() / 2],
                    samples.front(), samples.back(), samples.size());
    }
};

// One window with its own client and model. The member order matters: the model takes the client's
// address and the view takes the model's, so they are built in that order and destroyed in
// reverse, the view first. The services are held by reference and must outlive the screen.
struct Screen {
    fs::path project;
    TestServices &services;
    QuenlarkClient client;
    TicketsViewModel model;
    QQuickView view;

    // With coldList the runtime is wrapped so that list replies lose their contents. The cast
    // gives the two branches a common pointer type, since the two dispatcher pointers do not
    // convert to each other.
    Screen(const fs::path &project, TestServices &services, bool coldList)
        : project(project), services(services),
          client(project.string(), coldList ? std::shared_ptr<LocalDispatcher>(std::make_shared<ListWithoutContents>(
                                                  std::make_shared<RuntimeDispatcher>(QUENLARK_STANDIN_QUENLARK)))
                                            : std::make_shared<RuntimeDispatcher>(QUENLARK_STANDIN_QUENLARK)),
          model(&client, &services.settings(), services.terminal(), [] {
              auto path = findNeovim(processEnvironment());
              return path ? std::optional(QString::fromStdString(*path)) : std::nullopt;
          }) {
        // The import path and the initial properties are set before setSource, because that call
        // loads the QML and creates the root object that needs them.
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(&model)}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1100, 700);
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Tickets/TicketsView.qml")));
        view.show();
        // An empty list counts as not loaded, so a project without tickets stops the run here.
        waitOrStop([&] { return !model.isLoading() && !model.tickets().empty(); }, "the tickets list");
    }

    // Returns the first line of the ticket's file, the marker searched for in the editor or
    // terminal; 0006-a.md gives "# 0006-a.md". The id must name a readable file: otherwise the
    // marker is empty, and an empty string matches whatever is displayed.
    std::string text(const std::string &id) {
        std::ifstream in(project / ".quenlark/tickets" / id);
        std::string first;
        std::getline(in, first);
        return first;
    }
    bool terminalShows(const std::string &id) {
        const auto *session = model.sessionCache().find(id);
        if (!session)
            return false;
        auto *view = services.terminalSet().registry().view(QString::fromStdString(session->sessionId));
        // A parent item is required as well as the text, so a terminal that has the ticket's text
        // but sits in no scene does not count as shown.
        return view && view->parentItem() && view->screenText().contains(QString::fromStdString(text(id)));
    }
};

void measureSwitch(Screen &screen, bool warm, Figures &figures) {
    const auto &tickets = screen.model.tickets();
    for (std::size_t i = 0; i < tickets.size(); ++i) {
        // The order is shifted by one: with eight tickets the indexes run 1, 2, up to 7, then 0,
        // so the first ticket in the list is clicked last.
        const std::string id = tickets[(i + 1) % tickets.size()].id;
        if (warm) {
            screen.model.hoverEntered(QString::fromStdString(id));
            waitOrStop([&] { return screen.model.contentCache().find(id) != nullptr; }, "the hovered ticket's content");
        }
        // The clock starts after the hover has filled the cache, so the warm figure leaves out the
        // fetch.
        const auto start = Clock::now();
        screen.model.requestSelection(QString::fromStdString(id));
        // The condition is polled, so a sample includes the polling step. A click that times out
        // adds no sample and shows up as a lower n.
        if (QTest::qWaitFor(
                [&] { return screen.model.detailContent().startsWith(QString::fromStdString(screen.text(id))); },
                30000))
            figures.add(msSince(start));
    }
}

void measureNeovim(Screen &screen, bool prewarm, Figures &figures) {
    // The list is copied, so the ids stay fixed whatever happens to the model's own list while
    // events run.
    const auto tickets = screen.model.tickets();
    for (std::size_t i = 0; i < tickets.size(); ++i) {
        const std::string id = tickets[(i + 1) % tickets.size()].id;
        if (prewarm) {
            screen.model.hoverEntered(QString::fromStdString(id));
            waitOrStop(
                [&] {
                    // Unlike terminalShows, this check asks for no parent item: a session started
                    // by a hover has to hold the text, not be on screen.
                    const auto *session = screen.model.sessionCache().find(id);
                    auto *view =
                        session
                            ? screen.services.terminalSet().registry().view(QString::fromStdString(session->sessionId))
                            : nullptr;
                    return view && view->screenText().contains(QString::fromStdString(screen.text(id)));
                },
                "the hovered ticket's editor");
        }
        const auto start = Clock::now();
        screen.model.requestSelection(QString::fromStdString(id));
        if (QTest::qWaitFor([&] { return screen.terminalShows(id); }, 30000))
            figures.add(msSince(start));
        screen.model.clearNeovimSessions(); // the next click starts cold again
    }
}

} // namespace

int main(int argc, char **argv) {
    // The platform plugin is chosen when QGuiApplication is constructed, so this has to come
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Without an argument there are 3 repetitions. Text that is not a number becomes 0 in atoi and
    // is raised to 1.
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    QTemporaryDir home;
    // Each variable gets a folder of its own name inside the temporary home, set before the
    // services are built so that they start with these paths.
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, home.filePath(QString::fromLatin1(variable)).toUtf8());
    const fs::path project = home.filePath(QStringLiteral("project")).toStdString();
    fs::copy(QUENLARK_DEMO_DIR, project, fs::copy_options::recursive);
    fs::remove(project / ".quenlark/quenlark-standin.db");
    for (const char *extra : {"0006-a.md", "0007-b.md", "0008-c.md"})
        std::ofstream(project / ".quenlark/tickets" / extra) << "# " << extra << "\n";

    TestServices services(TerminalHost::StartMode::start);
    Figures warm, cold, prewarmed, unwarmed, floor;
    for (int r = 0; r < repetitions; ++r) {
        services.settings().setValue(QString::fromLatin1(SettingsKey::vimModeEnabled), false);
        {
            // A new screen brings a new model, so contents cached by one measurement cannot warm
            // the next.
            Screen screen(project, services, true);
            measureSwitch(screen, false, cold);
        }
        {
            // The list lacks contents here too, which leaves the hover as the step that fills the
            // cache before the click.
            Screen screen(project, services, true);
            measureSwitch(screen, true, warm);
        }
        services.settings().setValue(QString::fromLatin1(SettingsKey::vimModeEnabled), true);
        {
            Screen screen(project, services, false);
            // Without Neovim this wait runs out and ends the program before any figures are
            // printed.
            waitOrStop([&] { return screen.model.neovimPath().has_value(); }, "neovim to be found");
            measureNeovim(screen, false, unwarmed);
            // The same screen serves both passes, because the sessions are cleared after each
            // click.
            measureNeovim(screen, true, prewarmed);
            screen.model.clearNeovimSessions();
        }
        const auto nvim = findNeovim(processEnvironment());
        // Eight runs per repetition give the floor as many samples as there are tickets to click.
        for (int i = 0; i < 8 && nvim; ++i) {
            const auto start = Clock::now();
            runProcessSync(*nvim, {"--headless", "+q"});
            floor.add(msSince(start));
        }
    }
    std::printf("tickets_bench, %d repetitions over 8 tickets\n", repetitions);
    cold.print("switch, cold content cache (getTicket)");
    warm.print("switch, warm content cache (hovered)");
    unwarmed.print("Neovim click-to-ready, no prewarm");
    prewarmed.print("Neovim click-to-ready, prewarmed by hover");
    floor.print("floor: nvim --headless +q");
    services.terminalSet().host().shutdown();
    return 0;
}
