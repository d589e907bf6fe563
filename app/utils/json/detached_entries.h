#pragma once

#include "app/utils/json/decoded_json.h"

#include <QByteArray>
#include <QList>

namespace zorvan::answer_bounds {

// The entries taken of an answer that held more, read anew from one document
// of their own: kept as they came, each would keep the whole answer alive
// (its text, and its parser's buffers of about fourteen times its size).
inline QList<JsonValue> detachedEntries(const QList<JsonValue> &entries)
{
    if (entries.isEmpty())
        return {};
    QByteArray text = "[";
    for (const JsonValue &entry : entries) {
        if (text.size() > 1)
            text += ',';
        text += entry.toJson();
    }
    text += ']';
    return DecodedJson::parse(text).list();
}

} // namespace zorvan::answer_bounds
