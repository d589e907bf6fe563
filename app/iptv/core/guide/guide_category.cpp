/*
 * Turns a guide category into its stored key, its visible label and its place in the picker. The
 * key is the identity that equality and hashing both rest on.
 */
#include "app/iptv/core/guide/guide_category.h"

#include "app/i18n/translations.h"
#include <QHashFunctions>

namespace zorvan {

QString GuideCategory::key() const
{
    switch (m_kind) {
    case Kind::favorites:
        return QStringLiteral("favorites");
    case Kind::recents:
        return QStringLiteral("recents");
    case Kind::provider:
        break;
    }
    // The prefix keeps a provider category whose id is "favorites" apart from the built-in one:
    // its key is "category:favorites".
    return QStringLiteral("category:") + m_categoryId;
}

// Favourites and recents take their label from the translations and ignore `categories`; a
// provider category shows the name of the first entry with its id.
QString GuideCategory::label(const i18n::Translations &texts, const QList<ChannelCategory> &categories) const
{
    switch (m_kind) {
    case Kind::favorites:
        return texts.liveTv()->favorites();
    case Kind::recents:
        return texts.iptv()->recents();
    case Kind::provider:
        break;
    }
    for (const ChannelCategory &category : categories) {
        if (category.id == m_categoryId)
            return category.name;
    }
    return QString();
}

QList<GuideCategory> GuideCategory::pickerList(const QList<ChannelCategory> &categories)
{
    QList<GuideCategory> list{favorites(), recents()};
    list.reserve(categories.size() + 2);
    for (const ChannelCategory &category : categories)
        list << provider(category.id);
    return list;
}

// Hashes the key because operator== compares keys; equal categories must hash alike for QHash and
// QSet to find them.
size_t qHash(const GuideCategory &value, size_t seed)
{
    return qHash(value.key(), seed);
}

} // namespace zorvan
