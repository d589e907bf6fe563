// A catalog entry's detail state over scripted sources and a scripted library
// lookup: the detail load, the library copies of both match passes with the
// focus kept on its copy, the watchlist, request and trailer actions, the
// external addresses the page may open, and the library rows' labels and keys.

#include "app/catalog/screens/catalog_item_detail_state.h"
#include "app/catalog/services/catalog_source.h"
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/i18n/locale_settings.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "app/utils/enum_names.h"
#include "app/utils/errors.h"
#include "app/widgets/dialogs/update_notice.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"

#include <QAbstractItemModelTester>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::catalog_item_detail_state_tests {

// A source whose detail answers wait for the test and whose watchlist is a
// set of canonical keys, changed at once and put back when the service refuses.
class DetailSource final : public CatalogSource
{
public:
    // The flag only decides what supportsWatchlist() reports; the request server in these tests is
    // created with it off.
    explicit DetailSource(CatalogSourceId id, bool watchlist = true) : m_id(id), m_watchlist(watchlist) {}

    CatalogSourceId id() const override { return m_id; }
    QString displayName() const override { return enumName(m_id); }
    QList<CatalogRowId> supportedRows() const override { return {}; }
    QCoro::Task<CatalogPage> fetchRow(CatalogRowId, int, int) override { co_return CatalogPage(); }
    QCoro::Task<QList<CatalogItem>> search(QString) override { co_return QList<CatalogItem>(); }
    QCoro::Task<CatalogDetail> fetchDetail(CatalogItem item) override
    {
        // Noted before the wait, so a test can see that the detail was asked for while the answer
        // is still open. The key reads like "movie/trakt:12".
        detailAsks << item.identityKey();
        // The local keeps waiting on the promise that was current at the time of the call, even
        // after a test has put a new one in its place.
        const SharedFuture<CatalogDetail> answer = detail.future();
        co_return co_await answer;
    }
    QCoro::Task<std::optional<CatalogItemIds>> resolveItemIds(MediaKind, ExternalIds) override
    {
        co_return std::nullopt;
    }
    void dispose() override { m_changes.dispose(); }
    WatchlistChangeNotifier &watchlistChanges() override { return m_changes; }
    bool supportsWatchlist() const override { return m_watchlist; }
    // Counts the call and finishes at once, but leaves the loaded flag alone. Membership therefore
    // stays unknown until the test itself says otherwise.
    QCoro::Task<void> ensureWatchlistLoaded() override
    {
        ++loads;
        co_return;
    }
    std::optional<bool> isOnWatchlist(MediaKind, const CatalogItemIds &ids) const override
    {
        // No value means the snapshot is not there yet, which the page must treat differently from
        // "not on the list".
        if (!loaded)
            return std::nullopt;
        return listed.contains(ids.canonicalKey().value_or(QString()));
    }
    QCoro::Task<void> addToWatchlist(MediaKind, CatalogItemIds ids) override
    {
        // Hands back the task of mutate() without being a coroutine itself. The key is passed by
        // value, so it lives in that coroutine's frame after the ids here are gone.
        return mutate(ids.canonicalKey().value_or(QString()), true);
    }
    QCoro::Task<void> removeFromWatchlist(MediaKind, CatalogItemIds ids) override
    {
        return mutate(ids.canonicalKey().value_or(QString()), false);
    }

    Promise<CatalogDetail> detail;
    QStringList detailAsks;
    bool loaded = true;
    QSet<QString> listed;
    int loads = 0;
    QStringList mutations;
    // While set, a change waits for it.
    std::optional<Promise<void>> gate;
    // Read after the gate opens, at the point where a real service would give its answer.
    bool refuse = false;

private:
    // Plays an optimistic change: list it, tell the listeners, wait for the gate if there is one,
    // then either keep it or put the old list back and throw.
    QCoro::Task<void> mutate(QString key, bool add)
    {
        mutations << (add ? QStringLiteral("add ") : QStringLiteral("remove ")) + key;
        // A copy of the whole list, which suits one change at a time; restoring it undoes whatever
        // happened since.
        const QSet<QString> before = listed;
        if (add)
            listed.insert(key);
        else
            listed.remove(key);
        // Told before the wait, which is what lets the page show the new label while the service
        // has not answered.
        m_changes.notify();
        // A copy of the gate, because the test may reset the member while this coroutine is still
        // suspended on it.
        const std::optional<Promise<void>> waitFor = gate;
        if (waitFor)
            co_await waitFor->future();
        if (refuse) {
            // The old list is back and announced before the error leaves, so by the time the page
            // reports the failure its label is right again.
            listed = before;
            m_changes.notify();
            throw StateError(QStringLiteral("the service refused"));
        }
    }

    CatalogSourceId m_id;
    bool m_watchlist;
    WatchlistChangeNotifier m_changes;
};

