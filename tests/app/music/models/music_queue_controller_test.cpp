/*
 * Tests MusicQueueController by loading a queue, running a few operations and comparing the play
 * order, the cursor and the answer as one line of text. The cursor is a position in the play
 * order, which matches the insertion order until shuffle is turned on. A table covers single
 * operations, with describeQueue checking the invariants after each case. Two further tests cover
 * shuffled loads and removals while shuffled. Seeds are fixed before loading so that a shuffle
 * comes out the same on each run.
 */
#include "app/music/models/music_queue_controller.h"

#include "tests/support/media_items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace zorvan;

namespace {

// The id doubles as the title, and it is what the tests tell tracks apart by.
MediaItem queueTrack(const QString &id)
{
    return MediaItem::create(MediaBackend::plex, id, MediaKind::track, {.title = id});
}

// Tracks "t0" .. "t<n-1>".
QList<MediaItem> queueTracks(int n)
{
    QList<MediaItem> list;
    for (int i = 0; i < n; ++i)
        list << queueTrack(QStringLiteral("t%1").arg(i));
    return list;
}

// Keeps "no index" apart from index 0, which is a valid answer.
QString positionText(std::optional<int> value)
{
    return value ? QString::number(*value) : QStringLiteral("none");
}

// "<cursor> [<ids in play order>]", the invariants checked on the way.
QString describeQueue(const MusicQueueController &q)
{
    const QList<MediaItem> queue = q.queue();
    // The cursor is -1 exactly when the queue is empty. Otherwise it lies in 0 .. length - 1 and
    // current() is the entry at that position.
    EXPECT_EQ(q.cursor() == -1, q.isEmpty());
    EXPECT_EQ(q.length(), int(queue.size()));
    if (!q.isEmpty()) {
        EXPECT_GE(q.cursor(), 0);
        EXPECT_LT(q.cursor(), q.length());
        EXPECT_EQ(q.current()->id(), queue.at(q.cursor()).id());
    } else {
        EXPECT_FALSE(q.current());
    }
    return QStringLiteral("%1 [%2]").arg(q.cursor()).arg(test::idsOf(queue).join(u' '));
}

} // namespace

