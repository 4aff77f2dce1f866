// Stand-in of the engine's command-line tool `quenlark`, for tests and the
// demo. It answers the command lines the gateway sends with JSON in the shapes
// the application decodes, from a state file in the project's `.quenlark`
// directory. `up` starts a run that moves through its states over a few
// seconds (its state is computed from the stored times at each call, so no
// process stays behind); `approve`, `deny` and `cancel` change it. `runtime`
// answers the engine methods that have no command line (Runtime.h), and `tui`
// shows a full-screen page until "q".

#include "DevTools.h"
#include "NodeResults.h"
#include "Runs.h"
#include "Runtime.h"
#include "StandinSupport.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;
using standin::Failure;

namespace {

constexpr const char *version = "0.17.0";
constexpr const char *stateFile = standin::runStateFile;

json seedState() { return standin::seedRunState(); }

// Only the last extension goes: ".quenlark/workflows/review.tsx" gives "review".
std::string workflowNameOf(const std::string &path) { return fs::path(path).stem().string(); }

// Reads the whole file into memory. A file that cannot be opened ends the program with status 1,
// while mistakes on the command line use status 2.
std::string readFile(const std::string &path) {
    std::ifstream in(path);
    if (!in)
        throw Failure{1, "workflow not found: " + path};
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using standin::findRun;
using standin::RunView;
using standin::viewRun;

// Both a missing --format and any value other than "json" are refused. Callers parse first, so
// unknown options and a wrong number of words are reported before this check.
void requireJsonFormat(const standin::ParsedArgs &args) {
    const std::string *format = args.option("--format");
    if (!format || *format != "json")
        throw Failure{2, "only --format json is supported"};
}

// Walks the workflows folder with all its subfolders and describes each TypeScript file found. A
// project without that folder gets an empty list, not a failure.
json listWorkflows() {
    json workflows = json::array();
    const fs::path directory = fs::path(standin::projectDirectory()) / "workflows";
    std::error_code error;
    // The calls that take `error` report trouble there instead of throwing. An error on opening or
    // stepping ends the loop, and the workflows found so far are still listed.
    for (fs::recursive_directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Hidden folders and workflows' front-end bundles hold no workflows.
        if (name.starts_with(".") || (it->is_directory() && name.ends_with(".frontend"))) {
            // Must come before the `continue`, as the loop's increment would otherwise step into
            // the folder just skipped.
            it.disable_recursion_pending();
            continue;
        }
        const std::string extension = it->path().extension().string();
        if (extension != ".tsx" && extension != ".ts")
            continue;
        // Taken relative to the parent of "workflows", so a file there becomes
        // ".quenlark/workflows/review.tsx", a path that `up` and `graph` can open from the
        // project's directory.
        const std::string relative = ".quenlark/" + fs::relative(it->path(), directory.parent_path()).string();
        workflows.push_back({{"id", it->path().stem().string()},
                             {"name", it->path().stem().string()},
                             {"relativePath", relative},
                             {"status", "active"}});
    }
    // The order of a directory walk is unspecified, so sorting by id keeps the answer the same
    // from run to run.
    std::sort(workflows.begin(), workflows.end(), [](const json &a, const json &b) { return a["id"] < b["id"]; });
    return json{{"workflows", workflows}};
}

// The launch inputs a workflow declares: the JSON list after
// "export const inputs =" up to its closing "];" (the demo's workflows write
// their inputs as plain JSON so the stand-in can read them).
json declaredInputs(const std::string &source) {
    const std::string marker = "export const inputs =";
    const auto start = source.find(marker);
    if (start == std::string::npos)
        return json::array();
    // The list ends at the first "];" after the marker, so the inputs must not hold that pair of
    // characters themselves, not even inside a string.
    const auto end = source.find("];", start);
    if (end == std::string::npos)
        throw Failure{1, "graph: the inputs list is not closed"};
    // The length keeps the closing bracket and drops the semicolon. For "export const inputs =
    // [];" the marker is 21 long and "];" starts at 23, so 23 + 1 - 0 - 21 = 3 characters are
    // parsed: a space and "[]". The last argument turns parse exceptions off; bad JSON comes back
    // as a discarded value, checked next.
    json fields = json::parse(source.substr(start + marker.size(), end + 1 - start - marker.size()), nullptr, false);
    if (fields.is_discarded() || !fields.is_array())
        throw Failure{1, "graph: the inputs list is not JSON"};
    return fields;
}

// The graph of a workflow source: its <Task id="…"> and <Approval id="…">
// elements in source order, grouped by <Parallel> … </Parallel>, as tasks
// and the element tree (the application draws the edges from the tree). A
// source without tasks gets the plan → implement pair with explicit edges.
json workflowGraph(const std::string &path, const std::string &source) {
    json tasks = json::array();
    json root = {
        {"kind", "element"}, {"tag", "quenlark:workflow"}, {"props", json::object()}, {"children", json::array()}};
    // The elements still open, innermost last; new children go to the last one. The root stays at
    // the bottom, so `open.back()` is always valid.
    std::vector<json *> open{&root};
    json parallel;
    std::size_t at = 0;
    while ((at = source.find('<', at)) != std::string::npos) {
        // A tag name ends at a space, ">" or a newline. This is a plain text scan, not a parser,
        // so every "<" in the source is looked at and names other than the ones below are passed
        // over.
        const auto tagEnd = source.find_first_of(" >\n", at + 1);
        if (tagEnd == std::string::npos)
            break;
        std::string tag = source.substr(at + 1, tagEnd - at - 1);
        if (tag.ends_with('/'))
            tag.pop_back(); // <Task/>
        if (tag == "Parallel") {
            parallel = {{"kind", "element"},
                        {"tag", "quenlark:parallel"},
                        {"props", json::object()},
                        {"children", json::array()}};
            // The stack holds the address of the local `parallel`, so tasks met from here on are
            // added to that object directly. The parent gets its copy only at the closing tag,
            // when the children are complete.
            open.push_back(&parallel);
        } else if (tag == "/Parallel" && open.size() > 1) {
            // Popped first, so that back() is the enclosing element when the finished group is
            // added. The size check above keeps a stray closing tag from popping the root.
            open.pop_back();
            open.back()->at("children").push_back(parallel);
        } else if (tag == "Task" || tag == "Approval") {
            // The id counts only when it stands before the tag's own ">"; without that comparison
            // a task with no id would take the id of a later element. In `<Task id="plan">` the
            // attribute starts at 6, the value at 10 and the closing quote is at 14, so the length
            // is 14 - 6 - 4 = 4.
            const auto idStart = source.find("id=\"", tagEnd);
            const auto close = source.find('>', tagEnd);
            if (idStart != std::string::npos && idStart < close) {
                const auto idEnd = source.find('"', idStart + 4);
                const std::string id = source.substr(idStart + 4, idEnd - idStart - 4);
                // The ordinal is the list's size before the task is added, so it counts from 0 in
                // source order. The list is flat: tasks inside a parallel group are numbered along
                // with the others.
                json task = {{"nodeId", id}, {"ordinal", static_cast<int>(tasks.size())}};
                if (tag == "Approval")
                    task["needsApproval"] = true;
                tasks.push_back(task);
                open.back()
                    ->at("children")
                    .push_back({{"kind", "element"},
                                {"tag", "quenlark:task"},
                                {"props", {{"id", id}}},
                                {"children", json::array()}});
            }
        }
        // Goes on right after the tag name. This is always past the "<" just handled, so the scan
        // moves forward on every round.
        at = tagEnd;
    }
    // declaredInputs() may throw here, so a source with a broken inputs list gives no graph at
    // all, even when its tasks were read.
    json graph = {{"workflowId", workflowNameOf(path)}, {"mode", "static"}, {"fields", declaredInputs(source)}};
    // Elements without an id were not collected, so a source holding just `<Task />` also ends up
    // here.
    if (tasks.empty()) {
        graph["tasks"] = {{{"nodeId", "plan"}, {"name", "Plan"}, {"ordinal", 0}},
                          {{"nodeId", "implement"}, {"name", "Implement"}, {"ordinal", 1}}};
        graph["edges"] = {{{"from", "plan"}, {"to", "implement"}}};
        return graph;
    }
    graph["tasks"] = tasks;
    graph["xml"] = root;
    return graph;
}

// Shared by `approve` and `deny`. The decision word picks the command name in the usage text, goes
// to decideRun() and is repeated in the reply. The options are checked before the state file is
// touched.
void decide(const std::vector<std::string> &rest, const std::string &decision) {
    const auto args = standin::parseArgs(rest, {"--node", "--format", "--iteration", "--note"}, {}, 1,
                                         "quenlark " + std::string(decision == "approved" ? "approve" : "deny") +
                                             " <runId> --node <nodeId> --format json [--iteration N] [--note TEXT]");
    requireJsonFormat(args);
    const std::string *node = args.option("--node");
    if (!node)
        throw Failure{2, "--node is required"};
    const std::string runId = args.positionals[0];
    // Finding the run and changing it happen in one callback, under one lock, so no other process
    // can change the run in between. The reply is printed only after this call returned, so an
    // exception leaves standard output without an "ok".
    standin::withState(stateFile, seedState, [&](json &state) {
        const std::string *note = args.option("--note");
        standin::decideRun(findRun(state, runId), *node, decision,
                           note ? std::optional<std::string>(*note) : std::nullopt);
    });
    standin::printJson({{"ok", true}, {"runId", runId}, {"nodeId", *node}, {"decision", decision}});
}

// Picks the branch by the first word; each branch checks its own words, prints its answer and
// returns, so reaching the end means the command is unknown. Errors leave as Failure, which
// runStandin() turns into the exit status.
void handle(const std::vector<std::string> &words) {
    if (words.empty())
        throw Failure{2, "usage: quenlark <command> ..."};
    const std::string command = words[0];
    const std::vector<std::string> rest(words.begin() + 1, words.end());

    if (command == "--version") {
        standin::parseArgs(rest, {}, {}, 0, "quenlark --version");
        // A project can make the stand-in report another version (an old
        // engine, for the version banner and its upgrade).
        std::ifstream pinned(fs::path(".quenlark") / "quenlark-standin-version");
        std::string pinnedVersion;
        // Only the first line counts. A missing file, or one whose first line is empty, falls back
        // to the built-in version. The path is taken from the working directory without
        // projectDirectory(), so this command does not ask for a project.
        if (pinned && std::getline(pinned, pinnedVersion) && !pinnedVersion.empty()) {
            std::cout << pinnedVersion << "\n";
            return;
        }
        std::cout << version << "\n";
        return;
    }
    if (command == "workflow") {
        // Looked at before any parsing, because the plain listing takes no positional words and
        // would refuse "doctor".
        if (!rest.empty() && rest[0] == "doctor") {
            const auto args = standin::parseArgs({rest.begin() + 1, rest.end()}, {"--format"}, {}, 1,
                                                 "quenlark workflow doctor <path> --format json");
            requireJsonFormat(args);
            const std::string source = readFile(args.positionals[0]);
            json issues = json::array();
            // Findings are data, not failures: the command still ends normally with the list of
            // issues, which may be empty. Only an unreadable file or a broken inputs list stops
            // it.
            if (source.find("export default") == std::string::npos)
                issues.push_back({{"severity", "error"},
                                  {"check", "default-export"},
                                  {"message", "The workflow has no default export"}});
            // Warns about an input only when it is required and has no default. A field that
            // leaves out "required" counts as optional.
            for (const auto &field : declaredInputs(source))
                if (field.value("required", false) && !field.contains("default"))
                    issues.push_back(
                        {{"severity", "warning"},
                         {"check", "input-defaults"},
                         {"message", "The required input " + field.value("key", std::string()) + " has no default"}});
            // A plain search for the word, the same test by which `up` decides whether a run has a
            // gate.
            if (source.find("Approval") == std::string::npos)
                issues.push_back({{"severity", "info"},
                                  {"check", "approval-gates"},
                                  {"message", "The workflow has no approval gate"}});
            standin::printJson({{"issues", issues}});
            return;
        }
        requireJsonFormat(standin::parseArgs(rest, {"--format"}, {}, 0, "quenlark workflow --format json"));
        standin::printJson(listWorkflows());
        return;
    }
    if (command == "ps") {
        requireJsonFormat(standin::parseArgs(rest, {"--format"}, {}, 0, "quenlark ps --format json"));
        const json state = standin::withState(stateFile, seedState, [](json &) {});
        json runs = json::array();
        // Taken once, so that all runs in the answer are computed for the same moment.
        const auto now = standin::nowMs();
        // `up` appends new runs at the end, so walking backwards lists the newest first.
        for (auto it = state["runs"].rbegin(); it != state["runs"].rend(); ++it)
            runs.push_back(viewRun(*it, now).summary);
        standin::printJson({{"runs", runs}});
        return;
    }
    if (command == "inspect") {
        const auto args = standin::parseArgs(rest, {"--format"}, {}, 1, "quenlark inspect <runId> --format json");
        requireJsonFormat(args);
        json state = standin::withState(stateFile, seedState, [](json &) {});
        // Summary and tasks come from one view, so the run's status and those of its tasks belong
        // to the same moment.
        const RunView view = viewRun(findRun(state, args.positionals[0]), standin::nowMs());
        standin::printJson({{"run", view.summary}, {"tasks", view.tasks}});
        return;
    }
    if (command == "graph") {
        const auto args = standin::parseArgs(rest, {"--format", "--input"}, {}, 1,
                                             "quenlark graph <path> --format json [--input JSON]");
        requireJsonFormat(args);
        standin::printJson(workflowGraph(args.positionals[0], readFile(args.positionals[0])));
        return;
    }
    if (command == "up") {
        // --detach is listed among the value options because the command line says "--detach
        // true"; as a flag it would leave "true" as a second positional, and only one is allowed.
        const auto args = standin::parseArgs(rest, {"--detach", "--format", "--input"}, {}, 1,
                                             "quenlark up <path> --detach true --format json [--input JSON]");
        requireJsonFormat(args);
        const std::string path = args.positionals[0];
        // Read before the state is touched, so a wrong path fails without using up a run number.
        const std::string source = readFile(path);
        json inputs = json::object();
        if (const std::string *input = args.option("--input")) {
            inputs = json::parse(*input, nullptr, false);
            if (inputs.is_discarded())
                throw Failure{2, "--input is not JSON"};
        }
        std::string runId;
        standin::withState(stateFile, seedState, [&](json &state) {
            // Read and raised inside the callback, so two `up` commands at the same time cannot
            // get the same id. A state without "nextRun" starts at 1; number 7 gives "run-0007"
            // and leaves 8 for the next run.
            const int number = state.value("nextRun", 1);
            char id[32];
            std::snprintf(id, sizeof id, "run-%04d", number);
            runId = id;
            state["nextRun"] = number + 1;
            // No status is stored. What later calls report is worked out from the creation time,
            // the gate flag and what other commands add to this entry, so changing these fields
            // changes the run's course.
            state["runs"].push_back({{"runId", runId},
                                     {"workflowPath", path},
                                     {"workflowName", workflowNameOf(path)},
                                     {"createdAtMs", standin::nowMs()},
                                     {"hasGate", source.find("Approval") != std::string::npos},
                                     {"inputs", inputs}});
        });
        standin::printJson({{"runId", runId}, {"status", "running"}});
        return;
    }
    if (command == "approve")
        return decide(rest, "approved");
    if (command == "deny")
        return decide(rest, "denied");
    if (command == "cancel") {
        const auto args = standin::parseArgs(rest, {"--format"}, {}, 1, "quenlark cancel <runId> --format json");
        requireJsonFormat(args);
        // The lookup happens under the same lock as the change, and the "cancelled" reply follows
        // only when neither call threw.
        standin::withState(stateFile, seedState,
                           [&](json &state) { standin::cancelRun(findRun(state, args.positionals[0])); });
        standin::printJson({{"ok", true}, {"runId", args.positionals[0]}, {"status", "cancelled"}});
        return;
    }
    if (command == "output" || command == "diff") {
        // These two commands ask for JSON with the flag --json instead of --format json, hence the
        // separate check. The two positionals are the run and the node.
        const auto args = standin::parseArgs(rest, {"--iteration"}, {"--json"}, 2,
                                             "quenlark " + command + " <runId> <nodeId> --json [--iteration N]");
        if (!args.has("--json"))
            throw Failure{2, "--json is required"};
        // Stays empty when the option is absent, so the functions below can tell "no iteration
        // given" from iteration 0.
        std::optional<std::int64_t> iteration;
        if (const std::string *text = args.option("--iteration")) {
            try {
                std::size_t used = 0;
                iteration = std::stoll(*text, &used);
                // stoll() stops at the first character that is no digit: "2x" gives 2 with `used`
                // 1 of 2, which is refused here. The exception lands in the handler below,
                // together with those for text that is no number and for numbers out of range.
                if (used != text->size())
                    throw std::invalid_argument(*text);
            } catch (const std::exception &) {
                throw Failure{2, "--iteration takes a whole number"};
            }
        }
        json state = standin::withState(stateFile, seedState, [](json &) {});
        const json &run = findRun(state, args.positionals[0]);
        const std::int64_t now = standin::nowMs();
        // This scenario touches `diff` alone; `output` answers as usual under it. The run is
        // looked up first.
        if (command == "diff" && standin::activeScenario() == "diff-too-large")
            throw Failure{1, "diff of node " + args.positionals[1] + " is over the 1 MiB limit (error.DiffTooLarge)"};
        standin::printJson(command == "output" ? standin::nodeOutputAt(run, args.positionals[1], iteration, now)
                                               : standin::nodeDiffAt(run, args.positionals[1], iteration, now));
        return;
    }
    if (command == "chat") {
        const auto args = standin::parseArgs(rest, {"--format"}, {}, 1, "quenlark chat <runId> --format json");
        requireJsonFormat(args);
        json state = standin::withState(stateFile, seedState, [](json &) {});
        standin::printJson({{"blocks", standin::transcriptAt(findRun(state, args.positionals[0]), standin::nowMs())}});
        return;
    }
    if (command == "logs") {
        // The run's transcript so far, one line per block, as a terminal shows it.
        const auto args = standin::parseArgs(rest, {}, {}, 1, "quenlark logs <runId>");
        json state = standin::withState(stateFile, seedState, [](json &) {});
        // The same blocks as in `chat`, printed as "[plan] assistant: text". A block without a
        // node id is shown under "run".
        for (const json &block : standin::transcriptAt(findRun(state, args.positionals[0]), standin::nowMs()))
            std::cout << "[" << block.value("nodeId", "run") << "] " << block.value("role", "") << ": "
                      << block.value("content", "") << "\n";
        return;
    }
    if (command == "hijack") {
        // The flag's name includes its value, so "--launch=false" is the one spelling in the
        // allowed list.
        const auto args = standin::parseArgs(rest, {"--format"}, {"--launch=false"}, 1,
                                             "quenlark hijack <runId> --launch=false --format json");
        requireJsonFormat(args);
        json state = standin::withState(stateFile, seedState, [](json &) {});
        // The returned run is not used; the reply below is built from the id on the command line.
        findRun(state, args.positionals[0]);
        standin::printJson({{"session",
                             {{"runId", args.positionals[0]},
                              {"agentEngine", "claude-code"},
                              {"resumeToken", "resume-" + args.positionals[0]},
                              {"cwd", fs::current_path().string()},
                              {"supportsResume", true}}}});
        return;
    }
    if (command == "scores") {
        const auto args = standin::parseArgs(rest, {"--format", "--node"}, {}, 1,
                                             "quenlark scores <runId> --format json [--node NODE]");
        requireJsonFormat(args);
        json state = standin::withState(stateFile, seedState, [](json &) {});
        json &run = findRun(state, args.positionals[0]);
        json scores = json::array();
        for (auto &row : standin::runScores(run, viewRun(run, standin::nowMs()))) {
            // Without --node every row is kept. The comparison has to come before the move, which
            // empties the row.
            if (const std::string *node = args.option("--node"); !node || row["nodeId"] == *node)
                scores.push_back(std::move(row));
        }
        standin::printJson({{"scores", scores}});
        return;
    }
    if (command == "runtime") {
        // Checked by hand before standard input is read, so a wrong command line fails at once
        // instead of waiting for arguments.
        if (rest.size() != 2 || (rest[0] != "call" && rest[0] != "stream"))
            throw Failure{2, "usage: quenlark runtime call|stream <method>  (argument JSON on standard input)"};
        const json args = standin::readArgumentsFromStdin();
        // A call has one reply, printed here; a stream writes its events itself and returns when
        // it is over.
        if (rest[0] == "call")
            standin::printJson(standin::runtimeCall(rest[1], args));
        else
            standin::runtimeStream(rest[1], args);
        return;
    }
    if (command == "tui") {
        // Called only to refuse extra words; the result is not needed.
        standin::parseArgs(rest, {}, {}, 0, "quenlark tui");
        standin::runTextPage();
        return;
    }
    throw Failure{2, "unknown command " + command};
}

} // namespace

int main(int argc, char **argv) { return standin::runStandin("quenlark", argc, argv, handle); }