// Opens nothing: records what it was asked, answering as told.
struct RecordingUrlLauncher final : UrlLauncher
{
    QList<QUrl> opened;
    // The two flags stand for two ways to fail: answer set to false is a launcher that declines,
    // while fail makes it throw.
    bool answer = true;
    bool fail = false;
    bool canLaunch(const QUrl &) override { return true; }
    bool launch(const QUrl &url) override
    {
        // An address is not recorded when the launcher throws, but it is when it merely answers
        // false.
        if (fail)
            throw StateError(QStringLiteral("no browser"));
        opened << url;
        return answer;
    }
};

// Answers from public fields read at the time of each call, so a test may change them while the
// page is open, and records what the page asks of it.
class RecordingEnvironment final : public CatalogItemDetailEnvironment
{
public:
    const i18n::Translations &texts() const override { return locale.currentTranslations(); }
    QList<std::shared_ptr<CatalogSource>> connectedSources() const override { return sources; }
    std::shared_ptr<CatalogSource> watchlistSourceFor(const CatalogItem &) const override { return watchlist; }
    std::shared_ptr<CatalogSource> requestSourceFor(MediaKind kind) const override
    {
        // Two things have to hold for a request source: the kind is among the permitted ones and a
        // source is bound. Otherwise the result is null.
        return requestKinds.contains(kind) ? request : nullptr;
    }
    QCoro::Task<QList<MediaItem>> matchLibrary(CatalogItem item) override
    {
        // Records which ids were searched for, for example "tmdb:949,trakt:12", so a test can tell
        // the two passes apart.
        matchAsks << item.ids.allKeys().join(QLatin1Char(','));
        Promise<QList<MediaItem>> answer;
        // Each call gets its own promise, and its place in the queue is the number of the pass.
        // The stored copy and the local share one answer, so completing the copy wakes this
        // coroutine.
        matchAnswers.push_back(answer);
        const SharedFuture<QList<MediaItem>> future = answer.future();
        co_return co_await future;
    }
    UrlLauncher &urlLauncher() override { return launcher; }
    FrameScheduler *frames() const override { return frameScheduler; }
    void showErrorSnackBar(const QString &text) override { snackBars << text; }
    QCoro::Task<void> showRequestSheet(std::shared_ptr<CatalogSource> source, MediaKind kind, QString title,
                                       qint64 tmdbId) override
    {
        // Source, kind, title and TMDB id in one line, for example "seerr movie Heat 949".
        requestSheets << QStringLiteral("%1 %2 %3 %4").arg(enumName(source->id()), enumName(kind), title).arg(tmdbId);
        co_return;
    }
    QCoro::Task<void> openLibraryItem(MediaItem item) override
    {
        // The key joins the server and the item id, as in "s1:x".
        openedItems << item.globalKey();
        co_return;
    }
    bool consumeHandledBack() override { return backHandled; }
    void closePage() override { ++closes; }

    i18n::LocaleSettings locale;
    QList<std::shared_ptr<CatalogSource>> sources;
    std::shared_ptr<CatalogSource> watchlist;
    std::shared_ptr<CatalogSource> request;
    QList<MediaKind> requestKinds;
    QStringList matchAsks;
    std::deque<Promise<QList<MediaItem>>> matchAnswers;
    RecordingUrlLauncher launcher;
    // Not owned. The fixture points it at its own scheduler, so frames advance when a test draws
    // one.
    FrameScheduler *frameScheduler = nullptr;
    QStringList snackBars;
    QStringList requestSheets;
    QStringList openedItems;
    bool backHandled = false;
    int closes = 0;
};

// The standard entry, known by a Trakt id alone unless a test passes more. An id that the detail
// adds later is what sets off a second library match.
CatalogItem traktMovie(CatalogItemIds ids = {.trakt = 12})
{
    return CatalogItem{
            .source = CatalogSourceId::trakt, .kind = MediaKind::movie, .title = QStringLiteral("Heat"), .ids = ids};
}

// The id and the resolution are both the height as text, so two versions of equal height also
// share an id.
MediaVersion version(int height)
{
    MediaVersion v;
    v.id = QString::number(height);
    v.height = height;
    v.videoResolution = QString::number(height);
    return v;
}

// The server name is the id in capitals, "s1" becoming "S1". Without a height the copy has no
// versions at all, and with an empty library it has no library title, which the naming test uses
// for its fallbacks.
MediaItem libraryCopy(const QString &server, const QString &id, std::optional<int> height,
                      MediaBackend backend = MediaBackend::plex,
                      std::optional<QString> library = QStringLiteral("Films"))
{
    MediaItem::Changes fields;
    fields.serverId = server;
    fields.serverName = server.toUpper();
    fields.libraryTitle = library;
    if (height)
        fields.mediaVersions = QList<MediaVersion>{version(*height)};
    return MediaItem::create(backend, id, MediaKind::movie, fields);
}

