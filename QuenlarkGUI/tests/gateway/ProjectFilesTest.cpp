// Project-file methods, the local workflow catalogue, path containment, import
// scanning and front-end manifest lookup.

#include "gateway/ProjectFiles.h"
#include "gateway/LocalClientDispatcher.h"
#include "gateway/WorkflowFrontendLookup.h"
#include "gateway/WorkflowImportScanner.h"

#include "GatewayTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Quenlark;

using gatewaytest::TempDir;
using gatewaytest::writeFile;
using nlohmann::json;

namespace {

// GoogleTest builds a new fixture object for each test, so files written to m_dir by one test are
// not seen by the next.
class ProjectFiles : public ::testing::Test {
protected:
    // The temporary directory is the request's working directory, against which relative paths and
    // the workspace limits are checked.
    std::expected<std::string, CallError> call(const std::string &method, const json &args) {
        return Quenlark::performLocalClientCall({method, args.dump(), m_dir.path(), "quenlark", "pellory"});
    }
    // A failed call is recorded without stopping the test, since ASSERT macros cannot be used in a
    // function that returns a value. The null returned then makes the caller's comparison fail
    // instead of reading a reply that is not there.
    json callJson(const std::string &method, const json &args) {
        auto reply = call(method, args);
        EXPECT_TRUE(reply) << method << ": " << (reply ? "" : reply.error().description());
        return reply ? json::parse(*reply) : json();
    }
    TempDir m_dir;
};

} // namespace

TEST_F(ProjectFiles, ProjectCheckAndInitialisation) {
    EXPECT_EQ(callJson("hasQuenlarkProject", json::object()), false);
    // A plain file with the project directory's name does not make a project, and it also blocks
    // initialisation, because the directory cannot be created over it.
    writeFile(m_dir / ".quenlark", "a file, not a directory");
    EXPECT_EQ(callJson("hasQuenlarkProject", json::object()), false);
    EXPECT_FALSE(call("initializeQuenlark", json::object()));

    // The cwd argument takes the place of the request's directory, where the file written above
    // would make the call fail.
    TempDir other;
    EXPECT_EQ(callJson("initializeQuenlark", {{"cwd", other.path()}}), json({{"ok", true}}));
    // Initialising a second time succeeds as well, so callers need not check first.
    EXPECT_EQ(callJson("initializeQuenlark", {{"cwd", other.path()}}), json({{"ok", true}}));
    EXPECT_EQ(callJson("hasQuenlarkProject", {{"cwd", other.path()}}), true);
}

TEST_F(ProjectFiles, FilePaths) {
    const std::string project = m_dir / ".quenlark";
    // A relative path is placed below the project directory. One that already begins with
    // .quenlark/ does not get it twice.
    EXPECT_EQ(callJson("localQuenlarkFilePath", {{"relativePath", "workflows/a.tsx"}}), project + "/workflows/a.tsx");
    EXPECT_EQ(callJson("localQuenlarkFilePath", {{"relativePath", ".quenlark/workflows/a.tsx"}}),
              project + "/workflows/a.tsx");
    // The prefix is matched as a whole path component: .quenlarkrc only begins with the same
    // letters, so it is placed below the project directory like other names.
    EXPECT_EQ(callJson("localQuenlarkFilePath", {{"relativePath", ".quenlarkrc"}}), project + "/.quenlarkrc");
    // An absolute path inside the workspace is kept as it stands, even outside the project
    // directory.
    EXPECT_EQ(callJson("localQuenlarkFilePath", {{"relativePath", m_dir / "x.md"}}), m_dir / "x.md");
    // A numeric id is turned into text. No ticket has been written, yet the path is still returned
    // with requireExisting set.
    EXPECT_EQ(callJson("localTicketFilePath", {{"ticketId", 42}, {"requireExisting", true}}), project + "/tickets/42");

    // Paths from outside must stay inside the workspace (tickets: inside tickets).
    for (const auto &[method, args] : std::vector<std::pair<std::string, json>>{
             {"localQuenlarkFilePath", {{"relativePath", "/etc/passwd"}}},
             {"localQuenlarkFilePath", {{"relativePath", "../../outside"}}},
             {"localTicketFilePath", {{"ticketId", "../workflows/a.tsx"}}},
             {"localTicketFilePath", {{"ticketId", "../../../etc/passwd"}}},
             {"readWorkflowSource", {{"relativePath", "/etc/hostname"}}},
             {"saveWorkflowSource", {{"relativePath", "../escape.tsx"}, {"source", "x"}}},
         }) {
        SCOPED_TRACE(args.dump());
        auto refused = call(method, args);
        ASSERT_FALSE(refused);
        // The kind matters: these are refusals of the path, not failures to read or write a file.
        EXPECT_TRUE(refused.error().is(QuenlarkError::Kind::api));
    }
    // The error alone would not show that the save stopped before writing. Taken from the
    // workspace, ../escape.tsx would land in its parent directory.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_dir.path()).parent_path() / "escape.tsx"));

    // A link inside the project that points outside is followed and refused.
    TempDir outside;
    // The calls above only worked out paths, so the directory must be made before a link can be
    // put in it.
    std::filesystem::create_directories(project);
    // By its text linked/secret lies inside the project; only resolving the link shows where it
    // leads. The file secret does not exist, so the check must also work for a path whose last
    // part is missing.
    std::filesystem::create_symlink(outside.path(), project + "/linked");
    EXPECT_FALSE(call("localQuenlarkFilePath", {{"relativePath", "linked/secret"}}));
}

