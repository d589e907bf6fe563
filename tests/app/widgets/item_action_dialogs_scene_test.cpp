// The collection and playlist pickers, the deletion progress dialog and the
// rating sheet as QML draws them at 1280 x 720. With ZORVAN_SCENE_SHOTS set to a folder, the
// scenes are saved there as PNG files to be looked at.
#include "app/downloads/services/download_provider_actions.h"
#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/theme/app_fonts.h"
#include "app/utils/material_icons.h"
#include "app/widgets/dialogs/collection_picker_dialog.h"
#include "app/widgets/dialogs/deletion_progress_dialog.h"
#include "app/widgets/menus/smart_deletion_handler.h"
#include "app/widgets/sheets/rating_bottom_sheet.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_media_server_client.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

// A server with `playlists` video playlists, answered a page at a time.
class PlaylistServer : public test::FakeMediaServerClientT<>
{
public:
    // Gives the rows from offset up to offset + count, cut off at the total. With 30 playlists, a
    // request for 20 from offset 20 yields p20 to p29, and an offset past the end yields an empty
    // page. The total is returned with each page, so a caller can tell whether more follow.
    QCoro::Task<LibraryPage<MediaPlaylist>> fetchPlaylistsPage(AbortController *, QString, int count, int offset,
                                                               std::optional<bool>) override
    {
        co_await enter(u"fetchPlaylistsPage"_s);
        QList<MediaPlaylist> page;
        // Row 2 gets a name long enough to strain the layout, and the picker test looks for it.
        // The child counts cycle through 0 to 3, so empty playlists occur too.
        for (int i = offset; i < std::min(offset + count, playlists); ++i)
            page << MediaPlaylist{.id = u"p"_s + QString::number(i),
                                  .name = i == 2 ? u"Late night films for a long winter weekend"_s
                                                 : u"Playlist "_s + QString::number(i),
                                  .smart = false,
                                  .mediaType = u"video"_s,
                                  .childCount = i % 4,
                                  .serverId = u"server-1"_s};
        co_return LibraryPage<MediaPlaylist>{page, playlists, offset};
    }
    // Zero means a server without playlists, so a test sets this before it opens the picker.
    int playlists = 0;
};

// A deletion that runs until the test ends it, with the progress it publishes.
class SlowDownloads : public DownloadProviderActions
{
public:
    // Ends once the test has advanced the clock by 60000, so the deletion stays in progress for as
    // long as a test needs to look at the dialog.
    QCoro::Task<void> deleteDownload(QString) override { co_await sleepFor(60000); }
    // Answers alike for any key, and with nothing until the first publish, which is the state the
    // waiting view is tested in.
    std::optional<DeletionProgress> getDeletionProgress(const QString &) const override { return progress; }
    // The value is stored before the notice goes out, because a listener that reacts to the notice
    // reads it back through getDeletionProgress. The key in the notice is the one the test passes
    // to deleteWithProgress.
    void publish(DeletionProgress value)
    {
        progress = std::move(value);
        downloadChanges().notify(u"s1:42"_s);
    }
    std::optional<DeletionProgress> progress;
};