// Keeps the order of the items, so a comparison checks the sorting as well as the contents.
QStringList keysOf(const QList<MediaItem> &items)
{
    QStringList keys;
    for (const MediaItem &item : items)
        keys << item.globalKey();
    return keys;
}

class CatalogItemDetailStateTest : public ::testing::Test
{
protected:
    // One source serves both the detail and the watchlist. The log is cleared so that logged()
    // sees just what this test writes.
    CatalogItemDetailStateTest()
    {
        env.sources = {trakt};
        env.watchlist = trakt;
        env.frameScheduler = &frames;
        MemoryLogOutput::clearLogs();
    }
    // Closing the page comes first; completing the open answers afterwards lets the suspended
    // coroutines run to their end while the environment still exists.
    ~CatalogItemDetailStateTest() override
    {
        // Answers still awaited end now, into a closed page.
        state.reset();
        resetDetail();
        // Passes the test already answered are completed once more here, so this relies on a
        // promise accepting a second completion.
        for (Promise<QList<MediaItem>> &answer : env.matchAnswers)
            answer.setValue(QList<MediaItem>());
        drainEvents();
    }

    // Fails the detail still awaited and makes a new one to wait for.
    void resetDetail()
    {
        // The old promise has to end before it is replaced, or a coroutine waiting on it would
        // never resume.
        trakt->detail.setException(std::make_exception_ptr(StateError(QStringLiteral("page gone"))));
        trakt->detail = Promise<CatalogDetail>();
    }

