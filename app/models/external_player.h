#pragma once

#include "app/utils/async/shared_future.h"
#include "app/utils/enum_names.h"
#include "app/utils/json.h"
#include "app/utils/platform/platform_probe.h"

#include <QProcessEnvironment>
#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zorvan {

enum class CustomPlayerType { urlScheme, command };

template <>
struct EnumNames<CustomPlayerType>
{
    static constexpr std::string_view type = "CustomPlayerType";
    static constexpr std::array<std::string_view, 2> names = {"urlScheme", "command"};
};

// What a player is launched through: the system's link handling (the
// application's URL launcher) and the environment the commands are looked
// up in.
struct ExternalLaunchEnvironment
{
    LinkOpener links;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

// How handing a video to an external player ended.
enum class ExternalLaunchOutcome {
    launched,
    notHandedOver, // the address could not be handed on (its playlist not written, or an unsafe address)
    notStarted, // the player did not start: not installed, or refused by the system
};

// A player that videos can be handed to instead of the built-in one: an entry
// of the known catalogue or one the user defined.
struct ExternalPlayer
{
    QString id;
    QString name;
    // The icon's asset path (".svg" or a bitmap); none: the generic icon.
    std::optional<QString> iconAsset;
    // Offered on this platform.
    bool isPlatformSupported = true;
    bool isCustom = false;
    std::optional<QString> customValue;
    std::optional<CustomPlayerType> customType;

    // Players are the same player when their ids are equal.
    friend bool operator==(const ExternalPlayer &a, const ExternalPlayer &b) { return a.id == b.id; }

    static ExternalPlayer custom(const QString &id, const QString &name, CustomPlayerType type, const QString &value);

    // Hands `url` to the player the way it takes it (a command, a URL scheme,
    // the system's handler, an Android intent); true when it was handed over.
    // Never throws.
    bool launch(const QString &url, const ExternalLaunchEnvironment &environment) const
    {
        return launchWithOutcome(url, environment) == ExternalLaunchOutcome::launched;
    }
    // The same, saying why a launch did not happen.
    ExternalLaunchOutcome launchWithOutcome(const QString &url, const ExternalLaunchEnvironment &environment) const;

    // {"id", "name", "isCustom": true (custom players only), "customValue" and
    // "customType" when set}.
    Json toJson() const;
    // The catalogue entry of "id" when there is one, else a custom player.
    // Throws FormatException when "id" (or, for a custom player, "name")
    // is missing or not text.
    static ExternalPlayer fromJson(const Json &json);
};

// The fixed catalogue of players the application knows (static), and the
// detection of which of them this system has (one per application, made
// over the system's probe and kept until exit). UI thread only.
class KnownPlayers
{
public:
    explicit KnownPlayers(std::shared_ptr<PlatformProbe> probe);

    static const ExternalPlayer &systemDefault();
    // Every entry in catalogue order, offered on this platform or not.
    static std::span<const ExternalPlayer> all();
    static std::optional<ExternalPlayer> findById(const QString &id);

    // The players of the catalogue offered on this platform that are
    // installed or cannot be detected, in catalogue order. The first call
    // starts the detection; every later one shares it (found once per run).
    // A probe that fails lists its player, logging "External player detection
    // failed for <id>; listing it anyway".
    SharedFuture<std::vector<ExternalPlayer>> getForCurrentPlatform();

private:
    std::shared_ptr<PlatformProbe> m_probe;
    std::optional<SharedFuture<std::vector<ExternalPlayer>>> m_detection;
};

} // namespace zorvan
