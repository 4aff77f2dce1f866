// The live model of a terminal tab: creation, focus, adding and closing
// surfaces in the split tree, titles and terminal reports, the native
// attachment marks, restarting its terminals and rebuilding it from a
// snapshot; each with the number of times its change delegate was told. And
// the toolbar's view of a workspace.
#include "workspaces/TerminalWorkspace.h"
#include "workspaces/TerminalWorkspaceToolbar.h"

#include "terminal/SurfaceNotificationStore.h"
#include "terminal/TmuxHelpers.h"

#include "support/TestServices.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

using namespace Quenlark;
using S = NativeTerminalAttachmentState;

namespace {

constexpr auto HSplit = WorkspaceSplitAxis::horizontal;
constexpr auto VSplit = WorkspaceSplitAxis::vertical;

// Counts the calls and nothing else. Tests set calls back to zero before the step they measure, so
// a number always refers to the steps since the last reset.
struct WorkspaceRecorder : TerminalWorkspaceChangeDelegate {
    int calls = 0;
    void terminalWorkspaceDidChange(TerminalWorkspace &) override { ++calls; }
};

// No working directory is set, which lets the tests see when a workspace fills in the tab's. The
// tests also count on each new surface having an id of its own, since two of these can share one
// layout.
WorkspaceSurface terminalSurface(const QString &title = QStringLiteral("Terminal"),
                                 TerminalBackend backend = TerminalBackend::ghostty) {
    WorkspaceSurface s;
    s.kind = WorkspaceSurfaceKind::terminal;
    s.title = title;
    s.subtitle = QStringLiteral("Shell session");
    s.terminalBackend = backend;
    return s;
}

// The subtitle stays empty, which the toolbar test sees as a chip text ending in the separator.
// The ghostty backend lets the restore test check that a browser keeps it when the tab uses
// another.
WorkspaceSurface otherSurface(WorkspaceSurfaceKind kind, const QString &title) {
    WorkspaceSurface s;
    s.kind = kind;
    s.title = title;
    s.terminalBackend = TerminalBackend::ghostty;
    return s;
}

// A workspace with its recorder attached after creation.
struct Fixture {
    // Declared before the workspace and so destroyed after it. The workspace is given this
    // object's address, which must stay valid for as long as the workspace lives.
    WorkspaceRecorder recorder;
    std::unique_ptr<TerminalWorkspace> workspace;

    explicit Fixture(const WorkspaceSurface &root = terminalSurface(),
                     TerminalBackend backend = TerminalBackend::ghostty,
                     std::optional<QString> directory = QStringLiteral("/w")) {
        workspace = std::make_unique<TerminalWorkspace>(programTestServices().workspaces(), WorkspaceID(), WindowID(),
                                                        QStringLiteral("Tab"), root, directory, backend, std::nullopt,
                                                        std::nullopt);
        // Calls made during construction are not counted; the tally starts with the first action
        // of the test.
        workspace->setChangeDelegate(&recorder);
    }
    TerminalWorkspace &operator*() { return *workspace; }
    TerminalWorkspace *operator->() { return workspace.get(); }
    // This is the first leaf at the time of the call. It is the root surface only while that
    // surface is still there and comes first, so tests that close or restart it keep the id in a
    // variable beforehand.
    SurfaceID root() const { return *workspace->layout().firstSurfaceId(); }
};

// restore hands back a plain pointer, and the unique_ptr takes ownership of it at once. The run id
// is fixed so that the restore rules can check where it ends up. No recorder is attached.
std::unique_ptr<TerminalWorkspace> restored(const TerminalWorkspaceSnapshot &snapshot, TerminalBackend backend,
                                            std::optional<QString> tmuxSocket = std::nullopt,
                                            std::optional<QString> sessionId = std::nullopt,
                                            std::optional<QString> directory = QStringLiteral("/w")) {
    return std::unique_ptr<TerminalWorkspace>(
        TerminalWorkspace::restore(programTestServices().workspaces(), WorkspaceID(), WindowID(), snapshot, directory,
                                   QStringLiteral("run-9"), backend, tmuxSocket, sessionId));
}

WorkspaceLayoutNode leafOf(const SurfaceID &id) { return WorkspaceLayoutNode::leaf(id); }

} // namespace

