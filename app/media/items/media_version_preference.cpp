/*
 * Records which version was chosen and finds it again later. forVersion() stores three clues of
 * falling precision (id, signature, position), toJson() and fromJson() carry them through storage,
 * and resolveIndex() tries them in that order against the current list.
 */
#include "app/media/items/media_version_preference.h"

#include "app/utils/clock.h"
#include "app/utils/errors.h"

namespace zorvan {

MediaVersionPreference MediaVersionPreference::forVersion(const MediaVersion &version, int position)
{
    MediaVersionPreference p;
    // An empty id is left out, as it could not tell versions apart.
    if (!version.id.isEmpty())
        p.id = version.id;
    p.sig = version.signature();
    p.idx = position;
    p.at = appClock().nowMs();
    return p;
}

MediaVersionPreference MediaVersionPreference::fromJson(const Json &value)
{
    MediaVersionPreference p;
    if (value.is_number_integer()) {
        p.idx = int(value.get<qint64>());
        return p;
    }
    if (!value.is_object())
        return p;
    p.id = optionalTextMember(value, "id", "MediaVersionPreference");
    p.sig = optionalTextMember(value, "sig", "MediaVersionPreference");
    // An "idx" of another type is ignored and the position stays 0, whereas a wrongly typed "at"
    // throws.
    if (const auto idx = value.find("idx"); idx != value.end() && idx->is_number_integer())
        p.idx = int(idx->get<qint64>());
    if (const auto at = value.find("at"); at != value.end() && !at->is_null()) {
        if (!at->is_number_integer())
            throw FormatException(QStringLiteral("MediaVersionPreference: \"at\" is not an integer"));
        p.at = at->get<qint64>();
    }
    return p;
}

Json MediaVersionPreference::toJson() const
{
    Json out = Json::object();
    if (id)
        out["id"] = id->toStdString();
    if (sig)
        out["sig"] = sig->toStdString();
    // The position is written even when it is 0, unlike the optional members, which are left out
    // when absent.
    out["idx"] = idx;
    if (at)
        out["at"] = *at;
    return out;
}

std::optional<int> MediaVersionPreference::resolveIndex(const QList<MediaVersion> &versions) const
{
    if (versions.isEmpty())
        return std::nullopt;
    if (id && !id->isEmpty()) {
        for (qsizetype i = 0; i < versions.size(); ++i) {
            if (versions[i].id == *id)
                return int(i);
        }
    }
    if (sig && !sig->isEmpty()) {
        // With a single signature the match still loosens step by step, so a version sharing just
        // the resolution is preferred to the stored position.
        if (const auto found = MediaVersion::findMatchingIndex(versions, {*sig}))
            return found;
    }
    // The list may have shrunk: a stored 2 is refused when two versions remain.
    if (idx >= 0 && idx < versions.size())
        return idx;
    return std::nullopt;
}

} // namespace zorvan
