#pragma once
// What a start asks for before the application is loaded: the folder named by
// the launch arguments or the environment, with a leading "~" expanded.

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace Quenlark {

// The process environment as a map (see startupEnvironment()).
using StartupEnvironment = std::map<QString, QString>;

// A leading "~" (alone or before "/") expanded to the home directory.
QString expandTilde(const QString &path);

// The folder to open at start-up: QUENLARK_OPEN_WORKSPACE when not empty,
// else the first argument after the program that is neither an option with
// its value nor "YES"/"NO"; tilde-expanded, not resolved.
std::optional<QString> startupWorkspacePath(const QStringList &arguments, const StartupEnvironment &environment);

// What a start-up argument is: an open request (a "quenlark-gui:" link, the
// scheme in exactly these letters, or a file URL), a link to ignore (the
// scheme in other letters; a URL parser would lower-case it, so the raw text
// decides), or a folder path.
enum class StartupArgumentKind { folder, openRequest, ignored };
StartupArgumentKind startupArgumentKind(const QString &argument);

// The process environment as a map.
StartupEnvironment startupEnvironment();

} // namespace Quenlark
