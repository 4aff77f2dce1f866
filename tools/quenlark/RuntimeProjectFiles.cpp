// Runtime methods over the project's files: the tickets of `.quenlark/tickets`
// (one file each, the file name is the id) and the prompts of
// `.quenlark/prompts` (the id is the file name without its extension). Files
// are written atomically, so an editor open on the same file and the
// application see whole contents only.

#include "Runtime.h"

#include "StandinSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace standin {

namespace {

// Binary mode returns the bytes as stored, line endings included. An empty file gives an empty
// string: the insertion then only sets a fail bit on `text`, which does not affect `str()`.
std::string readText(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure{1, "cannot read " + path.string()};
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes through a temporary file in the same directory, then renames it into
// place (or, with `mustBeNew`, links it, which fails when the name exists).
void writeAtomically(const fs::path &path, const std::string &contents, bool mustBeNew) {
    // The temporary file shares the target's directory because link and rename work only within
    // one file system. Its leading dot makes isAuxiliaryName skip it, so listings never show a
    // half-written file. For "a1" in process 42 the name is ".a1.42.tmp".
    const fs::path temporary =
        path.parent_path() / ("." + path.filename().string() + "." + std::to_string(::getpid()) + ".tmp");
    // O_TRUNC empties a leftover of the same name, and O_NOFOLLOW makes the open fail if that name
    // is a symbolic link.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        throw Failure{1, "cannot write " + path.string() + ": " + std::strerror(errno)};
    const char *data = contents.data();
    std::size_t left = contents.size();
    bool ok = true;
    // write may take fewer bytes than asked, so the loop moves on by what was accepted. An
    // interrupted call is repeated; any other error, or a count of zero, ends the loop as a
    // failure. Empty contents skip the loop and still produce an empty file.
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok) {
            data += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    // The data is flushed before the file gets its real name, so that a crash does not leave that
    // name on contents that never reached the disk.
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    // Stays -1 when writing failed, so the target is left untouched and the check at the end
    // throws.
    int result = -1;
    if (ok)
        result = mustBeNew ? ::link(temporary.c_str(), path.c_str()) : ::rename(temporary.c_str(), path.c_str());
    // Saved at once because unlink may overwrite errno. After a link, unlink drops the second
    // name; after a rename the temporary name is already gone and its failure is ignored.
    const int error = errno;
    ::unlink(temporary.c_str());
    // If writing or flushing failed, close may have changed errno since, so a general I/O error is
    // reported in its place.
    if (result != 0)
        throw Failure{1, "cannot write " + path.string() + ": " + std::strerror(ok ? error : EIO)};
}

// Anything below a millisecond is cut off: 1 s and 500,999,999 ns give 1500.
std::int64_t toMs(const struct timespec &time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// Names an editor or a writer leaves beside the real files.
bool isAuxiliaryName(const std::string &name) { return name.empty() || name.starts_with(".") || name.ends_with("~"); }

// --- Tickets ------------------------------------------------------------------

fs::path ticketsDirectory(bool create) {
    // Only createTicket asks for the directory to be made; listing, reading, updating and deleting
    // leave a missing one missing.
    const fs::path directory = fs::path(projectDirectory()) / "tickets";
    if (create)
        fs::create_directories(directory);
    return directory;
}

// Ids name a file directly inside the tickets directory.
void checkTicketId(const std::string &id) {
    // The first matching reason is the one reported, so "." and ".." are tested before the general
    // rule on a leading dot, which would also catch them.
    std::string why;
    if (id.empty())
        why = "it is empty";
    else if (id.find('/') != std::string::npos || id.find('\0') != std::string::npos)
        why = "it contains \"/\"";
    else if (id == "." || id == "..")
        why = "it names a directory";
    else if (id.starts_with("."))
        why = "it begins with \".\"";
    else if (id.starts_with("-"))
        why = "it begins with \"-\"";
    // Code 2 marks an id that is malformed in itself; the other failures thrown in these methods
    // carry code 1.
    if (!why.empty())
        throw Failure{2, "invalid ticket id \"" + id + "\": " + why};
}

// The ticket's file; a link that leads out of the tickets directory is refused.
fs::path ticketPath(const std::string &id, bool create) {
    // Must come before the join: with an absolute id, `directory / id` would discard the directory
    // altogether.
    checkTicketId(id);
    const fs::path directory = ticketsDirectory(create);
    const fs::path path = directory / id;
    std::error_code error;
    // symlink_status looks at the link itself. A name that does not exist is no link and passes,
    // so the callers decide what a missing ticket means. Both sides are resolved before comparing,
    // since the tickets directory may itself be reached through links. A target in a subdirectory
    // is refused too, because its parent must be the directory itself.
    if (fs::is_symlink(fs::symlink_status(path, error))) {
        const fs::path target = fs::weakly_canonical(path, error);
        const fs::path root = fs::weakly_canonical(directory, error);
        if (target.parent_path() != root)
            throw Failure{1, "ticket " + id + " leads outside the tickets directory"};
    }
    return path;
}

json ticketJson(const std::string &id, const fs::path &path, bool withContent) {
    // statx is used because plain stat has no birth time. With flags of 0 it follows a link, so
    // the times are those of the file that readText reads.
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME, &info) != 0)
        throw Failure{1, "ticket not found: " + id};
    const struct timespec modified = {static_cast<time_t>(info.stx_mtime.tv_sec),
                                      static_cast<long>(info.stx_mtime.tv_nsec)};
    // Not every file system records a birth time; the mask tells whether one was filled in, and
    // without it the modification time stands in.
    const struct timespec born = (info.stx_mask & STATX_BTIME) ? timespec{static_cast<time_t>(info.stx_btime.tv_sec),
                                                                          static_cast<long>(info.stx_btime.tv_nsec)}
                                                               : modified;
    json ticket = {{"id", id}, {"createdAtMs", toMs(born)}, {"updatedAtMs", toMs(modified)}};
    if (withContent)
        ticket["content"] = readText(path);
    return ticket;
}

std::vector<json> allTickets() {
    std::vector<json> tickets;
    const fs::path directory = ticketsDirectory(false);
    std::error_code error;
    // With the error code overloads, a missing directory ends the loop at once and gives an empty
    // list, not an exception.
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (isAuxiliaryName(name) || !it->is_regular_file())
            continue;
        try {
            // ticketPath applies the id rules again, so a file whose name begins with "-" is
            // dropped here as well, as is one that cannot be read.
            tickets.push_back(ticketJson(name, ticketPath(name, false), true));
        } catch (const Failure &) {
            // A file that vanished or leads outside is not listed.
        }
    }
    // Directory order is unspecified; sorting by id, byte by byte, gives callers a stable order.
    std::sort(tickets.begin(), tickets.end(), [](const json &a, const json &b) { return a["id"] < b["id"]; });
    return tickets;
}

