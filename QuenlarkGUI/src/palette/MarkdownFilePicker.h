#pragma once
// MarkdownFilePicker: the window's "Open Markdown File" panel. `present`
// asks the window's QML dialog to open on a folder for one Markdown file; the
// dialog reports the outcome through `accept` or `cancel`. The completion runs
// only when a file was chosen, at most once; a newer request replaces an
// older one that has not ended (the older completion never runs). Main thread.

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace Quenlark {

class MarkdownFilePicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the main window")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QStringList nameFilters READ nameFilters CONSTANT)
    // The folder the dialog starts in.
    Q_PROPERTY(QUrl folder READ folder NOTIFY requestChanged)
    // A request is waiting for the dialog's outcome.
    Q_PROPERTY(bool active READ active NOTIFY requestChanged)

public:
    using Completion = std::function<void(const QUrl &file)>;

    using QObject::QObject;

    QString title() const { return QStringLiteral("Open Markdown File"); }
    QStringList nameFilters() const;
    QUrl folder() const { return m_folder; }
    bool active() const { return static_cast<bool>(m_completion); }

    void present(const QString &directory, Completion completion);
    // The dialog ended with a file chosen; an empty or non-local URL counts as none.
    Q_INVOKABLE void accept(const QUrl &file);
    Q_INVOKABLE void cancel();

signals:
    void requestChanged();

private:
    QUrl m_folder;
    Completion m_completion;
};

} // namespace Quenlark
