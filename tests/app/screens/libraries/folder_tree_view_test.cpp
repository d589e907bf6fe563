/*
 * Runs the folder tree's state against a fake media server and a manual clock, then reads back its
 * rows, mode and errors. A tree test makes a tree, fills the fake server's folders and mounts the
 * tree. It then settles the event loop or advances the clock to let pending fetches move on. The
 * root answers without a wait while children wait on the clock, which lets a test act between two
 * pages. The last test checks the texts of a row without a tree.
 */
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/screens/libraries/folder_tree_view.h"
#include "app/services/servers/provider_extensions.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "tests/support/coro.h"
#include "tests/support/fake_media_server_client.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

// An empty title falls back to the id, so tests that look only at ids need not give one.
MediaItem titledItem(MediaBackend backend, const QString &id, MediaKind kind, const QString &title = {})
{
    return MediaItem::create(backend, id, kind, {.title = title.isEmpty() ? id : title});
}

// Folders answer from `tree`; a folder's children arrive in pages of
// `pageSize`, each `pageDelayMs` apart on the test clock.
class FolderClient final : public test::FakeMediaServerClient
{
public:
    using test::FakeMediaServerClientT<>::FakeMediaServerClientT;
    QCoro::Task<QList<MediaItem>> fetchLibraryFolders(QString, PartialItemsCallback) override
    {
        // Recorded before the failure is raised, so a failed request counts as well.
        calls.append(u"root"_s);
        if (rootFailure)
            throw StateError(u"boom"_s);
        co_return QList<MediaItem>(root);
    }
    // Partial answers are cumulative. Five children with a page size of 2 give a partial of two at
    // once, one of four after 100 ms, and all five as the result after two more waits.
    QCoro::Task<QList<MediaItem>> fetchFolderChildren(MediaItem folder, PartialItemsCallback onPartial) override
    {
        calls.append(u"children:"_s + folder.id());
        // Copied before the first wait, so a test that changes the tree later does not alter a
        // fetch already running.
        const QList<MediaItem> all = tree.value(folder.id());
        QList<MediaItem> sent;
        for (const MediaItem &child : all) {
            sent.append(child);
            // A page that completes the folder sends no partial, as its items come with the
            // result: four children in pages of 2 give one partial, not two.
            if (sent.size() % pageSize == 0 && sent.size() < all.size()) {
                if (onPartial)
                    onPartial(sent);
                co_await sleepFor(pageDelayMs);
            }
        }
        // An empty folder waits here too, so its load stays in flight until the clock moves.
        co_await sleepFor(pageDelayMs);
        co_return sent;
    }
    QList<MediaItem> root;
    QHash<QString, QList<MediaItem>> tree;
    bool rootFailure = false;
    // Larger than any folder in these tests, so children arrive in one piece unless a test lowers
    // it.
    int pageSize = 1000;
    qint64 pageDelayMs = 100;
};

class RecordingFolderEnvironment final : public FolderTreeEnvironment
{
public:
    // Only a reference is kept, so the translations have to outlive the environment.
    explicit RecordingFolderEnvironment(const i18n::Translations &texts) : m_texts(texts) {}
    const i18n::Translations &texts() const override { return m_texts; }
    std::shared_ptr<MediaServerClient> clientForServer(const QString &) const override
    {
        // An unset client plays the part of a server that cannot be reached; both this method and
        // launchFolder then throw the same error.
        if (!client)
            throw NoClientAvailableException(m_texts.errors()->noClientAvailable());
        return client;
    }
    QCoro::Task<bool> openItem(MediaItem item) override
    {
        opened.append(item.id());
        // The answer tells the tree whether the list has to be fetched again once the opened page
        // closes.
        co_return listRefreshAfterOpen;
    }
    QCoro::Task<void> launchFolder(MediaItem folder, bool shuffle) override
    {
        if (!client)
            throw NoClientAvailableException(m_texts.errors()->noClientAvailable());
        launched.append(folder.id() + (shuffle ? u" shuffled"_s : u""_s));
        co_return;
    }
    void showErrorSnackBar(const QString &text) override { errors.append(text); }

