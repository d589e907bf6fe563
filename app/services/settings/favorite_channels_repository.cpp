#include "app/services/settings/favorite_channels_repository.h"

#include "app/live_tv/core/live_tv_readers.h"
#include "app/services/services_log.h"
#include "app/services/settings/preference_services.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

QList<FavoriteChannel> SharedPreferencesFavoriteChannelsRepository::favoritesFromText(const QString &text,
                                                                                      const QString &key)
{
    QList<FavoriteChannel> favorites;
    if (text.isEmpty())
        return favorites;
    const std::optional<Json> list = tryParseJson(text);
    if (!list) {
        appLogger(lcPrefs()).warning(QStringLiteral("Stored favorite channels are not JSON; reading none for ") + key);
        return favorites;
    }
    if (!list->is_array())
        return favorites;
    try {
        for (const Json &entry : *list) {
            if (entry.is_object())
                favorites.append(favoriteChannelFromJson(entry));
        }
    } catch (const TypeError &) {
        appLogger(lcPrefs()).warning(QStringLiteral("Stored favorite channels do not read; reading none for ") + key,
                                     errorText(std::current_exception()));
        return {};
    }
    return favorites;
}

QString SharedPreferencesFavoriteChannelsRepository::textOf(const QList<FavoriteChannel> &favorites)
{
    Json list = Json::array();
    for (const FavoriteChannel &favorite : favorites)
        list.push_back(favoriteChannelToJson(favorite));
    return QString::fromStdString(list.dump());
}

QCoro::Task<QList<FavoriteChannel>> SharedPreferencesFavoriteChannelsRepository::read(QString key,
                                                                                      std::optional<QString> legacyKey)
{
    const std::shared_ptr<StorageService> store = co_await m_preferences.storage();
    std::optional<QString> text = store->readNullableString(key);
    if (!text && legacyKey) {
        if (std::optional<QString> legacy = store->readNullableString(*legacyKey)) {
            co_await store->writeString(key, *legacy);
            co_await store->removeKey(*legacyKey);
            text = std::move(legacy);
        }
    }
    co_return text ? favoritesFromText(*text, key) : QList<FavoriteChannel>();
}

QCoro::Task<void> SharedPreferencesFavoriteChannelsRepository::write(QString key, QList<FavoriteChannel> favorites)
{
    const std::shared_ptr<StorageService> store = co_await m_preferences.storage();
    co_await store->writeString(key, textOf(favorites));
}

} // namespace zorvan