TEST(TerminalWorkspace, CreationFocusesTheRootAndTellsNoOne) {
    WorkspaceSurface root = terminalSurface(QStringLiteral("Terminal"), TerminalBackend::native);
    Fixture f(root, TerminalBackend::native);
    EXPECT_EQ(f->layout(), leafOf(root.id));
    EXPECT_EQ(f->focusedSurfaceId(), root.id);
    EXPECT_EQ(f->paneIdsBySurfaceId().size(), 1);
    EXPECT_TRUE(f->paneIdsBySurfaceId().contains(root.id));
    // The fallback is the opposite of the expected state, so a missing entry fails the check
    // instead of passing for pending. The state is held both in this map and in the surface
    // itself, and the two must agree.
    EXPECT_EQ(f->nativeTerminalStates().value(root.id, S::ready()), S::pending());
    EXPECT_EQ(f->surfaces().value(root.id).nativeAttachmentState, S::pending());
    // The surface is known as this workspace's.
    programTestServices().terminalSet().notifications().post(root.id.text(), QStringLiteral("Done"),
                                                             QStringLiteral("exit 0"));
    // The notification was posted under the surface id alone. The store can answer for the
    // workspace only if creation registered the surface as belonging to it.
    EXPECT_TRUE(programTestServices().terminalSet().notifications().workspaceHasUnread(f->id().text()));
    EXPECT_EQ(f.recorder.calls, 0);

    // With a session id already present there is something to attach to, so the terminal starts
    // out ready instead of pending.
    root.sessionId = QStringLiteral("daemon-1");
    Fixture withSession(root, TerminalBackend::native);
    EXPECT_EQ(withSession->surfaces().value(root.id).nativeAttachmentState, S::ready());
}

TEST(TerminalWorkspace, AddingAndClosingSurfacesInTheSplitTree) {
    Fixture f;
    const SurfaceID a = f.root();
    // The root has the focus, so the new surface lands beside it and takes the focus itself: V(a,
    // b).
    const SurfaceID b = f->addSurface(WorkspaceSurfaceKind::terminal, VSplit);
    EXPECT_EQ(f.recorder.calls, 2); // the focus and the insertion
    ASSERT_TRUE(f->layout().isSplit());
    EXPECT_EQ(f->layout().axis(), VSplit);
    EXPECT_EQ(f->layout().first(), leafOf(a));
    EXPECT_EQ(f->layout().second(), leafOf(b));
    EXPECT_EQ(f->focusedSurfaceId(), b);
    EXPECT_NE(f->paneIdsBySurfaceId().value(b), f->paneIdsBySurfaceId().value(a));
    const WorkspaceSurface added = f->surfaces().value(b);
    EXPECT_EQ(added.title, "Terminal");
    // A new terminal takes the tab's directory, and its subtitle shows that path in place of the
    // "Shell session" text the root was made with.
    EXPECT_EQ(added.subtitle, "/w");
    EXPECT_EQ(added.terminalWorkingDirectory, QString("/w"));
    EXPECT_EQ(added.terminalBackend, TerminalBackend::ghostty);

    // The new surface goes beside the focused one.
    f->focusSurface(a);
    // With the focus back on a, its leaf becomes a split of its own: V(H(a, c), b). The leaves
    // therefore read a, c, b, although b was added before c.
    const SurfaceID c = f->addSurface(WorkspaceSurfaceKind::browser, HSplit);
    EXPECT_EQ(f->orderedSurfaces().size(), 3);
    EXPECT_EQ(f->layout().surfaceIds(), (QList<SurfaceID>{a, c, b}));
    EXPECT_EQ(f->layout().first().axis(), HSplit);
    EXPECT_EQ(f->surfaces().value(c).browserURLString, TerminalWorkspace::defaultBrowserStartPage());
    // The path is stored in its full, tidy form: the home directory replaces "~", and "/./", the
    // double slash and the trailing slash go. The title is its last part. c has the focus, so d
    // goes beside it: V(H(a, V(c, d)), b).
    const SurfaceID d = f->addMarkdownSurface(QStringLiteral("~/notes/./a//README.md/"), VSplit);
    EXPECT_EQ(f->surfaces().value(d).title, "README.md");
    EXPECT_EQ(f->surfaces().value(d).markdownFilePath, QDir::homePath() + "/notes/a/README.md");
    EXPECT_EQ(f->layout().surfaceIds(), (QList<SurfaceID>{a, c, d, b}));

    // Closing a surface that is not focused keeps the focus.
    f.recorder.calls = 0;
    // d has the focus, so only the removal is reported, in one call. The split that held c and d
    // collapses to d.
    f->closeSurface(c);
    EXPECT_EQ(f->focusedSurfaceId(), d);
    EXPECT_EQ(f.recorder.calls, 1);
    EXPECT_FALSE(f->paneIdsBySurfaceId().contains(c));
    // Closing the focused one moves the focus to the first leaf.
    f->closeSurface(d);
    EXPECT_EQ(f->focusedSurfaceId(), a);
    EXPECT_EQ(f->layout().surfaceIds(), (QList<SurfaceID>{a, b}));
    // The last split collapses here and the tree is a single leaf. Its pane entry is the only one
    // left, so closing must also clear the entries of the surfaces that went.
    f->closeSurface(a);
    EXPECT_EQ(f->layout(), leafOf(b));
    EXPECT_EQ(f->focusedSurfaceId(), b);
    EXPECT_EQ(f->paneIdsBySurfaceId().keys(), QList<SurfaceID>{b});

    // The last surface stays; unknown ids change nothing.
    f.recorder.calls = 0;
    // The three calls have no effect and must not reach the delegate either. A layout always needs
    // a leaf, which is why the last surface cannot be closed.
    f->closeSurface(b);
    f->closeSurface(SurfaceID());
    f->focusSurface(SurfaceID());
    EXPECT_EQ(f->surfaces().size(), 1);
    EXPECT_EQ(f.recorder.calls, 0);
}

