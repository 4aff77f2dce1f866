// The values of a terminal workspace and of a terminal tab record: their JSON
// forms (strict failures, defaults for later fields, nothing written as null),
// equality and hashing, and the split tree operations.
#include "workspaces/TerminalWorkspaceRecord.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Quenlark;
using json = nlohmann::json;

namespace {

// The ids are spelled in upper case with dashes, the form the tests expect back from the writer.
// The round trips compare whole JSON values, so a lower-case digit in one of these would make the
// output differ from the input.
const char *const idA = "6F9619FF-8B86-D011-B42D-00CF4FC964FF";
const char *const idB = "0B000000-0000-4000-8000-00000000000B";
const char *const idC = "0C000000-0000-4000-8000-00000000000C";
const char *const pane1 = "0D000000-0000-4000-8000-000000000001";
const char *const pane2 = "0D000000-0000-4000-8000-000000000002";

// Any text will do, not only a UUID: the tree tests pass short names such as "A" or "outer". They
// rely on the same text giving the same id on each call, since trees are built twice and compared.
SurfaceID sid(const char *text) { return SurfaceID::fromString(QString::fromLatin1(text)); }
PaneID pid(const char *text) { return PaneID::fromString(QString::fromLatin1(text)); }
WorkspaceLayoutNode leaf(const char *text) { return WorkspaceLayoutNode::leaf(sid(text)); }
WorkspaceLayoutNode split(const char *pane, WorkspaceSplitAxis axis, WorkspaceLayoutNode a, WorkspaceLayoutNode b) {
    return WorkspaceLayoutNode::split(pid(pane), axis, std::move(a), std::move(b));
}
constexpr auto H = WorkspaceSplitAxis::horizontal;
constexpr auto V = WorkspaceSplitAxis::vertical;

// Looks for a null at any depth. is_structured is true for arrays and objects alike, and a range
// loop over an object visits its values, so {"a": [1, null]} is found through two nested calls. An
// empty array or object holds none.
bool containsNull(const json &value) {
    if (value.is_null())
        return true;
    if (value.is_structured())
        for (const json &item : value)
            if (containsNull(item))
                return true;
    return false;
}

// The base that the failure cases break one key at a time, so it holds no optional key. The
// creation time ends in 123 milliseconds, which means that a reader rounding to whole seconds
// would fail the round trip.
json minimalSurface() {
    return {{"id", idA},
            {"kind", "terminal"},
            {"title", "zsh"},
            {"subtitle", "~"},
            {"createdAt", 1700000000123},
            {"hasCustomTitle", false},
            {"terminalBackend", "native"}};
}

json fullSurface() {
    // update() adds the optional keys on top of the minimal ones. The empty markdownFilePath is
    // deliberate input: an empty text is a value and has to come back as one, unlike a key that is
    // absent.
    json s = minimalSurface();
    s.update({{"browserURLString", "http://127.0.0.1:8080/"},
              {"terminalWorkingDirectory", "/home/ana/app"},
              {"terminalCommand", "claude --resume 'x y'"},
              {"runId", "run-1"},
              {"tmuxSocketName", "quenlark-0123456789abcdef"},
              {"tmuxSessionName", "qlk-6f9619ff-8b86-d011-b42d-00cf4fc964ff"},
              {"sessionId", "sess-1"},
              {"nativeAttachmentState", {{"kind", "unavailable"}, {"message", "gone"}}},
              {"markdownFilePath", ""},
              {"isStarting", true}});
    return s;
}

// A split inside a split, so that reading has to recurse: A on one side, B and C under the inner
// pane on the other. The three leaves name the three surfaces of snapshotJson in the same order.
json layoutJson() {
    return {{"kind", "split"},
            {"id", pane1},
            {"axis", "horizontal"},
            {"first", {{"kind", "leaf"}, {"surfaceId", idA}}},
            {"second",
             {{"kind", "split"},
              {"id", pane2},
              {"axis", "vertical"},
              {"first", {{"kind", "leaf"}, {"surfaceId", idB}}},
              {"second", {{"kind", "leaf"}, {"surfaceId", idC}}}}}};
}

json snapshotJson() {
    json b = minimalSurface();
    b["id"] = idB;
    json c = minimalSurface();
    c["id"] = idC;
    c["kind"] = "browser";
    c["terminalBackend"] = "ghostty";
    // The braces around the three surfaces make a JSON array, because nlohmann builds an object
    // from a list only when each element is a pair starting with a string. focusedSurfaceId and
    // hasCustomTitle are left out here, so that tests can tell an absent key from a present one.
    return {{"title", "app"}, {"surfaces", {fullSurface(), b, c}}, {"layout", layoutJson()}};
}

// Five keys that have no default. backend, isPinned and rootKind are missing on purpose: the
// defaults test expects the reader to supply them and the writer to add them.
json minimalRecord() {
    return {{"terminalId", "0A1B2C3D-0000-4000-8000-000000000001"},
            {"title", "Terminal 1"},
            {"preview", "~/app"},
            {"timestamp", 1700000001000},
            {"createdAt", 1700000000000}};
}

json fullRecord() {
    json r = minimalRecord();
    json snapshot = snapshotJson();
    // The two optional snapshot keys are set on a local copy, so the full record covers them while
    // snapshotJson() stays without them for the snapshot tests.
    snapshot["focusedSurfaceId"] = idA;
    snapshot["hasCustomTitle"] = true;
    r.update({{"workingDirectory", "/home/ana/app"},
              {"command", "codex"},
              {"backend", "native"},
              {"rootSurfaceId", idA},
              {"tmuxSocketName", "quenlark-0123456789abcdef"},
              {"tmuxSessionName", "qlk-x"},
              {"sessionId", "sess-1"},
              {"runId", "run-1"},
              {"hijack", {{"agent", "codex"}, {"autoHijacked", true}, {"resumeToken", "tok"}}},
              {"isPinned", true},
              {"rootKind", "terminal"},
              {"browserURLString", "http://127.0.0.1/"},
              {"agentKind", "codex"},
              {"agentSessionId", "agent-s"},
              {"snapshot", snapshot}});
    return r;
}

} // namespace

