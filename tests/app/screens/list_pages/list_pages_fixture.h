#pragma once

#include "app/focus/focus_manager.h"
#include "app/screens/lists/base_media_list_detail_screen.h"
#include "app/services/servers/provider_extensions.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "tests/app/widgets/hubs/browse_fixtures.h"
#include "tests/support/fake_media_server_client.h"

#include <QCoreApplication>
#include <QPointer>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace zorvan::test {

inline QString qs(const char *text)
{
    return QString::fromUtf8(text);
}

// A server for the list pages: each paged request is logged as
// "<what> <offset> <limit>"; members come from `children` by list id; the
// yes/no answers and failures are set per test.
class PageServer : public FakeMediaServerClient
{
public:
    using FakeMediaServerClientT::FakeMediaServerClientT;

    // The request is logged before enter() is awaited, so one that is held or fails there still
    // shows in `requests`. The log puts offset before count, the reverse of the parameters: count
    // 100 at offset 200 gives "collection 200 100". Members are looked up after the wait, and an
    // unknown id yields a page cut from an empty list.
    QCoro::Task<LibraryPage<MediaItem>> fetchCollectionPage(QString id, QString, QString, int count, int offset,
                                                            AbortController *) override
    {
        requests << QStringLiteral("collection %1 %2").arg(offset).arg(count);
        co_await enter(QStringLiteral("fetchCollectionPage"));
        co_return page(children.value(id), count, offset);
    }
    QCoro::Task<LibraryPage<MediaItem>> fetchPlaylistPage(QString id, int count, int offset, AbortController *) override
    {
        requests << QStringLiteral("playlist %1 %2").arg(offset).arg(count);
        co_await enter(QStringLiteral("fetchPlaylistPage"));
        co_return page(children.value(id), count, offset);
    }
    // Here the abort controller comes before count and offset. Both are plain ints, so a caller
    // that swaps them still compiles, and the log is where the mix-up would show.
    QCoro::Task<LibraryPage<MediaItem>> fetchPersonMediaPage(QString id, AbortController *, int count,
                                                             int offset) override
    {
        requests << QStringLiteral("person %1 %2").arg(offset).arg(count);
        co_await enter(QStringLiteral("fetchPersonMediaPage"));
        co_return page(children.value(id), count, offset);
    }
    QCoro::Task<LibraryPage<MediaItem>> fetchMoreHubItemsPage(QString key, int count, int offset,
                                                              AbortController *) override
    {
        requests << QStringLiteral("hub %1 %2").arg(offset).arg(count);
        co_await enter(QStringLiteral("fetchMoreHubItemsPage"));
        co_return page(children.value(key), count, offset);
    }
    // The unpaged form returns the whole list; its "hub all" entry tells it apart from the paged
    // calls in the log.
    QCoro::Task<QList<MediaItem>> fetchMoreHubItems(QString key) override
    {
        requests << QStringLiteral("hub all");
        co_await enter(QStringLiteral("fetchMoreHubItems"));
        co_return children.value(key);
    }
    QCoro::Task<QList<MediaSort>> fetchSortOptions(QString section, std::optional<QString>) override
    {
        requests << QStringLiteral("sorts ") + section;
        co_await enter(QStringLiteral("fetchSortOptions"));
        // Returns a copy, so the member keeps its options for the next request.
        co_return decltype(sorts)(sorts);
    }
    // A missing `previous` means the item goes to the front: moving item 3 there logs "move 3
    // after none to 0". The answer is read after enter(), so a test can still change moveAnswer
    // while the call is held.
    QCoro::Task<bool> movePlaylistItem(std::optional<MediaItem> previous, MediaItem moved, int newIndex,
                                       QString) override
    {
        requests << QStringLiteral("move %1 after %2 to %3")
                            .arg(moved.id(), previous ? previous->id() : QStringLiteral("none"))
                            .arg(newIndex);
        co_await enter(QStringLiteral("movePlaylistItem"));
        co_return bool(moveAnswer);
    }
    QCoro::Task<bool> removeFromPlaylist(MediaItem item, QString) override
    {
        requests << QStringLiteral("remove ") + item.id();
        co_await enter(QStringLiteral("removeFromPlaylist"));
        co_return bool(removeAnswer);
    }
    // Shares deleteAnswer with deletePlaylist(); the log entry shows which of the two was called.
    QCoro::Task<bool> deleteCollection(MediaItem) override
    {
        requests << QStringLiteral("delete collection");
        co_await enter(QStringLiteral("deleteCollection"));
        co_return bool(deleteAnswer);
    }
    QCoro::Task<bool> deletePlaylist(MediaPlaylist) override
    {
        requests << QStringLiteral("delete playlist");
        co_await enter(QStringLiteral("deletePlaylist"));
        co_return bool(deleteAnswer);
    }
    // Looks in `items`, not in the `children` lists that feed the pages. An id that is absent
    // gives an empty optional, which is an answer and not a failure.
    QCoro::Task<std::optional<MediaItem>> fetchItem(QString id) override
    {
        requests << QStringLiteral("item ") + id;
        co_await enter(QStringLiteral("fetchItem"));
        const auto found = items.constFind(id);
        if (found == items.constEnd())
            co_return std::nullopt;
        co_return std::optional<MediaItem>(found.value());
    }