    // Opens a page and runs it until it waits for its detail and its matches. Each call replaces
    // the page before it, so a reference from an earlier call must not be used any more.
    CatalogItemDetailScreenState &open(CatalogItem entry = traktMovie())
    {
        // The new page is built before the assignment destroys the previous one.
        state = std::make_unique<CatalogItemDetailScreenState>(std::move(entry), env);
        // The four testers are attached before start(), so that the first rows the page fills in
        // are checked as well.
        matchTester = std::make_unique<QAbstractItemModelTester>(state->libraryMatches(),
                                                                 QAbstractItemModelTester::FailureReportingMode::Fatal);
        linkTester = std::make_unique<QAbstractItemModelTester>(state->links(),
                                                                QAbstractItemModelTester::FailureReportingMode::Fatal);
        tagTester = std::make_unique<QAbstractItemModelTester>(state->visibleTags(),
                                                               QAbstractItemModelTester::FailureReportingMode::Fatal);
        relationTester = std::make_unique<QAbstractItemModelTester>(
                state->relations(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        state->start();
        drainEvents();
        return *state;
    }

    // The pass is the position of the matchLibrary() call, counted over all pages opened in the
    // test. A failed assertion here leaves this helper, not the calling test.
    void answerMatch(size_t pass, QList<MediaItem> items)
    {
        ASSERT_LT(pass, env.matchAnswers.size());
        env.matchAnswers[pass].setValue(std::move(items));
        drainEvents();
    }
    // Ends a pass with an error instead of a list, as when the servers cannot be reached.
    void failMatch(size_t pass)
    {
        ASSERT_LT(pass, env.matchAnswers.size());
        env.matchAnswers[pass].setException(std::make_exception_ptr(StateError(QStringLiteral("servers down"))));
        drainEvents();
    }
    void answerDetail(CatalogDetail detail)
    {
        trakt->detail.setValue(std::move(detail));
        drainEvents();
    }

    // Declared before the scope that refers to it, so it is destroyed after it.
    ManualClock clock;
    ScopedClock scopedClock{clock};
    ManualFrameScheduler frames;
    std::shared_ptr<DetailSource> trakt = std::make_shared<DetailSource>(CatalogSourceId::trakt);
    // Declared before the page, so the page, which works on it by reference, goes first.
    RecordingEnvironment env;
    std::unique_ptr<CatalogItemDetailScreenState> state;
    std::unique_ptr<QAbstractItemModelTester> matchTester;
    std::unique_ptr<QAbstractItemModelTester> linkTester;
    std::unique_ptr<QAbstractItemModelTester> relationTester;
    std::unique_ptr<QAbstractItemModelTester> tagTester;
};

TEST_F(CatalogItemDetailStateTest, OpensWithTheEntryThenShowsTheDetailItsRelationsTagsAndLinks)
{
    CatalogItem entry = traktMovie();
    // The blank tag is dropped, and the ranked one moves ahead of the unranked although it comes
    // later in the list.
    entry.tags = QList<CatalogTag>{{.name = QStringLiteral("unranked")},
                                   {.name = QStringLiteral("  ")},
                                   {.name = QStringLiteral("low"), .rank = 10}};
    CatalogItemDetailScreenState &page = open(entry);
    EXPECT_EQ(page.detailState(), CatalogItemDetailScreenState::DetailState::notLoaded);
    EXPECT_EQ(page.title(), QStringLiteral("Heat"));
    EXPECT_EQ(page.visibleTagNames(), (QStringList{QStringLiteral("low"), QStringLiteral("unranked")}))
            << "the entry's own tags show before the detail";
    // No match has been answered yet, so the page cannot say whether the title is in a library.
    EXPECT_EQ(page.libraryState(), CatalogItemDetailScreenState::LibraryState::checking);
    EXPECT_EQ(trakt->detailAsks, QStringList{QStringLiteral("movie/trakt:12")});

    CatalogDetail detail;
    detail.item = entry;
    detail.item.title = QStringLiteral("Heat (1995)");
    // Without the spoiler the order by rank is heist with 90, la with 40 and then the unranked
    // crime. The spoiler has the highest rank, 95, so it lands in front once revealed.
    detail.item.tags = QList<CatalogTag>{{.name = QStringLiteral("heist"), .rank = 90},
                                         {.name = QStringLiteral("twist"), .rank = 95, .isSpoiler = true},
                                         {.name = QStringLiteral("crime")},
                                         {.name = QStringLiteral("la"), .rank = 40}};
    // Two of the four survive: the blank label and the empty address are left out. The streaming
    // link moves to the front although it comes second here.
    detail.item.links = QList<CatalogLink>{
            {.label = QStringLiteral("Site"), .url = QStringLiteral("https://a.example")},
            {.label = QStringLiteral("Stream"), .url = QStringLiteral("https://s.example"), .isStreaming = true},
            {.label = QStringLiteral(" "), .url = QStringLiteral("https://b.example")},
            {.label = QStringLiteral("Empty"), .url = QString()}};
    detail.cast = {{.name = QStringLiteral("Al Pacino")}};
    detail.recommendations = {traktMovie({.trakt = 99})};
    CatalogItem prequel = traktMovie({.trakt = 2});
    prequel.title = QStringLiteral("Before");
    prequel.year = 1989;
    CatalogItem sequelA = traktMovie({.trakt = 3});
    sequelA.title = QStringLiteral("After");
    CatalogItem sequelB = traktMovie({.trakt = 4});
    sequelB.title = QStringLiteral("Later");
    // The groups are flattened into one list: one prequel and two sequels make three rows.
    detail.relations = {{.type = CatalogRelationType::prequel, .items = {prequel}},
                        {.type = CatalogRelationType::sequel, .items = {sequelA, sequelB}}};
    // The detail changes many parts of the page at once, but they must be announced together by a
    // single signal.
    QSignalSpy detailChanges(&page, &CatalogItemDetailScreenState::detailChanged);
    answerDetail(detail);

    EXPECT_EQ(detailChanges.count(), 1);
    EXPECT_EQ(page.detailState(), CatalogItemDetailScreenState::DetailState::loaded);
    EXPECT_EQ(page.title(), QStringLiteral("Heat (1995)"));
    EXPECT_EQ(page.visibleTagNames(),
              (QStringList{QStringLiteral("heist"), QStringLiteral("la"), QStringLiteral("crime")}))
            << "by rank, unranked last, the spoiler hidden";
    EXPECT_TRUE(page.hasSpoilerReveal());
    ASSERT_EQ(page.links()->rowCount(), 2);
    EXPECT_EQ(page.links()->streamingCount(), 1);
    EXPECT_EQ(page.links()->index(0).data(CatalogItemDetailLinkModel::ButtonLabelRole).toString(),
              QStringLiteral("Open on Stream"));
    EXPECT_EQ(page.links()->index(1).data(CatalogItemDetailLinkModel::UrlRole).toString(),
              QStringLiteral("https://a.example"));
    // Every link row and every relation row needs a focus node of its own, so the counts follow
    // the models.
    EXPECT_EQ(page.linkFocusNodes().size(), 2);
    ASSERT_EQ(page.relations()->rowCount(), 3);
    EXPECT_EQ(page.relationFocusNodes().size(), 3);
    const QModelIndex first = page.relations()->index(0);
    // The spoken label puts the kind of relation before the title, while the visible line adds the
    // year if it is known.
    EXPECT_EQ(first.data(CatalogItemDetailRelationModel::AccessibleLabelRole).toString(),
              QStringLiteral("Prequel: Before"));
    EXPECT_EQ(first.data(CatalogItemDetailRelationModel::TitleLineRole).toString(), QStringLiteral("Before • 1989"));
    // The second sequel still carries the label, so each row of a group has it and not just the
    // first.
    EXPECT_EQ(page.relations()->index(2).data(CatalogItemDetailRelationModel::RelationLabelRole).toString(),
              QStringLiteral("Sequel"));
    EXPECT_EQ(page.cast()->size(), 1);
    EXPECT_EQ(page.recommendations()->size(), 1);
    EXPECT_EQ(env.matchAsks.size(), 1) << "the detail knows no new id: one match pass";

    // The model for the view and the plain list of names have to agree, both before and after the
    // reveal.
    EXPECT_EQ(page.visibleTags()->names(), page.visibleTagNames());
    page.revealSpoilerTags();
    EXPECT_EQ(page.visibleTagNames().first(), QStringLiteral("twist"));
    EXPECT_EQ(page.visibleTags()->index(0).data(CatalogItemDetailTagModel::NameRole).toString(),
              QStringLiteral("twist"));
    EXPECT_FALSE(page.hasSpoilerReveal());
}

TEST_F(CatalogItemDetailStateTest, WithoutItsOwnSourceConnectedTheEntryStaysAsItCame)
{
    // Emptied before opening. The watchlist source is still set, which shows that it does not
    // stand in for the entry's own source.
    env.sources = {};
    CatalogItemDetailScreenState &page = open();
    EXPECT_TRUE(trakt->detailAsks.isEmpty());
    EXPECT_EQ(page.detailState(), CatalogItemDetailScreenState::DetailState::notLoaded);
    EXPECT_EQ(page.ownSource(), nullptr);
}

TEST_F(CatalogItemDetailStateTest, AFailedDetailIsLoggedAndAPageClosedMeanwhileDropsTheAnswer)
{
    CatalogItemDetailScreenState &page = open();
    trakt->detail.setException(std::make_exception_ptr(StateError(QStringLiteral("gone"))));
    drainEvents();
    // A failed detail is a debug line, not a message to the user: the page goes on with the entry
    // it has.
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("Catalog detail load failed for movie/trakt:12")));
    EXPECT_EQ(page.detailState(), CatalogItemDetailScreenState::DetailState::notLoaded);

