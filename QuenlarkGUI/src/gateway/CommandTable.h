#pragma once
// The command table: one row per engine method the local road serves or whose
// call has limits of its own, in name order. A row answers its method in
// process (its local handler), or through a `quenlark` or `pellory` command
// line (its argument builder) whose standard output its normaliser turns into
// the reply, or both: the handler first and, when it declines, the command
// line. A row with neither is the engine runtime's alone. A method without a
// row, or whose row declines the given arguments, is not available without the
// engine runtime. Every row also carries its call's deadline and byte cap; a
// method without a row has those of launches and writes. Adding a method is
// one row in CommandTable.cpp. Read-only; any thread.

#include "gateway/CallError.h"
#include "gateway/LocalCLIArguments.h"
#include "gateway/LocalCallArgs.h"

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Quenlark {

// A reply, nothing (declined), or an error.
using LocalReply = std::expected<std::optional<std::string>, CallError>;
using LocalHandler = LocalReply (*)(const LocalClientCallContext &context, const nlohmann::json &args);
// Adds the words after the program word.
using ArgumentBuilder = void (*)(CommandLineBuilder &line);
using OutputNormaliser = std::expected<std::string, QuenlarkError> (*)(std::string_view output);

// The program a row's command line runs.
enum class CommandTool { none, quenlark, pellory };

// How long a method's engine call may take and how much it may answer.
struct CallLimits {
    std::chrono::seconds deadline{0};
    std::size_t replyCap = 0; // bytes
    // False for launches and writes: they run to their end (or deadline) even
    // when the screen that asked is gone.
    bool cancellable = true;
    // A reply past the cap keeps its first bytes in the error (SQL results,
    // shown up to the cap).
    bool keepsPartialReply = false;
};

struct CommandRow {
    std::string_view method;
    CallLimits limits;
    LocalHandler local = nullptr;
    CommandTool tool = CommandTool::none;
    ArgumentBuilder arguments = nullptr; // set exactly when tool is not none
    OutputNormaliser output = nullptr;   // set exactly when arguments is
};

// Every row, sorted by method name, each name once.
std::span<const CommandRow> commandTable();

// The row of the method (names compare exactly), or null.
const CommandRow *findCommand(std::string_view method);

// The limits of the method's row; those of launches and writes for a method
// without one.
CallLimits commandLimits(std::string_view method);

// The row's argument vector with the program word of its tool first; nothing
// when it has no command line or lacks a required argument; the refusal of a
// positional value that begins with "-".
std::expected<std::optional<ArgumentVector>, QuenlarkError> buildCommandLine(const CommandRow &row,
                                                                             const nlohmann::json &args,
                                                                             const std::string &quenlarkBin,
                                                                             const std::string &pelloryBin);

// The same, looked up by method name (nothing for a method without a row).
std::expected<std::optional<ArgumentVector>, QuenlarkError> localCLIArguments(std::string_view method,
                                                                              const nlohmann::json &args,
                                                                              const std::string &quenlarkBin,
                                                                              const std::string &pelloryBin);

} // namespace Quenlark
