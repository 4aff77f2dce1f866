#include "remote/WorkspacesScreens.h"

#include "gateway/QuenlarkClient.h"
#include "remote/AuthViewModel.h"
#include "remote/FileTokenStore.h"
#include "remote/RemoteSignInStack.h"
#include "remote/WorkspacesViewModel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace Quenlark {

namespace {

using Kind = NavDestination::Kind;

// The workspaces screen follows the process's remote mode: its boot gate,
// phase and remote tabs.
QObject *makeWorkspacesModel(const ScreenContext &context) {
    return new WorkspacesViewModel(context.client, context.window.remoteMode(), context.window.windowObject());
}

// The workspaces screen on its Snapshots tab (the tab's load overtakes the
// first one).
bool workspacesSnapshots(TourContext &c) {
    c.screen->closeRunSnapshots();
    if (!c.screen->navigate(QStringLiteral("workspaces")))
        return false;
    auto *model = qobject_cast<WorkspacesViewModel *>(c.screen->screenModel());
    if (model)
        model->selectMode(WorkspacesViewModel::Mode::snapshots);
    return model != nullptr;
}

// The sign-in panel where no keyring answers: the note under it names the
// private file that keeps the refresh token. The panel is the sign-in stack's
// own (a store that finds a keyring falls back to the file's note, so the
// picture shows the note either way), over the window while the stop lasts.
struct SignInPicture {
    std::unique_ptr<RemoteSignInStack> stack;
    QPointer<QQuickItem> panel;
};
SignInPicture &signInPicture() {
    static SignInPicture picture;
    return picture;
}

bool signInFileStore(TourContext &c) {
    QQmlEngine *engine = qmlEngine(c.window->contentItem());
    if (!engine) {
        for (QQuickItem *child : c.window->contentItem()->childItems())
            if ((engine = qmlEngine(child)))
                break;
    }
    if (!engine)
        return false;
    SignInPicture &picture = signInPicture();
    picture.stack = RemoteSignInStack::build(QUrl(QStringLiteral("http://127.0.0.1:9")), std::nullopt,
                                             QDateTime::currentDateTimeUtc());
    if (picture.stack->model->storageNote().isEmpty()) {
        FileTokenStore file(FileTokenStore::defaultPath());
        picture.stack->model->setStorageNote(tokenStorageNote(file));
    }
    QQmlComponent component(engine);
    component.setData("import QtQuick\nimport Quenlark.Theme\nimport Quenlark.Remote\n"
                      "Rectangle { objectName: \"tour.signIn\"; color: Theme.surface1; z: 1000\n"
                      "  required property AuthViewModel model\n"
                      "  SignInView { anchors.centerIn: parent; width: 480; model: parent.model } }\n",
                      QUrl(QStringLiteral("qrc:/tour/SignInPicture.qml")));
    QObject *made = component.createWithInitialProperties(
        {{QStringLiteral("model"), QVariant::fromValue(picture.stack->model.get())}});
    auto *panel = qobject_cast<QQuickItem *>(made);
    if (!panel) {
        delete made;
        return false;
    }
    panel->setParentItem(c.window->contentItem());
    panel->setSize(c.window->contentItem()->size());
    picture.panel = panel;
    return true;
}

void signInFileStoreDone(TourContext &) {
    SignInPicture &picture = signInPicture();
    delete picture.panel.data();
    picture.stack.reset();
}

} // namespace

ScreenWiring workspacesScreens() {
    return {
        .routes =
            {
                {Kind::workspaces,
                 "view.workspaces",
                 "WorkspacesView",
                 QUrl("qrc:/qt/qml/Quenlark/Remote/WorkspacesView.qml"),
                 &makeWorkspacesModel,
                 {},
                 {},
                 "Workspaces"},
            },
        .tourStops =
            {
                {"workspaces", navigateTo("workspaces")},
                {"workspaces-snapshots", workspacesSnapshots},
                {"sign-in-file-store", signInFileStore, signInFileStoreDone},
            },
    };
}

} // namespace Quenlark