    // Another page, closed while its detail and matches are on their way.
    resetDetail();
    open();
    // Closed with both the detail and its match pass still open.
    state.reset();
    CatalogDetail detail;
    // The added TMDB id would start another match pass on an open page.
    detail.item = traktMovie({.trakt = 12, .tmdb = 949});
    answerDetail(detail);
    // Pass 1 belongs to the second page, pass 0 to the first. Together they are the two asks
    // expected below.
    answerMatch(1, {libraryCopy(QStringLiteral("s1"), QStringLiteral("1"), 1080)});
    EXPECT_EQ(env.matchAsks.size(), 2) << "no second pass from a closed page";
}

// Matches arrive from the entry and from the detail in either order, are
// unioned, and the focused copy keeps the focus across the new order.
class CatalogItemDetailFocusTest : public CatalogItemDetailStateTest
{
protected:
    // The focus manager gets the same scheduler as the page, so one drawn frame moves both
    // forward.
    CatalogItemDetailFocusTest() { manager = &FocusManager::install(window, {.frames = &frames}); }
    // The page goes before its window.
    ~CatalogItemDetailFocusTest() override { state.reset(); }

    // Places every row's anchor in the window, as the delegates do.
    void placeRows()
    {
        for (FocusNode *node : state->libraryMatchNodeOrder()) {
            node->item()->setSize(QSizeF(10, 10));
            node->item()->setParentItem(window.contentItem());
        }
    }

    QQuickWindow window;
    FocusManager *manager = nullptr;
};

