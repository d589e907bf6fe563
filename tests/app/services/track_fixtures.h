/*
 * Builds player tracks and server streams from short literal arguments, so that tests can write a
 * track list in one line. Player tracks carry text ids and server streams carry integer ids.
 * Fields without a parameter, such as the forced or external flags, keep their defaults and are
 * set by the test afterwards.
 */
#pragma once

#include "app/media/items/media_stream.h"
#include "app/mpv/player_types.h"

#include <optional>

namespace zorvan::test {

// A null pointer means the field is absent, while "" gives a present but empty string; the two are
// different inputs for the code under test.
inline std::optional<QString> text(const char *s)
{
    return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt;
}

// A player subtitle: id, language, codec, title.
inline SubtitleTrack sub(const char *id, const char *language = nullptr, const char *codec = nullptr,
                         const char *title = nullptr)
{
    // Designated initializers must follow the declaration order of the struct, so title is set
    // before language although the parameters run the other way.
    return SubtitleTrack{
            .id = QString::fromUtf8(id), .title = text(title), .language = text(language), .codec = text(codec)};
}

// The channel count comes before the title here, unlike in sub(), so a title needs a count or
// std::nullopt in front of it.
inline AudioTrack audio(const char *id, const char *language = nullptr, const char *codec = nullptr,
                        std::optional<qint64> channels = std::nullopt, const char *title = nullptr)
{
    return AudioTrack{.id = QString::fromUtf8(id),
                      .title = text(title),
                      .language = text(language),
                      .codec = text(codec),
                      .channels = channels};
}

// A server subtitle stream: id, languageCode, codec, title.
inline MediaSubtitleTrack stream(int id, const char *languageCode = nullptr, const char *codec = nullptr,
                                 const char *title = nullptr)
{
    return MediaSubtitleTrack{.id = id, .codec = text(codec), .languageCode = text(languageCode), .title = text(title)};
}

inline MediaAudioTrack audioStream(int id, const char *languageCode = nullptr, const char *codec = nullptr,
                                   std::optional<int> channels = std::nullopt, const char *title = nullptr)
{
    return MediaAudioTrack{.id = id,
                           .codec = text(codec),
                           .languageCode = text(languageCode),
                           .title = text(title),
                           .channels = channels};
}

} // namespace zorvan::test
