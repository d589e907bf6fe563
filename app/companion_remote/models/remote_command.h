#pragma once

#include "app/utils/enum_traits.h"
#include "app/utils/errors.h"
#include "app/utils/export.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace zorvan {

// What one companion-remote command asks for. The index of a value is its
// code on the wire: the order never changes and new values only go at the end.
ZORVAN_ENUM(RemoteCommandType, dpadUp, dpadDown, dpadLeft, dpadRight, select, back, contextMenu, play, pause, playPause,
            stop, seekForward, seekBackward, nextTrack, previousTrack, skipIntro, skipCredits, volumeUp, volumeDown,
            volumeMute, volumeSet, tabNext, tabPrevious, tabDiscover, tabLibraries, tabSearch, tabDownloads,
            tabSettings, home, search, subtitles, audioTracks, qualitySettings, fullscreen, ping, pong, deviceInfo,
            disconnect, ack, syncState)

// The number of command types; a wire code outside 0..count-1 reads as ping.
inline constexpr int kRemoteCommandTypeCount = 40;

// Whether the receiving peer answers the command with an ack (every type but
// ping, pong, deviceInfo and ack).
APP_EXPORT bool isAcknowledgedRemoteCommand(RemoteCommandType type);

// One instruction or notice between two companion-remote peers, carried as
// JSON text {"t": <wire code>, "d": <data object or null>} inside an
// encrypted frame. An immutable value.
class APP_EXPORT RemoteCommand
{
public:
    explicit RemoteCommand(RemoteCommandType type, std::optional<QVariantMap> data = {});

    RemoteCommandType type() const { return m_type; }
    // The command's arguments ("query" of search, "playerActive" of
    // syncState, the four texts of deviceInfo); none for most commands.
    const std::optional<QVariantMap> &data() const { return m_data; }

    // The compact JSON text {"t":4,"d":null}.
    QByteArray encode() const;
    // Reads the JSON text of one object: "t" must be a number (truncated; a
    // code below 0 or above 39 gives ping without data), "d" an object, null
    // or absent. Throws FormatException for anything else (text that is not
    // a JSON object, a "t" that is not a number, a "d" of another kind).
    static RemoteCommand decode(const QByteArray &jsonObjectText);

    // "RemoteCommand(type: select, data: null)".
    QString toString() const;

    // Types equal and data deeply equal (map entries by key, lists in order).
    friend APP_EXPORT bool operator==(const RemoteCommand &a, const RemoteCommand &b);

private:
    RemoteCommandType m_type;
    std::optional<QVariantMap> m_data;
};

// From the type and the deep hash of the data: equal commands hash equally.
APP_EXPORT size_t qHash(const RemoteCommand &command, size_t seed = 0);

} // namespace zorvan