TEST_F(CatalogItemDetailFocusTest, ADetailAddingATmdbIdMergesASecondMatchPassAndTheFocusStays)
{
    CatalogItemDetailScreenState &page = open(traktMovie({.trakt = 12}));
    // Given in ascending quality and expected in descending: the 1080 copy goes above the 720 one.
    answerMatch(0,
                {libraryCopy(QStringLiteral("s1"), QStringLiteral("a"), 720),
                 libraryCopy(QStringLiteral("s1"), QStringLiteral("b"), 1080)});
    EXPECT_EQ(keysOf(*page.libraryMatchItems()), (QStringList{QStringLiteral("s1:b"), QStringLiteral("s1:a")}));
    EXPECT_EQ(page.libraryState(), CatalogItemDetailScreenState::LibraryState::inLibraries);
    placeRows();
    // Index 1 is the 720 copy. Its pointer is kept to show later that the same node survives the
    // merge.
    FocusNode *focused = page.libraryMatchNodeOrder()[1];
    EXPECT_EQ(focused->debugLabel(), QStringLiteral("catalog_library_match_s1:a"));
    ASSERT_TRUE(focused->requestFocus());

    CatalogDetail detail;
    // The TMDB id is new to the page, so a second pass runs with both ids.
    detail.item = traktMovie({.trakt = 12, .tmdb = 949});
    answerDetail(detail);
    ASSERT_EQ(env.matchAsks, (QStringList{QStringLiteral("trakt:12"), QStringLiteral("tmdb:949,trakt:12")}));
    // Repeats the 720 copy and brings a 2160 one. The 1080 copy is absent here but stays from the
    // first pass, so the merged order is 2160, 1080, 720.
    answerMatch(1,
                {libraryCopy(QStringLiteral("s1"), QStringLiteral("a"), 720),
                 libraryCopy(QStringLiteral("s2"), QStringLiteral("c"), 2160)});

    EXPECT_EQ(keysOf(*page.libraryMatchItems()),
              (QStringList{QStringLiteral("s2:c"), QStringLiteral("s1:b"), QStringLiteral("s1:a")}))
            << "the copy both passes found is listed once";
    EXPECT_EQ(page.libraryMatches()->rowCount(), 3);
    EXPECT_EQ(page.libraryMatchNodeOrder()[2], focused) << "the copy keeps its node";
    placeRows();
    // The rows' rebuild takes the focus away; the next frame gives it back.
    QQuickItem elsewhere;
    elsewhere.setSize(QSizeF(10, 10));
    elsewhere.setParentItem(window.contentItem());
    // Stands for the focus being lost while the rows are rebuilt.
    ASSERT_TRUE(FocusNode::of(&elsewhere, true)->requestFocus());
    // The page puts the focus back in a frame callback, so nothing is restored until this frame is
    // drawn.
    frames.drawFrame();
    EXPECT_EQ(manager->primaryFocus(), focused);

    // Up from the top row and Down from the last one leave the band only where there is something to go to.
    const AppKeyEvent up{.kind = KeyEventKind::down, .logicalKey = Qt::Key_Up};
    const AppKeyEvent down{.kind = KeyEventKind::down, .logicalKey = Qt::Key_Down};
    // The focused copy is now the last of three rows, so Up goes to the one at index 1.
    EXPECT_EQ(focused->handleKey(up), KeyResult::handled);
    EXPECT_EQ(manager->primaryFocus(), page.libraryMatchNodeOrder()[1]);
    // The key is given to the last row's node directly, wherever the focus is. Ignored means the
    // key is left for others to handle.
    EXPECT_EQ(focused->handleKey(down), KeyResult::ignored) << "nothing below the rows: no cast, relations or related";
    QSignalSpy bar(&page, &CatalogItemDetailScreenState::actionBarFocusRequested);
    // The environment has a watchlist source, so there is an action bar to go to and the key asks
    // for it by signal.
    EXPECT_EQ(page.libraryMatchNodeOrder()[0]->handleKey(up), KeyResult::handled) << "the watchlist action is above";
    EXPECT_EQ(bar.count(), 1);
}

TEST_F(CatalogItemDetailStateTest, MatchFailuresEndTheProgressButKeepEarlierCopies)
{
    CatalogItemDetailScreenState &page = open(traktMovie({.trakt = 12}));
    failMatch(0);
    // A failed pass counts as finished: the page says the title is in no library instead of
    // checking forever.
    EXPECT_EQ(page.libraryState(), CatalogItemDetailScreenState::LibraryState::notInLibrary);
    // Logged as a warning, one step louder than a failed detail.
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("Catalog library match failed for movie/trakt:12")));

    state.reset();
    // Completed before the queue is cleared, so that nothing stays suspended. Clearing it makes
    // the next page's first pass number 0 again.
    for (Promise<QList<MediaItem>> &answer : env.matchAnswers)
        answer.setValue(QList<MediaItem>());
    env.matchAnswers.clear();
    resetDetail();
    CatalogItemDetailScreenState &second = open(traktMovie({.trakt = 12}));
    answerMatch(0, {libraryCopy(QStringLiteral("s1"), QStringLiteral("a"), 720)});
    CatalogDetail detail;
    // A new IMDb id sets off the second pass just as a TMDB id does.
    detail.item = traktMovie({.trakt = 12, .imdb = QStringLiteral("tt1")});
    answerDetail(detail);
    failMatch(1);
    // The failure of the later pass must not wipe what the first one found.
    EXPECT_EQ(keysOf(*second.libraryMatchItems()), QStringList{QStringLiteral("s1:a")});
}