TEST(WorkspaceSurfaceJson, RoundTripsAndWritesNoNulls) {
    for (const json &input : {minimalSurface(), fullSurface()}) {
        auto surface = workspaceSurfaceFromJson(input);
        // ASSERT leaves the test when reading failed, so the dereferences below are reached only
        // with a value. The error text is evaluated only in the failing case.
        ASSERT_TRUE(surface) << surface.error().description();
        EXPECT_EQ(toJson(*surface), input);
        EXPECT_FALSE(containsNull(toJson(*surface)));
        auto again = workspaceSurfaceFromJson(toJson(*surface));
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *surface);
        // Equal values must have equal hashes, or a QHash or QSet would miss an entry that is
        // there. The second value comes from a separate read, so the hash cannot rest on object
        // identity.
        EXPECT_EQ(qHash(*again), qHash(*surface));
    }
    auto full = workspaceSurfaceFromJson(fullSurface());
    ASSERT_TRUE(full);
    // The raw count is compared, which pins the unit as milliseconds since the epoch as well as
    // the number.
    EXPECT_EQ(full->createdAt.time_since_epoch().count(), 1700000000123);
    EXPECT_EQ(full->terminalCommand, QString("claude --resume 'x y'"));
    EXPECT_EQ(full->markdownFilePath, QString(""));
    EXPECT_EQ(full->nativeAttachmentState, NativeTerminalAttachmentState::unavailable(QString("gone")));
    EXPECT_TRUE(full->isStarting);

    // For an optional key null means the same as absent, and an unknown key is skipped without an
    // error. Neither survives writing, so the output is the minimal surface again.
    json nulls = minimalSurface();
    nulls["runId"] = nullptr;
    nulls["nativeAttachmentState"] = nullptr;
    nulls["unknownKey"] = 3;
    auto withNulls = workspaceSurfaceFromJson(nulls);
    ASSERT_TRUE(withNulls);
    EXPECT_EQ(toJson(*withNulls), minimalSurface());
}