TEST_F(ProjectFiles, WorkflowSourcesReadAndSaveAtomically) {
    // Two files with the same ending and different text show which base directory was used.
    // localQuenlarkFilePath would place the same relative path below .quenlark.
    writeFile(m_dir / "workflows/a.tsx", "root copy");
    writeFile(m_dir / ".quenlark/workflows/a.tsx", "project copy");
    // Relative source paths are taken from the working directory itself.
    EXPECT_EQ(callJson("readWorkflowSource", {{"relativePath", "workflows/a.tsx"}}), "root copy");
    // The check mark is outside ASCII, so the comparisons below also show that UTF-8 text survives
    // both the save and the read.
    EXPECT_EQ(callJson("saveWorkflowSource", {{"relativePath", ".quenlark/workflows/a.tsx"}, {"source", "new ✓"}}),
              json({{"ok", true}}));
    EXPECT_EQ(gatewaytest::readFile(m_dir / ".quenlark/workflows/a.tsx"), "new ✓");
    EXPECT_EQ(callJson("readWorkflowSource", {{"relativePath", ".quenlark/workflows/a.tsx"}}), "new ✓");

    // Without "source" the method is not served here, and the file stays.
    EXPECT_TRUE(call("saveWorkflowSource", {{"relativePath", ".quenlark/workflows/a.tsx"}})
                    .error()
                    .is(QuenlarkError::Kind::notAvailable));
    EXPECT_EQ(gatewaytest::readFile(m_dir / ".quenlark/workflows/a.tsx"), "new ✓");

    // This path is inside the workspace, so it passes the containment check and fails at the read
    // itself.
    auto missing = call("readWorkflowSource", {{"relativePath", "nope.tsx"}});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().serviceError(), nullptr);
    // A save into a missing directory fails and leaves nothing behind.
    EXPECT_FALSE(call("saveWorkflowSource", {{"relativePath", "no/such/dir/x.tsx"}, {"source", "x"}}));
}

// A FIFO (a tar of a project can carry one), a directory or a huge file in a
// source's or manifest's place is refused at once instead of holding the thread.
TEST_F(ProjectFiles, OnlyBoundedRegularFilesAreRead) {
    const std::string workflows = m_dir / ".quenlark/workflows";
    std::filesystem::create_directories(workflows + "/dir.tsx");
    // A plain open of a FIFO for reading waits until some process opens it for writing, and
    // nothing here does.
    ASSERT_EQ(::mkfifo((workflows + "/aaa-pipe.tsx").c_str(), 0600), 0);
    // No pipe.tsx is created, because the manifest lookup needs only the name. The catalogue below
    // therefore counts three sources: aaa-pipe.tsx, dir.tsx and huge.tsx.
    std::filesystem::create_directories(workflows + "/pipe.frontend");
    ASSERT_EQ(::mkfifo((workflows + "/pipe.frontend/manifest.json").c_str(), 0600), 0);
    writeFile(workflows + "/huge.tsx", "");
    // Growing the file by resizing puts it one byte over the limit without writing that much text.
    std::filesystem::resize_file(workflows + "/huge.tsx", maxProjectSourceBytes + 1);

    // Still listed: the catalogue looks at names only.
    EXPECT_EQ(callJson("listWorkflows", json::object())["workflows"].size(), 3u);

    // Runs the read on another thread, so that a read that blocks is reported as a failure instead
    // of hanging the test. The fifo argument is the pipe to release in that case, and is empty
    // where no pipe is involved.
    const auto failsFast = [&](auto read, const std::string &fifo, const std::string &expected) {
        // The async policy is needed: a deferred call would not start until get, and the wait
        // would not report it as ready.
        auto answer = std::async(std::launch::async, read);
        if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << fifo << " blocked the read";
            // Let the blocked read finish so the test can end.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            // With O_NONBLOCK the open fails at once if no reader is waiting. If one is, opening
            // and closing the write end gives it end of file.
            if (fd >= 0)
                ::close(fd);
            // The future's destructor waits for the thread, so the blocked read has to be released
            // before this return.
            return;
        }
        auto reply = answer.get();
        // A failed ASSERT leaves only this lambda, so the remaining cases still run.
        ASSERT_FALSE(reply);
        EXPECT_NE(reply.error().description().find(expected), std::string::npos) << reply.error().description();
    };
    failsFast(
        [&] {
            return call("readWorkflowSource", {{"relativePath", ".quenlark/workflows/aaa-pipe.tsx"}});
        },
        workflows + "/aaa-pipe.tsx", "not a regular file");
    // The manifest is read through a separate entry point, which must refuse a FIFO in the same
    // way.
    failsFast([&] { return Quenlark::lookupWorkflowFrontend(m_dir.path(), ".quenlark/workflows/pipe.tsx"); },
              workflows + "/pipe.frontend/manifest.json", "not a regular file");
    // A directory does not block on open, so there is no pipe to release.
    failsFast(
        [&] {
            return call("readWorkflowSource", {{"relativePath", ".quenlark/workflows/dir.tsx"}});
        },
        "", "not a regular file");
    failsFast(
        [&] {
            return call("readWorkflowSource", {{"relativePath", ".quenlark/workflows/huge.tsx"}});
        },
        "", "too large");
}

