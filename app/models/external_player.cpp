#include "app/models/external_player.h"

#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/utils_log.h"
#include "app/utils/platform/external_launch.h"

#include <vector>

namespace zorvan {

namespace {

struct CatalogueEntry
{
    const char *id;
    const char *name;
    const char *iconAsset; // null: none
    bool offeredHere;
};

// The catalogue in the order every player list shows it.
constexpr CatalogueEntry kCatalogue[] = {
        {"system_default", "System Default", nullptr, true},
        {"vlc", "VLC", "assets/player_icons/vlc.svg", true},
        {"mpv", "mpv", "assets/player_icons/mpv.svg", true},
        {"iina", "IINA", "assets/player_icons/iina.png", false},
        {"mx_player", "MX Player", "assets/player_icons/mx_player.svg", false},
        {"just_player", "Just Player", "assets/player_icons/just_player.png", false},
        {"infuse", "Infuse", "assets/player_icons/infuse.png", false},
        {"potplayer", "PotPlayer", "assets/player_icons/potplayer.png", true},
        {"celluloid", "Celluloid", "assets/player_icons/celluloid.svg", true},
};

const std::vector<ExternalPlayer> &catalogue()
{
    static const std::vector<ExternalPlayer> players = [] {
        std::vector<ExternalPlayer> list;
        for (const CatalogueEntry &entry : kCatalogue) {
            ExternalPlayer player;
            player.id = QString::fromLatin1(entry.id);
            player.name = QString::fromLatin1(entry.name);
            if (entry.iconAsset)
                player.iconAsset = QString::fromLatin1(entry.iconAsset);
            player.isPlatformSupported = entry.offeredHere;
            list.push_back(std::move(player));
        }
        return list;
    }();
    return players;
}

// The Android packages a catalogue player is tried as, in order.
QStringList androidPackages(const QString &id)
{
    if (id == u"vlc")
        return {QStringLiteral("org.videolan.vlc")};
    if (id == u"mpv")
        return {QStringLiteral("is.xyz.mpv")};
    if (id == u"mx_player")
        return {QStringLiteral("com.mxtech.videoplayer.ad"), QStringLiteral("com.mxtech.videoplayer.pro")};
    if (id == u"just_player")
        return {QStringLiteral("com.brouken.player")};
    return {};
}

std::optional<QString> playerMemberText(const Json &json, const char *member)
{
    const auto it = json.find(member);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw FormatException(QStringLiteral("ExternalPlayer: member is not text: %1").arg(QLatin1String(member)));
    return fromStd(it->get<std::string>());
}

bool launchCatalogueEntry(const QString &id, const PlayerHandOver &handed, const ExternalLaunchEnvironment &env)
{
    if (id == u"system_default")
        return launchWithUrl(handed.link, env.links);
    if (id == u"vlc")
        return launchCommandCandidates(vlcCommandCandidates(env.environment), handed.argument);
    if (id == u"mpv")
        return launchCommand(QStringLiteral("mpv"), handed.argument);
    if (id == u"iina")
        return launchUrlScheme(QStringLiteral("iina://weblink?url="), handed.link, env.links);
    if (id == u"mx_player" || id == u"just_player")
        return launchAndroidIntent(handed.link, androidPackages(id), env.links);
    if (id == u"infuse")
        return launchUrlScheme(QStringLiteral("infuse://x-callback-url/play?url="), handed.link, env.links);
    if (id == u"potplayer") {
        if (launchUrlScheme(QStringLiteral("potplayer://"), handed.link, env.links))
            return true;
        return launchCommand(QStringLiteral("PotPlayerMini64"), handed.argument);
    }
    if (id == u"celluloid")
        return launchCommand(QStringLiteral("celluloid"), handed.argument);
    return false;
}

// Whether the player of `id` is on this system; none: it has no probe.
QCoro::Task<std::optional<bool>> probePlayer(std::shared_ptr<PlatformProbe> probe, QString id)
{
    if (id == u"vlc") {
        for (const QString &candidate : vlcCommandCandidates(probe->environment())) {
            if (candidate.contains(u'\\') && probe->fileExists(candidate))
                co_return true;
        }
        co_return probe->commandExists(QStringLiteral("vlc"));
    }
    if (id == u"mpv")
        co_return probe->commandExists(QStringLiteral("mpv"));
    if (id == u"potplayer") {
        const bool handled = co_await probe->hasUrlSchemeHandler(QStringLiteral("potplayer"));
        if (handled)
            co_return true;
        co_return probe->commandExists(QStringLiteral("PotPlayerMini64"));
    }
    if (id == u"celluloid")
        co_return probe->commandExists(QStringLiteral("celluloid"));
    co_return std::nullopt;
}

// probePlayer, a failure counted as present.
QCoro::Task<bool> guardedProbe(std::shared_ptr<PlatformProbe> probe, QString id)
{
    try {
        const std::optional<bool> present = co_await probePlayer(std::move(probe), id);
        co_return present.value_or(true);
    } catch (...) {
        appLogger(lcCore()).warning(
                QStringLiteral("External player detection failed for %1; listing it anyway").arg(id),
                errorText(std::current_exception()));
    }
    co_return true;
}

QCoro::Task<std::vector<ExternalPlayer>> detectPlayers(std::shared_ptr<PlatformProbe> probe)
{
    std::vector<ExternalPlayer> candidates;
    for (const ExternalPlayer &player : catalogue()) {
        if (player.isPlatformSupported)
            candidates.push_back(player);
    }
    // Every probe starts before the first is awaited.
    std::vector<QCoro::Task<bool>> probes;
    probes.reserve(candidates.size());
    for (const ExternalPlayer &player : candidates)
        probes.push_back(guardedProbe(probe, player.id));
    std::vector<ExternalPlayer> present;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const bool found = co_await std::move(probes[i]);
        if (found)
            present.push_back(candidates[i]);
    }
    co_return present;
}

} // namespace

