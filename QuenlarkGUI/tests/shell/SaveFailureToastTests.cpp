// A save that fails is told in a toast naming what was not saved, once while
// its saves keep failing and again after one has succeeded, and the next try
// writes it: the session file and the settings file (written again with the
// next change, on a folder replaced by a regular file: tests may run as root,
// where permission bits stop no write), and a workflow source, a prompt and a
// ticket (saved again by the user, the engine refusing the save).
#include "data/PromptsViewModel.h"
#include "gateway/QuenlarkClient.h"
#include "notifications/AppNotifications.h"
#include "notifications/SaveFailureNotice.h"
#include "shell/AppServices.h"
#include "shell/ContentViewModel.h"
#include "shell/SessionPersistence.h"
#include "shell/SessionTabFile.h"
#include "support/ScriptedDispatcher.h"
#include "tickets/TicketsViewModel.h"
#include "workflows/WorkflowSourceSection.h"
#include "workflows/WorkflowsViewModel.h"
#include "workspaces/SessionStore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

using namespace Quenlark;
using nlohmann::json;
using testsupport::ScriptedDispatcher;
using Kind = NavDestination::Kind;

namespace {

bool waitUntil(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 5000); }

// A folder that a regular file can take the place of, so that nothing can be
// written below it.
class Disk {
public:
    Disk() { QDir().mkpath(folder()); }
    QString folder() const { return m_home.filePath(QStringLiteral("store")); }
    QString file(const char *name) const { return folder() + u'/' + QLatin1String(name); }
    void setFull(bool full) {
        if (full) {
            QDir(folder()).removeRecursively();
            QFile blocker(folder());
            (void)blocker.open(QIODevice::WriteOnly);
        } else {
            QFile::remove(folder());
            QDir().mkpath(folder());
        }
    }
    QByteArray read(const char *name) const {
        QFile stored(file(name));
        return stored.open(QIODevice::ReadOnly) ? stored.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_home;
};

// The session file as the application's session stores write it.
class SessionFileStorage final : public SessionTabStorage {
public:
    explicit SessionFileStorage(std::unique_ptr<SessionPersistence> file) : m_file(std::move(file)) {}
    std::string value(const std::string &key) override { return m_file->value(key); }
    std::expected<void, std::string> setValue(const std::string &key, const std::string &value) override {
        if (auto written = m_file->setValue(key, value); !written)
            return std::unexpected(written.error().description());
        return {};
    }

private:
    std::unique_ptr<SessionPersistence> m_file;
};

// One window's services over the disk and a scripted engine.
struct Window {
    Disk disk;
    std::shared_ptr<ScriptedDispatcher> engine = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{disk.folder().toStdString(), engine};
    AppServices services{[this] {
        AppServices::Options options = AppServices::testOptions();
        options.settingsFile = disk.file("settings.ini");
        return options;
    }()};
    ContentViewModel content{services, disk.folder(), NavDestination(Kind::home), &client};
    std::shared_ptr<SessionTabStorage> session;
    int changes = 0; // the saves made so far

    ~Window() { engine->releaseAll(); }
    template <typename Model> Model *show(Kind kind) {
        content.setDestination(NavDestination(kind));
        return qobject_cast<Model *>(content.screenModel());
    }
    QString change() const { return QStringLiteral("v%1").arg(changes); }
};

struct SaveKind {
    const char *name;
    const char *title;
    // The reason the toast gives, when the test knows it.
    const char *reason;
    SaveFailureNotice::Retry retry;
    // Opens what is saved; false when it could not.
    std::function<bool(Window &)> open;
    // Makes the next save fail or succeed, changes the thing (or saves the
    // user's edit again) and waits for the save to end.
    std::function<bool(Window &, bool fails)> save;
    // Whether the last change reached the disk or the engine.
    std::function<bool(Window &)> written;
};

const char *noSpace = "No space left on device";

// The engine answers a save of `method` once, failing or not.
void answerSave(Window &w, const char *method, bool fails, const std::string &reply) {
    if (fails)
        w.engine->fail(method, noSpace);
    else
        w.engine->answer(method, reply);
}

bool lastSaveSent(Window &w, const char *method, const char *field) {
    const auto calls = w.engine->argumentsOf(method);
    return !calls.empty() && calls.back()[field] == w.change().toStdString();
}

} // namespace

