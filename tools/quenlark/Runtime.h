#pragma once
// `quenlark runtime call|stream <method>`: the engine methods that have no
// command line of their own, answered from the project's `.quenlark`. The
// argument object arrives as JSON on standard input; a call prints its reply
// as JSON, a stream prints event-stream text until it is stopped. A method
// fails with a Failure (its message goes to standard error).

#include <nlohmann/json.hpp>

#include <string>

namespace standin {

// The argument object on standard input (blank input is an empty object).
nlohmann::json readArgumentsFromStdin();

// The reply of one call; a method the engine does not know is answered
// {"ok": false, "error": "unknown method <name>"}, as the engine does.
nlohmann::json runtimeCall(const std::string &method, const nlohmann::json &args);

// Prints the events of a stream method until it ends or standard output closes.
void runtimeStream(const std::string &method, const nlohmann::json &args);

// The methods of each family (RuntimeProjectFiles.cpp, RuntimeData.cpp,
// RuntimeSql.cpp); each returns true when it answered `method`.
bool projectFileMethod(const std::string &method, const nlohmann::json &args, nlohmann::json &reply);
bool dataMethod(const std::string &method, const nlohmann::json &args, nlohmann::json &reply);
bool sqlMethod(const std::string &method, const nlohmann::json &args, nlohmann::json &reply);
// The live-run methods (RuntimeDevTools.cpp): snapshots, jumps, run control;
// and their streams (streamDevTools, streamChat), which print until the run ends.
bool devToolsMethod(const std::string &method, const nlohmann::json &args, nlohmann::json &reply);
bool devToolsStreamMethod(const std::string &method, const nlohmann::json &args);
// The run snapshots sheet and reruns (RuntimeRunSnapshots.cpp): listSnapshots,
// forkRun, replayRun, rerunRun.
bool runSnapshotMethod(const std::string &method, const nlohmann::json &args, nlohmann::json &reply);

// Argument readers: a text (Failure when required and missing), an integer.
std::string requiredText(const nlohmann::json &args, const std::string &key);
std::optional<std::string> optionalText(const nlohmann::json &args, const std::string &key);
std::int64_t integerOr(const nlohmann::json &args, const std::string &key, std::int64_t fallback);

// `quenlark tui`: a full-screen page of the project's runs, until "q".
void runTextPage();

} // namespace standin
