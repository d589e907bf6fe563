/*
 * Supplies the fakes that album and artist page tests run on: a download provider that answers
 * from settable containers, a music environment that hands it out beside a recording playback
 * service, and a fixture that builds a page state over both. A test fills the public fields, calls
 * open() to construct, mount and settle the state, then reads what the fakes recorded.
 */
#pragma once

#include "app/downloads/services/download_provider_actions.h"
#include "app/music/screens/music_detail_screen.h"
#include "tests/app/music/support/fake_music_service.h"
#include "tests/app/screens/list_pages/list_pages_fixture.h"

#include <QHash>
#include <QSet>

namespace zorvan::test {

// Downloads whose state and queue answers the test sets; each request is
// recorded in `calls`.
class AlbumDownloads : public DownloadProviderActions
{
public:
    QHash<QString, DownloadProgress> progress;
    QSet<QString> queueing;
    int queuedCount = 1;
    // When set, queueDownload records the call first and then throws, so a test can see both the
    // attempt and the failure.
    std::exception_ptr queueFailure;
    QStringList calls;

    bool canQueueDownloads() const override { return true; }
    std::optional<DownloadProgress> getProgress(const QString &key) const override
    {
        if (progress.contains(key))
            return progress.value(key);
        return std::nullopt;
    }
    bool isQueueing(const QString &key) const override { return queueing.contains(key); }
    // The rethrow happens inside a coroutine, so the exception is kept in the task and reaches the
    // caller when it awaits the result.
    QCoro::Task<int> queueDownload(MediaItem item, std::shared_ptr<MediaServerClient>, DownloadVersionConfig,
                                   DownloadQueueOptions) override
    {
        calls << QStringLiteral("queue ") + item.id();
        if (queueFailure)
            std::rethrow_exception(queueFailure);
        co_return int(queuedCount);
    }
    QCoro::Task<void> deleteDownload(QString key) override
    {
        calls << QStringLiteral("delete ") + key;
        co_return;
    }
};

// The music side of a page: the recording service, a server client for
// pages opened by id, and the downloads above (or none).
class FakeMusicDetailEnvironment : public MusicDetailEnvironment
{
public:
    MusicCaller musicCaller() override
    {
        // The callbacks capture this environment, so it must outlive the caller; `mounted` is read
        // at each call, and a test may change it midway.
        return MusicCaller{.service = &service,
                           .isMounted = [this] { return mounted; },
                           .isTv = [] { return false; },
                           .openArtistPage = [this](MediaItem artist) -> QCoro::Task<void> {
                               artistsOpened << artist.id();
                               co_return;
                           }};
    }
    // Null stands for a page without downloads.
    DownloadProviderActions *downloads() override { return withDownloads ? &albumDownloads : nullptr; }
    QCoro::Task<bool> confirmBackgroundDownload() override { co_return true; }

    FakeMusicPlaybackService service;
    AlbumDownloads albumDownloads;
    bool withDownloads = true;
    bool mounted = true;
    QStringList artistsOpened;
};

inline MediaItem musicItem(MediaKind kind, const QString &id, const MediaItem::Changes &fields)
{
    MediaItem item = MediaItem::create(MediaBackend::plex, id, kind, fields);
    // Only items that name no server get "s1", the one the fixture puts online.
    if (!item.serverId())
        item = item.copyWith({.serverId = QStringLiteral("s1")});
    return item;
}

// A page state over the two fake environments, with server "s1" online.
template <typename State>
struct MusicPageFixture
{
    MusicPageFixture() { page.lookup.servers.push_back(server); }

    // A later call replaces the earlier state, so the returned reference is good only until then.
    State &open(MediaItem item)
    {
        state = std::make_unique<State>(page, music, std::move(item));
        state->mount();
        settle(clock);
        return *state;
    }

    ManualClock clock;
    ScopedClock scoped{clock};
    std::shared_ptr<PageServer> server = std::make_shared<PageServer>(QStringLiteral("s1"));
    FakePageEnvironment page;
    FakeMusicDetailEnvironment music;
    // Declared last so that it is destroyed first, while the environments it was built over still
    // exist.
    std::unique_ptr<State> state;
};

} // namespace zorvan::test