TEST(SaveFailureToast, EverySaveKindNamesWhatWasNotSavedOnceAndTriesAgain) {
    const std::vector<SaveKind> kinds{
        {"session", "Session not saved", nullptr, SaveFailureNotice::Retry::nextChange,
         [](Window &w) {
             auto file = SessionPersistence::open(w.disk.file("app.sqlite").toStdString());
             w.session = sessionStorageReportingFailures(std::make_shared<SessionFileStorage>(std::move(file)),
                                                         &w.services.notifications());
             return w.session != nullptr;
         },
         [](Window &w, bool fails) {
             w.disk.setFull(fails);
             ++w.changes;
             return w.session->setValue("/w", "[\"" + w.change().toStdString() + "\"]").has_value() == !fails;
         },
         [](Window &w) { return w.disk.read("app.sqlite").contains(w.change().toUtf8()); }},
        {"settings", "Settings not saved", nullptr, SaveFailureNotice::Retry::nextChange, [](Window &) { return true; },
         [](Window &w, bool fails) {
             w.disk.setFull(fails);
             QSignalSpy ended(&w.services.settings(), &AppSettings::saveFinished);
             ++w.changes;
             w.services.settings().setValue(QStringLiteral("test.change%1").arg(w.changes), w.change());
             return waitUntil([&] { return !ended.isEmpty(); }) && ended.first().first().toString().isEmpty() == !fails;
         },
         // Every change so far, those made while the disk was full too.
         [](Window &w) {
             const QByteArray file = w.disk.read("settings.ini");
             for (int n = 1; n <= w.changes; ++n)
                 if (!file.contains(QStringLiteral("test.change%1=v%1").arg(n).toUtf8()))
                     return false;
             return true;
         }},
        {"workflow source", "Workflow source not saved", noSpace, SaveFailureNotice::Retry::userSaves,
         [](Window &w) {
             w.engine->answer("listWorkflows", R"({"workflows":[{"id":"deploy","name":"deploy",
                 "relativePath":".quenlark/workflows/deploy.tsx","status":"active"}]})");
             w.engine->answer("listRuns", R"({"runs":[]})");
             w.engine->answer("getWorkflowDAG", R"({"tasks":[{"nodeId":"say"}]})");
             w.engine->answer("readWorkflowSource", json("workflow").dump());
             auto *model = w.show<WorkflowsViewModel>(Kind::workflows);
             if (!model)
                 return false;
             QCoro::waitFor(model->loadWorkflows());
             model->requestSelect(QStringLiteral("deploy"));
             return waitUntil([&] { return model->detailLoadsRunning() == 0 && model->selectedWorkflow(); });
         },
         [](Window &w, bool fails) {
             auto *model = qobject_cast<WorkflowsViewModel *>(w.content.screenModel());
             answerSave(w, "saveWorkflowSource", fails, R"({"ok":true})");
             const int before = w.engine->count("saveWorkflowSource");
             ++w.changes;
             model->source()->setWorkflowSource(w.change());
             model->source()->saveAll();
             return waitUntil(
                 [&] { return w.engine->count("saveWorkflowSource") > before && !model->source()->isSaving(); });
         },
         [](Window &w) { return lastSaveSent(w, "saveWorkflowSource", "source"); }},
        {"prompt", "Prompt not saved", noSpace, SaveFailureNotice::Retry::userSaves,
         [](Window &w) {
             const json review = {{"id", "review"}, {"entryFile", ".quenlark/prompts/review.mdx"}, {"source", "Hi"}};
             w.engine->answer("listPrompts", json{{"prompts", {review}}}.dump());
             w.engine->answer("getPrompt", json{{"prompt", review}}.dump());
             w.engine->answer("discoverPromptProps", R"({"inputs":[]})");
             w.engine->answer("previewPrompt", json("Hi").dump());
             auto *model = w.show<PromptsViewModel>(Kind::prompts);
             if (!model)
                 return false;
             model->appear();
             if (!waitUntil([&] { return !model->isLoading() && !model->prompts().empty(); }))
                 return false;
             model->requestSelection(QStringLiteral("review"));
             return waitUntil([&] { return w.engine->count("discoverPromptProps") > 0; });
         },
         [](Window &w, bool fails) {
             auto *model = qobject_cast<PromptsViewModel *>(w.content.screenModel());
             answerSave(w, "updatePrompt", fails, R"({"ok":true})");
             const int before = w.engine->count("updatePrompt");
             ++w.changes;
             model->updateSource(w.change());
             model->save();
             return waitUntil(
                 [&] { return w.engine->count("updatePrompt") > before && !model->isSavingSelectedPrompt(); });
         },
         [](Window &w) { return lastSaveSent(w, "updatePrompt", "source"); }},
        {"ticket", "Ticket a not saved", noSpace, SaveFailureNotice::Retry::userSaves,
         [](Window &w) {
             w.engine->answer("listTickets", R"({"tickets":[{"id":"a","content":"A"}]})");
             auto *model = w.show<TicketsViewModel>(Kind::tickets);
             if (!model)
                 return false;
             model->appear();
             return waitUntil([&] { return !model->isLoading() && model->hasSelectedTicket(); });
         },
         [](Window &w, bool fails) {
             auto *model = qobject_cast<TicketsViewModel *>(w.content.screenModel());
             ++w.changes;
             answerSave(w, "updateTicket", fails, json{{"id", "a"}, {"content", w.change().toStdString()}}.dump());
             const int before = w.engine->count("updateTicket");
             model->setDetailContent(w.change());
             model->save();
             return waitUntil([&] { return w.engine->count("updateTicket") > before && !model->isSaving(); });
         },
         [](Window &w) { return lastSaveSent(w, "updateTicket", "content"); }},
    };

    for (const SaveKind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        Window w;
        ASSERT_TRUE(kind.open(w));
        const std::vector<GUIToast> &toasts = w.services.notifications().toasts();
        const std::size_t before = toasts.size();

        ASSERT_TRUE(kind.save(w, true));
        ASSERT_EQ(toasts.size(), before + 1);
        const GUIToast &toast = toasts.back();
        EXPECT_EQ(toast.title, QLatin1String(kind.title));
        EXPECT_EQ(toast.level, GUINotificationLevel::error);
        const QString retry = kind.retry == SaveFailureNotice::Retry::nextChange
                                  ? QStringLiteral("It is saved again with the next change.")
                                  : QStringLiteral("The edits are kept: save again to write them.");
        if (kind.reason)
            EXPECT_EQ(toast.message, QLatin1String(kind.reason) + QStringLiteral(". ") + retry);
        else
            EXPECT_TRUE(toast.message.endsWith(QStringLiteral(". ") + retry) && toast.message.size() > retry.size() + 2)
                << toast.message.toStdString();

        // Failing on: no second toast.
        ASSERT_TRUE(kind.save(w, true));
        EXPECT_EQ(toasts.size(), before + 1);
        // The next try writes it, quietly.
        ASSERT_TRUE(kind.save(w, false));
        EXPECT_TRUE(kind.written(w));
        EXPECT_EQ(toasts.size(), before + 1);
        // A new failure after a success is told again.
        ASSERT_TRUE(kind.save(w, true));
        EXPECT_EQ(toasts.size(), before + 2);
    }
}