std::string lowered(std::string text) {
    // The parameter is unsigned because tolower is undefined for negative values, which a plain
    // char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Returns false, with `reply` untouched, only for a method name it does not know. A known method
// that fails throws, so false never stands for an error.
bool ticketMethod(const std::string &method, const json &args, json &reply) {
    if (method == "listTickets") {
        reply = json{{"tickets", allTickets()}};
    } else if (method == "searchTickets") {
        const std::string query = lowered(requiredText(args, "query"));
        json hits = json::array();
        // The loop owns the list allTickets returns, so a hit can be moved out once both tests are
        // done with it. Hits keep the id order.
        for (auto &ticket : allTickets()) {
            if (lowered(ticket["id"].get<std::string>()).find(query) != std::string::npos ||
                lowered(ticket["content"].get<std::string>()).find(query) != std::string::npos)
                hits.push_back(std::move(ticket));
        }
        reply = json{{"tickets", hits}};
    } else if (method == "getTicket") {
        const std::string id = requiredText(args, "ticketId");
        reply = json{{"ticket", ticketJson(id, ticketPath(id, false), true)}};
    } else if (method == "createTicket") {
        const std::string id = requiredText(args, "ticketId");
        const fs::path path = ticketPath(id, true);
        std::error_code error;
        // Looking at the link itself makes a dangling link count as an existing ticket. A file
        // that appears after this check is still not overwritten, because writeAtomically then
        // links and fails on a taken name.
        if (fs::exists(fs::symlink_status(path, error)))
            throw Failure{1, "ticket already exists: " + id};
        writeAtomically(path, optionalText(args, "content").value_or(""), true);
        reply = json{{"ticket", ticketJson(id, path, true)}};
    } else if (method == "updateTicket") {
        const std::string id = requiredText(args, "ticketId");
        const std::string content = requiredText(args, "content");
        const fs::path path = ticketPath(id, false);
        std::error_code error;
        // Needed because the rename in writeAtomically would create the file if it were missing,
        // turning an update into a creation.
        if (!fs::is_regular_file(path, error))
            throw Failure{1, "ticket not found: " + id};
        writeAtomically(path, content, false);
        reply = json{{"ticket", ticketJson(id, path, true)}};
    } else if (method == "deleteTicket") {
        const std::string id = requiredText(args, "ticketId");
        const fs::path path = ticketPath(id, false);
        // No check comes first: unlink itself reports a missing file through ENOENT, which leaves
        // no gap between test and removal. For a link it removes the link, not its target.
        if (::unlink(path.c_str()) != 0)
            throw Failure{1, errno == ENOENT ? "ticket not found: " + id
                                             : "cannot delete ticket " + id + ": " + std::strerror(errno)};
        reply = json{{"ok", true}};
    } else {
        return false;
    }
    return true;
}

// --- Prompts ------------------------------------------------------------------

struct FrontMatter {
    // Excludes both markers; empty when the source has no front matter.
    std::vector<std::string> lines;
    // The source unchanged when there is no front matter; otherwise the remaining lines joined
    // with "\n", without carriage returns or a final newline.
    std::string body;
};

// The lines between a leading "---" and the next "---" or "...", and the rest.
FrontMatter splitFrontMatter(const std::string &source) {
    std::vector<std::string> lines;
    std::istringstream in(source);
    for (std::string line; std::getline(in, line);) {
        // trimmedLine strips only blanks and tabs, so without this a "---" from a file with CRLF
        // endings would not be recognised.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    auto trimmedLine = [](const std::string &line) {
        const auto first = line.find_first_not_of(" \t");
        return first == std::string::npos ? std::string()
                                          : line.substr(first, line.find_last_not_of(" \t") + 1 - first);
    };
    // Front matter counts only from the very first line; a "---" further down is ordinary text.
    if (lines.empty() || trimmedLine(lines[0]) != "---")
        return {{}, source};
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string marker = trimmedLine(lines[i]);
        if (marker == "---" || marker == "...") {
            std::string body;
            // For "---\na: 1\n---\nHi\n" the closing marker is at i = 2, so `lines` becomes {"a:
            // 1"} and the body "Hi".
            for (std::size_t k = i + 1; k < lines.size(); ++k)
                body += lines[k] + (k + 1 < lines.size() ? "\n" : "");
            return {std::vector<std::string>(lines.begin() + 1, lines.begin() + static_cast<std::ptrdiff_t>(i)), body};
        }
    }
    // Without a closing marker the opening one is treated as text, and the whole source is the
    // body.
    return {{}, source};
}

