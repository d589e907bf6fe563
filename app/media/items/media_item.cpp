#include "app/media/items/media_item.h"

namespace zorvan {

#define ZORVAN_MI_APPLY(name, T) changes.name.applyTo(copy.name);
#define ZORVAN_MI_SPLIT_APPLY(name, P, J) changes.name.applyTo(copy.name);

PlexMediaItem PlexMediaItem::copyWith(const Changes &changes) const
{
    PlexMediaItem copy = *this;
    ZORVAN_MEDIA_ITEM_FIELDS(ZORVAN_MI_NONE, ZORVAN_MI_APPLY, ZORVAN_MI_APPLY, ZORVAN_MI_SPLIT_APPLY)
    return copy;
}

JellyfinMediaItem JellyfinMediaItem::copyWith(const Changes &changes) const
{
    JellyfinMediaItem copy = *this;
    ZORVAN_MEDIA_ITEM_FIELDS(ZORVAN_MI_NONE, ZORVAN_MI_APPLY, ZORVAN_MI_NONE, ZORVAN_MI_SPLIT_APPLY)
    return copy;
}

MediaItem MediaItem::copyWith(const Changes &changes) const
{
    return std::visit(
            [&](auto copy) -> MediaItem {
                ZORVAN_MEDIA_ITEM_FIELDS(ZORVAN_MI_NONE, ZORVAN_MI_APPLY, ZORVAN_MI_NONE, ZORVAN_MI_NONE)
                return MediaItem(std::move(copy));
            },
            *m_item);
}

MediaItem MediaItem::create(MediaBackend backend, const QString &id, MediaKind kind, const Changes &fields)
{
    const auto dialect = dialectOf(backend);
    const MediaItem empty = dialect ? MediaItem(JellyfinMediaItem{.dialect = *dialect, .id = id, .kind = kind})
                                    : MediaItem(PlexMediaItem{.id = id, .kind = kind});
    return empty.copyWith(fields);
}

MediaBackend MediaItem::backend() const
{
    if (const auto *jf = asJellyfin())
        return backendOf(jf->dialect);
    return MediaBackend::plex;
}

Json MediaItem::toJson() const
{
    Json out = Json::object();
    out["backend"] = std::string(enumNameView(backend()));
    std::visit([&](const auto &v) { writeJsonFields(v, std::decay_t<decltype(v)>::fields, out); }, *m_item);
    return out;
}

QString MediaItem::toString() const
{
    return std::visit(
            [](const auto &v) {
                using V = std::decay_t<decltype(v)>;
                return QString::fromUtf16(V::typeName.data(), qsizetype(V::typeName.size())) + QLatin1Char('(')
                        + fieldsText(v, V::fields) + QLatin1Char(')');
            },
            *m_item);
}

} // namespace zorvan
