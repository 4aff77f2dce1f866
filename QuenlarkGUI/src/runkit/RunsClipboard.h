#pragma once
// RunsClipboard: replaces the clipboard's content with one plain text (the
// run status pill's "Copy Run ID"). Main thread.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace Quenlark {

class RunsClipboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE void setText(const QString &text);
};

} // namespace Quenlark
