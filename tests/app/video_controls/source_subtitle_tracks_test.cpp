#include "app/video_controls/source_subtitle_tracks.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

MediaSubtitleTrack track(int id, const char *codec, bool external = false, std::optional<QString> key = std::nullopt,
                         bool usesExternalDelivery = false)
{
    MediaSubtitleTrack t;
    t.id = id;
    t.codec = QString::fromLatin1(codec);
    t.external = external;
    t.key = std::move(key);
    t.usesExternalDelivery = usesExternalDelivery;
    return t;
}

QList<int> trackIds(const QList<MediaSubtitleTrack> &tracks)
{
    QList<int> ids;
    for (const MediaSubtitleTrack &t : tracks)
        ids.append(t.id);
    return ids;
}

const QString kKey = QStringLiteral("/library/streams/9");

// One source with every kind of stream, in a fixed order.
const QList<MediaSubtitleTrack> &source()
{
    static const QList<MediaSubtitleTrack> tracks = {
            track(1, "subrip"), // embedded text
            track(2, "hdmv_pgs_subtitle"), // embedded image
            track(3, "srt", true, kKey), // a file of its own
            track(4, "srt", false, kKey), // its own key, not delivered apart
            track(5, "srt", false, kKey, true), // its own key, delivered apart by the server
            track(6, "pgs", true, kKey), // an image file of its own
            track(7, "xsub"), // embedded, a codec no server converts
            track(8, "eia_608", true, kKey), // a file of its own the server cannot convert
    };
    return tracks;
}

TEST(SelectableSourceSubtitleTracks, KeepsWhatThePlayerCanShowInTheSourcesOrder)
{
    struct Case
    {
        const char *name;
        bool transcoding;
        QSet<int> sidecars;
        QList<int> kept;
    };
    const Case cases[] = {
            {"direct play without sidecars", false, {}, {1, 2, 5, 7}},
            {"direct play, files opened as sidecars", false, {3, 8}, {1, 2, 3, 5, 7, 8}},
            {"transcoding without sidecars", true, {}, {1, 2, 5, 6}},
            {"transcoding, a sidecar of any codec", true, {3, 8}, {1, 2, 3, 5, 6, 8}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(trackIds(selectableSourceSubtitleTracks(source(), c.transcoding, c.sidecars)), c.kept) << c.name;
}

TEST(SelectableSourceSubtitleTracks, AnEmptyKeyIsNoKeyOfItsOwn)
{
    EXPECT_EQ(trackIds(selectableSourceSubtitleTracks({track(1, "srt", false, QString())}, false, {})), QList<int>{1});
    EXPECT_EQ(trackIds(selectableSourceSubtitleTracks({track(1, "srt", false, QString())}, true, {})), QList<int>{1});
}

} // namespace
