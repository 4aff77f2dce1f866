#include "tickets/TicketsScreens.h"

#include "foundation/AppSettings.h"
#include "gateway/QuenlarkClient.h"
#include "notifications/SaveFailureNotice.h"
#include "terminal/NeovimEditing.h"
#include "terminal/TerminalServices.h"
#include "tickets/TicketsViewModel.h"

#include <map>
#include <memory>

namespace Quenlark {

namespace {

using Kind = NavDestination::Kind;

// Neovim is looked up over the terminals' child environment, off the main
// thread. A save that fails is told in a toast as well as on the screen.
QObject *makeTicketsModel(const ScreenContext &context) {
    auto *model = new TicketsViewModel(context.client, &context.window.appSettings(), context.window.terminalServices(),
                                       &NeovimEditing::findInTerminalEnvironment, context.window.windowObject());
    // One notice for each ticket saved; the screen keeps the edits for the user's next save.
    auto notices = std::make_shared<std::map<QString, SaveFailureNotice>>();
    QObject::connect(
        model, &TicketsViewModel::saveFinished, model,
        [notifications = &context.window.appNotifications(), notices](const QString &ticketId, const QString &error) {
            auto it = notices->find(ticketId);
            if (it == notices->end())
                it = notices
                         ->emplace(ticketId, SaveFailureNotice(notifications, QStringLiteral("Ticket ") + ticketId,
                                                               SaveFailureNotice::Retry::userSaves))
                         .first;
            it->second.finished(error);
        });
    return model;
}

// The tickets screen in Neovim mode: the selected ticket in the embedded
// Neovim. The user's setting comes back when the stop is done.
bool ticketsVimModeBefore = false;

bool ticketsInNeovim(TourContext &c) {
    AppSettings &settings = c.screen->appSettings();
    const QString key = QString::fromLatin1(SettingsKey::vimModeEnabled);
    ticketsVimModeBefore = settings.boolValue(key);
    settings.setValue(key, true);
    return navigateTo(QStringLiteral("tickets"))(c);
}

void ticketsNeovimDone(TourContext &c) {
    c.screen->appSettings().setValue(QString::fromLatin1(SettingsKey::vimModeEnabled), ticketsVimModeBefore);
}

} // namespace

ScreenWiring ticketsScreens() {
    return {
        .routes =
            {
                {Kind::tickets,
                 "view.tickets",
                 "TicketsView",
                 QUrl("qrc:/qt/qml/Quenlark/Tickets/TicketsView.qml"),
                 &makeTicketsModel,
                 {},
                 {},
                 "Tickets"},
            },
        .tourStops =
            {
                {"tickets", navigateTo("tickets")},
                {"tickets-vim", ticketsInNeovim, ticketsNeovimDone},
            },
    };
}

} // namespace Quenlark