TEST(TerminalWorkspace, AddingWhileTheFocusIsOutsideTheLayoutWrapsTheTree) {
    const WorkspaceSurface a = terminalSurface(), b = terminalSurface();
    // An id that no surface and no leaf has. Restoring keeps it as the focus and does not correct
    // it, which sets up the case where the insertion point cannot be found.
    const SurfaceID ghost;
    TerminalWorkspaceSnapshot snapshot{
        "T", {a, b}, WorkspaceLayoutNode::split(PaneID(), HSplit, leafOf(a.id), leafOf(b.id)), ghost, true};
    auto workspace = restored(snapshot, TerminalBackend::ghostty);
    EXPECT_EQ(workspace->focusedSurfaceId(), ghost);
    // A copy, taken so that the old tree can be compared after the workspace has changed its own.
    const WorkspaceLayoutNode before = workspace->layout();
    const SurfaceID c = workspace->addSurface(WorkspaceSurfaceKind::terminal, VSplit);
    ASSERT_TRUE(workspace->layout().isSplit());
    EXPECT_EQ(workspace->layout().axis(), VSplit);
    // The old tree moves under the first side whole, and the new surface becomes the second side:
    // V(H(a, b), c).
    EXPECT_EQ(workspace->layout().first(), before);
    EXPECT_EQ(workspace->layout().second(), leafOf(c));
}