TEST_F(CatalogItemDetailStateTest, WatchlistToggleLoadsFirstThenChangesOnceAtATimeAndReportsARefusal)
{
    // Set before opening, since the page asks for the membership as it starts.
    trakt->loaded = false;
    CatalogItemDetailScreenState &page = open();
    EXPECT_EQ(trakt->loads, 1) << "membership unknown at start: the snapshot loads";
    EXPECT_EQ(page.watchlistLabel(), QStringLiteral("Add to Watchlist"));
    // With membership unknown, the toggle cannot tell adding from removing. It loads again, and
    // because the answer is still missing it changes nothing.
    page.toggleWatchlist();
    drainEvents();
    EXPECT_EQ(trakt->loads, 2);
    EXPECT_TRUE(trakt->mutations.isEmpty()) << "nothing changes before the snapshot is there";

    trakt->loaded = true;
    // From here a change stays open until the gate is completed, which leaves time to look at the
    // busy page.
    trakt->gate.emplace();
    QSignalSpy actions(&page, &CatalogItemDetailScreenState::actionsChanged);
    page.toggleWatchlist();
    drainEvents();
    EXPECT_TRUE(page.watchlistBusy());
    EXPECT_EQ(page.watchlistLabel(), QStringLiteral("Remove from Watchlist")) << "the optimistic change shows";
    // A second press while the first change is under way is dropped, not queued: the list of
    // changes still has one entry afterwards.
    page.toggleWatchlist();
    drainEvents();
    EXPECT_EQ(trakt->mutations, QStringList{QStringLiteral("add trakt:12")}) << "one change at a time";
    trakt->gate->setValue();
    drainEvents();
    EXPECT_FALSE(page.watchlistBusy());
    // Just a lower bound, so the test does not fix how many signals one change gives.
    EXPECT_GE(actions.count(), 2);

    trakt->gate.reset();
    // The gate is gone, so the removal runs straight into the refusal: the entry leaves the list,
    // comes back, and the error text is shown.
    trakt->refuse = true;
    page.toggleWatchlist();
    drainEvents();
    EXPECT_EQ(trakt->mutations.last(), QStringLiteral("remove trakt:12"));
    EXPECT_EQ(env.snackBars, QStringList{QStringLiteral("Couldn't update watchlist")});
    EXPECT_EQ(page.watchlistLabel(), QStringLiteral("Remove from Watchlist")) << "the source put it back";
    EXPECT_FALSE(page.watchlistBusy());
}

TEST_F(CatalogItemDetailStateTest, ActionsFollowTheSourcesPermissionAndTheShownItem)
{
    // Without a watchlist of its own; it serves purely as the source that takes requests.
    const auto seerr = std::make_shared<DetailSource>(CatalogSourceId::seerr, false);
    const struct
    {
        const char *name;
        bool watchlist;
        bool seerrBound;
        QList<MediaKind> requestable;
        std::optional<qint64> tmdb;
        std::optional<QString> trailer;
        // A request needs a bound source, permission for the kind and a TMDB id; three of the
        // cases each lack one of them. A trailer needs an address that is not just spaces. The
        // actions are there if any one of watchlist, request or trailer is.
        bool canRequest;
        bool hasTrailer;
        bool hasActions;
    } cases[] = {
            {"everything",
             true,
             true,
             {MediaKind::movie},
             949,
             QStringLiteral(" https://t.example/v "),
             true,
             true,
             true},
            {"no Seerr account", false, false, {}, 949, std::nullopt, false, false, false},
            {"no permission for films", false, true, {MediaKind::show}, 949, std::nullopt, false, false, false},
            {"no TMDB id", false, true, {MediaKind::movie}, std::nullopt, std::nullopt, false, false, false},
            {"a trailer of spaces", false, false, {}, std::nullopt, QStringLiteral("   "), false, false, false},
            {"only a trailer",
             false,
             false,
             {},
             std::nullopt,
             QStringLiteral("https://t.example/v"),
             false,
             true,
             true},
    };
    for (const auto &c : cases) {
        env.watchlist = c.watchlist ? trakt : nullptr;
        env.request = c.seerrBound ? seerr : nullptr;
        env.requestKinds = c.requestable;
        CatalogItem entry = traktMovie({.trakt = 12, .tmdb = c.tmdb});
        entry.trailerUrl = c.trailer;
        // With no source connected no detail arrives, so the results depend on the entry and the
        // case alone.
        env.sources = {};
        CatalogItemDetailScreenState &page = open(entry);
        EXPECT_EQ(page.canRequest(), c.canRequest) << c.name;
        EXPECT_EQ(page.hasTrailer(), c.hasTrailer) << c.name;
        EXPECT_EQ(page.hasActions(), c.hasActions) << c.name;
        // The page asks for the focus in the first frame after opening, so a spy made between the
        // two still catches it.
        QSignalSpy bar(&page, &CatalogItemDetailScreenState::actionBarFocusRequested);
        frames.drawFrame();
        EXPECT_EQ(bar.count(), c.hasActions ? 1 : 0) << c.name << ": the bar takes the focus after the first frame";
    }

    env.request = seerr;
    // The last case left the page without permission or source for requests, so both are set again
    // before the sheet is tried.
    env.requestKinds = {MediaKind::movie};
    CatalogItemDetailScreenState &page = open(traktMovie({.trakt = 12, .tmdb = 949}));
    page.openRequestSheet();
    drainEvents();
    EXPECT_EQ(env.requestSheets, QStringList{QStringLiteral("seerr movie Heat 949")});
}

