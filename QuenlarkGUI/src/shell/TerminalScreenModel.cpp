#include "shell/TerminalScreenModel.h"

#include "shell/ContentViewModel.h"

namespace Quenlark {

QObject *makeTerminalScreenModel(ContentViewModel &content, const NavDestination &) {
    return new TerminalScreenModel(content.workspacePath(), &content);
}

} // namespace Quenlark
