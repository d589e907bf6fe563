#pragma once

#include "tests/e2e/fake_media_library.h"

#include <QList>
#include <QString>

#include <memory>

namespace zorvan::e2e {

// The TMDB side of zorvan_fake_servers: one HTTPS listener on 127.0.0.1 (the
// test CA) that is both the TMDB API and its image host, over the TMDB ids
// the library file's movies and shows carry ("ProviderIds": {"Tmdb": ..}).
//
// /3/trending/movie/week and /3/trending/tv/week answer "page" 1 to 5 of a
// weekly list of 20 ids a page: the library's ids in the reverse of the
// file's order (so the ranks differ from the order the server lists the
// items in), each after two ids no library holds, then more ids no library
// holds; a request
// without the key or the page gets 401. /3/movie/<id>/images and
// /3/tv/<id>/images list a German and an English logo for an id of the
// library and answer 404 for any other; the English logo's file
// (/t/p/original/logo-<media>-<id>.png) is a 400 by 120 orange picture.
class FakeTmdbServer
{
public:
    FakeTmdbServer(const MediaLibrary &library, QString apiKey, LineLog &log);
    ~FakeTmdbServer();

    // Listens and writes {"event":"listening-tmdb","url":<base>,"key":<key>,"ca":<caPath>},
    // the test CA's certificate in `caPath`.
    bool start(const QString &caPath, QString *error);

private:
    test::ScriptedResponse dispatch(const test::RecordedRequest &request) const;
    test::ScriptedResponse trending(const QList<int> &ids, const test::RecordedRequest &request) const;
    QString titleOf(int tmdbId) const;

    const MediaLibrary &m_library;
    QString m_apiKey;
    LineLog &m_log;
    QList<int> m_movies;
    QList<int> m_shows;
    std::unique_ptr<test::FakeHttpServer> m_server;
};

} // namespace zorvan::e2e