class ItemActionDialogsScene : public test::UiScene
{
protected:
    // Fonts and the translations singleton are set up before loadHome, so they are in place when
    // the first QML is created. The window and the navigator then get the same size as the root
    // item, so dialogs are laid out for the full 1280 x 720.
    void SetUp() override
    {
        registerIconFonts();
        registerAppFonts();
        QmlSingletons::provide(engine, translations);
        loadHome(R"(
import QtQuick
import Zorvan
Item {
    width: 1280; height: 720
    FocusableWrapper { objectName: "homeButton"; width: 80; height: 40; autofocus: true }
}
)");
        window.resize(1280, 720);
        navigator->setSize(QSizeF(1280, 720));
        frame(2);
    }
    const i18n::Translations &texts() const { return locale.currentTranslations(); }
    // Events and frames alternate because each can cause more of the other: a finished task
    // changes the scene, and drawing the changed scene can post new events.
    void settle(int rounds = 10)
    {
        for (int i = 0; i < rounds; ++i) {
            test::drainEvents();
            frame();
        }
    }
    // Without the environment variable this returns at once, so ordinary runs don't pay for the
    // wait below.
    void shoot(const char *name)
    {
        const QString folder = qEnvironmentVariable("ZORVAN_SCENE_SHOTS");
        if (folder.isEmpty())
            return;
        // The dialogs fade and scale in.
        QTest::qWait(400);
        settle(3);
        window.grabWindow().save(QDir(folder).filePath(QString::fromLatin1(name) + u".png"_s));
    }
    // The visible texts below `item`, in tree order.
    static QStringList visibleTexts(QQuickItem *item)
    {
        QStringList found;
        // A hidden item ends the walk for its whole subtree.
        if (!item || !item->isVisible())
            return found;
        // An item without a text property gives an invalid variant, which the type check turns
        // away along with text properties that aren't strings.
        const QVariant text = item->property("text");
        if (text.typeId() == QMetaType::QString && !text.toString().isEmpty())
            found << text.toString();
        for (QQuickItem *child : item->childItems())
            found << visibleTexts(child);
        return found;
    }

    // Built from the base class's locale, which exists before any member of this class.
    i18n::TranslationProvider translations{locale};
};

TEST_F(ItemActionDialogsScene, TheCollectionPickerShowsCreateNewAboveTheLibrarysCollections)
{
    auto client = std::make_shared<test::FakeMediaServerClientT<>>();
    QList<MediaItem> collections;
    for (int i = 0; i < 5; ++i)
        collections << MediaItem::create(MediaBackend::plex, u"c"_s + QString::number(i), MediaKind::collection,
                                         {.title = u"Collection "_s + QString::number(i), .childCount = i + 1});
    client->children.insert(u"lib-1"_s, collections);
    // Two levels: the outer optional is set when the dialog's task ends, the inner one holds the
    // choice. After Escape the outer is set and the inner is empty, which tells a dismissed dialog
    // from one still open.
    std::optional<std::optional<QString>> chosen;
    auto picking = test::captureInto(
            showPickerDialog(home, texts(), collectionSelectionDialog(texts(), client, u"lib-1"_s)), &chosen);
    settle();
    // The home route and the dialog on top of it.
    ASSERT_EQ(navigator->depth(), 2);
    const QStringList shown = visibleTexts(navigator->currentRoute()->item());
    EXPECT_TRUE(shown.contains(u"Select Collection"_s)) << shown.join(u" | ").toStdString();
    EXPECT_TRUE(shown.contains(u"Collection 4"_s)) << shown.join(u" | ").toStdString();
    // Child counts are i + 1, so this is the line of Collection 4.
    EXPECT_TRUE(shown.contains(u"5 items"_s)) << shown.join(u" | ").toStdString();
    shoot("collection_picker");
    press(Qt::Key_Escape);
    settle();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_FALSE(chosen->has_value());
}

TEST_F(ItemActionDialogsScene, TheLongPlaylistPickerShowsItsFilterField)
{
    auto client = std::make_shared<PlaylistServer>();
    client->playlists = 30;
    std::optional<std::optional<QString>> chosen;
    auto picking =
            test::captureInto(showPickerDialog(home, texts(), playlistSelectionDialog(texts(), client)), &chosen);
    settle();
    ASSERT_EQ(navigator->depth(), 2);
    const QStringList shown = visibleTexts(navigator->currentRoute()->item());
    EXPECT_TRUE(shown.contains(u"Late night films for a long winter weekend"_s)) << shown.join(u" | ").toStdString();
    shoot("playlist_picker");
    press(Qt::Key_Escape);
    settle();
    ASSERT_TRUE(chosen.has_value());
}