    // Grows in call order and is not cleared here, so its size also tells a test how many requests
    // have been logged so far.
    QStringList requests;
    QList<MediaSort> sorts;
    bool moveAnswer = true;
    bool removeAnswer = true;
    bool deleteAnswer = true;
};

// Finds servers by a linear search in the order they were added: the first match wins if two share
// an id, and an unknown id gives null.
class FakeLookup : public ServerClientLookup
{
public:
    std::shared_ptr<MediaServerClient> client(const QString &serverId) const override
    {
        for (const auto &server : servers) {
            if (server->id == serverId)
                return server;
        }
        return nullptr;
    }
    std::shared_ptr<ManagedPlexClient> plexClient(const QString &) const override { return nullptr; }
    QStringList visibleOnlineServerIds() const override
    {
        QStringList ids;
        for (const auto &server : servers)
            ids << server->id;
        return ids;
    }
    // Shared with the test, which can go on changing a server's answers after a page has fetched
    // it.
    std::vector<std::shared_ptr<PageServer>> servers;
};

// Records what a page showed and asked; dialogs answer from `confirmAnswers`
// (true when empty), frames run when the test draws one.
class FakePageEnvironment : public DetailPageEnvironment
{
public:
    const i18n::Translations &texts() const override { return cardEnvironment.texts(); }
    const ServerClientLookup *servers() const override { return &lookup; }
    MediaCardEnvironment &cards() override { return cardEnvironment; }
    ListPageViewSettings viewSettings() const override { return view; }
    bool isKeyboardMode() const override { return keyboardMode; }
    // Actions are queued, not run, so a test can look at the state before the frame and then call
    // runFrames().
    void afterNextFrame(std::function<void()> action) override { frameActions.push_back(std::move(action)); }
    void showInfoSnackBar(const QString &text) override { infos << text; }
    void showSuccessSnackBar(const QString &text) override { successes << text; }
    void showErrorSnackBar(const QString &text) override { errors << text; }
    // Answers are used up from the front. With {false, true} the first dialog is declined, the
    // second accepted, and later ones fall back to true.
    QCoro::Task<bool> confirmDeletion(DeleteConfirmationRequest request) override
    {
        confirmations << request.title + QStringLiteral(" | ") + request.message;
        bool answer = true;
        if (!confirmAnswers.empty()) {
            answer = confirmAnswers.front();
            confirmAnswers.pop_front();
        }
        co_return answer;
    }
    void popPage(const QVariant &result) override { pops << result; }
    // The sheets shown, each open until closeSheet().
    QCoro::Task<void> showSheet(QString page, QObject *state) override
    {
        shownSheets << page;
        sheetState = state;
        // Each sheet gets a new promise. The copy in sheetClosed must share its state with this
        // one, because closeSheet() completes the copy while this coroutine waits on the future.
        // closeSheet() therefore ends the sheet shown last.
        const Promise<void> closed;
        sheetClosed = closed;
        const SharedFuture<void> future = closed.future();
        co_await future;
    }
    void closeSheet() override
    {
        ++sheetCloses;
        sheetClosed.setValue();
    }
    QCoro::Task<void> launchListPlayback(ListPlaybackRequest request) override
    {
        playbacks << (request.shuffle ? qs("shuffle") : qs("play"))
                        + (request.startItem ? QStringLiteral(" from ") + request.startItem->id() : QString());
        co_return;
    }
    // The parts are added in a fixed order, so a shuffled start at track 7 with items at hand
    // reads "audio shuffle from 7 preloaded".
    QCoro::Task<void> playAudioPlaylist(AudioPlaylistRequest request) override
    {
        playbacks << QStringLiteral("audio") + (request.shuffle ? qs(" shuffle") : QString())
                        + (request.startTrack ? QStringLiteral(" from ") + request.startTrack->id() : QString())
                        + (request.preloadedItems ? qs(" preloaded") : QString());
        co_return;
    }
    // Tests put keys of this shape into `rules`: server s1 and item c1 give "p1|s1:c1".
    QString syncRuleKeyFor(const QString &serverId, const QString &itemId) const override
    {
        return QStringLiteral("p1|") + serverId + QLatin1Char(':') + itemId;
    }
    // Answers from what the test put in `rules`; manageSyncRule() and removeSyncRule() log their
    // calls and leave the set as it was.
    bool hasSyncRule(const QString &key) const override { return rules.contains(key); }
    QCoro::Task<void> manageSyncRule(QString key, QString) override
    {
        ruleCalls << QStringLiteral("manage ") + key;
        co_return;
    }
    QCoro::Task<void> removeSyncRule(QString key, QString) override
    {
        ruleCalls << QStringLiteral("remove ") + key;
        co_return;
    }
    QCoro::Task<std::optional<QString>> downloadList(ListDownloadRequest request) override
    {
        ruleCalls << QStringLiteral("download %1 %2").arg(request.listKind).arg(request.items.size());
        if (!downloadOutcome)
            co_return std::nullopt;
        co_return QString(*downloadOutcome);
    }
    QCoro::Task<void> downloadPlaylist(std::shared_ptr<MediaServerClient>, MediaPlaylist playlist) override
    {
        ruleCalls << QStringLiteral("download playlist ") + playlist.id;
        co_return;
    }
    void notifyCollectionsChanged() override { ++collectionsChanged; }