TEST(MusicQueueController, OperationsKeepThePlayOrderAndTheCursor)
{
    struct Case
    {
        const char *name;
        int count;
        // Without a value a filled queue starts at 0, as the row with one track shows.
        std::optional<int> start;
        // Runs the operation; answers what it returned ("" when nothing).
        std::function<QString(MusicQueueController &)> act;
        const char *expected; // "<answer> | <cursor> [<play order>]"
    };
    // For rows where load() alone is under test.
    const auto none = [](MusicQueueController &) { return QString(); };
    // Used mainly for removeAt, which answers true only when the current entry itself was removed.
    // With the cursor at 2 in t0 .. t4, removeAt(2) gives true and the cursor stays at 2, now on
    // t3. Removing the last entry while it is current has no successor, so the cursor steps back
    // from 4 to 3. False covers both a removal elsewhere and an index out of range.
    const auto boolText = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    const Case cases[] = {
            {"a start past the end clamps to the last", 5, 9, none, " | 4 [t0 t1 t2 t3 t4]"},
            {"a negative start clamps to the first", 5, -3, none, " | 0 [t0 t1 t2 t3 t4]"},
            {"an empty list has no cursor and nothing next or before", 0, std::nullopt,
             [](MusicQueueController &q) {
                 // With nothing loaded, itemAt(0) must answer null instead of reaching into the
                 // list.
                 return positionText(q.nextIndex()) + u' ' + positionText(q.previousIndex()) + u' '
                         + (q.itemAt(0) ? QStringLiteral("item") : QStringLiteral("none"));
             },
             "none none none | -1 []"},
            {"jumping out of range changes nothing", 3, 1,
             [](MusicQueueController &q) {
                 // 3 is the length, the first position past the end; -1 is the cursor of an empty
                 // queue and is no valid target either.
                 q.jumpTo(3);
                 q.jumpTo(-1);
                 return QString();
             },
             " | 1 [t0 t1 t2]"},
            {"moving the current entry 1 to 4 follows it", 5, 1,
             [](MusicQueueController &q) {
                 // The target is the position in the resulting list: t1 leaves 1, the others close
                 // up, and it ends at 4 with the cursor.
                 q.move(1, 4);
                 return QString();
             },
             " | 4 [t0 t2 t3 t4 t1]"},
            {"moving 0 to 3 over the cursor at 2 moves it back", 5, 2,
             [](MusicQueueController &q) {
                 // Taking t0 out shifts t2 from 2 to 1, and putting it back at 3 lies behind t2.
                 // The cursor becomes 1 and the current track stays the same.
                 q.move(0, 3);
                 return QString();
             },
             " | 1 [t1 t2 t3 t0 t4]"},
            {"moving 4 to 1 before the cursor at 2 moves it on", 5, 2,
             [](MusicQueueController &q) {
                 // The reverse: t4 goes in at 1 and pushes t2 from 2 to 3.
                 q.move(4, 1);
                 return QString();
             },
             " | 3 [t0 t4 t1 t2 t3]"},
            {"a move out of range or onto itself changes nothing", 3, 1,
             [](MusicQueueController &q) {
                 // With 3 entries the last valid target is 2. A target equal to the length is not
                 // taken as "append".
                 q.move(0, 3);
                 q.move(-1, 1);
                 q.move(2, 2);
                 return QString();
             },
             " | 1 [t0 t1 t2]"},
            {"addNext puts the tracks right after the cursor, in order", 5, 2,
             [](MusicQueueController &q) {
                 // The cursor is 2, so A and B land at 3 and 4 and the current track does not
                 // change.
                 q.addNext({queueTrack(QStringLiteral("A")), queueTrack(QStringLiteral("B"))});
                 return q.itemAt(3)->id() + u' ' + q.itemAt(4)->id();
             },
             "A B | 2 [t0 t1 t2 A B t3 t4]"},
            {"addNext on an empty queue makes the first current", 0, std::nullopt,
             [](MusicQueueController &q) {
                 q.addNext({queueTrack(QStringLiteral("A")), queueTrack(QStringLiteral("B"))});
                 return QString();
             },
             " | 0 [A B]"},
            {"addToEnd on an empty queue makes the first current", 0, std::nullopt,
             [](MusicQueueController &q) {
                 q.addToEnd({queueTrack(QStringLiteral("A")), queueTrack(QStringLiteral("B"))});
                 return QString();
             },
             " | 0 [A B]"},
            {"adding no tracks changes nothing", 0, std::nullopt,
             [](MusicQueueController &q) {
                 // Adding to an empty queue sets the cursor to 0, but an empty list must leave it
                 // at -1 because there is still no entry to point at.
                 q.addNext({});
                 q.addToEnd({});
                 return QString();
             },
             " | -1 []"},
            {"shuffle on and off on item 3 restores the order and keeps item 3", 6, 3,
             [](MusicQueueController &q) {
                 // Turning shuffle on brings the current track to the front, so the cursor goes
                 // from 3 to 0. The order of the others depends on the seed, so only the cursor
                 // and the current id are recorded.
                 q.toggleShuffle();
                 const QString during = QStringLiteral("%1 %2").arg(q.cursor()).arg(q.current()->id());
                 q.toggleShuffle();
                 return during;
             },
             "0 t3 | 3 [t0 t1 t2 t3 t4 t5]"},
            {"turning shuffle off returns inserted entries to their insertion place", 3, 0,
             [](MusicQueueController &q) {
                 q.toggleShuffle();
                 // While shuffled, A is next in the play order but goes to the end of the
                 // insertion order. Turning shuffle off therefore gives t0 t1 t2 A, not t0 A t1
                 // t2.
                 q.addNext({queueTrack(QStringLiteral("A"))});
                 q.toggleShuffle();
                 return QString();
             },
             " | 0 [t0 t1 t2 A]"},
            {"repeat one: automatic next is the cursor, a manual skip at the end has none", 5, 4,
             [](MusicQueueController &q) {
                 q.setRepeatMode(MusicRepeatMode::one);
                 // The argument true marks a skip by the user. At the last entry, 4, the automatic
                 // next repeats 4, while the skip ignores repeat one and finds nothing behind it.
                 const QString atEnd = positionText(q.nextIndex()) + u' ' + positionText(q.nextIndex(true));
                 q.jumpTo(0);
                 // From 0 there is nothing before, as repeat one does not wrap, and a skip goes on
                 // to 1.
                 return atEnd + u' ' + positionText(q.previousIndex()) + u' ' + positionText(q.nextIndex(true));
             },
             "4 none none 1 | 0 [t0 t1 t2 t3 t4]"},
            {"repeat all wraps both ways", 5, 4,
             [](MusicQueueController &q) {
                 q.setRepeatMode(MusicRepeatMode::all);
                 // From the last entry, 4, the next is 0; from 0 the previous is 4.
                 const QString next = positionText(q.nextIndex());
                 q.jumpTo(0);
                 return next + u' ' + positionText(q.previousIndex());
             },
             "0 4 | 0 [t0 t1 t2 t3 t4]"},
            {"repeat off stops at both ends", 3, 2,
             [](MusicQueueController &q) {
                 const QString next = positionText(q.nextIndex());
                 q.jumpTo(0);
                 return next + u' ' + positionText(q.previousIndex());
             },
             "none none | 0 [t0 t1 t2]"},
            {"one track under repeat all is both next and previous", 1, std::nullopt,
             [](MusicQueueController &q) {
                 q.setRepeatMode(MusicRepeatMode::all);
                 // Wrapping leads back to the same entry, so both answers are 0 and not "none".
                 return positionText(q.nextIndex()) + u' ' + positionText(q.previousIndex());
             },
             "0 0 | 0 [t0]"},
            {"removing the current last entry moves to the new last", 5, 4,
             [=](MusicQueueController &q) { return boolText(q.removeAt(4)); }, "true | 3 [t0 t1 t2 t3]"},
            {"removing the current entry moves on to the one after it", 5, 2,
             [=](MusicQueueController &q) { return boolText(q.removeAt(2)); }, "true | 2 [t0 t1 t3 t4]"},
            {"removing the only entry leaves no cursor", 1, std::nullopt,
             [=](MusicQueueController &q) { return boolText(q.removeAt(0)); }, "true | -1 []"},
            {"removing before the cursor moves it back", 5, 3,
             [=](MusicQueueController &q) { return boolText(q.removeAt(0)); }, "false | 2 [t1 t2 t3 t4]"},
            {"removing after the cursor keeps it", 5, 1,
             [=](MusicQueueController &q) { return boolText(q.removeAt(3)); }, "false | 1 [t0 t1 t2 t4]"},
            {"removing out of range changes nothing", 3, 1,
             [=](MusicQueueController &q) { return boolText(q.removeAt(3)) + boolText(q.removeAt(-1)); },
             "falsefalse | 1 [t0 t1 t2]"},
            {"clearUpcoming drops every entry after the cursor, duplicates too", 3, 1,
             [](MusicQueueController &q) {
                 // The queue becomes t0 t1 A t2 A A with the cursor at 1. Everything from position
                 // 2 on must go, whether or not an id occurs more than once.
                 q.addToEnd({queueTrack(QStringLiteral("A")), queueTrack(QStringLiteral("A"))});
                 q.addNext({queueTrack(QStringLiteral("A"))});
                 q.clearUpcoming();
                 return QString();
             },
             " | 1 [t0 t1]"},
            {"clearUpcoming at the last entry changes nothing", 3, 2,
             [](MusicQueueController &q) {
                 q.clearUpcoming();
                 return QString();
             },
             " | 2 [t0 t1 t2]"},
            {"clear empties the queue and keeps the repeat mode", 3, 1,
             [=](MusicQueueController &q) {
                 q.setRepeatMode(MusicRepeatMode::all);
                 q.toggleShuffle();
                 q.clear();
                 // clear() also turns shuffle off. The repeat mode is compared by its enum number,
                 // so renumbering MusicRepeatMode changes this row.
                 return QStringLiteral("%1 %2").arg(int(q.repeatMode())).arg(boolText(q.shuffled()));
             },
             "1 false | -1 []"},
    };
    for (const Case &c : cases) {
        MusicQueueController q;
        // Seeding has to come before any shuffle, and both load() and the operation may shuffle.
        q.seed(7);
        q.load(queueTracks(c.count), false, c.start);
        // Kept in a variable so that the operation is finished before describeQueue reads the
        // queue; within one expression the order of the two would not be fixed.
        const QString answer = c.act(q);
        EXPECT_EQ(answer + QStringLiteral(" | ") + describeQueue(q), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST(MusicQueueController, ShuffledLoadsPlayEveryTrackOnceAndKeepTheStartTrackFirst)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        MusicQueueController anchored;
        anchored.seed(seed);
        // With a start given, t5 is moved to the front and the cursor is 0, not 5.
        anchored.load(queueTracks(8), true, 5);
        EXPECT_TRUE(anchored.shuffled());
        EXPECT_EQ(anchored.cursor(), 0);
        EXPECT_EQ(anchored.current()->id(), QStringLiteral("t5")) << "seed " << seed;
        QStringList ids = test::idsOf(anchored.queue());
        // Sorted ids equal to t0 .. t7 mean that no track is lost or doubled. Text order matches
        // number order only up to ten tracks, since "t10" sorts before "t2".
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, test::idsOf(queueTracks(8)));

        MusicQueueController whole;
        whole.seed(seed);
        // Without a start no track is held at the front, yet the cursor still begins at 0.
        whole.load(queueTracks(8), true, std::nullopt);
        EXPECT_TRUE(whole.shuffled());
        EXPECT_EQ(whole.cursor(), 0);
        ids = test::idsOf(whole.queue());
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, test::idsOf(queueTracks(8)));
    }
    // Shuffling the whole list does not always keep the first track first.
    QSet<QString> firsts;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        MusicQueueController whole;
        whole.seed(seed);
        whole.load(queueTracks(8), true, std::nullopt);
        firsts.insert(whole.current()->id());
    }
    // If the first track were pinned, all 20 seeds would give t0 and the set would hold one id.
    EXPECT_GT(firsts.size(), 1);
}