TEST_F(ItemActionDialogsScene, TheDeletionDialogWaitsThenShowsTheProgress)
{
    SlowDownloads downloads;
    bool done = false;
    auto deleting =
            test::markDone(SmartDeletionHandler::deleteWithProgress(home, texts(), u"s1:42"_s, downloads), &done);
    // The handler holds its dialog back for this delay, so the clock has to pass it before a
    // second route can be expected.
    clock.advance(SmartDeletionHandler::kDialogDelayMs);
    settle();
    ASSERT_EQ(navigator->depth(), 2);
    // Nothing has been published yet, so the dialog has no figures to show.
    EXPECT_TRUE(item("deletionWaiting"));
    shoot("deletion_waiting");
    downloads.publish(DeletionProgress{.itemTitle = u"The Long Way Home"_s,
                                       .currentItem = 3,
                                       .totalItems = 8,
                                       .currentOperation = u"Removing subtitles"_s});
    settle();
    EXPECT_TRUE(item("deletionProgress"));
    const QStringList shown = visibleTexts(navigator->currentRoute()->item());
    EXPECT_TRUE(shown.contains(u"Deleting The Long Way Home... (3 of 8)"_s)) << shown.join(u" | ").toStdString();
    // 3 of 8 is 37.5 percent, shown rounded up.
    EXPECT_TRUE(shown.contains(u"38%"_s)) << shown.join(u" | ").toStdString();
    shoot("deletion_progress");
    // Lets the fake deletion's sleep run out. The dialog then has to close by itself: no key is
    // pressed, and the depth returns to 1.
    clock.advance(60000);
    settle();
    EXPECT_TRUE(done);
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(ItemActionDialogsScene, TheRatingSheetShowsTheServersStarsOrItsFavouriteFlag)
{
    struct Case
    {
        const char *shot;
        MediaBackend backend;
        const char *control;
    };
    // Both passes share one scene, so each sheet has to be closed before the next pass looks up
    // its own by object name.
    for (const Case &c : {Case{"rating_sheet_plex", MediaBackend::plex, "ratingStars"},
                          Case{"rating_sheet_jellyfin", MediaBackend::jellyfin, "ratingFavorite"}}) {
        auto client = std::make_shared<test::FakeMediaServerClientT<>>(u"S"_s, c.backend);
        client->name = u"Den"_s;
        // Rating and favourite flag are both set for both servers, so the control that appears
        // depends on the backend and not on which value happens to be present.
        const MediaItem film = MediaItem::create(c.backend, u"i1"_s, MediaKind::movie,
                                                 {.title = u"Film"_s, .userRating = 7.0, .isFavorite = true});
        bool closed = false;
        auto showing = test::markDone(showRatingBottomSheet(home, texts(), film, client, {}), &closed);
        settle();
        QQuickItem *sheet = item("ratingBottomSheet");
        ASSERT_TRUE(sheet) << c.shot;
        const QStringList shown = visibleTexts(sheet);
        EXPECT_TRUE(shown.contains(u"Rate"_s)) << shown.join(u" | ").toStdString();
        EXPECT_TRUE(shown.contains(c.backend == MediaBackend::plex ? u"Plex - Den"_s : u"Jellyfin - Den"_s))
                << shown.join(u" | ").toStdString();
        EXPECT_TRUE(shown.contains(u"Connect a service in Settings to rate there."_s));
        QQuickItem *control = item(c.control);
        ASSERT_TRUE(control) << c.shot;
        EXPECT_TRUE(control->isVisible()) << c.shot;
        shoot(c.shot);
        press(Qt::Key_Escape);
        settle();
        EXPECT_TRUE(closed) << c.shot;
        // Matches recorded calls with "rate" in them. Closing the sheet must not send the existing
        // 7.0 back to the server.
        EXPECT_TRUE(client->calls.filter(u"rate"_s).isEmpty()) << "nothing changed, nothing saved";
    }
}

} // namespace
} // namespace zorvan
