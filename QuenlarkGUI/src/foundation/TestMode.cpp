/*
 * Decides whether the process runs for user-interface tests or under a unit-test runner. The forms
 * with parameters judge only the values passed in, while those without parameters feed them a
 * fresh snapshot of the process. The runner check additionally looks for GoogleTest inside the
 * running process.
 */
#include "foundation/TestMode.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string_view>

#include <dlfcn.h>
#include <link.h>

extern char **environ;

// testing::UnitTest::GetInstance() of GoogleTest, resolved only when GoogleTest
// is linked into the program (a weak reference pulls nothing in).
extern "C" void *quenlarkGoogleTestInstance() __asm__("_ZN7testing8UnitTest11GetInstanceEv") __attribute__((weak));

namespace Quenlark {

bool isUITesting(const std::vector<std::string> &arguments, const ProcessEnvironment &environment) {
    if (std::find(arguments.begin(), arguments.end(), "--uitesting") != arguments.end())
        return true;
    auto it = environment.find("QUENLARK_GUI_UITEST");
    // Only the exact value "1" counts; "true" or an empty value does not.
    return it != environment.end() && it->second == "1";
}

bool isUITesting() { return isUITesting(currentProcessArguments(), currentProcessEnvironment()); }

bool isRunningUnderTestRunner(const std::string &processName, const std::vector<std::string> &arguments,
                              const ProcessEnvironment &environment) {
    static constexpr std::array<std::string_view, 5> variables = {"QUENLARK_UNIT_TEST", "GTEST_FILTER", "GTEST_OUTPUT",
                                                                  "GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS"};
    for (std::string_view variable : variables) {
        if (environment.contains(std::string(variable)))
            return true;
    }
    const std::string_view name = processName;
    // The match is case-sensitive: "GuiTests" qualifies, "guitests" does not.
    if (name == "ctest" || name.ends_with("Tests") || name.ends_with("_tests") || name.ends_with("_test"))
        return true;
    for (const std::string &argument : arguments) {
        if (argument.starts_with("--gtest_"))
            return true;
    }
    return false;
}

namespace {

bool googleTestLoaded() {
    // A shared GoogleTest library, or the static one linked into this program.
    bool found = false;
    // The callback has to be a plain function pointer, so the lambda captures nothing and reports
    // through the data pointer. Returning 1 ends the walk at the first match.
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            const std::string_view path = info->dlpi_name ? info->dlpi_name : "";
            if (path.find("libgtest") != std::string_view::npos) {
                *static_cast<bool *>(data) = true;
                return 1;
            }
            return 0;
        },
        &found);
    if (found)
        return true;
    // The weak reference is null when no definition was bound to it; dlsym then searches the
    // symbols globally visible at run time. Only the address is tested, the function is not
    // called.
    return quenlarkGoogleTestInstance != nullptr ||
           dlsym(RTLD_DEFAULT, "_ZN7testing8UnitTest11GetInstanceEv") != nullptr;
}

} // namespace

bool isRunningUnderTestRunner() {
    // The module scan runs only when name, arguments and environment gave no sign.
    return isRunningUnderTestRunner(currentProcessName(), currentProcessArguments(), currentProcessEnvironment()) ||
           googleTestLoaded();
}

std::string currentProcessName() { return program_invocation_short_name ? program_invocation_short_name : ""; }

std::vector<std::string> currentProcessArguments() {
    std::vector<std::string> arguments;
    // The kernel ends each argument with a null byte. For "app\0--x\0" the loop takes 0 to 3, then
    // 4 to 7, and stops at 8 without adding an empty last entry. An unreadable file gives an empty
    // list.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\0', start);
        if (end == std::string::npos)
            end = content.size();
        arguments.emplace_back(content, start, end - start);
        start = end + 1;
    }
    return arguments;
}

ProcessEnvironment currentProcessEnvironment() {
    ProcessEnvironment environment;
    for (char **variable = environ; variable && *variable; ++variable) {
        const std::string_view entry(*variable);
        // Splitting at the first equals sign keeps later ones in the value: "A=b=c" gives "A" and
        // "b=c". For a repeated name, emplace keeps the first entry.
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos)
            environment.emplace(std::string(entry), std::string());
        else
            environment.emplace(std::string(entry.substr(0, equals)), std::string(entry.substr(equals + 1)));
    }
    return environment;
}

} // namespace Quenlark