    std::shared_ptr<FolderClient> client;
    QStringList opened;
    QStringList launched;
    QStringList errors;
    bool listRefreshAfterOpen = false;

private:
    const i18n::Translations &m_texts;
};

class FolderTreeTest : public ::testing::Test
{
protected:
    // May be called several times in one test. The client, with its list of calls, and the tree
    // are new each time, while the environment's opened, launched and errors lists carry on.
    void make(MediaBackend backend, MediaKind libraryType = MediaKind::movie)
    {
        environment.client = std::make_shared<FolderClient>(u"s1"_s, backend);
        // A plain pointer for the test's convenience; it does not keep the client alive, so it
        // must be cleared along with the shared one.
        client = environment.client.get();
        tree = std::make_unique<FolderTreeViewState>(
                environment,
                FolderTreeViewState::Inputs{
                        .libraryId = u"1"_s, .serverId = u"s1"_s, .libraryType = libraryType, .backend = backend});
    }
    void settle()
    {
        // Several passes, since a coroutine step run in one pass can queue the next step for a
        // later one.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Settling alone does not end a page's wait; the clock has to move first, and then the resumed
    // work gets its turns.
    void advance(qint64 ms)
    {
        clock.advance(ms);
        settle();
    }
    QStringList rows() const
    {
        QStringList out;
        // "1-0 b0" reads as item b0, the first child of the second root row.
        for (const FolderTreeRow &row : tree->flattenedRows())
            out.append(row.path + u" "_s + row.item.id());
        return out;
    }
    int callsOf(const QString &name) const { return int(client->calls.count(name)); }

    // The order of these members matters. The clock precedes the scope that installs it, the
    // locale precedes the environment that refers to its texts, and the tree comes last so that it
    // is destroyed before the environment it uses.
    ManualClock clock;
    ScopedClock scopedClock{clock};
    i18n::LocaleSettings locale;
    RecordingFolderEnvironment environment{locale.currentTranslations()};
    FolderClient *client = nullptr;
    std::unique_ptr<FolderTreeViewState> tree;
};

TEST_F(FolderTreeTest, EmptyAndFailedRoots)
{
    make(MediaBackend::plex);
    tree->mount();
    settle();
    EXPECT_EQ(tree->mode(), FolderTreeViewState::Mode::empty);

    make(MediaBackend::plex);
    client->rootFailure = true;
    tree->mount();
    settle();
    EXPECT_EQ(tree->mode(), FolderTreeViewState::Mode::error);
    EXPECT_EQ(tree->rootErrorText(), u"Unable to load folders. Please try again."_s);
    client->rootFailure = false;
    client->root = {titledItem(MediaBackend::plex, u"a"_s, MediaKind::folder)};
    // The same tree recovers from its error: no new mount is needed once the server answers.
    tree->retry();
    settle();
    EXPECT_EQ(tree->mode(), FolderTreeViewState::Mode::rows);
    EXPECT_EQ(rows(), QStringList{u"0 a"_s});
}

TEST_F(FolderTreeTest, FoldersOpenLazilyOnceAndFromTheCache)
{
    make(MediaBackend::plex);
    const MediaItem a = titledItem(MediaBackend::plex, u"a"_s, MediaKind::folder);
    const MediaItem b = titledItem(MediaBackend::plex, u"b"_s, MediaKind::folder);
    client->root = {a, b};
    client->tree[u"b"_s] = {titledItem(MediaBackend::plex, u"b0"_s, MediaKind::movie),
                            titledItem(MediaBackend::plex, u"b1"_s, MediaKind::movie),
                            titledItem(MediaBackend::plex, u"b2"_s, MediaKind::folder)};
    tree->mount();
    settle();

    tree->toggleFolder(b);
    settle();
    // Settling has not moved the clock, so the fetch is still in its 100 ms wait.
    EXPECT_TRUE(tree->loadingFolders().contains(u"b"_s));
    tree->toggleFolder(b); // while in flight: no second fetch
    settle();
    EXPECT_EQ(callsOf(u"children:b"_s), 1);
    advance(100);
    EXPECT_EQ(rows(), (QStringList{u"0 a"_s, u"1 b"_s, u"1-0 b0"_s, u"1-1 b1"_s, u"1-2 b2"_s}));
    // A row's key is its path and its item's id joined by a colon. This is the form that
    // activateRow and playRow take.
    EXPECT_EQ(tree->flattenedRows().back().key(), u"1-2:b2"_s);
    EXPECT_EQ(tree->flattenedRows().back().parent->id(), u"b"_s);

    // Closed and reopened from the cache: no request.
    tree->toggleFolder(b);
    EXPECT_EQ(rows(), (QStringList{u"0 a"_s, u"1 b"_s}));
    tree->toggleFolder(b);
    settle();
    EXPECT_EQ(rows().size(), 5);
    EXPECT_EQ(callsOf(u"children:b"_s), 1);
}

TEST_F(FolderTreeTest, AFolderClosedDuringItsPagesStaysClosedWhenTheFetchEnds)
{
    make(MediaBackend::plex);
    const MediaItem a = titledItem(MediaBackend::plex, u"a"_s, MediaKind::folder);
    client->root = {a};
    for (int i = 0; i < 5; ++i)
        client->tree[u"a"_s].append(titledItem(MediaBackend::plex, u"c"_s + QString::number(i), MediaKind::movie));
    client->pageSize = 2;
    tree->mount();
    settle();
    tree->toggleFolder(a);
    settle();
    // The root row and two children: the first partial is sent before any wait, so the clock has
    // not moved yet.
    EXPECT_EQ(rows().size(), 3); // open on its first page
    tree->toggleFolder(a); // closed by the user
    EXPECT_EQ(rows().size(), 1);
    advance(100); // the next page reopens it
    EXPECT_EQ(rows().size(), 5);
    tree->toggleFolder(a);
    // Two waits of 100 ms are left after the second partial: the one that follows it and the one
    // before the result.
    advance(200); // the end of the fetch does not
    EXPECT_EQ(rows().size(), 1);
    // The children are stored in full even though the folder stays closed.
    EXPECT_EQ(tree->content().childrenByFolder.value(u"a"_s).size(), 5);
    EXPECT_FALSE(tree->loadingFolders().contains(u"a"_s));
}

TEST_F(FolderTreeTest, BackendsDecideWhatOpensInPlaceAndWhatPlays)
{
    const MediaItem plexShow = titledItem(MediaBackend::plex, u"show"_s, MediaKind::show);
    make(MediaBackend::plex);
    EXPECT_FALSE(tree->rules().isExpandable(plexShow));
    EXPECT_TRUE(tree->rules().canPlayFolder(titledItem(MediaBackend::plex, u"f"_s, MediaKind::folder)));
    client->root = {plexShow};
    tree->mount();
    settle();
    // A Plex show cannot expand, so activating its row hands the item to the environment instead
    // of fetching children.
    tree->activateRow(u"0:show"_s);
    settle();
    EXPECT_EQ(environment.opened, QStringList{u"show"_s});

    make(MediaBackend::jellyfin);
    const MediaItem show = titledItem(MediaBackend::jellyfin, u"show"_s, MediaKind::show);
    const MediaItem season = titledItem(MediaBackend::jellyfin, u"season"_s, MediaKind::season);
    client->root = {show};
    client->tree[u"show"_s] = {season};
    client->tree[u"season"_s] = {titledItem(MediaBackend::jellyfin, u"e1"_s, MediaKind::episode)};
    tree->mount();
    settle();
    // On Jellyfin the same action expands the show in place. The season's row exists only after
    // those children arrive, hence the advance before "0-0:season" is activated.
    tree->activateRow(u"0:show"_s);
    advance(100);
    tree->activateRow(u"0-0:season"_s);
    advance(100);
    EXPECT_EQ(rows(), (QStringList{u"0 show"_s, u"0-0 season"_s, u"0-0-0 e1"_s}));

    // The library's type counts as well as the backend: an album in an artist library expands on
    // Jellyfin but not on Plex. The rules can be read without mounting the tree.
    make(MediaBackend::jellyfin, MediaKind::artist);
    EXPECT_TRUE(tree->rules().isExpandable(titledItem(MediaBackend::jellyfin, u"x"_s, MediaKind::album)));
    EXPECT_FALSE(tree->rules().canPlayFolder(titledItem(MediaBackend::jellyfin, u"f"_s, MediaKind::folder)));
    make(MediaBackend::plex, MediaKind::artist);
    EXPECT_FALSE(tree->rules().isExpandable(titledItem(MediaBackend::plex, u"x"_s, MediaKind::album)));
}

TEST_F(FolderTreeTest, PlayingAFolderWithoutAClientShowsTheError)
{
    make(MediaBackend::plex);
    const MediaItem folder = titledItem(MediaBackend::plex, u"f"_s, MediaKind::folder);
    client->root = {folder};
    tree->mount();
    settle();
    tree->playRow(u"0:f"_s, true);
    settle();
    EXPECT_EQ(environment.launched, QStringList{u"f shuffled"_s});

    // The tree stays mounted with its rows; only the client behind it goes away.
    environment.client.reset();
    client = nullptr;
    tree->playRow(u"0:f"_s, false);
    settle();
    // The exception thrown by launchFolder ends as one error message with its text.
    EXPECT_EQ(environment.errors, QStringList{u"No client available"_s});
}

TEST_F(FolderTreeTest, DeletionRefetchesTheParentAndDropsLoadsInFlight)
{
    make(MediaBackend::plex);
    const MediaItem a = titledItem(MediaBackend::plex, u"a"_s, MediaKind::folder);
    const MediaItem b = titledItem(MediaBackend::plex, u"b"_s, MediaKind::folder);
    client->root = {a, b};
    client->tree[u"a"_s] = {titledItem(MediaBackend::plex, u"m"_s, MediaKind::movie)};
    client->tree[u"b"_s] = {titledItem(MediaBackend::plex, u"n"_s, MediaKind::movie)};
    tree->mount();
    settle();
    tree->toggleFolder(a);
    advance(100);
    tree->toggleFolder(b); // in flight when the deletion comes
    settle();
    environment.listRefreshAfterOpen = true;
    // Emptied before the row is activated, so the fetch that follows the opened page finds no
    // child left.
    client->tree[u"a"_s].clear();
    tree->activateRow(u"0-0:m"_s); // opened, and gone when the page closes
    settle();
    EXPECT_EQ(environment.opened, QStringList{u"m"_s});
    // The parent is loading again, while the load of "b" is no longer tracked.
    EXPECT_TRUE(tree->loadingFolders().contains(u"a"_s));
    EXPECT_FALSE(tree->loadingFolders().contains(u"b"_s));
    advance(100);
    EXPECT_EQ(rows(), (QStringList{u"0 a"_s, u"1 b"_s}));
    EXPECT_TRUE(tree->content().expandedFolders.contains(u"a"_s));
    // The answer for "b" was due within the same 100 ms. It is not stored, so "b" appears without
    // its child "n".
    EXPECT_FALSE(tree->content().childrenByFolder.contains(u"b"_s));
    // One call for the first opening and one for the refetch.
    EXPECT_EQ(callsOf(u"children:a"_s), 2);
}

TEST(FolderRowTexts, SubtitleAndMetadata)
{
    i18n::LocaleSettings locale;
    const MediaItem episode = MediaItem::create(MediaBackend::plex, u"e"_s, MediaKind::episode,
                                                {.title = u"  Pilot "_s,
                                                 .year = 2020,
                                                 .contentRating = u"TV-14"_s,
                                                 .parentIndex = 1,
                                                 .index = 4,
                                                 .durationMs = 0,
                                                 .rating = 7.5});
    // The title is trimmed of the blanks around it.
    EXPECT_EQ(folderRowTitle(episode), u"Pilot"_s);
    EXPECT_EQ(folderRowSubtitle(episode), u"S1 E4"_s);
    // A duration of 0 adds no part to the line; the rest stands in the order content rating, year,
    // rating.
    EXPECT_EQ(folderRowMetadataLine(locale.currentTranslations(), episode), u"TV-14 · 2020 · ★ 7.5"_s);
    const MediaItem season = MediaItem::create(MediaBackend::plex, u"s"_s, MediaKind::season, {.title = u"Season 1"_s});
    // This season has a title but no index, and yields no subtitle at all.
    EXPECT_FALSE(folderRowSubtitle(season));
}

} // namespace
} // namespace zorvan
