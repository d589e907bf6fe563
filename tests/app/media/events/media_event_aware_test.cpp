/*
 * Checks that a screen gets watch and deletion events for the items it shows, and for nothing
 * else. A test screen takes its subscriptions from two notifiers and notes what reaches its
 * handlers. The fixture sends one event through both notifiers and drains the event loop, because
 * delivery is queued, before it reads the notes. The selectors may change while the screen is
 * mounted, but the subscriptions exist just between mount and unmount.
 */
#include "app/media/events/media_event_aware.h"

#include "tests/app/mixins/noted_screen_state.h"
#include "tests/support/event_loop.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

// An item screen that follows the events of what it shows; the selectors are
// read afresh for every event.
class ItemScreen : public DeletionMirrorsWatchState<DeletionAware<WatchStateAware<test::NotedScreenState>>>
{
public:
    // The screen keeps references, so both notifiers must outlive it.
    ItemScreen(WatchStateNotifier &watch, DeletionNotifier &deletion) : m_watch(watch), m_deletion(deletion) {}

    // An unset selector does not filter: with these three at nullopt, an event for s2:9 still
    // arrives.
    std::optional<QSet<QString>> ids;
    std::optional<QSet<QString>> keys;
    std::optional<QString> server;
    QStringList seen;

protected:
    WatchStateNotifier &watchStateNotifier() override { return m_watch; }
    DeletionNotifier &deletionNotifier() override { return m_deletion; }
    std::optional<QSet<QString>> watchedIds() const override { return ids; }
    std::optional<QSet<QString>> watchedGlobalKeys() const override { return keys; }
    std::optional<QString> watchStateServerId() const override { return server; }
    void onWatchStateChanged(const WatchStateEvent &event) override { seen << QStringLiteral("watch ") + event.itemId; }
    void onDeletionEvent(const DeletionEvent &event) override { seen << QStringLiteral("deleted ") + event.itemId; }

private:
    WatchStateNotifier &m_watch;
    DeletionNotifier &m_deletion;
};

WatchStateEvent watchEvent(const char *server, const char *id, QStringList parents = {})
{
    WatchStateEvent e;
    e.serverId = QString::fromLatin1(server);
    e.itemId = QString::fromLatin1(id);
    // Global keys have the form server:item, for example s1:7, and the keys selector is compared
    // in that form.
    e.globalKey = e.serverId + QLatin1Char(':') + e.itemId;
    e.parents = std::move(parents);
    return e;
}

class MediaEventAwareTest : public testing::Test
{
protected:
    // The notifiers are declared before the screen so that they exist when it binds to them and
    // are destroyed after it.
    WatchStateNotifier watch;
    DeletionNotifier deletion;
    ItemScreen screen{watch, deletion};

    // Whether the screen took a watch event and a deletion of the same item.
    std::pair<bool, bool> delivered(const WatchStateEvent &event)
    {
        // Notes from an earlier event would otherwise count as a delivery of this one.
        screen.seen.clear();
        watch.notify(event);
        DeletionEvent gone{.itemId = event.itemId,
                           .globalKey = event.globalKey,
                           .serverId = event.serverId,
                           .parents = event.parents};
        deletion.notify(gone);
        // The handlers run in a later turn, so without draining the notes would still be empty
        // here.
        test::drainEvents();
        return {screen.seen.contains(QStringLiteral("watch ") + event.itemId),
                screen.seen.contains(QStringLiteral("deleted ") + event.itemId)};
    }
};

TEST_F(MediaEventAwareTest, BothSubscriptionsAskTheScreensSelectorsForEveryEvent)
{
    using Keys = std::optional<QSet<QString>>;
    struct Case
    {
        const char *name;
        std::optional<QString> server;
        Keys ids;
        Keys keys;
        WatchStateEvent event;
        bool delivered;
    };
    // In the last case the event's own key is s1:season, which is not selected. Its parent "show"
    // on server s1 gives s1:show, which is, so a change below a shown item still arrives.
    const QString s1 = QStringLiteral("s1");
    const Case cases[] = {
            {"nothing selected", std::nullopt, std::nullopt, std::nullopt, watchEvent("s2", "9"), true},
            {"another server, same id", s1, QSet{QStringLiteral("7")}, std::nullopt, watchEvent("s2", "7"), false},
            {"keys set: the id is not asked", std::nullopt, QSet{QStringLiteral("7")}, QSet{QStringLiteral("s1:8")},
             watchEvent("s1", "7"), false},
            {"season under a shown show", std::nullopt, std::nullopt, QSet{QStringLiteral("s1:show")},
             watchEvent("s1", "season", {QStringLiteral("show")}), true},
    };
    // Mounting once for the whole table means that selectors captured at subscription time would
    // fail the later cases.
    screen.mount();
    for (const Case &c : cases) {
        screen.server = c.server;
        screen.ids = c.ids;
        screen.keys = c.keys;
        EXPECT_EQ(delivered(c.event), std::pair(c.delivered, c.delivered)) << c.name;
    }
}

TEST_F(MediaEventAwareTest, SubscriptionsLiveFromInitToDisposeAndQueuedEventsOfAnUnmountedScreenAreDropped)
{
    EXPECT_EQ(delivered(watchEvent("s1", "7")), std::pair(false, false)) << "before init";
    screen.mount();
    EXPECT_EQ(watch.listenerCount(), 1u);
    EXPECT_EQ(deletion.listenerCount(), 1u);

    screen.seen.clear();
    watch.notify(watchEvent("s1", "7")); // queued for a later turn
    // The event is already queued at this point, so removing the listener is not enough: the
    // queued call must also notice that the screen is gone.
    screen.unmount();
    test::drainEvents();
    EXPECT_TRUE(screen.seen.isEmpty());
    EXPECT_EQ(watch.listenerCount(), 0u);
    EXPECT_EQ(deletion.listenerCount(), 0u);
    // The base screen's own init and dispose must still run, once each, beneath the subscription
    // layers.
    EXPECT_EQ(screen.log, (QStringList{QStringLiteral("base init"), QStringLiteral("base dispose")}));
}

} // namespace
} // namespace zorvan
