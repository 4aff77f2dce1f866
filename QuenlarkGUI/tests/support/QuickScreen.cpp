/*
 * Loads a QML screen into a QQuickView and drives it by object name. Construction loads, shows and
 * activates the window; lookups then walk the visual item tree, and clicks and keys go to the view
 * as test events. The waits keep Qt's event loop running, so bindings and layout can progress
 * meanwhile.
 */
#include "support/QuickScreen.h"

#include <QQmlEngine>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

namespace testsupport {

QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

bool effectivelyVisible(QQuickItem *item) {
    // A null item skips the loop and yields true, so check for null first, as shows does.
    for (QQuickItem *i = item; i; i = i->parentItem())
        if (!i->isVisible())
            return false;
    return true;
}

bool isShown(QQuickItem *root, const QString &name) {
    QQuickItem *item = findItem(root, name);
    return item && item->isVisible();
}

bool waitForWindowContent(QObject *window, int timeoutMs) {
    // A null window fails at once; one without a contentReady property reads as false until the
    // timeout.
    return window && QTest::qWaitFor([window] { return window->property("contentReady").toBool(); }, timeoutMs);
}

QuickScreen::QuickScreen(QObject *model, const QUrl &source, QSize size)
    : QuickScreen(QVariantMap{{QStringLiteral("viewModel"), QVariant::fromValue(model)}}, source, size) {}

QuickScreen::QuickScreen(const QVariantMap &properties, const QUrl &source, QSize size) {
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Must precede setSource, which creates the root object with these properties.
    view.setInitialProperties(properties);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(size);
    view.setSource(source);
    // After a failed load root stays null, which makes ready() false.
    if (view.status() != QQuickView::Ready)
        return;
    view.show();
    view.requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&view, 5000)) << "the screen's window never became active";
    root = view.rootObject();
}

QQuickItem *QuickScreen::item(const QString &name) const { return findItem(view.contentItem(), name); }

bool QuickScreen::shows(const QString &name) const {
    QQuickItem *found = item(name);
    return found && effectivelyVisible(found) && found->width() > 0;
}

bool QuickScreen::waitShows(const QString &name, int timeoutMs) const {
    return QTest::qWaitFor([&] { return shows(name); }, timeoutMs);
}

void QuickScreen::click(const QString &name) {
    // Polishing applies pending layout; without it the centre could come from old geometry. A
    // failed assertion leaves only this method, and the calling test goes on.
    ASSERT_TRUE(QQuickTest::qWaitForPolish(&view, 5000));
    QQuickItem *target = item(name);
    ASSERT_NE(target, nullptr) << name.toStdString();
    QTest::mouseClick(&view, Qt::LeftButton, {},
                      target->mapToScene({target->width() / 2, target->height() / 2}).toPoint());
}

void QuickScreen::key(Qt::Key key, Qt::KeyboardModifiers modifiers) { QTest::keyClick(&view, key, modifiers); }

} // namespace testsupport
