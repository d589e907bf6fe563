#include "app/companion_remote/providers/companion_remote_receiver.h"

#include "app/services/playback/player_services_log.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

void CompanionRemoteReceiver::wire(const void *owner, Slots callbacks)
{
    m_owner = owner;
    m_slots = std::move(callbacks);
}

void CompanionRemoteReceiver::releaseIfOwner(const void *owner)
{
    if (m_owner != owner)
        return;
    m_owner = nullptr;
    m_slots = {};
}

bool CompanionRemoteReceiver::handleCommand(const QString &type, const QVariantMap &data)
{
    const auto run = [](const std::function<void()> &slot) {
        if (!slot)
            return false;
        slot();
        return true;
    };
    const std::pair<const char16_t *, const std::function<void()> *> player[] = {
            {u"stop", &playerHandlers.stop},
            {u"nextTrack", &playerHandlers.nextTrack},
            {u"previousTrack", &playerHandlers.previousTrack},
            {u"seekForward", &playerHandlers.seekForward},
            {u"seekBackward", &playerHandlers.seekBackward},
            {u"volumeUp", &playerHandlers.volumeUp},
            {u"volumeDown", &playerHandlers.volumeDown},
            {u"volumeMute", &playerHandlers.volumeMute},
            {u"subtitles", &playerHandlers.subtitles},
            {u"audioTracks", &playerHandlers.audioTracks},
            {u"fullscreen", &playerHandlers.fullscreen},
    };
    for (const auto &[name, handler] : player)
        if (type == QStringView(name))
            return run(*handler);
    if (type == u"skipIntro" || type == u"skipCredits" || type == u"volumeSet" || type == u"qualitySettings") {
        appLogger(lcPlayerServices())
                .warning(QStringLiteral("CompanionRemoteReceiver: Unhandled command type: ") + type);
        return false;
    }
    if (type == u"tabNext")
        return run(m_slots.tabNext);
    if (type == u"tabPrevious")
        return run(m_slots.tabPrevious);
    if (type == u"tabDiscover")
        return run(m_slots.tabDiscover);
    if (type == u"tabLibraries")
        return run(m_slots.tabLibraries);
    if (type == u"tabSearch")
        return run(m_slots.tabSearch);
    if (type == u"tabDownloads")
        return run(m_slots.tabDownloads);
    if (type == u"tabSettings")
        return run(m_slots.tabSettings);
    if (type == u"home")
        return run(m_slots.home);
    if (type == u"search") {
        if (!m_slots.search)
            return false;
        const QVariant query = data.value(QStringLiteral("query"));
        m_slots.search(query.typeId() == QMetaType::QString ? std::optional<QString>(query.toString()) : std::nullopt);
        return true;
    }
    return false;
}

} // namespace zorvan