// A save killed between creating its temporary and renaming it leaves the
// temporary; the next save into that folder removes it (and no other file).
TEST_F(ProjectFiles, StaleSaveTemporariesAreRemovedOnTheNextSave) {
    const std::string workflows = m_dir / ".quenlark/workflows";
    // The form is a leading dot, the target's name, .tmp- and six letters or digits. The other
    // targets, b.tsx and session.json, show that the cleaning is not limited to the file being
    // saved.
    const std::vector<std::string> stale = {".a.tsx.tmp-Ab12Cd", ".b.tsx.tmp-000000", ".session.json.tmp-zZ9yX8"};
    // In turn these lack the leading dot, have five characters after .tmp- instead of six, go on
    // after the suffix, or are ordinary sources.
    const std::vector<std::string> kept = {"a.tsx.tmp-Ab12Cd", ".a.tsx.tmp-short", ".a.tsx.tmp-Ab12Cd.bak", "b.tsx"};
    for (const auto &name : stale)
        writeFile(workflows + "/" + name, std::string(4096, 'x'));
    for (const auto &name : kept)
        writeFile(workflows + "/" + name, "x");
    // Temporaries of a save still running elsewhere are recent; a stale one is not.
    writeFile(workflows + "/.c.tsx.tmp-Fresh1", "in flight");
    // Writing a file sets its time to now, so the times are moved back only after all the files
    // exist.
    for (const auto &name : stale)
        std::filesystem::last_write_time(workflows + "/" + name,
                                         std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));

    EXPECT_EQ(callJson("saveWorkflowSource", {{"relativePath", ".quenlark/workflows/a.tsx"}, {"source", "saved"}}),
              json({{"ok", true}}));
    for (const auto &name : stale)
        EXPECT_FALSE(std::filesystem::exists(workflows + "/" + name)) << name;
    for (const auto &name : kept)
        EXPECT_TRUE(std::filesystem::exists(workflows + "/" + name)) << name;
    // Its name has the full temporary form, with six characters in Fresh1, so it is its recent
    // time that keeps it.
    EXPECT_TRUE(std::filesystem::exists(workflows + "/.c.tsx.tmp-Fresh1"));
    EXPECT_EQ(gatewaytest::readFile(workflows + "/a.tsx"), "saved");
}

TEST_F(ProjectFiles, QuickLaunchAnswer) {
    // A prompt of only blanks gives the full answer shape with empty values, not an error.
    EXPECT_EQ(callJson("runQuickLaunchParser", {{"prompt", " \n "}}),
              json({{"inputs", json::object()}, {"notes", ""}, {"parseRunId", ""}}));
    // The prompt is trimmed at both ends and handed on whole as the single input.
    EXPECT_EQ(callJson("runQuickLaunchParser", {{"prompt", " fix the bug\n"}})["inputs"],
              json({{"prompt", "fix the bug"}}));
}

