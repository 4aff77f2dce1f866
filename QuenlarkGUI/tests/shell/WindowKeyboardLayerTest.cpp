// The window's keyboard layer: keys reach the content model's navigation, the
// palette opens and closes, toasts go to the notifications it is given.
#include "shell/WindowKeyboardLayer.h"
#include "foundation/AppSettings.h"
#include "palette/CommandPaletteController.h"
#include "palette/KeyboardShortcutSettings.h"
#include "settings/AppNotifications.h"

#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

class FakeContent : public QObject {
    Q_OBJECT
public:
    QStringList calls;
public slots:
    bool navigate(const QString &caseName) {
        calls << QStringLiteral("navigate:") + caseName;
        return true;
    }
    void openTerminal(const QString &id) { calls << QStringLiteral("terminal:") + id; }
};

} // namespace

TEST(WindowKeyboardLayerTest, KeysPaletteAndNotices) {
    QTemporaryDir dir;
    AppSettings settings(dir.filePath(QStringLiteral("app.ini")));
    KeyboardShortcutSettings shortcuts(settings, nullptr);
    AppNotifications notifications(nullptr);
    WindowKeyboardLayer layer(shortcuts, settings, notifications);
    FakeContent content;
    layer.setContent(&content);

    QQuickWindow window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    layer.setWindow(&window);

    QTest::keyClick(&window, Qt::Key_G);
    QTest::keyClick(&window, Qt::Key_R);
    QTest::keyClick(&window, Qt::Key_G);
    QTest::keyClick(&window, Qt::Key_T);
    EXPECT_EQ(content.calls, (QStringList{"navigate:runs", "terminal:default"}));

    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(layer.palette()->visible());
    EXPECT_EQ(layer.palette()->palette()->query(), QStringLiteral(">"));
    layer.palette()->close();

    // A chord's notice becomes a toast.
    QTest::keyClick(&window, Qt::Key_B, Qt::MetaModifier);
    QTest::keyClick(&window, Qt::Key_Comma);
    ASSERT_EQ(notifications.toasts().size(), 1u);
    EXPECT_EQ(notifications.toasts()[0].title, QStringLiteral("Command Palette"));
    EXPECT_EQ(notifications.toasts()[0].message, QStringLiteral("Rename tab is not available yet."));

    // A key the window cannot perform yet is left alone.
    QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(content.calls.size(), 2);
}

#include "WindowKeyboardLayerTest.moc"
