#pragma once

#include "app/media/playback/live_tv_support.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

class PreferenceServices;

// Where a server client keeps favourite channels of its own: a list per key,
// in the user's order.
class FavoriteChannelsRepository
{
public:
    virtual ~FavoriteChannelsRepository() = default;

    // The favourites under `key`. When the key holds nothing and `legacyKey`
    // does, that list moves to `key` first (stored there, the legacy key removed).
    virtual QCoro::Task<QList<FavoriteChannel>> read(QString key, std::optional<QString> legacyKey) = 0;
    // Replaces the list under `key`.
    virtual QCoro::Task<void> write(QString key, QList<FavoriteChannel> favorites) = 0;
};

// The favourites as the text of a JSON array of favourite objects in the
// application's preference store. A stored text that is not such an array,
// or whose entries hold members of the wrong kind, reads as the empty list
// (with a warning), so one damaged value never blocks the user's changes.
// Opens the store on every call; UI thread only.
class SharedPreferencesFavoriteChannelsRepository final : public FavoriteChannelsRepository
{
public:
    explicit SharedPreferencesFavoriteChannelsRepository(PreferenceServices &preferences) : m_preferences(preferences)
    {}

    QCoro::Task<QList<FavoriteChannel>> read(QString key, std::optional<QString> legacyKey) override;
    QCoro::Task<void> write(QString key, QList<FavoriteChannel> favorites) override;

    // The favourites of a stored text by the rules above; `key` names it in the warning.
    static QList<FavoriteChannel> favoritesFromText(const QString &text, const QString &key);
    static QString textOf(const QList<FavoriteChannel> &favorites);

private:
    PreferenceServices &m_preferences;
};

} // namespace zorvan