TEST_F(ProjectFiles, LocalWorkflowCatalogue) {
    // The workflows directory does not exist yet, and that counts as an empty catalogue.
    EXPECT_EQ(callJson("listWorkflows", json::object()), json({{"workflows", json::array()}}));
    // Subfolders are searched and the extension is matched without regard to case. The id and name
    // are the file name without its extension, in its original case.
    writeFile(m_dir / ".quenlark/workflows/sub/Review.TSX", "x");
    // This file and the next two must stay out of the list: one is in a hidden folder, one is
    // itself hidden, and one has another extension.
    writeFile(m_dir / ".quenlark/workflows/.hidden/x.ts", "x");
    writeFile(m_dir / ".quenlark/workflows/.dot.ts", "x");
    writeFile(m_dir / ".quenlark/workflows/notes.md", "x");
    // The braces matter: nlohmann reads a list of pairs with text keys as an object, so the extra
    // pair around the entry makes an array holding one object.
    const json expected = {{"workflows",
                            {{{"id", "Review"},
                              {"name", "Review"},
                              {"relativePath", ".quenlark/workflows/sub/Review.TSX"},
                              {"status", "active"}}}}};
    EXPECT_EQ(callJson("listWorkflows", json::object()), expected);
}

TEST_F(ProjectFiles, WorkspaceFileList) {
    EXPECT_EQ(callJson("listProjectFiles", json::object()), json({{"files", json::array()}}));
    // Names are compared by character code, so README.md comes before a.txt and .quenlark before
    // b. Inside b, the files link.txt and z.ts come before the folder a, which is why b/z.ts
    // precedes b/a/deep.md.
    for (const char *path : {"README.md", "b/z.ts", "b/a/deep.md", "a.txt", ".quenlark/prompts/p.md", ".git/HEAD",
                             ".env", "node_modules/x/index.js", "b/.cache/c"})
        writeFile(m_dir / path, "x");
    // Following this link would walk the whole file system.
    std::filesystem::create_directory_symlink("/", m_dir / "root-link");
    std::filesystem::create_symlink(m_dir / "a.txt", m_dir / "b/link.txt");
    // A folder's files, then its folders, each in name order; hidden entries (but the project directory),
    // node_modules and links to directories left out; links to files kept.
    EXPECT_EQ(
        callJson("listProjectFiles", json::object()),
        json({{"files", {"README.md", "a.txt", ".quenlark/prompts/p.md", "b/link.txt", "b/z.ts", "b/a/deep.md"}}}));
    // The limit is applied to the ordered list, so it keeps the first two names.
    EXPECT_EQ(callJson("listProjectFiles", {{"limit", 2}}), json({{"files", {"README.md", "a.txt"}}}));
    // Zero means no files, not an absent limit.
    EXPECT_EQ(callJson("listProjectFiles", {{"limit", 0}}), json({{"files", json::array()}}));
}