ExternalPlayer ExternalPlayer::custom(const QString &id, const QString &name, CustomPlayerType type,
                                      const QString &value)
{
    ExternalPlayer player;
    player.id = id;
    player.name = name;
    player.isPlatformSupported = true;
    player.isCustom = true;
    player.customValue = value;
    player.customType = type;
    return player;
}

ExternalLaunchOutcome ExternalPlayer::launchWithOutcome(const QString &url,
                                                        const ExternalLaunchEnvironment &environment) const
{
    const auto started = [](bool ok) {
        return ok ? ExternalLaunchOutcome::launched : ExternalLaunchOutcome::notStarted;
    };
    try {
        const std::optional<PlayerHandOver> handed = handOverForPlayer(url);
        if (!handed)
            return ExternalLaunchOutcome::notHandedOver;
        if (!isCustom)
            return started(launchCatalogueEntry(id, *handed, environment));
        const QString value = customValue.value_or(QString());
        if (customType == CustomPlayerType::urlScheme)
            return started(launchUrlScheme(value, handed->link, environment.links));
        return started(launchCommand(value, handed->argument));
    } catch (...) {
        appLogger(lcCore()).warning(QStringLiteral("Failed to launch ") + name, errorText(std::current_exception()));
        return ExternalLaunchOutcome::notStarted;
    }
}

Json ExternalPlayer::toJson() const
{
    Json json{{"id", toStd(id)}, {"name", toStd(name)}};
    if (isCustom)
        json["isCustom"] = true;
    if (customValue)
        json["customValue"] = toStd(*customValue);
    if (customType)
        json["customType"] = toStd(enumName(*customType));
    return json;
}

ExternalPlayer ExternalPlayer::fromJson(const Json &json)
{
    if (!json.is_object())
        throw FormatException(QStringLiteral("ExternalPlayer: not an object"));
    const auto id = playerMemberText(json, "id");
    if (!id)
        throw FormatException(QStringLiteral("ExternalPlayer: missing id"));
    if (auto known = KnownPlayers::findById(*id))
        return *known;
    const auto name = playerMemberText(json, "name");
    if (!name)
        throw FormatException(QStringLiteral("ExternalPlayer: missing name"));
    const auto typeIt = json.find("customType");
    const auto type = typeIt != json.end() && typeIt->is_string()
            ? enumFromName<CustomPlayerType>(fromStd(typeIt->get<std::string>()))
            : std::nullopt;
    return custom(*id, *name, type.value_or(CustomPlayerType::command),
                  playerMemberText(json, "customValue").value_or(QString()));
}

KnownPlayers::KnownPlayers(std::shared_ptr<PlatformProbe> probe) : m_probe(std::move(probe)) {}

const ExternalPlayer &KnownPlayers::systemDefault()
{
    return catalogue().front();
}

std::span<const ExternalPlayer> KnownPlayers::all()
{
    return catalogue();
}

std::optional<ExternalPlayer> KnownPlayers::findById(const QString &id)
{
    for (const auto &player : catalogue()) {
        if (player.id == id)
            return player;
    }
    return std::nullopt;
}

SharedFuture<std::vector<ExternalPlayer>> KnownPlayers::getForCurrentPlatform()
{
    if (!m_detection)
        m_detection = share(detectPlayers(m_probe));
    return *m_detection;
}

} // namespace zorvan
