#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

// One audio track of the open file. Ids are libmpv's numbers as text,
// "carried" for a track carried from a previous item, "source:<stream id>" for
// a server stream presented before the player has tracks.
struct AudioTrack {
    QString id;
    std::optional<QString> title;
    std::optional<QString> language;
    std::optional<QString> codec;
    std::optional<int> channels;
    std::optional<int> sampleRate;
    std::optional<int> bitrate;
    bool isDefault = false;
    bool isForced = false;

    friend bool operator==(const AudioTrack &, const AudioTrack &) = default;
};

// One subtitle track, or "no": subtitles off.
struct SubtitleTrack {
    QString id;
    std::optional<QString> title;
    std::optional<QString> language;
    std::optional<QString> codec;
    bool isDefault = false;
    bool isForced = false;
    bool isExternal = false;
    bool isContainer = false;
    std::optional<QString> uri;

    friend bool operator==(const SubtitleTrack &, const SubtitleTrack &) = default;
};

struct Tracks {
    QList<AudioTrack> audio;
    QList<SubtitleTrack> subtitle;

    friend bool operator==(const Tracks &, const Tracks &) = default;
};

struct TrackSelection {
    std::optional<AudioTrack> audio;
    std::optional<SubtitleTrack> subtitle;
    std::optional<SubtitleTrack> secondarySubtitle;

    friend bool operator==(const TrackSelection &, const TrackSelection &) = default;
};

} // namespace zorvan