    void runFrames()
    {
        // An action may queue another, which runs in the next round. The limit of four keeps an
        // action that queues itself again from looping forever; what is left stays queued.
        for (int round = 0; round < 4 && !frameActions.empty(); ++round) {
            // The queue is moved out first, so that actions queued during the round go into a
            // fresh vector and do not disturb the loop over this one.
            auto actions = std::move(frameActions);
            frameActions.clear();
            for (auto &action : actions)
                action();
        }
    }

    FakeLookup lookup;
    BrowseCardEnvironment cardEnvironment;
    ListPageViewSettings view;
    bool keyboardMode = true;
    std::vector<std::function<void()>> frameActions;
    QStringList infos, successes, errors, confirmations, playbacks, ruleCalls;
    std::deque<bool> confirmAnswers;
    QList<QVariant> pops;
    QSet<QString> rules;
    std::optional<QString> downloadOutcome;
    int collectionsChanged = 0;
    QStringList shownSheets;
    // Turns null by itself when the sheet's state object is destroyed.
    QPointer<QObject> sheetState;
    int sheetCloses = 0;
    Promise<void> sheetClosed;
};

// Ids run from "0" to count - 1 and match the titles, so an item's id gives its original position.
inline QList<MediaItem> numberedItems(int count, const QString &server = qs("s1"), MediaKind kind = MediaKind::movie)
{
    QList<MediaItem> items;
    for (int i = 0; i < count; ++i) {
        items << MediaItem::create(MediaBackend::plex, QString::number(i), kind,
                                   {.title = QStringLiteral("Item %1").arg(i), .serverId = server});
    }
    return items;
}

// Runs posted work and the app clock's due timers.
inline void settle(ManualClock &clock, qint64 ms = 0)
{
    // Work already posted runs first, so that timers it starts are in place before the clock
    // moves.
    QCoreApplication::processEvents();
    if (ms > 0)
        clock.advance(ms);
    // Handling one event can post another, so several passes let short chains of coroutines
    // finish.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace zorvan::test
