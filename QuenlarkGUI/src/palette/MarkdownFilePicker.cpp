/*
 * Holds one pending file request for the dialog; a stored completion is what marks it as active.
 */
#include "palette/MarkdownFilePicker.h"

#include <utility>

namespace Quenlark {

QStringList MarkdownFilePicker::nameFilters() const { return {QStringLiteral("Markdown files (*.md *.markdown)")}; }

void MarkdownFilePicker::present(const QString &directory, Completion completion) {
    m_folder = QUrl::fromLocalFile(directory);
    m_completion = std::move(completion);
    emit requestChanged();
}

void MarkdownFilePicker::accept(const QUrl &file) {
    // Emptied before the signal and the call, so listeners see the request ended and a completion
    // may present a new one.
    Completion completion = std::exchange(m_completion, {});
    emit requestChanged();
    if (completion && file.isLocalFile() && !file.toLocalFile().isEmpty())
        completion(file);
}

void MarkdownFilePicker::cancel() {
    if (!m_completion)
        return;
    m_completion = {};
    emit requestChanged();
}

} // namespace Quenlark
