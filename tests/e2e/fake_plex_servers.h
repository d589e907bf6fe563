#pragma once

#include "tests/e2e/fake_media_library.h"
#include "tests/support/fake_plex_account_server.h"
#include "tests/support/fake_plex_server.h"

#include <QString>

#include <memory>
#include <optional>

namespace zorvan::e2e {

// The Plex side of zorvan_fake_servers: a Plex account (the PIN sign-in, the
// user, one admin Home user, resources listing one server) and that Plex
// Media Server, both on 127.0.0.1, over the library of the library file.
//
// The account answers over HTTPS with the test CA, whose certificate start()
// writes to `caPath`. A PIN is claimed on its third check: the first two
// answer it unclaimed. The server lists the library file's libraries as
// sections, their items as metadata, streams each item's file with byte
// ranges and keeps the view offsets and played marks the timeline reports and
// scrobbles leave. A music library ("CollectionType": "music") is a section
// of artists, whose albums and tracks it lists by the type asked for; a
// track's "lyrics" (LRC text) are a stream of its part, read by its key.
//
// With a "liveTv" object in the library file ({"provider": <guide provider
// identifier>, "dvr": <the DVR's record>, "channels": [<channel records>]})
// the server also has that DVR: its guide provider, the provider's channels,
// a guide of half-hour programmes "<call sign> <n>" on every channel from two
// hours before the request to six after it, and a discovery hub "On Now" of
// what airs, a scheduled recording of the first channel's next programme
// and a rule for its show. A channel tunes into a live session whose HLS playlist carries
// one segment, the file of the library's first item that has one. Without it
// the server has no tuner.
class PlexFakeServers : public MediaLibrary
{
public:
    PlexFakeServers(Json library, QString mediaDir, LineLog &log);
    ~PlexFakeServers();

    // Listens and writes {"event":"listening","url":<server>,"account":<account base>,"ca":<caPath>}.
    bool start(const QString &caPath, QString *error);

private:
    void setUpAccount();
    test::ScriptedResponse dispatch(const test::RecordedRequest &request);
    test::ScriptedResponse timeline(const test::RecordedRequest &request);
    // The answer of the live TV side, when the request is one of its.
    std::optional<test::ScriptedResponse> liveTv(const test::RecordedRequest &request);
    // The tune of a channel, the stream's decision, playlist and segment.
    std::optional<test::ScriptedResponse> liveStream(const test::RecordedRequest &request, const Json &channels);
    Json liveTvProgramme(const Json &channel, qint64 beginsAt, int index) const;
    Json metadata(const Item &item, bool withMedia) const;
    Json section(const Item &library, int key) const;
    QString sectionKeyOf(const QString &libraryId) const;
    QString libraryOfSection(const QString &key) const;
    int partIdOf(const Item &item) const;
    // What "/library/sections/<key>/all" lists: the library's own items, or
    // the artists, albums (of "artist.id") or tracks its "type" asks for.
    QList<const Item *> sectionItems(const QString &libraryId, const test::RecordedRequest &request) const;

    std::unique_ptr<test::FakePlexAccountServer> m_account;
    std::unique_ptr<test::FakePlexServer> m_server;
    int m_pinChecks = 0;
};

} // namespace zorvan::e2e