TEST(WorkspaceSurfaceJson, StrictFailures) {
    struct Case {
        const char *name;
        std::function<void(json &)> change;
    };
    // Each case spoils one key of an otherwise valid surface, so a failed read can only come from
    // that key. Enum texts must match in case, and a wrong type is an error even for an optional
    // key: there is no silent fall back to none.
    const Case cases[] = {
        {"kind with a capital", [](json &s) { s["kind"] = "Terminal"; }},
        {"unknown backend", [](json &s) { s["terminalBackend"] = "screen"; }},
        {"backend in another case", [](json &s) { s["terminalBackend"] = "Native"; }},
        {"no hasCustomTitle", [](json &s) { s.erase("hasCustomTitle"); }},
        {"hasCustomTitle null", [](json &s) { s["hasCustomTitle"] = nullptr; }},
        {"no terminalBackend", [](json &s) { s.erase("terminalBackend"); }},
        {"no createdAt", [](json &s) { s.erase("createdAt"); }},
        {"createdAt as text", [](json &s) { s["createdAt"] = "2024-01-01"; }},
        {"id as a number", [](json &s) { s["id"] = 7; }},
        {"title as a number", [](json &s) { s["title"] = 7; }},
        {"optional text as a number", [](json &s) { s["terminalWorkingDirectory"] = 7; }},
        {"unknown attachment kind",
         [](json &s) {
             // The reader knows the kinds pending, ready and unavailable; another word fails the
             // surface instead of being taken as one of them.
             s["nativeAttachmentState"] = {{"kind", "attached"}};
         }},
        {"attachment without kind", [](json &s) { s["nativeAttachmentState"] = json::object(); }},
        {"attachment as text", [](json &s) { s["nativeAttachmentState"] = "ready"; }},
        {"isStarting as text", [](json &s) { s["isStarting"] = "yes"; }},
        {"unavailable message as a number",
         [](json &s) {
             // The message is checked for its type here because the kind is unavailable. With
             // ready, a number in the same place is ignored, as the next test shows.
             s["nativeAttachmentState"] = {{"kind", "unavailable"}, {"message", 1}};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        json surface = minimalSurface();
        c.change(surface);
        EXPECT_FALSE(workspaceSurfaceFromJson(surface));
        json snapshot = snapshotJson();
        // The same bad surface is put between two good ones. The whole snapshot must be refused;
        // dropping just the bad entry would leave a leaf in the layout without its surface.
        snapshot["surfaces"][1] = surface;
        EXPECT_FALSE(terminalWorkspaceSnapshotFromJson(snapshot));
    }
    // A value that is not an object gives an ordinary failed result, not an exception out of the
    // JSON library.
    EXPECT_FALSE(workspaceSurfaceFromJson(json::array()));
}

TEST(NativeTerminalAttachmentStateJson, FormsAndEquality) {
    using S = NativeTerminalAttachmentState;
    struct Case {
        json input;
        S expected;
        json written;
    };
    // Only unavailable carries a message. For pending and ready the key is not even checked, so 5
    // passes and is not written back. For unavailable a missing and a null message both read as
    // none, and then no message key is written.
    const Case cases[] = {
        {{{"kind", "pending"}}, S::pending(), {{"kind", "pending"}}},
        {{{"kind", "pending"}, {"message", "ignored"}}, S::pending(), {{"kind", "pending"}}},
        {{{"kind", "ready"}, {"message", 5}}, S::ready(), {{"kind", "ready"}}},
        {{{"kind", "unavailable"}}, S::unavailable(), {{"kind", "unavailable"}}},
        {{{"kind", "unavailable"}, {"message", nullptr}}, S::unavailable(), {{"kind", "unavailable"}}},
        {{{"kind", "unavailable"}, {"message", "Saved terminal session is no longer available."}},
         S::unavailable(QString("Saved terminal session is no longer available.")),
         {{"kind", "unavailable"}, {"message", "Saved terminal session is no longer available."}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input.dump());
        auto state = nativeTerminalAttachmentStateFromJson(c.input);
        ASSERT_TRUE(state);
        EXPECT_EQ(*state, c.expected);
        EXPECT_EQ(toJson(*state), c.written);
    }
    EXPECT_NE(S::unavailable(), S::pending());
    // No message and an empty message are two different states. The hash check asks for more than
    // hashing must give in general: it pins that the presence of the message takes part in the
    // hash.
    EXPECT_NE(S::unavailable(), S::unavailable(QString("")));
    EXPECT_NE(qHash(S::unavailable()), qHash(S::unavailable(QString(""))));
    EXPECT_EQ(S::unavailable(QString("x")), S::unavailable(QString("x")));
}

TEST(WorkspaceLayoutNode, TreeOperations) {
    struct Case {
        const char *name;
        std::optional<WorkspaceLayoutNode> result;
        std::optional<WorkspaceLayoutNode> expected;
    };
    // The shape is outer(A, inner(B, C)). The operations return new trees and leave this one as it
    // was, so each case below can start from the same value.
    const auto tree = split("outer", H, leaf("A"), split("inner", V, leaf("B"), leaf("C")));
    const auto ab = split("p", H, leaf("A"), leaf("B"));
    // B is in the tree, so it is replaced by a new split of B and C. For the next line Z is not in
    // the tree, so there is no place to insert at and the whole tree becomes the first child of a
    // new split.
    const auto inserted = ab.inserting(sid("C"), sid("B"), V);
    const auto wrapped = ab.inserting(sid("C"), sid("Z"), V);
    // A split that loses a child cannot stay, so the other child takes its place. Removing B
    // leaves C alone under inner, which gives outer(A, C); removing A leaves inner as the new
    // root. A lone leaf has no sibling to promote, hence the empty result. In the remap, Q is not
    // in the tree and its entry has no effect.
    const Case cases[] = {
        {"remove first child promotes the sibling with its own pane id", tree.removingSurface(sid("A")),
         split("inner", V, leaf("B"), leaf("C"))},
        {"remove inside keeps the outer pane id and axis", tree.removingSurface(sid("B")),
         split("outer", H, leaf("A"), leaf("C"))},
        {"remove an unknown id leaves the tree", tree.removingSurface(sid("Z")), tree},
        {"remove the only leaf gives none", leaf("A").removingSurface(sid("A")), std::nullopt},
        {"remove another id from a leaf", leaf("A").removingSurface(sid("B")), leaf("A")},
        {"replace leaf keeps the splits", tree.replacingLeaf(sid("C"), leaf("D")),
         split("outer", H, leaf("A"), split("inner", V, leaf("B"), leaf("D")))},
        {"remap maps only listed leaves", tree.remappingSurfaceIds({{sid("A"), sid("X")}, {sid("Q"), sid("Y")}}),
         split("outer", H, leaf("X"), split("inner", V, leaf("B"), leaf("C")))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
    }

    // Insertion: the new surface goes second, under a fresh pane id.
    ASSERT_TRUE(inserted.isSplit() && inserted.second().isSplit());
    EXPECT_EQ(inserted.first(), leaf("A"));
    EXPECT_EQ(inserted.id(), pid("p"));
    EXPECT_EQ(inserted.second().axis(), V);
    EXPECT_EQ(inserted.second().first(), leaf("B"));
    EXPECT_EQ(inserted.second().second(), leaf("C"));
    // The new split needs a pane id of its own; taking over the id of the outer one would put two
    // panes with one id into the tree.
    EXPECT_NE(inserted.second().id(), pid("p"));
    ASSERT_TRUE(wrapped.isSplit());
    EXPECT_EQ(wrapped.axis(), V);
    EXPECT_EQ(wrapped.first(), ab);
    EXPECT_EQ(wrapped.second(), leaf("C"));
    EXPECT_NE(wrapped.id(), ab.id());

    // This tree leans to the first side, the opposite of the one above. The leaf order therefore
    // has to come from visiting first before second at each level: A and B inside i, then C.
    const auto nested = split("o", V, split("i", H, leaf("A"), leaf("B")), leaf("C"));
    EXPECT_EQ(nested.firstSurfaceId(), sid("A"));
    // The parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(nested.surfaceIds(), (QList<SurfaceID>{sid("A"), sid("B"), sid("C")}));
    EXPECT_TRUE(nested.contains(sid("B")));
    EXPECT_FALSE(nested.contains(sid("D")));

    // Only the outer pane id differs here, and only the outer axis on the comparison after next.
    // Both count for equality, although the leaves and their order are the same.
    const auto otherPanes = split("o2", V, split("i", H, leaf("A"), leaf("B")), leaf("C"));
    EXPECT_NE(nested, otherPanes);
    EXPECT_NE(nested, split("o", H, split("i", H, leaf("A"), leaf("B")), leaf("C")));
    EXPECT_EQ(qHash(nested), qHash(split("o", V, split("i", H, leaf("A"), leaf("B")), leaf("C"))));
}

TEST(WorkspaceLayoutNodeJson, ReadsRecursivelyAndFailsStrictly) {
    auto node = workspaceLayoutNodeFromJson(layoutJson());
    ASSERT_TRUE(node) << node.error().description();
    EXPECT_EQ(*node, split(pane1, H, leaf(idA), split(pane2, V, leaf(idB), leaf(idC))));
    EXPECT_EQ(toJson(*node), layoutJson());

    // Ids that are not UUID text read as the stable UUID of the text.
    json named = layoutJson();
    named["id"] = "pane-1";
    named["first"]["surfaceId"] = "abc";
    auto fromNames = workspaceLayoutNodeFromJson(named);
    ASSERT_TRUE(fromNames);
    EXPECT_EQ(fromNames->id(), pid("pane-1"));
    EXPECT_EQ(fromNames->first(), leaf("abc"));
    // The derived UUID is what gets written, not "pane-1". After one read and write the text is in
    // UUID form, and reading that again gives the same id.
    EXPECT_EQ(toJson(*fromNames)["id"], pid("pane-1").text().toStdString());
    auto again = workspaceLayoutNodeFromJson(toJson(*node));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *node);

    // Keys that belong to the other kind of node are ignored: a leaf may carry an axis, and a
    // split a surfaceId.
    json extra = layoutJson();
    extra["first"]["axis"] = "vertical";
    extra["surfaceId"] = idA;
    EXPECT_TRUE(workspaceLayoutNodeFromJson(extra));

    struct Case {
        const char *name;
        std::function<void(json &)> change;
    };
    // A failure at any level must reach the root. The bad leaf sits two levels down, under second
    // of second, and still no partial tree is returned.
    const Case failures[] = {
        {"split without axis", [](json &n) { n.erase("axis"); }},
        {"unknown axis", [](json &n) { n["axis"] = "diagonal"; }},
        {"split without second", [](json &n) { n.erase("second"); }},
        {"unknown kind", [](json &n) { n["kind"] = "Leaf"; }},
        {"leaf without surfaceId", [](json &n) { n["first"].erase("surfaceId"); }},
        {"deep bad leaf", [](json &n) { n["second"]["second"]["surfaceId"] = 5; }},
        {"split id as a number", [](json &n) { n["id"] = 1; }},
    };
    for (const Case &c : failures) {
        SCOPED_TRACE(c.name);
        json layout = layoutJson();
        c.change(layout);
        EXPECT_FALSE(workspaceLayoutNodeFromJson(layout));
    }

    // Deep trees read to any reasonable depth; hostile nesting is refused.
    auto nest = [](int depth) {
        json n = {{"kind", "leaf"}, {"surfaceId", "x"}};
        for (int i = 0; i < depth; ++i) {
            json parent = {{"kind", "split"}, {"id", "p"}, {"axis", "vertical"}};
            parent["second"] = {{"kind", "leaf"}, {"surfaceId", "y"}};
            // Moving hands the subtree over. Copying it in each pass would make the work grow with
            // the square of the depth.
            parent["first"] = std::move(n);
            n = std::move(parent);
        }
        return n;
    };
    EXPECT_TRUE(workspaceLayoutNodeFromJson(nest(100)));
    // The pair of checks only brackets the limit: 100 levels must read and 2000 must fail. The
    // refusal has to come as a failed result, since unlimited recursion could use up the stack.
    EXPECT_FALSE(workspaceLayoutNodeFromJson(nest(2000)));
}

TEST(TerminalWorkspaceSnapshotJson, OptionalKeysAndFailures) {
    auto snapshot = terminalWorkspaceSnapshotFromJson(snapshotJson());
    ASSERT_TRUE(snapshot) << snapshot.error().description();
    EXPECT_EQ(snapshot->focusedSurfaceId, std::nullopt);
    EXPECT_EQ(snapshot->hasCustomTitle, std::nullopt);
    EXPECT_EQ(snapshot->surfaces.size(), 3);
    EXPECT_EQ(snapshot->surfaces[1].id, sid(idB));
    EXPECT_EQ(toJson(*snapshot), snapshotJson());

    json nulls = snapshotJson();
    // Null and absent give equal snapshots, and writing leaves both keys out again.
    nulls["hasCustomTitle"] = nullptr;
    nulls["focusedSurfaceId"] = nullptr;
    auto withNulls = terminalWorkspaceSnapshotFromJson(nulls);
    ASSERT_TRUE(withNulls);
    EXPECT_EQ(*withNulls, *snapshot);
    EXPECT_EQ(toJson(*withNulls), snapshotJson());

    json present = snapshotJson();
    // hasCustomTitle has three states here. An explicit false is kept apart from none, so the two
    // snapshots differ though neither has a custom title.
    present["hasCustomTitle"] = false;
    // This id belongs to none of the three surfaces and the snapshot still reads: the reader
    // checks the form of the focus, not whether it names a surface.
    present["focusedSurfaceId"] = "b";
    auto withKeys = terminalWorkspaceSnapshotFromJson(present);
    ASSERT_TRUE(withKeys);
    EXPECT_EQ(withKeys->hasCustomTitle, false);
    EXPECT_EQ(withKeys->focusedSurfaceId, SurfaceID::fromString(u"b"));
    EXPECT_NE(*withKeys, *snapshot);
    EXPECT_EQ(toJson(*withKeys)["focusedSurfaceId"], SurfaceID::fromString(u"b").text().toStdString());

    for (const char *key : {"title", "surfaces", "layout"}) {
        SCOPED_TRACE(key);
        json missing = snapshotJson();
        missing.erase(key);
        EXPECT_FALSE(terminalWorkspaceSnapshotFromJson(missing));
    }
    json badType = snapshotJson();
    // An empty object is not accepted in place of an empty list.
    badType["surfaces"] = json::object();
    EXPECT_FALSE(terminalWorkspaceSnapshotFromJson(badType));
    json badFocus = snapshotJson();
    badFocus["focusedSurfaceId"] = 3;
    EXPECT_FALSE(terminalWorkspaceSnapshotFromJson(badFocus));
    json badLayout = snapshotJson();
    badLayout["layout"].erase("axis");
    auto failed = terminalWorkspaceSnapshotFromJson(badLayout);
    ASSERT_FALSE(failed);
    // The path names the missing key itself and starts at the snapshot, so the nested layout
    // reader's error must gain the "layout" prefix on its way out.
    EXPECT_EQ(failed.error().pathText(), "layout.axis");
}

TEST(TerminalWorkspaceRecordJson, DefaultsAndWriting) {
    auto record = terminalWorkspaceRecordFromJson(minimalRecord());
    ASSERT_TRUE(record) << record.error().description();
    EXPECT_EQ(record->backend, TerminalBackend::tmux);
    EXPECT_FALSE(record->isPinned);
    EXPECT_EQ(record->rootKind, WorkspaceSurfaceKind::terminal);
    EXPECT_EQ(record->workingDirectory, std::nullopt);
    EXPECT_EQ(record->snapshot, std::nullopt);
    json written = minimalRecord();
    // Defaults are written out, so five keys read in become eight written. The fields without a
    // value, such as workingDirectory, stay out.
    written.update({{"backend", "tmux"}, {"isPinned", false}, {"rootKind", "terminal"}});
    EXPECT_EQ(toJson(*record), written);

    // All fifteen keys that a record may lack are set to null. Null takes the default just as
    // absence does, also for backend, isPinned and rootKind, so the result equals the record read
    // from five keys.
    json nulls = minimalRecord();
    for (const char *key :
         {"workingDirectory", "command", "backend", "rootSurfaceId", "tmuxSocketName", "tmuxSessionName", "sessionId",
          "runId", "hijack", "isPinned", "rootKind", "browserURLString", "agentKind", "agentSessionId", "snapshot"})
        nulls[key] = nullptr;
    nulls["someFutureKey"] = "dropped";
    auto fromNulls = terminalWorkspaceRecordFromJson(nulls);
    ASSERT_TRUE(fromNulls) << fromNulls.error().description();
    EXPECT_EQ(*fromNulls, *record);
    EXPECT_EQ(toJson(*fromNulls), written);

    auto full = terminalWorkspaceRecordFromJson(fullRecord());
    ASSERT_TRUE(full) << full.error().description();
    EXPECT_EQ(toJson(*full), fullRecord());
    // Five required keys and fifteen optional ones. A field added to the writer but not to
    // fullRecord() shows up here and in the comparison above.
    EXPECT_EQ(toJson(*full).size(), 20u);
    EXPECT_FALSE(containsNull(toJson(*full)));
    EXPECT_EQ(full->agentKind, ExternalAgentKind::codex);
    EXPECT_EQ(full->hijack, (HijackBinding{"codex", true, QString("tok")}));
    ASSERT_TRUE(full->snapshot);
    EXPECT_EQ(full->snapshot->hasCustomTitle, true);

    // Within hijack only the token is optional; it reads as none and not as an empty text.
    json noToken = minimalRecord();
    noToken["hijack"] = {{"agent", "claude"}, {"autoHijacked", false}};
    auto withHijack = terminalWorkspaceRecordFromJson(noToken);
    ASSERT_TRUE(withHijack);
    EXPECT_EQ(withHijack->hijack, (HijackBinding{"claude", false, std::nullopt}));
}

TEST(TerminalWorkspaceRecordJson, StrictFailures) {
    struct Case {
        const char *name;
        std::function<void(json &)> change;
    };
    // Null is accepted only where a key is optional, so a null createdAt fails like a missing one.
    // Defaults replace absent values, never wrong ones: "Tmux" is an error and does not turn into
    // tmux.
    const Case cases[] = {
        {"no terminalId", [](json &r) { r.erase("terminalId"); }},
        {"no title", [](json &r) { r.erase("title"); }},
        {"no preview", [](json &r) { r.erase("preview"); }},
        {"no timestamp", [](json &r) { r.erase("timestamp"); }},
        {"createdAt null", [](json &r) { r["createdAt"] = nullptr; }},
        {"timestamp as text", [](json &r) { r["timestamp"] = "now"; }},
        {"backend with a capital", [](json &r) { r["backend"] = "Tmux"; }},
        {"rootKind unknown", [](json &r) { r["rootKind"] = "editor"; }},
        {"agentKind unknown", [](json &r) { r["agentKind"] = "Claude"; }},
        {"isPinned as text", [](json &r) { r["isPinned"] = "true"; }},
        {"workingDirectory as a number", [](json &r) { r["workingDirectory"] = 1; }},
        {"hijack without autoHijacked",
         [](json &r) {
             r["hijack"] = {{"agent", "codex"}};
         }},
        {"hijack without agent",
         [](json &r) {
             r["hijack"] = {{"autoHijacked", true}};
         }},
        {"hijack as text", [](json &r) { r["hijack"] = "codex"; }},
        {"snapshot with a bad surface",
         [](json &r) {
             // One misspelled kind, three levels down, fails the whole record. The reader does not
             // fall back to a record without its snapshot.
             json s = snapshotJson();
             s["surfaces"][0]["kind"] = "Terminal";
             r["snapshot"] = s;
         }},
        {"not an object", [](json &r) { r = json::array(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from the full record means hijack and snapshot are present and valid until a
        // case changes them.
        json record = fullRecord();
        c.change(record);
        EXPECT_FALSE(terminalWorkspaceRecordFromJson(record));
    }
}

TEST(TerminalWorkspaceRecord, EqualityAndHashing) {
    auto a = terminalWorkspaceRecordFromJson(fullRecord());
    auto b = terminalWorkspaceRecordFromJson(fullRecord());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(qHash(*a), qHash(*b));
    EXPECT_EQ(a->id(), QString("0A1B2C3D-0000-4000-8000-000000000001"));

    struct Case {
        const char *name;
        std::function<void(TerminalWorkspaceRecord &)> change;
    };
    // Each change touches one field, some of them deep inside optional parts. Those cases go
    // through -> and * without a check, which holds because fullRecord() fills hijack and
    // snapshot.
    const Case cases[] = {
        {"isPinned", [](TerminalWorkspaceRecord &r) { r.isPinned = false; }},
        {"optional text none against empty", [](TerminalWorkspaceRecord &r) { r.command = QString(); }},
        {"optional text absent", [](TerminalWorkspaceRecord &r) { r.command.reset(); }},
        {"resume token", [](TerminalWorkspaceRecord &r) { r.hijack->resumeToken.reset(); }},
        {"agent kind", [](TerminalWorkspaceRecord &r) { r.agentKind = ExternalAgentKind::claude; }},
        {"timestamp", [](TerminalWorkspaceRecord &r) { r.timestamp += std::chrono::milliseconds(1); }},
        {"snapshot title", [](TerminalWorkspaceRecord &r) { r.snapshot->title = "other"; }},
        {"snapshot surface state",
         [](TerminalWorkspaceRecord &r) {
             // Surface 0 is the full one, already unavailable with the message "gone". Only the
             // message goes away, so this case reaches down to the optional text inside the state.
             r.snapshot->surfaces[0].nativeAttachmentState = NativeTerminalAttachmentState::unavailable();
         }},
        {"snapshot layout",
         [](TerminalWorkspaceRecord &r) { r.snapshot->layout = *r.snapshot->layout.removingSurface(sid(idC)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TerminalWorkspaceRecord changed = *a;
        c.change(changed);
        EXPECT_NE(changed, *a);
        // Unequal values may share a hash in general; the check is there to catch a field that
        // equality compares and the hash leaves out.
        EXPECT_NE(qHash(changed), qHash(*a));
    }
}
