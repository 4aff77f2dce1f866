/*
 * Sets and looks up a request's header fields by name, ignoring case.
 */
#include "remote/HTTPTransport.h"

namespace Quenlark {

void HTTPRequest::setHeader(const QByteArray &name, const QByteArray &value) {
    // Setting "accept" after "Accept" leaves one entry, which moves to the end of the list.
    headers.removeIf([&](const auto &entry) { return entry.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

QByteArray HTTPRequest::header(const QByteArray &name) const {
    for (const auto &entry : headers)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    return {};
}

} // namespace Quenlark
