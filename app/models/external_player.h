#pragma once

#include "app/utils/enum_names.h"
#include "app/utils/json.h"

#include <QString>

#include <optional>
#include <span>

namespace zorvan {

enum class CustomPlayerType { urlScheme, command };

template <>
struct EnumNames<CustomPlayerType>
{
    static constexpr std::string_view type = "CustomPlayerType";
    static constexpr std::array<std::string_view, 2> names = {"urlScheme", "command"};
};

// A player that videos can be handed to instead of the built-in one: an entry
// of the known catalogue or one the user defined.
struct ExternalPlayer
{
    QString id;
    QString name;
    bool isCustom = false;
    std::optional<QString> customValue;
    std::optional<CustomPlayerType> customType;

    // Players are the same player when their ids are equal.
    friend bool operator==(const ExternalPlayer &a, const ExternalPlayer &b) { return a.id == b.id; }

    static ExternalPlayer custom(const QString &id, const QString &name, CustomPlayerType type, const QString &value);

    // {"id", "name", "isCustom": true (custom players only), "customValue" and
    // "customType" when set}.
    Json toJson() const;
    // The catalogue entry of "id" when there is one, else a custom player.
    // Throws std::invalid_argument when "id" (or, for a custom player, "name")
    // is missing or not text.
    static ExternalPlayer fromJson(const Json &json);
};

// The fixed catalogue of players the application knows.
class KnownPlayers
{
public:
    static const ExternalPlayer &systemDefault();
    static std::span<const ExternalPlayer> all();
    static std::optional<ExternalPlayer> findById(const QString &id);
};

} // namespace zorvan
