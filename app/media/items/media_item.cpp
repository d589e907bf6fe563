/*
 * Limits the fields of answered items and makes changed copies of them, for the Plex and Jellyfin
 * types that MediaItem wraps in a variant. The copies expand one shared field list through macros,
 * so a field added to that list reaches them. The limits name their fields by hand, so a new field
 * must be added there too. Limiting changes an item in place, while copyWith() leaves the original
 * untouched.
 */
#include "app/media/items/media_item.h"

#include "app/utils/answer_bounds.h"
#include "app/utils/outside_time.h"

namespace zorvan {

namespace {

void itemBoundName(std::optional<QString> &text)
{
    text = answer_bounds::cut(std::move(text), answer_bounds::kMaxNameLength);
}

void itemBoundText(std::optional<QString> &text)
{
    text = answer_bounds::cut(std::move(text), answer_bounds::kMaxTextLength);
}

// Drops entries from the tail and leaves an absent list absent. Only the count is limited, not
// what the entries contain. QList::resize() needs a default-constructible T even when it shrinks.
template <typename T>
void itemBoundEntries(std::optional<QList<T>> &list)
{
    if (list && list->size() > answer_bounds::kMaxNestedEntries)
        list->resize(answer_bounds::kMaxNestedEntries);
}

void itemBoundNames(std::optional<QStringList> &names, qsizetype length = answer_bounds::kMaxNameLength)
{
    // Shortening the list first means that only the names that stay are cut.
    itemBoundEntries(names);
    if (names) {
        for (QString &name : *names)
            name = answer_bounds::cut(std::move(name), length);
    }
}

// A template because the two item types are separate structs. It names only fields that both have;
// one found in a single type, such as `editionTitle`, goes in that type's overload.
template <typename Item>
void itemBoundFieldsOfBoth(Item &item)
{
    // The list holds pointers so that the loop changes the item's own fields; a list of values
    // would hold copies.
    for (std::optional<QString> *name :
         {&item.title, &item.titleSort, &item.originalTitle, &item.studio, &item.originallyAvailableAt,
          &item.contentRating, &item.parentTitle, &item.grandparentTitle, &item.libraryTitle, &item.audioLanguage,
          &item.serverName})
        itemBoundName(*name);
    for (std::optional<QString> *text :
         {&item.summary, &item.tagline, &item.parentThumbPath, &item.grandparentThumbPath, &item.grandparentArtPath,
          &item.thumbPath, &item.artPath, &item.clearLogoPath, &item.backgroundSquarePath})
        itemBoundText(*text);
    for (std::optional<QStringList> *names :
         {&item.genres, &item.directors, &item.writers, &item.producers, &item.countries, &item.collections,
          &item.labels, &item.styles, &item.moods})
        itemBoundNames(*names);
    // Paths can be longer than names, so these lists pass the text limit in place of the default.
    itemBoundNames(item.backdropPaths, answer_bounds::kMaxTextLength);
    itemBoundNames(item.grandparentBackdropPaths, answer_bounds::kMaxTextLength);
    itemBoundEntries(item.roles);
    if (item.roles) {
        for (MediaRole &role : *item.roles) {
            // `tag` is not optional, unlike the two fields below, so it calls cut() directly.
            role.tag = answer_bounds::cut(std::move(role.tag), answer_bounds::kMaxNameLength);
            itemBoundName(role.role);
            itemBoundText(role.thumbPath);
        }
    }
    itemBoundEntries(item.ratings);
    itemBoundEntries(item.mediaVersions);
    item.durationMs = outside_time::milliseconds(item.durationMs);
    item.viewOffsetMs = outside_time::milliseconds(item.viewOffsetMs);
    item.lastViewedAt = outside_time::epochSeconds(item.lastViewedAt);
    item.addedAt = outside_time::epochSeconds(item.addedAt);
    item.updatedAt = outside_time::epochSeconds(item.updatedAt);
}

} // namespace

void boundAnsweredItem(PlexMediaItem &item)
{
    itemBoundFieldsOfBoth(item);
    itemBoundName(item.editionTitle);
}

void boundAnsweredItem(JellyfinMediaItem &item)
{
    itemBoundFieldsOfBoth(item);
}

// Relies on locals called `changes` and `copy` wherever the field list is expanded.
#define ZORVAN_MI_APPLY(name, T) changes.name.applyTo(copy.name);
#define ZORVAN_MI_SPLIT_APPLY(name, P, J) changes.name.applyTo(copy.name);

PlexMediaItem PlexMediaItem::copyWith(const Changes &changes) const
{
    PlexMediaItem copy = *this;
    // The four macros stand for four groups of fields: those copyWith() leaves alone, those common
    // to both types, those of Plex only, and those that both have but that are declared per type.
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
    // The lambda takes its argument by value, so the edits land on a copy and the held item stays
    // as it is.
    return std::visit(
            [&](auto copy) -> MediaItem {
                // This body is compiled for both item types, so it applies the common group only.
                // Changes to the other groups need the concrete type's copyWith().
                ZORVAN_MEDIA_ITEM_FIELDS(ZORVAN_MI_NONE, ZORVAN_MI_APPLY, ZORVAN_MI_NONE, ZORVAN_MI_NONE)
                return MediaItem(std::move(copy));
            },
            *m_item);
}

MediaItem MediaItem::create(MediaBackend backend, const QString &id, MediaKind kind, const Changes &fields)
{
    const auto dialect = dialectOf(backend);
    // The presence of a dialect picks the Jellyfin type, and its absence picks Plex. Identity is
    // set at construction, and the given fields then go on through copyWith().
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
    // The name comes from backend() and not from the variant's type, so a Jellyfin item is tagged
    // according to its dialect.
    out["backend"] = std::string(enumNameView(backend()));
    // Decaying strips the const reference, which is needed to reach the type's static `fields`.
    std::visit([&](const auto &v) { writeJsonFields(v, std::decay_t<decltype(v)>::fields, out); }, *m_item);
    return out;
}

QString MediaItem::toString() const
{
    return std::visit(
            [](const auto &v) {
                using V = std::decay_t<decltype(v)>;
                // The length is passed explicitly, so the name needs no terminating zero.
                return QString::fromUtf16(V::typeName.data(), qsizetype(V::typeName.size())) + QLatin1Char('(')
                        + fieldsText(v, V::fields) + QLatin1Char(')');
            },
            *m_item);
}

} // namespace zorvan