// Trims blanks, then takes off one pair of matching quotes; blanks inside the quotes stay. The
// size test keeps a lone quote from counting as both ends.
std::string scalar(std::string text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    text = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    return text;
}

// The inputs the front matter declares ("inputs:" followed by "- name: x"
// entries with "type:" and "default:"), then those the body refers to as
// {props.x}.
json promptInputs(const std::string &source) {
    const FrontMatter split = splitFrontMatter(source);
    json inputs = json::array();
    auto has = [&](const std::string &name) {
        return std::any_of(inputs.begin(), inputs.end(), [&](const json &input) { return input["name"] == name; });
    };
    bool inList = false;
    // Points into `inputs`, whose elements may move on push_back, so it is set anew right after
    // each push in this loop. Null means that no entry is open.
    json *current = nullptr;
    for (const auto &line : split.lines) {
        // An unindented line that is not a list item is a top-level key. Only a bare "inputs:"
        // opens the list; any other such key closes it.
        if (!line.empty() && line[0] != ' ' && line[0] != '\t' && line[0] != '-') {
            inList = scalar(line) == "inputs:";
            current = nullptr;
            continue;
        }
        if (!inList)
            continue;
        std::string entry = scalar(line);
        // A dash starts a new entry, so the previous one can no longer receive a type or default.
        // The rest of the line is then read like an indented "key: value" line.
        if (entry.starts_with("- ")) {
            entry = scalar(entry.substr(2));
            current = nullptr;
        }
        // Splitting at the first colon lets values contain more of them: "default: 10:30" gives
        // "10:30".
        const auto colon = entry.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = scalar(entry.substr(0, colon));
        const std::string value = scalar(entry.substr(colon + 1));
        // The first declaration of a name wins. For a repeated "- name: x" `current` stays null,
        // so its type and default are dropped and do not alter the first. For the same reason
        // these keys count only after the entry's name.
        if (key == "name" && !value.empty() && !has(value)) {
            inputs.push_back({{"name", value}, {"type", "string"}});
            current = &inputs.back();
        } else if (current && key == "type" && !value.empty()) {
            (*current)["type"] = value;
        } else if (current && (key == "default" || key == "defaultValue")) {
            (*current)["default"] = value;
        }
    }
    // Blanks inside the braces are allowed, and a name may hold dots and dashes: "{
    // props.user-name }" refers to "user-name".
    static const std::regex reference(R"(\{\s*props\.([A-Za-z_][A-Za-z0-9_.-]*)\s*\})");
    for (std::sregex_iterator it(split.body.begin(), split.body.end(), reference), end; it != end; ++it) {
        if (!has((*it)[1]))
            inputs.push_back({{"name", (*it)[1]}, {"type", "string"}});
    }
    return inputs;
}

