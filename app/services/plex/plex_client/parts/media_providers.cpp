#include "app/services/plex/plex_client/parts/media_providers.h"

namespace zorvan {

namespace {

const QString kLibraryProvider = QStringLiteral("com.plexapp.plugins.library");

} // namespace

PlexMediaProviders::PlexMediaProviders(PlexRequests &requests) : m_requests(requests) {}

QCoro::Task<void> PlexMediaProviders::load()
{
    PlexMediaProviderState state;
    try {
        state = co_await fetch();
    } catch (...) {
        appLogger(lcServers())
                .warning(QStringLiteral("Failed to fetch /media/providers, will fall back to /library/sections"),
                         errorText(std::current_exception()));
        state = {};
    }
    commit(std::move(state));
}

QCoro::Task<PlexMediaProviderState> PlexMediaProviders::fetch(std::optional<QMap<QString, QString>> headers)
{
    PlexGetOptions options;
    if (headers)
        options.headers = *headers;
    const MediaServerResponse response =
            co_await m_requests.getWithFailover(QStringLiteral("/media/providers"), options);
    PlexMediaProviderState state;
    const std::optional<JsonValue> container = plexMediaContainer(response);
    if (!container)
        co_return state;
    const JsonValue providers = container->member("MediaProvider");
    if (!providers.isList())
        co_return state;
    bool sawHomeEntry = false;
    providers.forEachElement([&](const JsonValue &provider) {
        if (!provider.isObject())
            return;
        const std::optional<QString> identifier = provider.member("identifier").text();
        const JsonValue features = provider.member("Feature");
        if (!identifier || !features.isList())
            return;
        if (*identifier == kLibraryProvider) {
            features.forEachElement([&](const JsonValue &feature) {
                const std::optional<QString> type = feature.member("type").text();
                if (type == QLatin1String("promoted") && !state.promotedHubKey)
                    state.promotedHubKey = feature.member("key").text();
                else if (type == QLatin1String("continuewatching") && !state.continueWatchingHubKey)
                    state.continueWatchingHubKey = feature.member("key").text();
                if (type != QLatin1String("content"))
                    return;
                feature.member("Directory").forEachElement([&](const JsonValue &entry) {
                    if (!entry.isObject())
                        return;
                    try {
                        const JsonValue id = entry.member("id");
                        if (id.isNull()) {
                            if (!sawHomeEntry) {
                                sawHomeEntry = true;
                                state.homeHubKey = entry.member("hubKey").text();
                            }
                            return;
                        }
                        if (entry.member("type").text() == QLatin1String("playlist"))
                            return;
                        const QString idText = json_view::textForm(id);
                        bool numeric = false;
                        idText.toLongLong(&numeric);
                        bool shared = false;
                        if (!numeric) {
                            if (!entry.member("key").text().value_or(QString()).startsWith(
                                        QLatin1String("/library/shared")))
                                return;
                            shared = true;
                        }
                        Json copy = json_view::toOwned(entry);
                        copy["key"] = idText.toStdString();
                        const PlexLibraryDto library = PlexLibraryDto::fromJson(copy);
                        state.libraries.append(
                                library.copyWith(m_requests.serverId(), m_requests.serverName(), shared));
                    } catch (...) {
                        appLogger(lcServers())
                                .warning(QStringLiteral("Failed to parse media provider directory entry"),
                                         errorText(std::current_exception()));
                    }
                });
            });
        }
        if (provider.member("protocols").text().value_or(QString()).contains(QLatin1String("livetv"))) {
            features.forEachElement([&](const JsonValue &feature) {
                const std::optional<QString> key = feature.member("key").text();
                if (feature.member("type").text() != QLatin1String("grid") || !key)
                    return;
                state.epgProviders.append({.gridEndpoint = *key, .identifier = *identifier});
                appLogger(lcServers())
                        .debug(QStringLiteral("Discovered EPG provider: %1 (grid: %2)").arg(*identifier, *key));
            });
        }
    });
    co_return state;
}

void PlexMediaProviders::commit(PlexMediaProviderState state)
{
    m_state = std::move(state);
    appLogger(lcServers())
            .debug(QStringLiteral("Media providers: %1 libraries, %2 EPG provider(s)")
                           .arg(m_state.libraries.size())
                           .arg(m_state.epgProviders.size()));
}

} // namespace zorvan
