/*
 * Resolves a media item into a source the audio player can open. It reads the quality setting,
 * builds a playback source resolver for this one call from the borrowed services, awaits it, then
 * repacks the answer or throws when no URL came back. Failure texts go through one accessor, which
 * uses the given locale or an owned fallback.
 */
#include "app/music/services/music_source_resolver.h"

#include "app/composition/context/app_context.h"
#include "app/i18n/locale_settings.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/session_identifier.h"

namespace zorvan {

MusicSourceDependencies MusicSourceDependencies::over(AppContext &context)
{
    return MusicSourceDependencies{.clients = PlaybackClientLookup::over(context.serverManager()),
                                   .database = context.databaseOrNull(),
                                   .settings = context.preferences().settingsOrNull().get(),
                                   .locale = &context.localeSettings(),
                                   .caches = &context.apiCaches(),
                                   .downloadStorage = &context.downloadStorage()};
}

ServerMusicSourceResolver::ServerMusicSourceResolver(MusicSourceDependencies dependencies)
    : m_deps(std::move(dependencies))
{
    // texts() dereferences one of the two, so the fallback has to exist whenever locale is null.
    if (!m_deps.locale)
        m_englishOnly = std::make_unique<i18n::LocaleSettings>();
}

ServerMusicSourceResolver::~ServerMusicSourceResolver() = default;

const i18n::Translations &ServerMusicSourceResolver::texts() const
{
    return (m_deps.locale ? *m_deps.locale : *m_englishOnly).currentTranslations();
}

QCoro::Task<MusicSource> ServerMusicSourceResolver::resolve(MediaItem item)
{
    const AudioQualityPreset preset =
            m_deps.settings ? m_deps.settings->read(SettingsService::musicQualityPreset) : AudioQualityPreset::original;

    const i18n::Translations &table = texts();
    // The storage is handed on only together with the caches; caches without storage are still
    // passed.
    const bool withDownloads = m_deps.caches && m_deps.downloadStorage;
    PlaybackSourceResolver resolver(
            PlaybackSourceDependencies{.clients = m_deps.clients,
                                       .database = m_deps.database,
                                       .caches = m_deps.caches,
                                       .texts = &table,
                                       .downloadStorage = withDownloads ? m_deps.downloadStorage : nullptr});

    // The item is copied here because the failure message below still needs it after options has
    // been moved away.
    PlaybackInitializationOptions options{.item = item};
    options.selectedMediaIndex = 0;
    // This preset is fixed; the user's choice travels in audioQualityPreset alone.
    options.qualityPreset = QStringLiteral("original");
    options.audioQualityPreset = enumName(preset);
    options.sessionIdentifier = generateSessionIdentifier();
    options.transcodeSessionId = generateSessionIdentifier();

    const PlaybackContext context = co_await resolver.resolve(std::move(options), false);
    if (context.result.videoUrl.isEmpty()) {
        // A missing title and an empty one both end as an empty string, and the message then names
        // the track by its id.
        const QString title = item.title().value_or(QString());
        throw PlaybackException(texts().music()->noAudioUrl({.track = title.isEmpty() ? item.id() : title}),
                                PlaybackFailureReason::noPlayableSource);
    }

    // Stays unset when the resolver gave no headers; an empty header map gives a set but empty
    // list.
    std::optional<HttpHeaders> headers;
    if (context.streamHeaders) {
        HttpHeaders fields;
        for (auto it = context.streamHeaders->cbegin(); it != context.streamHeaders->cend(); ++it)
            fields.emplace_back(it.key(), it.value());
        headers = std::move(fields);
    }
    const PlaybackInitializationResult &result = context.result;
    // Empty id and method strings become nullopt, so a reader tests for presence and not for
    // emptiness.
    co_return MusicSource{
            .url = result.videoUrl,
            .headers = std::move(headers),
            .playSessionId =
                    result.playSessionId.isEmpty() ? std::nullopt : std::optional<QString>(result.playSessionId),
            .playMethod = result.playMethod.isEmpty() ? std::nullopt : std::optional<QString>(result.playMethod),
            .isLocalFile = result.isOffline,
            .mediaInfo = result.mediaInfo,
            .client = context.client};
}

} // namespace zorvan