// The body with each {props.x} replaced by the given value, else the declared
// default; references with neither stay as written.
std::string renderPrompt(const std::string &source, const json &values) {
    const json inputs = promptInputs(source);
    static const std::regex reference(R"(\{\s*props\.([A-Za-z_][A-Za-z0-9_.-]*)\s*\})");
    // Kept in a named variable because the regex iterator refers into this string for the whole
    // loop.
    const std::string body = splitFrontMatter(source).body;
    std::string out;
    // End of the last reference handled. With "Hi {props.a}!" and a = "Bo", the loop appends "Hi "
    // and "Bo" and sets this to 12, and the return adds "!". Matching runs over `body`, so
    // references inside inserted values are not expanded.
    std::size_t last = 0;
    for (std::sregex_iterator it(body.begin(), body.end(), reference), end; it != end; ++it) {
        const std::string name = (*it)[1];
        out += body.substr(last, static_cast<std::size_t>(it->position()) - last);
        std::optional<std::string> value;
        // A value that is not a string counts as not given, and the default applies. An empty
        // string does count, and removes the reference.
        if (const auto found = values.find(name); found != values.end() && found->is_string())
            value = found->get<std::string>();
        for (const auto &input : inputs) {
            if (!value && input["name"] == name && input.contains("default"))
                value = input["default"].get<std::string>();
        }
        out += value ? *value : it->str();
        last = static_cast<std::size_t>(it->position() + it->length());
    }
    return out + body.substr(last);
}

fs::path promptsDirectory() { return fs::path(projectDirectory()) / "prompts"; }

// Prompt files by id, in id order; the first file of an id wins.
std::vector<std::pair<std::string, fs::path>> promptFiles() {
    std::vector<fs::path> paths;
    std::error_code error;
    for (fs::directory_iterator it(promptsDirectory(), error), end; !error && it != end; it.increment(error)) {
        if (!isAuxiliaryName(it->path().filename().string()) && it->is_regular_file())
            paths.push_back(it->path());
    }
    // Sorting before the ids are compared makes the choice independent of directory order: "a.md"
    // and "a.txt" share the id "a", and "a.md" wins.
    std::sort(paths.begin(), paths.end());
    std::vector<std::pair<std::string, fs::path>> files;
    for (const auto &path : paths) {
        // Only the last extension is removed, so "plan.v2.md" has the id "plan.v2".
        const std::string id = path.stem().string();
        if (std::none_of(files.begin(), files.end(), [&](const auto &file) { return file.first == id; }))
            files.emplace_back(id, path);
    }
    return files;
}

// The id is compared with the files found and never joined into a path, so an id holding "/" is
// simply not found.
fs::path promptPath(const std::string &id) {
    for (const auto &[promptId, path] : promptFiles()) {
        if (promptId == id)
            return path;
    }
    throw Failure{1, "prompt not found: " + id};
}

json promptJson(const std::string &id, const fs::path &path) {
    // Read once, so the inputs returned belong to exactly the source returned.
    const std::string source = readText(path);
    return json{{"id", id},
                {"entryFile", ".quenlark/prompts/" + path.filename().string()},
                {"source", source},
                {"inputs", promptInputs(source)}};
}

bool promptMethod(const std::string &method, const json &args, json &reply) {
    if (method == "listPrompts") {
        json prompts = json::array();
        for (const auto &[id, path] : promptFiles())
            prompts.push_back(promptJson(id, path));
        reply = json{{"prompts", prompts}};
    } else if (method == "getPrompt") {
        const std::string id = requiredText(args, "promptId");
        reply = json{{"prompt", promptJson(id, promptPath(id))}};
    } else if (method == "discoverPromptProps") {
        const std::string id = requiredText(args, "promptId");
        reply = json{{"inputs", promptInputs(readText(promptPath(id)))}};
    } else if (method == "updatePrompt") {
        const std::string id = requiredText(args, "promptId");
        // promptPath throws for an unknown id, so this replaces existing prompts and cannot create
        // one.
        writeAtomically(promptPath(id), requiredText(args, "source"), false);
        reply = json{{"ok", true}};
    } else if (method == "previewPrompt") {
        const std::string id = requiredText(args, "promptId");
        // A source passed by the caller is rendered without looking up the id, so unsaved text can
        // be previewed. Absent or empty text falls back to the stored file.
        std::string source = optionalText(args, "source").value_or("");
        if (source.empty())
            source = readText(promptPath(id));
        const auto input = args.find("input");
        // The reply is a bare JSON string, not an object. An `input` that is missing or not an
        // object counts as no values, which leaves the defaults.
        reply = renderPrompt(source, input != args.end() && input->is_object() ? *input : json::object());
    } else {
        return false;
    }
    return true;
}

} // namespace

// Prompt methods are tried only when ticketMethod does not know the name. False means neither
// group does, and `reply` is then unchanged.
bool projectFileMethod(const std::string &method, const json &args, json &reply) {
    return ticketMethod(method, args, reply) || promptMethod(method, args, reply);
}

} // namespace standin
