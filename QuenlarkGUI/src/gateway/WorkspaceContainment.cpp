/*
 * Decides whether a path lies within a root by resolving both and comparing them component by
 * component.
 */
#include "gateway/WorkspaceContainment.h"

#include "gateway/QuenlarkError.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace Quenlark {

std::expected<std::string, CallError> requireInside(const std::string &path, const std::string &root) {
    std::error_code error;
    // Parts that do not exist yet are accepted, so a path can be checked before its file is there.
    // An error in resolving either path ends in the refusal below.
    const fs::path resolvedRoot = fs::weakly_canonical(fs::path(root), error);
    fs::path resolved;
    if (!error)
        resolved = fs::weakly_canonical(fs::path(path), error);
    if (!error) {
        auto rootPart = resolvedRoot.begin();
        auto part = resolved.begin();
        // Comparing whole components keeps /w/app2 out of /w/app, which a text prefix test would
        // let in.
        for (; rootPart != resolvedRoot.end() && part != resolved.end(); ++rootPart, ++part) {
            if (rootPart->empty())
                continue; // trailing separator of the root
            if (*rootPart != *part)
                break;
        }
        if (rootPart == resolvedRoot.end() || (std::next(rootPart) == resolvedRoot.end() && rootPart->empty()))
            return path;
    }
    return std::unexpected(QuenlarkError::api("The path " + path + " lies outside " + root));
}

} // namespace Quenlark