TEST(TerminalWorkspace, FocusByIndexAndByStep) {
    Fixture f;
    const SurfaceID a = f.root();
    const SurfaceID b = f->addSurface(WorkspaceSurfaceKind::terminal, HSplit);
    // b went beside a, and c goes beside b, so the order is a, b, c and c has the focus when the
    // first case starts.
    const SurfaceID c = f->addSurface(WorkspaceSurfaceKind::terminal, HSplit);
    struct Case {
        const char *name;
        std::function<void()> act;
        SurfaceID expected;
        int calls;
    };
    // The cases run in order on one workspace, each from the focus the last one left: c steps to
    // a, a steps back to c, index 1 picks b, and the rest stay on b. Moving a row changes what the
    // rows after it see.
    const Case cases[] = {
        {"next after the last is the first", [&] { f->focusAdjacentSurface(1); }, a, 1},
        {"previous before the first is the last", [&] { f->focusAdjacentSurface(-1); }, c, 1},
        {"by index", [&] { f->focusSurfaceAtIndex(1); }, b, 1},
        {"index out of range does nothing", [&] { f->focusSurfaceAtIndex(5); }, b, 0},
        {"negative index does nothing", [&] { f->focusSurfaceAtIndex(-1); }, b, 0},
        {"focusing the focused surface tells again", [&] { f->focusSurface(b); }, b, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so that calls covers a single action. Refused indexes must give
        // zero, while focusing the surface that already has the focus still gives one.
        f.recorder.calls = 0;
        c.act();
        EXPECT_EQ(f->focusedSurfaceId(), c.expected);
        EXPECT_EQ(f.recorder.calls, c.calls);
    }
    // The notification store has to follow the workspace's focus, and it holds the id as text.
    EXPECT_EQ(programTestServices().terminalSet().notifications().focusedSurfaceId(), b.text());
}

TEST(TerminalWorkspace, TitlesAndTerminalReports) {
    Fixture f;
    const SurfaceID root = f.root();
    const SurfaceID other = f->addSurface(WorkspaceSurfaceKind::terminal, HSplit);
    f.recorder.calls = 0;

    // A first process name names a root terminal titled "Terminal"; later ones do not.
    f->updateRunningProcessName(root, QStringLiteral(" vim "));
    EXPECT_EQ(f->title(), "vim");
    EXPECT_EQ(f->surfaces().value(root).title, "vim");
    EXPECT_EQ(f->runningProcessName(), QString("vim"));
    f->updateRunningProcessName(root, QStringLiteral("htop"));
    EXPECT_EQ(f->title(), "vim");
    EXPECT_EQ(f->runningProcessName(), QString("htop"));
    // A process in a surface other than the root leaves the workspace alone, and a repeated name
    // is no change. Of the four reports so far only vim and htop are told.
    f->updateRunningProcessName(other, QStringLiteral("less"));
    f->updateRunningProcessName(root, QStringLiteral("htop"));
    EXPECT_EQ(f.recorder.calls, 2);
    // A blank name clears the running process but does not bring an earlier title back.
    f->updateRunningProcessName(root, QStringLiteral("  "));
    EXPECT_EQ(f->runningProcessName(), std::nullopt);
    EXPECT_EQ(f->title(), "vim");

    // Terminal titles follow until the user renames.
    f->applyTerminalTitle(root, QStringLiteral("~/app"));
    EXPECT_EQ(f->title(), "~/app");
    // Renaming a surface sets its title without marking it as custom, so the next report from its
    // terminal replaces "logs" with "tail".
    f->renameSurface(other, QStringLiteral("logs"));
    EXPECT_FALSE(f->surfaces().value(other).hasCustomTitle);
    f->applyTerminalTitle(other, QStringLiteral("tail"));
    EXPECT_EQ(f->surfaces().value(other).title, "tail");
    EXPECT_EQ(f->surfaces().value(other).subtitle, "Shell session");
    EXPECT_EQ(f->title(), "~/app");

    f.recorder.calls = 0;
    f->renameWorkspace(QStringLiteral("   "));
    EXPECT_EQ(f.recorder.calls, 0);
    // The name is trimmed, and it goes to the root surface as well as to the tab. Both are marked
    // as custom, and that mark is what turns the later "zsh" into a step with no effect and no
    // call.
    f->renameWorkspace(QStringLiteral("  build  "));
    EXPECT_EQ(f->title(), "build");
    EXPECT_TRUE(f->hasCustomTitle());
    EXPECT_EQ(f->surfaces().value(root).title, "build");
    EXPECT_TRUE(f->surfaces().value(root).hasCustomTitle);
    f.recorder.calls = 0;
    f->applyTerminalTitle(root, QStringLiteral("zsh"));
    EXPECT_EQ(f->title(), "build");
    EXPECT_EQ(f->surfaces().value(root).title, "build");
    EXPECT_EQ(f.recorder.calls, 0);

    // Working directories are stored as given; a blank one keeps the subtitle.
    f->applyTerminalWorkingDirectory(other, QStringLiteral(" /tmp "));
    EXPECT_EQ(f->surfaces().value(other).subtitle, " /tmp ");
    // The stored directory does take the blank text; only the subtitle is protected, so that the
    // surface does not lose its visible description.
    f->applyTerminalWorkingDirectory(other, QStringLiteral(" "));
    EXPECT_EQ(f->surfaces().value(other).terminalWorkingDirectory, QString(" "));
    EXPECT_EQ(f->surfaces().value(other).subtitle, " /tmp ");

    // Browser reports: an empty address keeps the old one; titles keep their spaces.
    const SurfaceID browser = f->addSurface(WorkspaceSurfaceKind::browser, HSplit);
    f.recorder.calls = 0;
    f->updateBrowserSurface(browser, QString(), QStringLiteral("  Docs  "));
    EXPECT_EQ(f->surfaces().value(browser).title, "  Docs  ");
    EXPECT_EQ(f->surfaces().value(browser).browserURLString, TerminalWorkspace::defaultBrowserStartPage());
    // Here the surface is named by its id as text, where the call above passes the id itself. Both
    // forms must reach the same surface, and each makes one call.
    f->updateBrowserSurface(browser.text(), QStringLiteral("http://127.0.0.1:8000/"), std::nullopt);
    EXPECT_EQ(f->surfaces().value(browser).subtitle, "http://127.0.0.1:8000/");
    EXPECT_EQ(f.recorder.calls, 2);
}

TEST(TerminalWorkspace, PreviewTexts) {
    struct Case {
        int terminals, browsers, markdowns;
        const char *expected;
    };
    // A single terminal is not mentioned: with two markdowns the text is only "2 markdowns", and
    // with nothing else it falls back to "Workspace". From two on the terminals are counted.
    // Browsers and markdowns are named from one on, with an s for more than one.
    const Case cases[] = {
        {1, 0, 0, "Workspace"},
        {3, 0, 0, "3 terminals"},
        {1, 0, 2, "2 markdowns"},
        {1, 1, 1, "1 browser, 1 markdown"},
        {2, 1, 0, "2 terminals, 1 browser"},
        {1, 2, 0, "2 browsers"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        Fixture f;
        // Starts at 1 because the fixture's root is already a terminal; three terminals need two
        // more.
        for (int i = 1; i < c.terminals; ++i)
            f->addSurface(WorkspaceSurfaceKind::terminal, HSplit);
        for (int i = 0; i < c.browsers; ++i)
            f->addSurface(WorkspaceSurfaceKind::browser, HSplit);
        for (int i = 0; i < c.markdowns; ++i)
            f->addSurface(WorkspaceSurfaceKind::markdown, HSplit);
        EXPECT_EQ(f->previewText(), QString::fromLatin1(c.expected));
    }
}

TEST(TerminalWorkspace, SnapshotFollowsTheLayoutAndRestoresAlike) {
    Fixture f;
    const SurfaceID a = f.root();
    const SurfaceID b = f->addSurface(WorkspaceSurfaceKind::markdown, VSplit);
    f->focusSurface(a);
    // a has the focus again, so the browser splits its leaf and the tree is V(H(a, c), b). The
    // snapshot must list the surfaces as a, c, b, the order of the leaves and not of creation.
    const SurfaceID c = f->addSurface(WorkspaceSurfaceKind::browser, HSplit);
    f->renameWorkspace(QStringLiteral("Mine"));
    const TerminalWorkspaceSnapshot snapshot = f->makeSnapshot();
    QList<SurfaceID> order;
    for (const WorkspaceSurface &s : snapshot.surfaces)
        order.append(s.id);
    EXPECT_EQ(order, (QList<SurfaceID>{a, c, b}));
    EXPECT_EQ(snapshot.focusedSurfaceId, c);
    EXPECT_EQ(snapshot.hasCustomTitle, true);

    // The snapshot goes through JSON before it is restored, so a value lost in writing or reading
    // would show up in the comparison below.
    auto decoded = terminalWorkspaceSnapshotFromJson(toJson(snapshot));
    ASSERT_TRUE(decoded);
    auto back = restored(*decoded, TerminalBackend::ghostty);
    // A terminal saved without a directory gets the tab's.
    TerminalWorkspaceSnapshot expected = snapshot;
    // Index 0 is a, the only terminal. It was created without a directory, and that is the one
    // difference restoring may make.
    expected.surfaces[0].terminalWorkingDirectory = QStringLiteral("/w");
    EXPECT_EQ(toJson(back->makeSnapshot()), toJson(expected));
    EXPECT_TRUE(back->hasCustomTitle());
    // Pane ids by surface are not compared with the old ones; the check is that each of the three
    // leaves has an entry after restoring.
    EXPECT_EQ(back->paneIdsBySurfaceId().size(), 3);
}

TEST(TerminalWorkspace, NativeMarks) {
    WorkspaceSurface root = terminalSurface(QStringLiteral("Terminal"), TerminalBackend::native);
    Fixture f(root, TerminalBackend::native);
    const SurfaceID id = f.root();
    const SurfaceID browser = f->addSurface(WorkspaceSurfaceKind::browser, HSplit);
    f.recorder.calls = 0;

    // Becoming ready also stores the session id. The surface and the state map are checked
    // separately, since both hold the state.
    f->markNativeReady(id, QStringLiteral("s-1"));
    EXPECT_EQ(f->surfaces().value(id).sessionId, QString("s-1"));
    EXPECT_EQ(f->surfaces().value(id).nativeAttachmentState, S::ready());
    EXPECT_EQ(f->nativeTerminalStates().value(id, S::pending()), S::ready());
    // The last argument decides about the session: true keeps "s-1" although the terminal is
    // unavailable, false on the next call drops it. The second call also gives no message, so the
    // state equals a plain unavailable.
    f->markNativeUnavailable(id, QStringLiteral("gone"), true);
    EXPECT_EQ(f->surfaces().value(id).sessionId, QString("s-1"));
    EXPECT_EQ(f->nativeTerminalStates().value(id, S::pending()), S::unavailable(QStringLiteral("gone")));
    f->markNativeUnavailable(id, std::nullopt, false);
    EXPECT_EQ(f->surfaces().value(id).sessionId, std::nullopt);
    EXPECT_EQ(f->surfaces().value(id).nativeAttachmentState, S::unavailable());
    f->markNativePending(id);
    EXPECT_EQ(f->surfaces().value(id).nativeAttachmentState, S::pending());
    // Each of the four marks told the delegate once.
    EXPECT_EQ(f.recorder.calls, 4);
    EXPECT_EQ(f->surfaceData(id.text()).value("nativeState").toString(), "pending");

    // Marks apply only to terminals on the native backend. The browser, an unknown id and the tmux
    // terminal take no session and cause no call, so the sum over both recorders stays at the four
    // from before.
    f->markNativeReady(browser, QStringLiteral("x"));
    f->markNativeReady(SurfaceID(), QStringLiteral("x"));
    Fixture tmux(terminalSurface(QStringLiteral("Terminal"), TerminalBackend::tmux), TerminalBackend::tmux);
    tmux->markNativeReady(tmux.root(), QStringLiteral("x"));
    EXPECT_EQ(tmux->surfaces().value(tmux.root()).sessionId, std::nullopt);
    EXPECT_EQ(f.recorder.calls + tmux.recorder.calls, 4);
}

TEST(TerminalWorkspace, RestartReplacesTerminalsInPlace) {
    WorkspaceSurface native = terminalSurface(QStringLiteral("api"), TerminalBackend::native);
    native.sessionId = QStringLiteral("old-session");
    native.terminalCommand = QStringLiteral("npm run dev");
    native.hasCustomTitle = true;
    Fixture f(native, TerminalBackend::native);
    const SurfaceID a = f.root();
    const SurfaceID browser = f->addSurface(WorkspaceSurfaceKind::browser, HSplit);
    // The browser had the focus, so b goes beside it: H(a, V(browser, b)). In leaf order that is
    // a, browser, b, which gives the indexes 0 and 2 for the terminals below.
    const SurfaceID b = f->addSurface(WorkspaceSurfaceKind::terminal, VSplit);
    f->focusSurface(browser);
    // Both are copies from before the restart. References would follow the change and the
    // comparisons would prove nothing.
    const auto panes = f->paneIdsBySurfaceId();
    const WorkspaceLayoutNode before = f->layout();
    f.recorder.calls = 0;

    // Two terminals are replaced, but the delegate is told once for the whole restart.
    ASSERT_TRUE(f->restartTerminalSurfaces());
    EXPECT_EQ(f.recorder.calls, 1);
    const QList<SurfaceID> ids = f->layout().surfaceIds();
    ASSERT_EQ(ids.size(), 3);
    // Terminals get new ids in their old positions, and the browser keeps its own. The split ids
    // and the pane ids carry over, so a pane stays the same while the surface in it changes.
    EXPECT_NE(ids[0], a);
    EXPECT_EQ(ids[1], browser);
    EXPECT_NE(ids[2], b);
    EXPECT_EQ(f->layout().id(), before.id());
    EXPECT_EQ(f->paneIdsBySurfaceId().value(ids[0]), panes.value(a));
    EXPECT_EQ(f->paneIdsBySurfaceId().value(ids[2]), panes.value(b));
    EXPECT_EQ(f->paneIdsBySurfaceId().size(), 3);
    EXPECT_EQ(f->focusedSurfaceId(), browser);
    const WorkspaceSurface replaced = f->surfaces().value(ids[0]);
    EXPECT_EQ(replaced.title, "api");
    EXPECT_TRUE(replaced.hasCustomTitle);
    EXPECT_EQ(replaced.terminalCommand, QString("npm run dev"));
    // The title, its custom mark and the command go to the replacement; the session does not,
    // since it belongs to the old terminal. Without a session the state is pending again.
    EXPECT_EQ(replaced.sessionId, std::nullopt);
    EXPECT_EQ(replaced.nativeAttachmentState, S::pending());
    // One entry for each of the two new terminals: the entries under the old ids must be gone, or
    // there would be four.
    EXPECT_EQ(f->nativeTerminalStates().size(), 2);
    EXPECT_FALSE(f->surfaces().contains(a));

    // The focused terminal's replacement takes the focus.
    f->focusSurface(ids[2]);
    ASSERT_TRUE(f->restartTerminalSurfaces());
    EXPECT_EQ(f->focusedSurfaceId(), f->layout().surfaceIds()[2]);

    // tmux replacements get new session names on the same socket.
    Fixture tmux(terminalSurface(QStringLiteral("Terminal"), TerminalBackend::tmux), TerminalBackend::tmux);
    const WorkspaceSurface oldTmux = tmux->surfaces().value(tmux.root());
    ASSERT_TRUE(tmux->restartTerminalSurfaces());
    const WorkspaceSurface newTmux = tmux->surfaces().value(tmux.root());
    EXPECT_EQ(newTmux.tmuxSocketName, QString::fromStdString(tmuxSocketName("/w")));
    // The session name is made from the surface id, so a new id gives a new name and the restart
    // cannot join the old session. The socket depends on the directory, which has not changed.
    EXPECT_EQ(newTmux.tmuxSessionName, QString::fromStdString(tmuxSessionName(newTmux.id.text().toStdString())));
    EXPECT_NE(newTmux.tmuxSessionName, oldTmux.tmuxSessionName);

    Fixture browserOnly(otherSurface(WorkspaceSurfaceKind::browser, QStringLiteral("B")));
    // False means there was no terminal to restart; nothing changes and nobody is told.
    EXPECT_FALSE(browserOnly->restartTerminalSurfaces());
    EXPECT_EQ(browserOnly.recorder.calls, 0);
}

TEST(TerminalWorkspace, RestoreRules) {
    // No surfaces: one fresh terminal named like the snapshot.
    TerminalWorkspaceSnapshot empty{"Saved", {}, leafOf(SurfaceID()), SurfaceID(), std::nullopt};
    // Run with and without a tab session. The session goes to the new terminal, but the state is
    // pending in both runs, unlike at creation, where a session makes it ready.
    for (auto session : {std::optional<QString>(), std::optional<QString>("s-1")}) {
        auto w = restored(empty, TerminalBackend::native, std::nullopt, session);
        ASSERT_EQ(w->surfaces().size(), 1);
        const WorkspaceSurface root = *w->surfaces().begin();
        EXPECT_EQ(root.title, "Saved");
        EXPECT_EQ(root.subtitle, "/w");
        EXPECT_EQ(root.runId, QString("run-9"));
        EXPECT_EQ(root.sessionId, session);
        EXPECT_EQ(w->layout(), leafOf(root.id));
        EXPECT_EQ(w->focusedSurfaceId(), root.id);
        EXPECT_EQ(root.nativeAttachmentState, S::pending());
        EXPECT_FALSE(w->hasCustomTitle());
    }
    // With no directory to show, the subtitle falls back to the fixed text.
    auto noDirectory = restored(empty, TerminalBackend::ghostty, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(noDirectory->surfaces().begin()->subtitle, "Shell session");

    // Terminals take the tab's backend; tmux names fill in; later duplicates win.
    WorkspaceSurface a = terminalSurface(QStringLiteral("first"), TerminalBackend::ghostty);
    // The copy keeps the id of a and differs only in its title, so the winner can be told by the
    // title.
    WorkspaceSurface duplicate = a;
    duplicate.title = QStringLiteral("second");
    WorkspaceSurface b = terminalSurface(QStringLiteral("b"), TerminalBackend::native);
    b.terminalWorkingDirectory = QStringLiteral("/b");
    WorkspaceSurface browser = otherSurface(WorkspaceSurfaceKind::browser, QStringLiteral("web"));
    const auto layout = WorkspaceLayoutNode::split(
        PaneID(), HSplit, leafOf(a.id), WorkspaceLayoutNode::split(PaneID(), VSplit, leafOf(b.id), leafOf(browser.id)));
    // Four surfaces with three ids. The duplicate stands last, so it replaces a, and a list kept
    // as it is would give four entries instead of three. No focus is saved, so the first leaf, a,
    // gets it.
    TerminalWorkspaceSnapshot snapshot{"Tab", {a, b, browser, duplicate}, layout, std::nullopt, std::nullopt};

    auto tmux = restored(snapshot, TerminalBackend::tmux);
    EXPECT_EQ(tmux->focusedSurfaceId(), a.id);
    EXPECT_EQ(tmux->surfaces().size(), 3);
    EXPECT_EQ(tmux->surfaces().value(a.id).title, "second");
    EXPECT_EQ(tmux->surfaces().value(a.id).terminalBackend, TerminalBackend::tmux);
    EXPECT_EQ(tmux->surfaces().value(a.id).terminalWorkingDirectory, QString("/w"));
    // Without a socket for the tab, each terminal's socket comes from its own directory: "/b" for
    // b, and for a the tab's "/w", which it took because it had none.
    EXPECT_EQ(tmux->surfaces().value(a.id).tmuxSocketName, QString::fromStdString(tmuxSocketName("/w")));
    EXPECT_EQ(tmux->surfaces().value(b.id).tmuxSocketName, QString::fromStdString(tmuxSocketName("/b")));
    EXPECT_EQ(tmux->surfaces().value(b.id).tmuxSessionName, "qlk-" + b.id.text().toLower());
    // Only terminals are adapted to the tab; the browser must come back equal in all its fields.
    EXPECT_EQ(tmux->surfaces().value(browser.id), browser);
    EXPECT_TRUE(tmux->nativeTerminalStates().isEmpty());
    auto tabSocket = restored(snapshot, TerminalBackend::tmux, QStringLiteral("tab-socket"));
    // A socket given for the tab goes before the one derived from the directory, even for b with
    // its "/b".
    EXPECT_EQ(tabSocket->surfaces().value(b.id).tmuxSocketName, QString("tab-socket"));

    // Native: every terminal pending, except one saved unavailable without a session.
    b.nativeAttachmentState = S::unavailable(QStringLiteral("Saved terminal session is no longer available."));
    duplicate.sessionId = QStringLiteral("s-2");
    duplicate.nativeAttachmentState = S::ready();
    // The list holds copies, so it has to be filled again for the changes to b and to the
    // duplicate to count.
    snapshot.surfaces = {a, b, browser, duplicate};
    auto native = restored(snapshot, TerminalBackend::native);
    EXPECT_EQ(native->surfaces().value(a.id).terminalBackend, TerminalBackend::native);
    // The saved ready state and the session "s-2" do not make it ready: that was true of an
    // earlier run, and the terminal has yet to attach again. b keeps its message, as it has no
    // session to return to.
    EXPECT_EQ(native->surfaces().value(a.id).nativeAttachmentState, S::pending());
    EXPECT_EQ(native->surfaces().value(b.id).nativeAttachmentState, b.nativeAttachmentState);
    EXPECT_EQ(native->nativeTerminalStates().size(), 2);
    EXPECT_EQ(native->surfaces().value(browser.id).nativeAttachmentState, std::nullopt);
    EXPECT_EQ(native->surfaces().value(browser.id).terminalBackend, TerminalBackend::ghostty);
}

TEST(TerminalWorkspaceToolbar, ChipsFollowTheLayoutAndFocusSurfaces) {
    Fixture f;
    TerminalWorkspaceToolbar toolbar(f.workspace.get());
    QSignalSpy surfacesChanged(&toolbar, &ToolbarWorkspace::surfacesChanged);
    QSignalSpy focusChanged(&toolbar, &ToolbarWorkspace::focusedSurfaceIdChanged);
    // Reads the list anew on each call, so one helper serves before and after a change. Each row
    // is "title|subtitle", and an empty subtitle leaves the separator at the end.
    const auto chips = [&toolbar] {
        QStringList rows;
        for (const QVariant &row : toolbar.orderedSurfaces()) {
            const QVariantMap map = row.toMap();
            rows << map.value("title").toString() + u'|' + map.value("subtitle").toString();
        }
        return rows;
    };
    const SurfaceID root = f.root();
    // A split right of the root, then one below the root: layout order, not creation order.
    const SurfaceID right = f->insertSurface(otherSurface(WorkspaceSurfaceKind::browser, "Docs"), HSplit);
    f->focusSurface(root);
    // The root is focused, so this split forms around its leaf: H(V(root, below), right). The
    // chips come in the order root, below, right, though right was added first.
    const SurfaceID below = f->insertSurface(otherSurface(WorkspaceSurfaceKind::markdown, "Notes"), VSplit);
    EXPECT_EQ(chips(), (QStringList{"Terminal|Shell session", "Notes|", "Docs|"}));
    EXPECT_EQ(toolbar.orderedSurfaces().at(2).toMap().value("id").toString(), right.text());
    EXPECT_EQ(toolbar.focusedSurfaceId(), below.text());
    // A lower bound, since adding a surface also moves the focus and the number of signals for one
    // step is not fixed here.
    EXPECT_GE(surfacesChanged.count(), 2);

    // Cleared so that the count below covers only the toolbar's own request, which must change the
    // workspace and come back as one signal.
    focusChanged.clear();
    toolbar.focusSurface(root.text());
    EXPECT_EQ(f->focusedSurfaceId(), root);
    EXPECT_EQ(focusChanged.count(), 1);
    toolbar.focusSurface(SurfaceID().text()); // not in the workspace
    EXPECT_EQ(f->focusedSurfaceId(), root);

    surfacesChanged.clear();
    // A rename leaves the layout and the focus as they are, and still has to refresh the chips,
    // because they show the titles.
    f->renameSurface(right, QStringLiteral("API docs"));
    EXPECT_EQ(surfacesChanged.count(), 1);
    EXPECT_EQ(chips().last(), "API docs|");

    // The tab closed: nothing is listed and clicks do nothing.
    f.workspace.reset();
    EXPECT_TRUE(toolbar.orderedSurfaces().isEmpty());
    EXPECT_EQ(toolbar.focusedSurfaceId(), QString());
    // root is a copied id and outlives the workspace. There is no result to compare; the step is
    // that the call returns with no workspace behind the toolbar.
    toolbar.focusSurface(root.text());
}
