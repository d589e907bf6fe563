/*
 * Checks the filter that decides which media events reach a screen. The first test hands events
 * straight to the predicate with a scope made of callbacks for activity, server, ids and global
 * keys. The second subscribes through a notifier and changes the shown ids between events, which
 * shows that the scope is read anew and that cancelling ends delivery.
 */
#include "app/media/events/hierarchical_event_subscription.h"

#include "app/media/events/deletion_notifier.h"
#include "app/media/events/watch_state_notifier.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace zorvan;

namespace {

// An episode e1 of season s1 of show sh on `server`.
DeletionEvent deletion(const QString &server, const QString &item = QStringLiteral("e1"))
{
    DeletionEvent event;
    event.itemId = item;
    event.serverId = server;
    // Global keys join server and item, as in a:e1, while the parents below are bare ids. A parent
    // can match a key such as a:s1 only when combined with the event's server.
    event.globalKey = server + QLatin1Char(':') + item;
    event.parents = {QStringLiteral("s1"), QStringLiteral("sh")};
    return event;
}

using Keys = std::optional<QSet<QString>>;

} // namespace

TEST(HierarchicalEventFilter, KeepsOnlyEventsOfWhatTheScreenShows)
{
    struct Case
    {
        const char *name;
        DeletionEvent event;
        bool active;
        std::optional<QString> server;
        Keys ids;
        Keys keys;
        bool passes;
    };
    const QString a = QStringLiteral("a");
    // In these rows {} leaves an optional without a value, which means no filter, while
    // QSet<QString>{} is a filter that is present but empty and lets nothing through. When ids and
    // keys are both given, the keys alone count: e1 is among the ids, but a:e9 does not match, so
    // the event is dropped.
    const Case cases[] = {
            {"no item filter: everything of an active screen", deletion(a), true, {}, {}, {}, true},
            {"an inactive screen takes nothing", deletion(a), false, {}, {}, {}, false},
            {"another server is dropped though its id matches",
             deletion(QStringLiteral("b")),
             true,
             a,
             QSet<QString>{"e1"},
             {},
             false},
            {"the shown server passes", deletion(a), true, a, QSet<QString>{"e1"}, {}, true},
            {"a shown parent id matches", deletion(a), true, {}, QSet<QString>{"sh"}, {}, true},
            {"an id not shown", deletion(a), true, {}, QSet<QString>{"e2"}, {}, false},
            {"a shown parent's global key", deletion(a), true, {}, {}, QSet<QString>{"a:s1"}, true},
            {"a parent key of another server", deletion(a), true, {}, {}, QSet<QString>{"b:s1"}, false},
            {"keys decide over ids", deletion(a), true, {}, QSet<QString>{"e1"}, QSet<QString>{"a:e9"}, false},
            {"an empty key set shows nothing", deletion(a), true, {}, {}, QSet<QString>{}, false},
    };
    for (const Case &c : cases) {
        // The callbacks refer to the current case, so the scope must not outlive this pass of the
        // loop.
        const HierarchicalEventScope scope{.isActive = [&c] { return c.active; },
                                           .serverId = [&c] { return c.server; },
                                           .itemIds = [&c] { return c.ids; },
                                           .globalKeys = [&c] { return c.keys; }};
        EXPECT_EQ(hierarchicalEventConcerns(c.event, scope), c.passes) << c.name;
    }
    EXPECT_FALSE(hierarchicalEventConcerns(deletion(a), HierarchicalEventScope{})) << "no activity test: inactive";
}

TEST(HierarchicalEventFilter, AsksTheScreenAgainForEveryEventUntilCancelled)
{
    WatchStateNotifier notifier;
    QSet<QString> shown{QStringLiteral("e1")};
    QStringList received;
    // The callbacks hold references to received and shown, which are declared earlier and so
    // outlive the subscription.
    NotifierSubscription subscription = subscribeToHierarchicalEvents<WatchStateEvent>(
            notifier, [&received](const WatchStateEvent &event) { received << event.itemId; },
            {.isActive = [] { return true; }, .itemIds = [&shown] { return Keys(shown); }});
    // These events have no parents, so only the item's own id can match.
    auto event = [](const QString &item) {
        WatchStateEvent e;
        e.itemId = item;
        e.serverId = QStringLiteral("a");
        e.globalKey = QStringLiteral("a:") + item;
        return e;
    };
    notifier.notify(event(QStringLiteral("e1")));
    notifier.notify(event(QStringLiteral("e2")));
    // Delivers the first two events before the shown set changes, so that they are judged by the
    // old one.
    QCoreApplication::processEvents();
    shown = {QStringLiteral("e2")};
    notifier.notify(event(QStringLiteral("e1")));
    notifier.notify(event(QStringLiteral("e2")));
    QCoreApplication::processEvents();
    // The first round lets e1 through and the second e2. A set read once at subscription would
    // have given e1 twice.
    EXPECT_EQ(received, (QStringList{"e1", "e2"}));

    subscription.cancel();
    // e2 is still shown, so nothing but the cancellation can keep this event out.
    notifier.notify(event(QStringLiteral("e2")));
    QCoreApplication::processEvents();
    EXPECT_EQ(received.size(), 2);
    // The listener must be gone from the notifier, not merely silent.
    EXPECT_EQ(notifier.listenerCount(), 0u);
}
