#pragma once
// Shared plumbing of the `quenlark` and `pellory` stand-ins: strict command
// line parsing (unknown options are refused), the argv log, the fault
// scenarios tests select, and the JSON state file kept in the project's
// `.quenlark` directory (read and written under an exclusive lock, replaced
// atomically).
//
// Environment:
//   QUENLARK_STANDIN_ARGV_LOG   append one JSON line {"tool","argv","cwd"} per run
//   QUENLARK_STANDIN_SCENARIO   fault mode: fail-stderr, fail-silent, signal,
//                               flood, slow, non-utf8-stdout, non-utf8-stderr,
//                               ok-false, empty, stderr-warning, hang (never
//                               answers), endless-line (standard output
//                               without a newline, until the reader goes); and the engine
//                               faults the dev-tools methods answer: busy,
//                               unsupported, network
//   QUENLARK_STANDIN_SCENARIO_ONLY  when set, the scenario applies only to runs
//                               with this word among their arguments (a
//                               command or a runtime method, e.g. "listTickets")
//   QUENLARK_STANDIN_FLOOD_BYTES  bytes per pipe for "flood" (default 4 MiB)
//   QUENLARK_STANDIN_DELAY_MS     delay of "slow" (default 1500)

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace standin {

// A failure that ends the program with a message on standard error.
struct Failure {
    int status;
    std::string message;
};

// The words after the command words: positionals and options.
class ParsedArgs {
public:
    std::vector<std::string> positionals;
    std::map<std::string, std::string> options; // value options
    std::set<std::string> flags;                // flag options

    const std::string *option(const std::string &name) const;
    bool has(const std::string &name) const { return flags.contains(name); }
};

// Parses `words` with the allowed value options and flags ("--x=value" also
// accepted for value options). Throws Failure (status 2) for unknown options,
// missing values, or a positional count other than `positionalCount`.
ParsedArgs parseArgs(const std::vector<std::string> &words, const std::set<std::string> &valueOptions,
                     const std::set<std::string> &flagOptions, std::size_t positionalCount, const std::string &usage);

// Logs the argv, then applies a scenario that replaces the normal answer.
// Returns true when the scenario answered (the program should exit with
// `exitStatus`); "slow" and "stderr-warning" only add to the normal answer.
bool applyScenario(const std::string &tool, int argc, char **argv, int &exitStatus);

// The scenario that applies to this run (after the word filter); empty for none.
const std::string &activeScenario();

// The project's `.quenlark` directory below the working directory (must exist).
std::string projectDirectory();

// Runs `update` on the state file's JSON under an exclusive lock and writes the
// result back when it changed; `seed` gives the first state.
nlohmann::json withState(const std::string &fileName, const std::function<nlohmann::json()> &seed,
                         const std::function<void(nlohmann::json &)> &update);

// Current time in Unix milliseconds.
std::int64_t nowMs();

// The pause between two polls of a stream: ends the program (Failure, status
// 1) as soon as nobody reads its standard output any more, so that a stream
// whose reader went does not poll on for ever while it has nothing to say.
void pauseWhileOutputIsRead(std::chrono::milliseconds pause);

// Prints the JSON (compact) with a trailing newline.
void printJson(const nlohmann::json &value);

// main() of a stand-in: logs argv, applies the scenario, runs `handler` with
// the words after the program name, and turns Failure into its exit status.
int runStandin(const std::string &tool, int argc, char **argv,
               const std::function<void(const std::vector<std::string> &)> &handler);

} // namespace standin