TEST(MusicQueueController, RemovalsKeepTheOrderAPermutationOfTheTracks)
{
    MusicQueueController q;
    q.seed(3);
    // t2 is the start, so it sits at position 0 with the cursor. Positions 4 and 1 are both behind
    // it, which is why the removals answer false.
    q.load(queueTracks(6), true, 2);
    const QList<MediaItem> before = q.queue();
    const QString current = q.current()->id();
    // The higher position goes first, so that 1 still means the same entry afterwards. The copy
    // below is edited in the same order.
    EXPECT_FALSE(q.removeAt(4));
    EXPECT_FALSE(q.removeAt(1));
    EXPECT_EQ(q.current()->id(), current);
    QList<MediaItem> expected = before;
    expected.removeAt(4);
    expected.removeAt(1);
    EXPECT_EQ(test::idsOf(q.queue()), test::idsOf(expected));
    // Unshuffling still finds every remaining track at its insertion place.
    q.toggleShuffle();
    // For t0 .. t5 sorting by text gives the insertion order, with gaps where the two tracks were
    // removed. A stale index left in the play order would show up here as a missing or wrong
    // track.
    QStringList sorted = test::idsOf(expected);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(test::idsOf(q.queue()), sorted);
    // The position of t2 may change when the order is restored, but it must remain the current
    // track.
    EXPECT_EQ(q.current()->id(), current);
}
