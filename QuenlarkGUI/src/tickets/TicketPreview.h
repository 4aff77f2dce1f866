#pragma once
// The one-line preview of a ticket row: the first sentence of its
// "## Summary" or "## Description" section, else its first plain line
// (headings, rules and metadata bullets such as "- Status: open" skipped),
// cut to the row's length with "...".

#include <QString>

namespace Quenlark {

// The preview of `text` in at most `maxLength` characters (4 when below 5).
QString ticketPreview(const QString &text, int maxLength);

// Whether the line is a metadata bullet: "- " and a key of one or two words
// before a colon.
bool isTicketMetadataBullet(const QString &line);

} // namespace Quenlark