TEST(WorkflowImports, ScanTable) {
    struct Case {
        const char *source;
        json components;
        json prompts;
    };
    // Builds the shape the scanner reports for one import: the local name and the path as written,
    // less any query.
    auto entry = [](const char *name, const char *path) { return json{{"name", name}, {"path", path}}; };
    // An alias is reported by its new name, Foot for Footer. The ?raw query is dropped,
    // prompt-card.tsx counts as a prompt although it lies in components, and styles or data are in
    // neither list. Where no single name is given, as with ns or a bare from, the file name
    // serves, giving all and odd. The braced import repeated after \n gives each name once, while
    // the default import repeated after \r\n gives Card twice.
    const std::vector<Case> cases = {
        {"import Card from './components/Card.tsx';", {entry("Card", "./components/Card.tsx")}, json::array()},
        {"import { Header, Footer as Foot } from './ui/layout.tsx'\nimport { Header, Footer as Foot } from "
         "'./ui/layout.tsx'",
         {entry("Header", "./ui/layout.tsx"), entry("Foot", "./ui/layout.tsx")},
         json::array()},
        {"import Card from './Card.tsx'\r\nimport Card from './Card.tsx'",
         {entry("Card", "./Card.tsx"), entry("Card", "./Card.tsx")},
         json::array()},
        {"import Review from '../prompts/review.mdx?raw'", json::array(), {entry("Review", "../prompts/review.mdx")}},
        {"import './styles.css'\nimport x from './data.json'", json::array(), json::array()},
        {"import {\n  Panel,\n} from './components/Panel.tsx'",
         {entry("Panel", "./components/Panel.tsx")},
         json::array()},
        {"const Lazy = lazy(() => import('./components/Lazy.tsx'))",
         {entry("Lazy", "./components/Lazy.tsx")},
         json::array()},
        {"import Card from './components/prompt-card.tsx'",
         json::array(),
         {entry("Card", "./components/prompt-card.tsx")}},
        {"import { type Foo } from './components/x.tsx'", {entry("type", "./components/x.tsx")}, json::array()},
        {"// import A from './components/A.tsx'\n/* import B from './components/B.tsx'",
         {entry("B", "./components/B.tsx")},
         json::array()},
        {"import * as ns from './components/all.tsx'", {entry("all", "./components/all.tsx")}, json::array()},
        {"import from './components/odd.tsx'", {entry("odd", "./components/odd.tsx")}, json::array()},
        {"import Über from \"./components/Ü.tsx\"", {entry("Über", "./components/Ü.tsx")}, json::array()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        const json answer = json::parse(Quenlark::scanWorkflowImports(c.source));
        // Arrays compare in order, so Header must come before Foot, as in the source.
        EXPECT_EQ(answer["components"], c.components);
        EXPECT_EQ(answer["prompts"], c.prompts);
    }
}

TEST_F(ProjectFiles, FrontendManifestLookup) {
    const std::string frontend = m_dir / ".quenlark/workflows/review.frontend";
    // Having no front end is a normal answer, the JSON text null, and not an error.
    EXPECT_EQ(Quenlark::lookupWorkflowFrontend(m_dir.path(), ".quenlark/workflows/review.tsx").value(), "null");
    // A server script alone does not make a front end; the manifest decides.
    writeFile(frontend + "/server.ts", "serve()");
    EXPECT_EQ(Quenlark::lookupWorkflowFrontend(m_dir.path(), ".quenlark/workflows/review.tsx").value(), "null");

    // The blanks around entry are trimmed before it is joined to the front-end folder. The file
    // app/index.html is not created, so entryPath says where the page belongs, not that it exists.
    writeFile(frontend + "/manifest.json", R"({"entry":"  app/index.html ","title":"Review"})");
    const json descriptor =
        json::parse(Quenlark::lookupWorkflowFrontend(m_dir.path(), ".quenlark/workflows/review.tsx").value());
    EXPECT_EQ(descriptor["manifest"]["title"], "Review");
    EXPECT_EQ(descriptor["manifestPath"], frontend + "/manifest.json");
    EXPECT_EQ(descriptor["frontendDirectoryPath"], frontend);
    EXPECT_EQ(descriptor["serverScriptPath"], frontend + "/server.ts");
    EXPECT_EQ(descriptor["entryPath"], frontend + "/app/index.html");

    // Only the last extension is removed; an empty or non-text entry gives null.
    writeFile(m_dir / "w/a.b.frontend/manifest.json", R"({"entry":{"x":1}})");
    // The source is given as an absolute path this time, and a.b.tsx leads to a.b.frontend.
    const json second = json::parse(Quenlark::lookupWorkflowFrontend(m_dir.path(), m_dir / "w/a.b.tsx").value());
    EXPECT_EQ(second["entryPath"], nullptr);
    // The path is given only when server.ts is there, as it was for the first front end.
    EXPECT_EQ(second["serverScriptPath"], nullptr);

    // An array or a scalar is refused alike.
    for (const char *text : {"[1]", "42", "\"index.html\"", "true", "null"}) {
        // The same file is overwritten on each pass, so the lookup has to read it afresh. A
        // manifest containing null is an error, unlike a missing manifest, which gives the answer
        // null.
        writeFile(m_dir / "w/list.frontend/manifest.json", text);
        auto notObject = Quenlark::lookupWorkflowFrontend(m_dir.path(), "w/list.tsx");
        ASSERT_FALSE(notObject) << text;
        EXPECT_EQ(notObject.error().description(), "Workflow frontend manifest must be a JSON object") << text;
    }

    writeFile(m_dir / "w/bad.frontend/manifest.json", "{");
    // Broken JSON is reported as the parser's failure, apart from the message for valid JSON of
    // the wrong type.
    EXPECT_NE(Quenlark::lookupWorkflowFrontend(m_dir.path(), "w/bad.tsx").error().serviceError(), nullptr);

    // From w/escape.frontend, two of the four steps up reach the workspace and the other two leave
    // it.
    writeFile(m_dir / "w/escape.frontend/manifest.json", R"({"entry":"../../../../etc/passwd"})");
    EXPECT_TRUE(Quenlark::lookupWorkflowFrontend(m_dir.path(), "w/escape.tsx").error().is(QuenlarkError::Kind::api));
    // The source path itself is held to the workspace too, so this gives an error and not the null
    // of a missing manifest.
    EXPECT_TRUE(Quenlark::lookupWorkflowFrontend(m_dir.path(), "/etc/x.tsx").error().is(QuenlarkError::Kind::api));
}
