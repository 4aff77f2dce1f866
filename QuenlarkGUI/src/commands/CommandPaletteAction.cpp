/*
 * Gives each palette action kind its fixed text name, spelled exactly like the enumerator.
 */
#include "commands/CommandPaletteAction.h"

namespace Quenlark {

std::string_view paletteActionKindName(CommandPaletteAction::Kind kind) {
    using K = CommandPaletteAction::Kind;
    // There is no default case, so a compiler that checks enum switches can point out a kind added
    // to the enum but not named here.
    switch (kind) {
    case K::navigate: return "navigate";
    case K::selectSidebarTab: return "selectSidebarTab";
    case K::newTerminal: return "newTerminal";
    case K::newTab: return "newTab";
    case K::expandNewTabs: return "expandNewTabs";
    case K::openMarkdownFilePicker: return "openMarkdownFilePicker";
    case K::closeCurrentTab: return "closeCurrentTab";
    case K::askAI: return "askAI";
    case K::slashCommand: return "slashCommand";
    case K::runWorkflow: return "runWorkflow";
    case K::openFile: return "openFile";
    case K::globalSearch: return "globalSearch";
    case K::refreshCurrentView: return "refreshCurrentView";
    case K::cancelCurrentOperation: return "cancelCurrentOperation";
    case K::toggleDeveloperDebug: return "toggleDeveloperDebug";
    case K::switchToTabIndex: return "switchToTabIndex";
    case K::nextVisibleTab: return "nextVisibleTab";
    case K::previousVisibleTab: return "previousVisibleTab";
    case K::showShortcutCheatSheet: return "showShortcutCheatSheet";
    case K::openTabSwitcher: return "openTabSwitcher";
    case K::findTab: return "findTab";
    case K::unsupported: return "unsupported";
    }
    // Reached when the value matches no enumerator, for instance an integer cast to Kind. Such a
    // value then reads the same as Kind::unsupported instead of running off the end of the
    // function.
    return "unsupported";
}

} // namespace Quenlark