TEST_F(CatalogItemDetailStateTest, OnlyWebAddressesReachTheBrowser)
{
    CatalogItem entry = traktMovie();
    // The spaces around the address must be trimmed before it is parsed; the launcher is expected
    // to get the plain form.
    entry.trailerUrl = QStringLiteral(" https://www.youtube.com/watch?v=x ");
    CatalogItemDetailScreenState &page = open(entry);
    page.openTrailer();
    EXPECT_EQ(env.launcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://www.youtube.com/watch?v=x"))})
            << "an https trailer opens once";

    // Just http and https pass. Files, scripts, mail and the application's own scheme are turned
    // away, as are an address without a scheme and an empty one.
    const struct
    {
        const char *url;
        bool opens;
    } cases[] = {{"http://anidb.net/a1", true}, {"https://anilist.co/anime/1", true},
                 {"file:///etc/passwd", false}, {"javascript:x", false},
                 {"zorvan://settings", false},  {"mailto:someone@example.com", false},
                 {"anilist.co/anime/1", false}, {"", false}};
    for (const auto &c : cases) {
        // The launcher's record and the log are emptied for each case, so the expected count is 0
        // or 1 and a log line belongs to the current address.
        env.launcher.opened.clear();
        MemoryLogOutput::clearLogs();
        const QString url = QString::fromUtf8(c.url);
        page.openExternalUrl(url);
        EXPECT_EQ(env.launcher.opened.size(), c.opens ? 1 : 0) << c.url;
        // The logger redacts what looks like a mail address: the start of the line is what counts.
        EXPECT_EQ(loggedContaining(LogLevel::debug, QStringLiteral("Catalog external URL is invalid: ")), !c.opens)
                << c.url;
    }

    // A launcher that declines and one that throws leave different log lines. The exception must
    // not get past the page, or the test would end here.
    env.launcher.answer = false;
    page.openExternalUrl(QStringLiteral("https://a.example"));
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("Catalog external URL could not be opened: https://a.example")));
    env.launcher.fail = true;
    page.openExternalUrl(QStringLiteral("https://b.example"));
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("Catalog external URL failed to open: https://b.example")));
}

TEST_F(CatalogItemDetailStateTest, LibraryRowsAreNamedByLibraryServerOrBackendAndOpenTheirCopy)
{
    const i18n::Translations &texts = env.texts();
    // Created without versions; copyWith() below puts in the list that the quality label is chosen
    // from.
    MediaItem twoVersions = libraryCopy(QStringLiteral("s1"), QStringLiteral("x"), std::nullopt);
    MediaVersion first = version(1080);
    first.container = QStringLiteral("mkv");
    MediaVersion second = version(1080);
    second.container = QStringLiteral("mp4");
    MediaVersion unknown;
    unknown.id = QStringLiteral("u");
    MediaItem::Changes versions;
    // The one without a height comes first and must not win. Of the two 1080 versions, which
    // differ in their container, the earlier is taken, and 720 loses to both.
    versions.mediaVersions = QList<MediaVersion>{unknown, first, version(720), second};
    twoVersions = twoVersions.copyWith(versions);

    // The title falls back from the library to the server and then to the backend. The subtitle
    // joins the quality and the server, but leaves out a server that already serves as the title,
    // so the second case has none.
    const struct
    {
        const char *name;
        MediaItem item;
        QString title;
        QString subtitle;
    } cases[] = {
            {"library and server", twoVersions, QStringLiteral("Films"),
             first.displayLabel(texts) + QStringLiteral(" • S1")},
            {"server only",
             libraryCopy(QStringLiteral("s2"), QStringLiteral("y"), std::nullopt, MediaBackend::plex, {}),
             QStringLiteral("S2"), QString()},
            {"bare Jellyfin copy", MediaItem::create(MediaBackend::jellyfin, QStringLiteral("z"), MediaKind::movie, {}),
             QStringLiteral("Jellyfin"), QString()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CatalogItemDetailScreenState::libraryMatchTitle(c.item), c.title) << c.name;
        EXPECT_EQ(CatalogItemDetailScreenState::libraryMatchSubtitle(c.item, texts), c.subtitle) << c.name;
    }
    EXPECT_EQ(CatalogItemDetailScreenState::libraryMatchQuality(twoVersions, texts), first.displayLabel(texts))
            << "the highest version, the first of equal ones";

    CatalogItemDetailScreenState &page = open(traktMovie());
    answerMatch(0, {twoVersions});
    page.openLibraryMatch(0);
    // The list has one row, so index 5 is out of range and must be ignored rather than open
    // something.
    page.openLibraryMatch(5);
    drainEvents();
    EXPECT_EQ(env.openedItems, QStringList{QStringLiteral("s1:x")});
    EXPECT_EQ(page.libraryMatches()->index(0).data(CatalogLibraryMatchModel::TitleRole).toString(),
              QStringLiteral("Films"));
}

TEST_F(CatalogItemDetailStateTest, SystemBackPopsUnlessAnInnerElementTookIt)
{
    CatalogItemDetailScreenState &page = open();
    // An open inner element has used the press, so the page must stay open; the same press closes
    // it once nothing claims it.
    env.backHandled = true;
    page.handleSystemBack();
    EXPECT_EQ(env.closes, 0);
    env.backHandled = false;
    page.handleSystemBack();
    EXPECT_EQ(env.closes, 1);
}

} // namespace zorvan::test::catalog_item_detail_state_tests
