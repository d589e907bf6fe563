#pragma once

#include "app/iptv/core/models/iptv_models.h"

#include <QList>
#include <QString>

namespace zorvan {

namespace i18n {
class Translations;
}

// What the guide shows: the favourites or recents of every playlist, or one
// category of the playlist's provider. A category is what its key says: two
// are equal exactly when their keys are, and the key is the text the guide
// remembers per playlist ("favorites", "recents", "category:" + id).
class GuideCategory
{
public:
    enum class Kind { favorites, recents, provider };

    static GuideCategory favorites() { return GuideCategory(Kind::favorites, QString()); }
    static GuideCategory recents() { return GuideCategory(Kind::recents, QString()); }
    static GuideCategory provider(QString categoryId) { return GuideCategory(Kind::provider, std::move(categoryId)); }

    Kind kind() const { return m_kind; }
    // The provider's category id; empty for favourites and recents.
    const QString &categoryId() const { return m_categoryId; }
    QString key() const;
    // "Favorites", "Recents", or the name of the provider category in
    // `categories` ("" while it is not, or not yet, among them).
    QString label(const i18n::Translations &texts, const QList<ChannelCategory> &categories) const;

    // Favorites, Recents, then one per provider category in engine order.
    static QList<GuideCategory> pickerList(const QList<ChannelCategory> &categories);

    bool operator==(const GuideCategory &other) const { return key() == other.key(); }
    QString toString() const { return QStringLiteral("GuideCategory(") + key() + QLatin1Char(')'); }

private:
    GuideCategory(Kind kind, QString categoryId) : m_kind(kind), m_categoryId(std::move(categoryId)) {}

    Kind m_kind;
    QString m_categoryId;
};
size_t qHash(const GuideCategory &value, size_t seed = 0);

} // namespace zorvan
