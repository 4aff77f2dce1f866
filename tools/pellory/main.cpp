// Stand-in of the hosted-repository tool `pellory`, for tests and the demo.
// Answers the command lines the gateway sends with JSON in the service's
// snake_case shapes (plain text for status, diffs and checks), from a state
// file in the project's `.quenlark` directory.

#include "GitMode.h"
#include "Runs.h"
#include "Search.h"
#include "StandinSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

using nlohmann::json;
using standin::Failure;

namespace {

// Runs one command per process: handleWithFaults applies the delays and failures set in the
// environment and notes a hold, then handle parses the words, works on the state and prints one
// answer. This file is reached only through readState and update, which both go through withState
// with seedState as the initial content and then pass the hold point. Bad command lines end as a
// Failure with status 2, items that are not found as one with status 1. While gitmode is active,
// the status, change and bookmark commands are answered by it instead of from this file.
constexpr const char *stateFile = "pellory-standin.json";

// Builds one item of the changes list with a fixed author; a change that needs another one
// overwrites the field afterwards. The two flags are independent of the description and of the
// diff, so a caller has to keep them in step with seedDiff itself.
json change(const char *id, const char *commit, const char *description, const char *timestamp,
            std::vector<std::string> bookmarks, bool workingCopy = false, bool empty = false) {
    return {{"change_id", id},
            {"commit_id", commit},
            {"description", description},
            {"author", {{"name", "Ada"}, {"email", "ada@example.com"}}},
            {"timestamp", timestamp},
            {"is_empty", empty},
            {"is_working_copy", workingCopy},
            {"bookmarks", bookmarks}};
}

// The working copy first, then its ancestors, newest first: bookmarks, two
// empty descriptions, an author with only an e-mail and a timestamp that is
// not ISO-8601.
json seedChanges() {
    // The ids here are repeated in seedDiff, in landingDiffText, in statusText and in the
    // bookmarks of seedState. Renaming one means changing it in each of those places, or its diff
    // comes out empty and its bookmarks point nowhere.
    json changes = json::array();
    changes.push_back(change("kxqpmzvt", "3f9a1c2", "Add the review workflow", "2026-01-05T09:30:00Z", {}, true));
    changes.push_back(change("rqzvnmlo", "c41d8e0", "Tune the schema migrations", "2026-01-04T16:12:00Z", {"schema"}));
    // Without a description but not empty: is_empty stays false and seedDiff returns a real diff
    // for it, unlike zxvlqkmp below, which has neither a description nor a diff.
    changes.push_back(change("ymlqkwpt", "a7c3f10", "", "2026-01-04T11:05:00Z", {}));
    changes.push_back(change("tuvwzxkp", "e92b4d7", "Rename the notes to design", "2026-01-03T15:40:00.250Z", {}));
    changes.push_back(change("plkmnoqr", "17fe0ac", "Add the project logo", "2026-01-02T10:00:00Z", {}));
    changes.push_back(change("snvqrtxu", "4b6d9e2", "Remove the legacy importer", "2025-12-30T18:22:00Z", {}));
    json script = change("wmqzlpvk", "8c0e5f3", "Make the run script executable", "yesterday 14:02", {});
    // The double braces make an object with one key. It replaces the whole author that change()
    // filled in, so no name is left beside the e-mail.
    script["author"] = {{"email", "grace@example.com"}};
    changes.push_back(script);
    changes.push_back(change("oqnmrltz", "5e7a2b9", "Document the demo project", "2025-12-20T14:00:00Z",
                             {"docs", "release-0.2", "stable"}));
    // The two trailing flags are workingCopy and empty, in that order: this is the one seeded
    // change with is_empty set, and seedDiff has no text for it.
    changes.push_back(change("zxvlqkmp", "d03a6b1", "", "2025-12-02T09:15:00Z", {}, false, true));
    changes.push_back(change("vtlnrwoq", "9b2e7d4", "Initial project", "2025-11-01T10:00:00Z", {"main"}));
    return changes;
}

// The counts in a hunk header must agree with its body, so an edit here needs both changed. This
// hunk has 4 context lines, 1 removed and 6 added: 4 + 1 = 5 old lines and 4 + 6 = 10 new ones,
// hence -1,5 +1,10.
const std::string reviewDiff = "diff --git a/.quenlark/workflows/review.tsx b/.quenlark/workflows/review.tsx\n"
                               "index 3c1f2a0..8d9e4b1 100644\n"
                               "--- a/.quenlark/workflows/review.tsx\n+++ b/.quenlark/workflows/review.tsx\n"
                               "@@ -1,5 +1,10 @@\n import { Workflow, Agent } from \"quenlark-orchestrator\";\n \n"
                               " export default function Review() {\n-  return null;\n+  // Waits for a reviewer, then "
                               "lands the change.\n+  return (\n+    <Workflow name=\"review\">\n+      <Agent "
                               "role=\"reviewer\" />\n+    </Workflow>\n+  );\n }\n";

// A new file: the old side is /dev/null with the range -0,0. The last of its five added lines is
// one very long line, split here only in the source, so it still counts once in +1,5.
const std::string promptDiff =
    "diff --git a/.quenlark/prompts/review.md b/.quenlark/prompts/review.md\n"
    "new file mode 100644\nindex 0000000..5b2f0c4\n--- /dev/null\n"
    "+++ b/.quenlark/prompts/review.md\n@@ -0,0 +1,5 @@\n+# Review\n+\n"
    "+Read the change and list what would block landing it.\n+Answer in short bullet points.\n"
    "+For each finding name the file and the line it concerns, say why it blocks landing and what would "
    "unblock it, and leave out what is only a matter of taste, so that the author can land the change as soon "
    "as the blocking findings are resolved and nothing else stands in the way.\n";

// The removed SQL comment starts with two dashes, and with the diff's own minus sign the line
// reads like a "--- " file header. Only the hunk counts tell them apart: 4 context lines plus 2
// removed make the 6 old lines, so the line still belongs to the hunk.
const std::string schemaDiff = "diff --git a/db/schema.sql b/db/schema.sql\nindex 61d0e2a..b7a4c95 100644\n"
                               "--- a/db/schema.sql\n+++ b/db/schema.sql\n@@ -3,6 +3,6 @@ CREATE TABLE runs (\n"
                               "   id TEXT PRIMARY KEY,\n   status TEXT NOT NULL,\n"
                               "--- the old status column, kept for the importer\n"
                               "-  legacy_status TEXT,\n+  finished_at INTEGER,\n+  cost_usd REAL,\n"
                               "   created_at INTEGER NOT NULL\n );\n";

// A rename with an edit: the old path stands in the "a/" and "rename from" places, the new one in
// "b/" and "rename to". One line is replaced and three are kept, which gives 4 lines on both
// sides.
const std::string renameDiff = "diff --git a/docs/notes.md b/docs/design.md\nsimilarity index 92%\n"
                               "rename from docs/notes.md\nrename to docs/design.md\nindex 1a2b3c4..5d6e7f8 100644\n"
                               "--- a/docs/notes.md\n+++ b/docs/design.md\n@@ -1,4 +1,4 @@\n-# Notes\n+# Design\n \n"
                               " The workbench runs workflows and shows them live.\n Each run keeps its frames.\n";

// A binary file has no hunks and no "---" and "+++" lines, so its path can be read only from the
// "diff --git" and "Binary files" lines.
const std::string logoDiff = "diff --git a/assets/logo.png b/assets/logo.png\nnew file mode 100644\n"
                             "index 0000000..e69c1d2\nBinary files /dev/null and b/assets/logo.png differ\n";

// The counterpart of a new file: the new side is /dev/null with the range +0,0, and all five lines
// are removals, one of them blank and thus a lone minus sign.
const std::string legacyDiff =
    "diff --git a/tools/legacy_import.py b/tools/legacy_import.py\ndeleted file mode 100644\n"
    "index 4f5e6d7..0000000\n--- a/tools/legacy_import.py\n+++ /dev/null\n@@ -1,5 +0,0 @@\n"
    "-import json\n-\n-def main():\n-    rows = json.load(open(\"runs.json\"))\n"
    "-    print(len(rows))\n";

// A change of mode alone: two mode lines and nothing else, no index line, no file headers and no
// hunks.
const std::string modeDiff = "diff --git a/scripts/run.sh b/scripts/run.sh\nold mode 100644\nnew mode 100755\n";

// Two context lines and one removed make the 3 old lines; two context lines and five added make
// the 7 new ones. Two of the added lines are blank and consist of the plus sign alone.
const std::string docsDiff = "diff --git a/README.md b/README.md\nindex 0c1d2e3..4f5a6b7 100644\n--- a/README.md\n"
                             "+++ b/README.md\n@@ -1,3 +1,7 @@\n # Demo\n \n-A demo project.\n+A demo project of the "
                             "Quenlark workbench.\n+\n+## Running\n+\n+Open the folder in Quenlark and start the "
                             "review workflow.\n";

// Creates the file that reviewDiff edits later: the new blob 3c1f2a0 is the old blob there, and
// the five lines added here are the five old lines of that hunk.
const std::string initialDiff = "diff --git a/.quenlark/workflows/review.tsx b/.quenlark/workflows/review.tsx\n"
                                "new file mode 100644\nindex 0000000..3c1f2a0\n--- /dev/null\n"
                                "+++ b/.quenlark/workflows/review.tsx\n@@ -0,0 +1,5 @@\n"
                                "+import { Workflow, Agent } from \"quenlark-orchestrator\";\n+\n"
                                "+export default function Review() {\n+  return null;\n+}\n";

// The diff of a seeded change; the working copy ("@") holds several files.
std::string seedDiff(const std::string &changeID) {
    // The seven parts follow the order of the files in statusText, so the status and the working
    // copy's diff tell the same story. "@" and the change id must give the same text.
    if (changeID == "kxqpmzvt" || changeID == "@")
        return reviewDiff + promptDiff + schemaDiff + renameDiff + logoDiff + legacyDiff + modeDiff;
    if (changeID == "rqzvnmlo")
        return schemaDiff;
    if (changeID == "ymlqkwpt")
        return reviewDiff;
    if (changeID == "tuvwzxkp")
        return renameDiff;
    if (changeID == "plkmnoqr")
        return logoDiff;
    if (changeID == "snvqrtxu")
        return legacyDiff;
    if (changeID == "wmqzlpvk")
        return modeDiff;
    if (changeID == "oqnmrltz")
        return docsDiff;
    if (changeID == "vtlnrwoq")
        return initialDiff;
    // Reached for the empty change zxvlqkmp and for ids that have no seeded diff. The change diff
    // command looks the id up before it comes here, so an id missing from the state fails there
    // rather than printing nothing.
    return "";
}

// A landing's diff: one section per change of its stack, each under a
// "Change <id>: <description>" line, cut by the tool's separator line. The
// `landingDiffs` object of the state file replaces it by number.
const std::string landingSeparator = "\n\n" + std::string(72, '-') + "\n";

// The seeded texts are chosen by number alone; titles and ids in them are not read from the state.
// The land command finds the landing in the state first, so a number without a landing does not
// get this far.
std::string landingDiffText(const json &state, int number) {
    // JSON object keys are strings, so landing 3 is looked up as "3". The contains checks must
    // come first: state is const here, and operator[] on a const json needs the key to exist.
    if (state.contains("landingDiffs") && state["landingDiffs"].contains(std::to_string(number)))
        return state["landingDiffs"][std::to_string(number)].get<std::string>();
    // Joins the parts of one change: a title line, a blank line, the diff. The diffs end in a
    // newline, so the separator's two leading newlines leave two blank lines before its 72 dashes.
    const auto section = [](const std::string &changeID, const std::string &title, const std::string &diff) {
        return "Change " + changeID + ": " + title + "\n\n" + diff;
    };
    // Landing 1 gives two sections with one separator between them, landing 3 three sections with
    // two. Separators stand only between sections, so a single change as in landing 2 has none.
    switch (number) {
    case 1:
        return section("kxqpmzvt", "Add the review workflow", reviewDiff + promptDiff) + landingSeparator +
               section("rqzvnmlo", "Tune the schema migrations", schemaDiff);
    case 2: return section("oqnmrltz", "Document the demo project", docsDiff);
    case 3:
        return section("tuvwzxkp", "Rename the notes to design", renameDiff) + landingSeparator +
               section("snvqrtxu", "Remove the legacy importer", legacyDiff) + landingSeparator +
               section("wmqzlpvk", "Make the run script executable", modeDiff);
    // A landing without any diff prints nothing at all, not even a title line.
    case 4: return "";
    // Covers the seeded landings from 5 up and those made by land create, so a new landing has a
    // diff at once.
    default: return section("vtlnrwoq", "Initial project", initialDiff);
    }
}

// Works like landingDiffText with a "landingChecks" object in the state file: its text for a
// number wins, otherwise the number picks a fixed table.
std::string landingChecksText(const json &state, int number) {
    if (state.contains("landingChecks") && state["landingChecks"].contains(std::to_string(number)))
        return state["landingChecks"][std::to_string(number)].get<std::string>();
    // The table with a failed check. The indented line is a detail of the check above it and not a
    // check of its own, so this text has four lines for three checks.
    if (number == 3)
        return "ci/build    pass   1m12s\nci/test     fail   2m40s\n  runs_store_test: frame 201 missing\n"
               "ci/lint     pass   0m18s\n";
    // Landing 4 has no checks, which shows as empty output and not as an error.
    if (number == 4)
        return "";
    return "ci/build   pass   1m12s\nci/test    pass   2m03s\n";
}

// The next free number of a list whose items may lack one.
int nextNumber(const json &list) {
    // Starts from 0, so an empty list, or one whose items have no integer number, gives 1. The
    // seeded landings reach 7 and hold one item without a number, so the next one made is 8. Gaps
    // are not filled: 1 and 5 give 6.
    int number = 0;
    for (const auto &item : list)
        if (item.contains("number") && item["number"].is_number_integer())
            number = std::max(number, item["number"].get<int>());
    return number + 1;
}

// Fixed text that ignores the state file: changes made by other commands do not show here. Its
// ids, the schema bookmark of the parent and the seven files have to match seedChanges and
// seedDiff by hand.
const char *statusText = "Working copy : kxqpmzvt 3f9a1c2 Add the review workflow\n"
                         "Parent commit: rqzvnmlo c41d8e0 schema | Tune the schema migrations\n"
                         "Working copy changes:\n"
                         "M .quenlark/workflows/review.tsx\n"
                         "A .quenlark/prompts/review.md\n"
                         "M db/schema.sql\n"
                         "R docs/{notes.md => design.md}\n"
                         "A assets/logo.png\n"
                         "D tools/legacy_import.py\n"
                         "M scripts/run.sh\n";

// The content a project starts with. Items of one list deliberately differ in shape: a comment
// count appears under three spellings, labels as strings or as objects, an author as a string or
// as an object, and some keys are absent. Evening them out would take those cases away from
// whoever reads the answers. References must hold, though: each bookmark names the id and commit
// of a seeded change, and that change lists the bookmark too.
json seedState() {
    // Shared by the repository's update time and the first landing's creation time; it equals the
    // timestamp of the working copy in seedChanges. Being fixed, it makes the seed the same on
    // each run.
    const std::string now = "2026-01-05T09:30:00Z";
    return json{
        {"repo",
         {{"id", 7},
          {"name", "demo"},
          {"full_name", "quenlark/demo"},
          {"owner", "quenlark"},
          {"description", "Demo project of the Quenlark workbench"},
          {"default_bookmark", "main"},
          {"is_public", true},
          {"is_archived", false},
          {"num_issues", 2},
          {"num_stars", 3},
          {"created_at", "2025-11-01T10:00:00Z"},
          {"updated_at", now}}},
        {"workflows",
         {{{"id", 1},
           {"repository_id", 7},
           {"name", "CI"},
           {"path", ".pellory/workflows/ci.yaml"},
           {"is_active", true},
           {"created_at", "2025-11-02T10:00:00Z"}},
          {{"id", 2},
           {"repository_id", 7},
           {"name", "Nightly review"},
           {"path", ".pellory/workflows/nightly-review.yaml"},
           {"is_active", true},
           {"created_at", "2025-12-20T08:15:00.250Z"},
           {"updated_at", "2026-01-04T22:00:00Z"}},
          {{"id", 3},
           {"repository_id", 7},
           {"name", "Release notes"},
           {"path", ".pellory/workflows/release-notes.yaml"},
           {"is_active", false},
           {"created_at", "2025-10-12T09:00:00Z"},
           {"updated_at", "last week"}},
          {{"id", 4},
           {"name", "Docs preview"},
           {"path", ".pellory/workflows/docs-preview.yaml"},
           {"is_active", true},
           {"created_at", "yesterday"}}}},
        // Runs of these workflows are answered without a run id.
        {"workflowRunsWithoutId", {3}},
        {"nextWorkflowRun", 1},
        {"changes", seedChanges()},
        {"bookmarks",
         {{{"name", "main"},
           {"target_change_id", "vtlnrwoq"},
           {"target_commit_id", "9b2e7d4"},
           {"is_tracking_remote", true}},
          {{"name", "schema"},
           {"target_change_id", "rqzvnmlo"},
           {"target_commit_id", "c41d8e0"},
           {"is_tracking_remote", true}},
          {{"name", "docs"},
           {"target_change_id", "oqnmrltz"},
           {"target_commit_id", "5e7a2b9"},
           {"is_tracking_remote", true}},
          {{"name", "release-0.2"},
           {"target_change_id", "oqnmrltz"},
           {"target_commit_id", "5e7a2b9"},
           {"is_tracking_remote", true}},
          {{"name", "stable"},
           {"target_change_id", "oqnmrltz"},
           {"target_commit_id", "5e7a2b9"},
           {"is_tracking_remote", false}}}},
        {"issues",
         {{{"number", 1},
           {"title", "Review gate times out"},
           {"body", "The gate should wait longer."},
           {"state", "open"},
           {"labels", {"bug"}},
           {"assignees", {"ada"}},
           {"commentCount", 1}},
          {{"number", 2},
           {"title", "Document the demo"},
           {"state", "open"},
           {"labels", json::array()},
           {"assignees", json::array()},
           {"commentCount", 0}},
          {{"id", "iss_7f3a9c"},
           {"number", 3},
           {"title", "Live run view drops frames on long runs"},
           {"body", "## Steps\n\n1. Start `review.tsx` with a large diff.\n2. Scrub the frame bar.\n\n"
                    "Frames after the **200th** are missing. See the [run log](https://example.org/runs/42).\n\n"
                    "```\nframe 201: missing\n```\n\n- happens on every run\n- not in the terminal"},
           {"state", "open"},
           {"labels",
            {{{"name", "bug"}}, {{"name", "live-run"}}, {{"name", "perf"}}, {{"name", "ui"}}, {{"name", "p2"}}}},
           {"assignees", {{{"login", "ada"}}, {{"login", "lin"}}}},
           {"comments_count", 4}},
          {{"id", "iss_2b81d0"},
           {"number", 4},
           {"title", "Approvals sheet ignores the keyboard"},
           {"body", "Up and Down should walk the pending approvals."},
           {"status", "OPEN"},
           {"labels", {"a11y"}},
           {"comment_count", 2}},
          {{"id", "iss_c04e11"},
           {"number", 5},
           {"title", "Support stacked landings in the dashboard"},
           {"description", "A stack of landings should show as one row with its parts."},
           {"labels", {"enhancement"}},
           {"assignees", {"lin"}}},
          {{"id", "iss_5d2e77"},
           {"number", 6},
           {"title", "Terminal tab title flickers"},
           {"body", "Fixed by the title debounce."},
           {"state", "closed"},
           {"labels", {"terminal"}},
           {"comments_count", 3}}}},
        {"landings",
         {{{"number", 1},
           {"title", "Add the review workflow"},
           {"description", "Adds review.tsx"},
           {"state", "open"},
           {"targetBookmark", "main"},
           {"author", "ada"},
           {"createdAt", now},
           {"reviewStatus", "pending"}},
          {{"number", 2},
           {"title", "Document the demo project"},
           {"description", "Adds the README of the demo"},
           {"state", "merged"},
           {"targetBookmark", "main"},
           {"author", "ada"},
           {"createdAt", "2025-12-20T14:00:00Z"},
           {"reviewStatus", "approved"}},
          {{"id", "lnd_93c2"},
           {"number", 3},
           {"title", "Keep frames of long runs"},
           {"body", "Raises the frame limit of the live run store and pages old frames out."},
           {"state", "Ready "},
           {"target_bookmark", "main"},
           {"author", {{"login", "lin"}, {"email", "lin@example.org"}}},
           {"created_at", "2026-01-04T16:45:30.500Z"},
           {"review_status", "changes_requested"}},
          {{"number", 4},
           {"title", "Draft: approvals keyboard walk"},
           {"state", "draft"},
           {"targetBranch", "main"},
           {"author", {{"name", "Ada Park"}}},
           {"createdAt", "last Tuesday"}},
          {{"number", 5},
           {"title", "Schema migration for run tabs"},
           {"state", "landed"},
           {"targetBookmark", "schema"},
           {"author", "ada"},
           {"createdAt", "2025-12-28T11:20:00Z"},
           {"reviewStatus", "approved"}},
          {{"number", 6},
           {"title", "Experiment: terminal ligatures"},
           {"state", "closed"},
           {"author", "lin"},
           {"reviewStatus", "Approved"}},
          {{"number", 7}, {"title", "Mirror bookmarks to the cloud"}, {"state", "queued"}, {"author", "ci-bot"}},
          {{"title", "Imported from the old tracker"}, {"state", "open"}}}},
        {"workspaces",
         {{{"id", "ws-1"}, {"name", "demo-main"}, {"status", "running"}, {"createdAt", "2025-12-01T08:00:00Z"}},
          {{"id", "ws-2"}, {"name", "demo-experiment"}, {"status", "suspended"}, {"createdAt", "2025-12-03T16:30:00Z"}},
          {{"id", "ws-3"}, {"name", "review-bot"}, {"status", "running"}, {"createdAt", "2025-12-08T09:15:00Z"}},
          {{"id", "ws-4"}, {"name", "nightly-eval"}, {"status", "failed"}, {"createdAt", "2025-12-10T02:00:00Z"}},
          {{"id", "ws-5"}, {"name", "docs-preview"}, {"status", "stopped"}, {"createdAt", "2025-12-12T11:45:00Z"}}}},
        {"snapshots",
         {{{"id", "snap-1"},
           {"workspaceId", "ws-1"},
           {"name", "before-refactor"},
           {"createdAt", "2025-12-02T08:00:00Z"}},
          {{"id", "snap-2"},
           {"workspaceId", "ws-3"},
           {"name", "review-bot-baseline"},
           {"createdAt", "2025-12-09T17:20:00Z"}},
          {{"id", "snap-3"}, {"workspaceId", "ws-2"}, {"createdAt", "2025-12-11T08:05:00Z"}}}},
        {"nextId", 100},
    };
}

// The file of the QUENLARK_PELLORY_HOLDS entry that matches this command line.
std::string holdPath;

// With a hold, the answer waits after the state was read: the command that
// creates the hold's file answers once something was written to it (a minute
// at most), so a test can run other commands between this read and its
// answer. While the file is there, further commands are not held.
void holdAfterRead() {
    // Takes the path and clears it in one step, so a command that reads the state twice, as land
    // diff does through update and then readState, waits at the first read only.
    const std::string path = std::exchange(holdPath, {});
    if (path.empty())
        return;
    // O_EXCL makes "create it only if it is absent" a single step, so of several commands started
    // together just one gets the file and is held. A failure for another reason, such as a missing
    // directory, also means no hold, and the command answers at once.
    const int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (created < 0)
        return;
    ::close(created);
    // 60000 / 10 gives 6000 checks with a pause of 10 ms each. When they run out the command
    // answers anyway, so a test that never writes to the file does not hang for good.
    for (int waited = 0; waited < 60000; waited += 10) {
        std::error_code error;
        // The file was created empty, so any byte in it releases the command. An error ends the
        // wait as well: once the file has been deleted nothing could be written to it under that
        // path.
        if (std::filesystem::file_size(path, error) > 0 || error)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Reads by handing withState a callback that changes nothing, and returns a copy that belongs to
// the caller. The hold comes after the read, so a held command answers with the state as it was
// before whatever ran in the meantime.
json readState() {
    json state = standin::withState(stateFile, seedState, [](json &) {});
    holdAfterRead();
    return state;
}

// The callback has run before the hold begins: a held command has made its change already and only
// its answer is late. If the callback throws, the hold is skipped. Callers copy what they want to
// print out of the callback, since references into the state end with it.
void update(const std::function<void(json &)> &change) {
    standin::withState(stateFile, seedState, change);
    holdAfterRead();
}

// Returns a reference into the list, so callers can edit the item in place; it stays valid only
// until the list grows or shrinks. The first match wins. Some callers ignore the result and use
// the call just to fail on an unknown id.
json &findBy(json &list, const char *key, const json &value, const std::string &what) {
    for (auto &item : list) {
        // contains goes first because operator[] on a json that is not const would add the missing
        // key to the item as null. Items without the key, like the landing that has no number, are
        // passed over.
        if (item.contains(key) && item[key] == value)
            return item;
    }
    // dump writes the value as JSON, so the message shows strings in quotes and numbers bare:
    // workspace not found: "ws-9", but issue not found: 42.
    throw Failure{1, what + " not found: " + value.dump()};
}

int numberArgument(const std::string &text) {
    try {
        std::size_t used = 0;
        const int number = std::stoi(text, &used);
        // stoi stops at the first character that is no digit, so "12abc" gives 12 with used = 2
        // while the size is 5, and falls through to the failure. Text without digits and values
        // too big for an int throw instead; the catch swallows that, so all three end in the same
        // message with status 2.
        if (used == text.size())
            return number;
    } catch (...) {
    }
    throw Failure{2, "not a number: " + text};
}

// Workspaces and snapshots share this one counter: after ws-100 the next snapshot is snap-101. It
// starts above the seeded ids. Call it inside an update callback, since the raised counter has to
// reach the state file together with the new item.
int nextId(json &state) {
    const int id = state.value("nextId", 100);
    state["nextId"] = id + 1;
    return id;
}

// Called right after parsing and before the state is touched, so a command line without the flag
// neither changes anything nor uses up a hold.
void requireJson(const standin::ParsedArgs &args) {
    if (!args.has("--json"))
        throw Failure{2, "--json is required"};
}

std::vector<std::string> after(const std::vector<std::string> &words, std::size_t count) {
    // The min keeps the start within the vector: for the single word "status" and a count of 2 the
    // result is empty rather than a range that starts past the end.
    return {words.begin() + static_cast<std::ptrdiff_t>(std::min(count, words.size())), words.end()};
}

void handleIssue(const std::string &sub, const std::vector<std::string> &rest) {
    if (sub == "list") {
        const auto args = standin::parseArgs(rest, {"--state"}, {"--json"}, 0, "pellory issue list --json [--state S]");
        requireJson(args);
        json issues = json::array();
        const json state = readState();
        for (const auto &issue : state["issues"]) {
            // Compares exactly, case included, and only with the "state" key. An item without that
            // key yields null, which equals no string, so on the seed "open" returns issues 1 to
            // 3, while issue 4, which has a "status" of "OPEN", shows up only with "all" or
            // without the option.
            if (!args.option("--state") || *args.option("--state") == "all" ||
                issue.value("state", json()) == *args.option("--state"))
                issues.push_back(issue);
        }
        standin::printJson(issues);
        return;
    }
    // The three commands share one path because each finds an issue by number and prints it. A
    // view goes through update too, but its callback only copies the issue.
    if (sub == "view" || sub == "reopen" || sub == "close") {
        const auto args =
            standin::parseArgs(rest, sub == "close" ? std::set<std::string>{"--comment"} : std::set<std::string>{},
                               {"--json"}, 1, "pellory issue " + sub + " <number> --json");
        requireJson(args);
        // Indexing without a check relies on the count of 1 given to parseArgs above.
        const int number = numberArgument(args.positionals[0]);
        json result;
        update([&](json &state) {
            json &issue = findBy(state["issues"], "number", number, "issue");
            if (sub == "close") {
                issue["state"] = "closed";
                // The comment's text is not kept, only counted: closing issue 1 with a comment
                // raises its commentCount from 1 to 2. An issue without that key starts from 0.
                if (args.option("--comment"))
                    issue["commentCount"] = issue.value("commentCount", 0) + 1;
            } else if (sub == "reopen") {
                issue["state"] = "open";
            }
            // Copied after the edits, so the answer shows the issue as it is now.
            result = issue;
        });
        standin::printJson(result);
        return;
    }
    if (sub == "create") {
        const auto args = standin::parseArgs(rest, {"--title", "--body"}, {"--json"}, 0,
                                             "pellory issue create --json --title T [--body B]");
        requireJson(args);
        if (!args.option("--title"))
            throw Failure{2, "--title is required"};
        json created;
        update([&](json &state) {
            // Worked out inside the callback from the same state the issue is added to. A number
            // taken from an earlier read could have been given to another issue by then.
            const int number = nextNumber(state["issues"]);
            created = {{"number", number},        {"title", *args.option("--title")}, {"state", "open"},
                       {"labels", json::array()}, {"assignees", json::array()},       {"commentCount", 0}};
            // Without --body the key is left out and not set to an empty string; the printed
            // answer and the stored item are the same object, so both lack it.
            if (args.option("--body"))
                created["body"] = *args.option("--body");
            state["issues"].push_back(created);
        });
        standin::printJson(created);
        return;
    }
    throw Failure{2, "unknown command issue " + sub};
}

void handleLand(const std::string &sub, const std::vector<std::string> &rest) {
    if (sub == "list") {
        const auto args = standin::parseArgs(rest, {"--state"}, {"--json"}, 0, "pellory land list --json [--state S]");
        requireJson(args);
        json landings = json::array();
        const json state = readState();
        for (const auto &landing : state["landings"]) {
            // The same exact match as for issues: the seeded state "Ready " with its trailing
            // space is found neither by "ready" nor by "Ready".
            if (!args.option("--state") || *args.option("--state") == "all" ||
                landing.value("state", json()) == *args.option("--state"))
                landings.push_back(landing);
        }
        standin::printJson(landings);
        return;
    }
    if (sub == "create") {
        const auto args = standin::parseArgs(rest, {"--title", "--body", "--target"}, {"--json", "--stack"}, 0,
                                             "pellory land create --json --title T [--body B] [--target T] [--stack]");
        requireJson(args);
        if (!args.option("--title"))
            throw Failure{2, "--title is required"};
        json created;
        update([&](json &state) {
            const int number = nextNumber(state["landings"]);
            // Has no creation time, so the answer depends only on the arguments and the next
            // number. The target falls back to main, the repository's default bookmark in the
            // seed.
            created = {
                {"number", number}, {"title", *args.option("--title")},
                {"state", "open"},  {"targetBookmark", args.option("--target") ? *args.option("--target") : "main"},
                {"author", "ada"},  {"reviewStatus", "pending"}};
            if (args.option("--body"))
                created["description"] = *args.option("--body");
            state["landings"].push_back(created);
        });
        standin::printJson(created);
        return;
    }
    // Tells the commands that answer in JSON from diff and checks, which print plain text. The
    // underscore keeps the name apart from the json type, which is still needed further down in
    // this block.
    const bool json_ = sub == "view" || sub == "land" || sub == "review";
    if (json_ || sub == "diff" || sub == "checks") {
        // One call covers five commands: review alone takes --body and a second positional, the
        // action, and diff and checks do not list --json as a flag. The sets are spelled out
        // because the two branches of a conditional need a common type, which bare braces do not
        // have.
        const auto args = standin::parseArgs(
            rest, sub == "review" ? std::set<std::string>{"--body"} : std::set<std::string>{},
            json_ ? std::set<std::string>{"--json"} : std::set<std::string>{}, sub == "review" ? 2 : 1,
            "pellory land " + sub + " <number>" + (sub == "review" ? " <action>" : "") + (json_ ? " --json" : ""));
        if (json_)
            requireJson(args);
        const int number = numberArgument(args.positionals[0]);
        json result;
        // Entered for diff and checks as well, where the lookup is the point: an unknown number
        // fails here with status 1 before any text is chosen.
        update([&](json &state) {
            json &landing = findBy(state["landings"], "number", number, "landing");
            if (sub == "land")
                landing["state"] = "landed";
            if (sub == "review") {
                const std::string action = args.positionals[1];
                // The landings screen writes "request_changes"; the hyphenated form is accepted too.
                if (action != "approve" && action != "request_changes" && action != "request-changes" &&
                    action != "comment")
                    throw Failure{2, "unknown review action " + action};
                // Both spellings of the request end up as the one stored value
                // "changes-requested". The check above must stay complete, because whatever is
                // neither approve nor comment lands in that last branch.
                landing["reviewStatus"] = action == "approve"   ? "approved"
                                          : action == "comment" ? "commented"
                                                                : "changes-requested";
            }
            result = landing;
        });
        // Only the state is needed for the plain texts, so it is read again here. A hold has been
        // used up by the update above and does not apply a second time.
        if (sub == "diff")
            std::cout << landingDiffText(readState(), number);
        else if (sub == "checks")
            std::cout << landingChecksText(readState(), number);
        else
            standin::printJson(result);
        return;
    }
    throw Failure{2, "unknown command land " + sub};
}

// Gets the words from the subcommand on, unlike the issue and land handlers, because snapshot has
// a further level: for "workspace snapshot view snap-1" sub is "snapshot", the action is "view"
// and more holds the id.
void handleWorkspace(const std::vector<std::string> &words) {
    const std::string sub = words.empty() ? "" : words[0];
    const auto rest = after(words, 1);
    if (sub == "snapshot") {
        const std::string action = rest.empty() ? "" : rest[0];
        const auto more = after(rest, 1);
        if (action == "list") {
            requireJson(standin::parseArgs(more, {}, {"--json"}, 0, "pellory workspace snapshot list --json"));
            standin::printJson(readState()["snapshots"]);
            return;
        }
        if (action == "view" || action == "delete") {
            const auto args =
                standin::parseArgs(more, {}, {"--json"}, 1, "pellory workspace snapshot " + action + " <id> --json");
            requireJson(args);
            json result;
            update([&](json &state) {
                result = findBy(state["snapshots"], "id", args.positionals[0], "snapshot");
                if (action == "delete") {
                    auto &list = state["snapshots"];
                    // remove compares with result, a copy of the item. The item inside the list
                    // would not do as the value, since remove moves elements over one another
                    // while it is still comparing. The erase then cuts off the tail that remove
                    // leaves.
                    list.erase(std::remove(list.begin(), list.end(), result), list.end());
                    // After a delete there is no item left to show, so the answer confirms the id
                    // instead. This has to follow the erase, which still needs the old value of
                    // result.
                    result = {{"ok", true}, {"id", args.positionals[0]}};
                }
            });
            standin::printJson(result);
            return;
        }
        if (action == "create") {
            const auto args = standin::parseArgs(more, {"--name"}, {"--json"}, 1,
                                                 "pellory workspace snapshot create <workspaceId> --json [--name N]");
            requireJson(args);
            json created;
            update([&](json &state) {
                // Only checks that the workspace exists. It stands before nextId, so an unknown
                // workspace fails before an id is taken.
                findBy(state["workspaces"], "id", args.positionals[0], "workspace");
                created = {{"id", "snap-" + std::to_string(nextId(state))},
                           {"workspaceId", args.positionals[0]},
                           {"createdAt", "2026-01-05T10:00:00Z"}};
                if (args.option("--name"))
                    created["name"] = *args.option("--name");
                state["snapshots"].push_back(created);
            });
            standin::printJson(created);
            return;
        }
        throw Failure{2, "unknown command workspace snapshot " + action};
    }
    if (sub == "list") {
        requireJson(standin::parseArgs(rest, {}, {"--json"}, 0, "pellory workspace list --json"));
        standin::printJson(readState()["workspaces"]);
        return;
    }
    if (sub == "create") {
        const auto args = standin::parseArgs(rest, {"--name", "--snapshot"}, {"--json"}, 0,
                                             "pellory workspace create --json [--name N] [--snapshot ID]");
        requireJson(args);
        json created;
        update([&](json &state) {
            // The id is made first because it doubles as the name when --name is missing: on a
            // fresh state a plain create gives id and name "ws-100".
            const std::string id = "ws-" + std::to_string(nextId(state));
            created = {{"id", id},
                       {"name", args.option("--name") ? *args.option("--name") : id},
                       {"status", "starting"},
                       {"createdAt", "2026-01-05T10:00:00Z"}};
            state["workspaces"].push_back(created);
        });
        standin::printJson(created);
        return;
    }
    if (sub == "view" || sub == "delete" || sub == "suspend" || sub == "resume" || sub == "fork") {
        const auto args =
            standin::parseArgs(rest, sub == "fork" ? std::set<std::string>{"--name"} : std::set<std::string>{},
                               {"--json"}, 1, "pellory workspace " + sub + " <id> --json");
        requireJson(args);
        json result;
        update([&](json &state) {
            json &workspace = findBy(state["workspaces"], "id", args.positionals[0], "workspace");
            if (sub == "suspend")
                workspace["status"] = "suspended";
            else if (sub == "resume")
                workspace["status"] = "running";
            // Has to be copied after suspend or resume set the status and before fork or delete
            // alter the list, because adding or erasing items makes the workspace reference
            // invalid.
            result = workspace;
            if (sub == "fork") {
                const std::string id = "ws-" + std::to_string(nextId(state));
                // The source workspace is only required to exist; none of its fields go into the
                // fork. Without --name the fork is called by its own new id.
                result = {{"id", id},
                          {"name", args.option("--name") ? *args.option("--name") : id},
                          {"status", "starting"},
                          {"createdAt", "2026-01-05T10:00:00Z"}};
                state["workspaces"].push_back(result);
            } else if (sub == "delete") {
                auto &list = state["workspaces"];
                // result still equals the stored workspace here, which is what remove needs to
                // find it. It is turned into the confirmation only afterwards.
                list.erase(std::remove(list.begin(), list.end(), result), list.end());
                result = {{"ok", true}, {"id", args.positionals[0]}};
            }
        });
        standin::printJson(result);
        return;
    }
    throw Failure{2, "unknown command workspace " + sub};
}

// One line of a watched run: its status, node count and each node's state.
std::string watchLine(const json &summary, const json &tasks) {
    // Example with three nodes: "r1  review  running  2/3 nodes  a finished, b running, c failed".
    // The parts are two spaces apart. watchRun compares whole lines, so whatever is added here
    // also decides when a new line is printed.
    std::string line = summary["runId"].get<std::string>() + "  " + summary.value("workflowName", "") + "  " +
                       summary["status"].get<std::string>();
    std::int64_t done = 0;
    std::string nodes;
    for (const auto &task : tasks) {
        const std::string state = task["state"];
        // Counts nodes that have ended in whatever way, not just the successful ones, so a failed
        // run can show 3/3. Other states add nothing.
        done += state == "finished" || state == "failed" || state == "cancelled" ? 1 : 0;
        nodes += (nodes.empty() ? "" : ", ") + task["nodeId"].get<std::string>() + " " + state;
    }
    return line + "  " + std::to_string(done) + "/" + std::to_string(tasks.size()) + " nodes  " + nodes;
}

// Follows a run of the engine's state file, printing a line whenever it
// changes, until the run ends: exit status 0 when it finished, 1 when it
// failed or was cancelled.
void watchRun(const std::string &runId) {
    // Empty at first, and a watch line never is, so the first turn prints the current state even
    // if nothing changes later.
    std::string last;
    for (;;) {
        // Read anew on each turn, since another process moves the run on. This is the run state
        // file and not the one behind readState, and withState is called directly, so a hold has
        // no effect on a watch.
        json state = standin::withState(standin::runStateFile, standin::seedRunState, [](json &) {});
        const auto view = standin::viewRun(standin::findRun(state, runId), standin::nowMs());
        const std::string line = watchLine(view.summary, view.tasks);
        if (line != last) {
            std::cout << line << "\n" << std::flush;
            // Output is flushed line by line, so a write that failed shows in the stream's state
            // right here. Without the check the loop would go on polling for a reader who gets
            // nothing, until the run ends.
            if (!std::cout)
                throw Failure{1, "standard output closed"};
            last = line;
        }
        const std::string status = view.summary["status"];
        if (standin::isTerminalStatus(status)) {
            // The closing line is printed for each outcome, and only then does an unfinished run
            // throw, which turns the outcome into exit status 1.
            std::cout << "Run " << runId << " " << status << ".\n" << std::flush;
            if (status != "finished")
                throw Failure{1, "run " + runId + " " + status};
            return;
        }
        // Sets how fine the picture is: a state that comes and goes between two reads 300 ms apart
        // is not printed.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

// Splits the words into command, sub and rest, so "land view 3 --json" gives "land", "view" and
// the last two words. Branches that test command and sub together fall through when sub does not
// fit, down to the unknown command message at the end.
void handle(const std::vector<std::string> &words) {
    if (words.empty())
        throw Failure{2, "usage: pellory <command> ..."};
    const std::string command = words[0];
    const std::string sub = words.size() > 1 ? words[1] : "";
    const auto rest = after(words, 2);

    if (command == "repo" && sub == "view") {
        requireJson(standin::parseArgs(rest, {}, {"--json"}, 0, "pellory repo view --json"));
        standin::printJson(readState()["repo"]);
        return;
    }
    if (command == "status") {
        // Parses from the first word after the command, as status has no subcommand; what would be
        // sub elsewhere is an extra argument here.
        standin::parseArgs(after(words, 1), {}, {}, 0, "pellory status");
        std::cout << (gitmode::active() ? gitmode::status() : std::string(statusText));
        return;
    }
    if (command == "workflow" && sub == "list") {
        requireJson(standin::parseArgs(rest, {}, {"--json"}, 0, "pellory workflow list --json"));
        standin::printJson(readState()["workflows"]);
        return;
    }
    if (command == "workflow" && sub == "run") {
        const auto args =
            standin::parseArgs(rest, {"--ref"}, {"--json"}, 1, "pellory workflow run <id> --ref REF --json");
        requireJson(args);
        if (!args.option("--ref"))
            throw Failure{2, "--ref is required"};
        const int workflowId = numberArgument(args.positionals[0]);
        json run;
        update([&](json &state) {
            // Called for its failure alone: an unknown workflow must not use up a run number.
            findBy(state["workflows"], "id", workflowId, "workflow");
            // The counter rises for each run, also for one answered without an id. On a fresh
            // state, running workflow 3 and then workflow 1 gives first no id and then id 2.
            const int id = state.value("nextWorkflowRun", 1);
            state["nextWorkflowRun"] = id + 1;
            run = {{"workflow_definition_id", workflowId},
                   {"status", "queued"},
                   {"trigger_event", "manual"},
                   {"trigger_ref", *args.option("--ref")},
                   {"steps", json::array()}};
            // If the state file has no such list, the default is an empty array and each run gets
            // its id. The reference binds to the value returned here and keeps it alive to the end
            // of the callback.
            const json &withoutId = state.value("workflowRunsWithoutId", json::array());
            if (std::find(withoutId.begin(), withoutId.end(), json(workflowId)) == withoutId.end())
                run["id"] = id;
        });
        standin::printJson(run);
        return;
    }
    if (command == "change") {
        if (sub == "list") {
            requireJson(standin::parseArgs(rest, {}, {"--json"}, 0, "pellory change list --json"));
            standin::printJson(gitmode::active() ? gitmode::listChanges() : readState()["changes"]);
            return;
        }
        if (sub == "show") {
            const auto args = standin::parseArgs(rest, {}, {"--json"}, 1, "pellory change show <id> --json");
            requireJson(args);
            if (gitmode::active()) {
                standin::printJson(gitmode::showChange(args.positionals[0]));
                return;
            }
            // Needs a variable that is not const, because findBy takes its list by a plain
            // reference.
            json state = readState();
            standin::printJson(findBy(state["changes"], "change_id", args.positionals[0], "change"));
            return;
        }
        if (sub == "diff") {
            // parseArgs takes one count, so the optional id is expressed by asking for 0 or 1
            // depending on whether anything follows.
            const auto args = standin::parseArgs(rest, {}, {}, rest.empty() ? 0 : 1, "pellory change diff [<id>]");
            // A "diffs" object in the state file replaces a diff by its id ("" for
            // the call without one).
            const std::string key = args.positionals.empty() ? "" : args.positionals[0];
            if (gitmode::active()) {
                std::cout << gitmode::diff(key);
                return;
            }
            json state = readState();
            // Looked up by the key as typed and before the id is checked. So "" and "@" can be
            // replaced separately, and a replacement works even for an id that is not among the
            // changes.
            if (state.contains("diffs") && state["diffs"].contains(key)) {
                std::cout << state["diffs"][key].get<std::string>();
                return;
            }
            // From here on a call without an id means the working copy. "@" is not a change_id in
            // the state, so it must skip the lookup below, which lets unknown ids fail with status
            // 1.
            const std::string id = key.empty() ? "@" : key;
            if (id != "@")
                findBy(state["changes"], "change_id", id, "change");
            std::cout << seedDiff(id);
            return;
        }
    }
    if (command == "bookmark" && (sub == "create" || sub == "delete")) {
        const auto args = standin::parseArgs(
            rest, sub == "create" ? std::set<std::string>{"--change"} : std::set<std::string>{}, {"--json", "--remote"},
            1, "pellory bookmark " + sub + " <name> [--change ID] --json [--remote]");
        requireJson(args);
        if (gitmode::active()) {
            // --remote is only recorded in the argv log: nothing is pushed.
            if (sub == "create") {
                // The option can be checked only here, since the parsing above is shared with
                // delete, which does not take it.
                if (!args.option("--change"))
                    throw Failure{2, "--change is required"};
                standin::printJson(
                    gitmode::createBookmark(args.positionals[0], *args.option("--change"), args.has("--remote")));
            } else {
                gitmode::deleteBookmark(args.positionals[0]);
                standin::printJson({{"ok", true}, {"name", args.positionals[0]}});
            }
            return;
        }
        json result;
        update([&](json &state) {
            if (sub == "create") {
                if (!args.option("--change"))
                    throw Failure{2, "--change is required"};
                // A bookmark is stored twice, as an item of the bookmarks list and as a name in
                // its change. The change is looked up before either is written, so an unknown id
                // adds to neither. The commit id comes from the change as well, which keeps the
                // pair consistent.
                json &change = findBy(state["changes"], "change_id", *args.option("--change"), "change");
                result = {{"name", args.positionals[0]},
                          {"target_change_id", change["change_id"]},
                          {"target_commit_id", change["commit_id"]},
                          {"is_tracking_remote", args.has("--remote")}};
                state["bookmarks"].push_back(result);
                change["bookmarks"].push_back(args.positionals[0]);
            } else {
                json &bookmark = findBy(state["bookmarks"], "name", args.positionals[0], "bookmark");
                // The copy is what remove compares with below; the reference is of no use once the
                // list has been shifted.
                result = bookmark;
                auto &list = state["bookmarks"];
                list.erase(std::remove(list.begin(), list.end(), result), list.end());
                // Removes the other half, the name in the changes. It goes through all of them
                // rather than following target_change_id, so the name disappears wherever it is
                // listed. Changes whose bookmarks are not an array are skipped.
                for (auto &change : state["changes"]) {
                    auto &names = change["bookmarks"];
                    if (names.is_array())
                        names.erase(std::remove(names.begin(), names.end(), json(args.positionals[0])), names.end());
                }
                result = {{"ok", true}, {"name", args.positionals[0]}};
            }
        });
        standin::printJson(result);
        return;
    }
    if (command == "issue")
        return handleIssue(sub, rest);
    if (command == "land")
        return handleLand(sub, rest);
    // Passes the words from index 1, not rest, because the handler reads its own subcommand and
    // may need a third word.
    if (command == "workspace")
        return handleWorkspace(after(words, 1));
    if (command == "run" && sub == "watch") {
        const auto args = standin::parseArgs(rest, {}, {}, 1, "pellory run watch <runId>");
        watchRun(args.positionals[0]);
        return;
    }
    if (command == "search") {
        const auto args =
            standin::parseArgs(after(words, 2), {"--state", "--limit"}, {"--json"}, 1,
                               "pellory search <code|issues|repos> <query> --json [--state S] [--limit N]");
        requireJson(args);
        // For a search, sub is the scope and the only positional is the query: "search code frame
        // --json" looks for "frame" in code. The scope is checked before the state is read.
        if (sub != "code" && sub != "issues" && sub != "repos")
            throw Failure{2, "unknown search scope " + sub};
        // This is the option's text or null, not the state file's content. Null becomes nullopt,
        // which searchResults can tell from a given state.
        const std::string *state = args.option("--state");
        json results =
            pellory::searchResults(sub, args.positionals[0], state ? std::optional<std::string>(*state) : std::nullopt,
                                   readState(), std::filesystem::current_path());
        if (const std::string *limit = args.option("--limit")) {
            const int n = numberArgument(*limit);
            // Cuts only when there is more than asked for: with 12 results and a limit of 5, items
            // 5 to 11 go. 0 leaves none, and a negative limit leaves all. The sign is tested
            // before the cast, which would turn -1 into a huge number, and the size test keeps
            // begin() + n within the list.
            if (n >= 0 && static_cast<std::size_t>(n) < results.size())
                results.erase(results.begin() + n, results.end());
        }
        standin::printJson({{"results", results}});
        return;
    }
    throw Failure{2, "unknown command " + command + (sub.empty() ? "" : " " + sub)};
}

// Faults per command line for race and error tests, each a list of entries
// separated by ",", an entry naming the command's leading words:
//   QUENLARK_PELLORY_DELAYS    "change list=300,land list=120": sleep that many
//                              milliseconds before answering
//   QUENLARK_PELLORY_FAILURES  "change diff,issue list": fail with a message
//                              on standard error and exit status 1
//   QUENLARK_PELLORY_HOLDS     "issue view=/tmp/x/held": once the state is
//                              read, create that file and answer only when
//                              something was written to it; no hold while the
//                              file exists
// An entry matches a command line that begins with its words ("change diff @"
// only the working copy's diff).
struct CommandFault {
    // The leading words an entry matches, already split at blanks. Never empty in the lists that
    // commandFaults returns.
    std::vector<std::string> words;
    // The text after the first "=": milliseconds for a delay, a path for a hold. A failure does
    // not read it. Empty if the entry has no "=".
    std::string value;
};

std::vector<CommandFault> commandFaults(const char *variable) {
    std::vector<CommandFault> faults;
    // getenv gives null for a variable that is not set, and a string must not be built from null,
    // hence the fallback to "", which yields an empty list.
    const char *text = std::getenv(variable);
    std::string rest = text ? text : "";
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string entry = rest.substr(0, comma);
        // The last entry needs its own case: npos + 1 wraps around to 0, substr(0) would return
        // the whole text again, and the loop would never end.
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        const auto equals = entry.find('=');
        CommandFault fault;
        // Splitting at blanks drops extra ones, so " land  list=120" still gives the words "land"
        // and "list". The value is taken as it stands, and as entries are cut at commas first, it
        // cannot contain one.
        std::istringstream words(entry.substr(0, equals));
        for (std::string word; words >> word;)
            fault.words.push_back(word);
        if (equals != std::string::npos)
            fault.value = entry.substr(equals + 1);
        // An entry without words, as left by a doubled comma, is dropped. An empty word list is a
        // prefix of any command line and would match them all.
        if (!fault.words.empty())
            faults.push_back(std::move(fault));
    }
    return faults;
}

// The first matching entry wins, so a narrow one belongs before a wide one: with
// "change=100,change list=300" a change list waits 100 ms. The result points into the given
// vector, which therefore has to outlive it.
const CommandFault *matchingFault(const std::vector<CommandFault> &faults, const std::vector<std::string> &words) {
    for (const auto &fault : faults)
        if (fault.words.size() <= words.size() && std::equal(fault.words.begin(), fault.words.end(), words.begin()))
            return &fault;
    return nullptr;
}

// The order lets the faults combine: a command with both a delay and a failure waits first and
// fails afterwards. The hold is only noted here and takes effect at the first state read in
// handle, which a command that fails on purpose never reaches.
void handleWithFaults(const std::vector<std::string> &words) {
    const auto delays = commandFaults("QUENLARK_PELLORY_DELAYS");
    const auto failures = commandFaults("QUENLARK_PELLORY_FAILURES");
    const auto holds = commandFaults("QUENLARK_PELLORY_HOLDS");
    if (const auto *hold = matchingFault(holds, words))
        holdPath = hold->value;
    // atoi gives 0 for a value that is missing or no number, and then there is no wait.
    if (const auto *delay = matchingFault(delays, words))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay->value.c_str())));
    if (const auto *failure = matchingFault(failures, words)) {
        std::string command;
        // Builds the message from the entry's words and not from the whole command line: with the
        // entry "change diff" the call "change diff @" reports "change diff failed on purpose".
        for (const auto &word : failure->words)
            command += (command.empty() ? "" : " ") + word;
        throw Failure{1, command + " failed on purpose"};
    }
    handle(words);
}

} // namespace

// Hands over handleWithFaults and not handle, so that the environment's faults apply to each
// command line.
int main(int argc, char **argv) { return standin::runStandin("pellory", argc, argv, handleWithFaults); }
