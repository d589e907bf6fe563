// The album and artist pages as QML draws them over their states: an album of
// two discs with its headers and track rows, an artist with two titled groups
// of album cards. With ZORVAN_SCENE_SHOTS set to a folder, the scenes are
// saved there as PNG files to be looked at.
#include "app/i18n/translation_provider.h"
#include "app/music/screens/album_detail_screen.h"
#include "app/music/screens/artist_detail_screen.h"
#include "app/theme/app_fonts.h"
#include "app/utils/material_icons.h"
#include "tests/app/music/screens/music_detail_fixture.h"
#include "tests/app/widgets/ui_scene.h"

#include <QDir>
#include <QImage>

namespace zorvan {
namespace {

using test::musicItem;

// Answers each discography request with the groups the test set, whichever artist is asked for.
class DiscographySceneServer : public test::PageServer
{
public:
    using PageServer::PageServer;
    QList<ArtistDiscographyGroup> groups;
    QCoro::Task<QList<ArtistDiscographyGroup>> fetchArtistDiscography(MediaItem) override
    {
        // Returns a temporary copy, so `groups` keeps its contents for a further request.
        co_return decltype(groups)(groups);
    }
};

// Each test fills the server, builds a state, shows its QML, then mounts the state and lets the
// scene settle before looking up items by name. At the end the view is deleted by hand, because
// the state is a local of the test and must outlive the QML bound to it.
class MusicDetailSceneTest : public test::UiScene
{
protected:
    // The fonts and the QML singletons are set up before anything is loaded, since the page's
    // components look them up while they are created. The window and the navigator get the same
    // size, so layout and drawing agree.
    MusicDetailSceneTest()
    {
        registerIconFonts();
        registerAppFonts();
        QmlSingletons::provide(engine, texts);
        loadHome("import QtQuick\nItem { width: 1280; height: 720 }");
        window.resize(1280, 720);
        navigator->setSize(QSizeF(1280, 720));
        page.lookup.servers.push_back(server);
    }
    // Loads a page file from the resources with the state as its `screen` property. Null comes
    // back, with a test failure already recorded, when the file doesn't load or its root is not an
    // item; callers must check before going on.
    QQuickItem *show(const char *file, QObject *state)
    {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Zorvan/music/screens/") + QLatin1String(file)));
        auto *view = qobject_cast<QQuickItem *>(
                component.createWithInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(state)}}));
        EXPECT_TRUE(view) << component.errorString().toStdString();
        if (!view)
            return nullptr;
        // This sets only the visual parent, which places the item in the scene but does not own
        // it, so the test deletes the view itself.
        view->setParentItem(home);
        view->setSize(QSizeF(1280, 720));
        return view;
    }
    // Loading, binding updates and delegate creation can each need another turn of the event loop
    // or another frame, so both are run ten times in alternation.
    void settleScene()
    {
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            frame();
        }
    }
    // Does nothing unless the folder is set, so ordinary runs write no files.
    void shoot(const char *name)
    {
        const QString folder = qEnvironmentVariable("ZORVAN_SCENE_SHOTS");
        if (folder.isEmpty())
            return;
        frame(3);
        window.grabWindow().save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
    }

    i18n::TranslationProvider texts{locale};
    std::shared_ptr<DiscographySceneServer> server = std::make_shared<DiscographySceneServer>(QStringLiteral("s1"));
    test::FakePageEnvironment page;
    test::FakeMusicDetailEnvironment music;
};

TEST_F(MusicDetailSceneTest, AnAlbumOfTwoDiscsShowsHeadersAndRows)
{
    QList<MediaItem> tracks;
    // Integer division and remainder spread four tracks over two discs: i = 0, 1, 2, 3 gives discs
    // 1, 1, 2, 2 and track numbers 1, 2, 1, 2.
    for (int i = 0; i < 4; ++i) {
        tracks << musicItem(MediaKind::track, QString::number(i),
                            {.title = QStringLiteral("Song %1").arg(i),
                             .parentId = QStringLiteral("al1"),
                             .parentIndex = 1 + i / 2,
                             .index = 1 + i % 2,
                             .durationMs = qint64(185000)});
    }
    // Stored under the album's own id, the same "al1" the tracks name as their parent.
    server->children.insert(QStringLiteral("al1"), tracks);
    AlbumDetailScreenState state(page, music,
                                 musicItem(MediaKind::album, QStringLiteral("al1"),
                                           {.title = QStringLiteral("Blue Album"),
                                            .year = 2021,
                                            .parentId = QStringLiteral("ar1"),
                                            .parentTitle = QStringLiteral("The Band")}));
    QQuickItem *view = show("AlbumDetailScreen.qml", &state);
    ASSERT_TRUE(view);
    // Mounted after the view exists, so the page is drawn first without its tracks and must update
    // when they arrive.
    state.mount();
    settleScene();
    // The row names run from 0 to 3 across both discs, although the track numbers start again at 1
    // on the second disc.
    for (const char *name : {"albumTrack:0", "albumTrack:1", "albumTrack:2", "albumTrack:3", "album_artist_link"})
        EXPECT_TRUE(item(name)) << name;
    shoot("album_two_discs");
    // The state is unmounted and the view deleted while the state is still alive, as the QML holds
    // a pointer to it.
    state.unmount();
    delete view;
}

TEST_F(MusicDetailSceneTest, AnArtistWithTwoGroupsShowsTitledGridsCountingOn)
{
    QList<MediaItem> albums;
    for (int i = 0; i < 5; ++i)
        albums << musicItem(MediaKind::album, QStringLiteral("a%1").arg(i),
                            {.title = QStringLiteral("Album %1").arg(i)});
    // The five albums are cut into a0 to a2 for the first group and a3 and a4 for the second.
    server->groups = {{.kind = DiscographyGroupKind::albums, .items = albums.mid(0, 3)},
                      {.kind = DiscographyGroupKind::live, .items = albums.mid(3, 2)}};
    ArtistDetailScreenState state(page, music,
                                  musicItem(MediaKind::artist, QStringLiteral("ar1"),
                                            {.title = QStringLiteral("The Band"),
                                             .summary = QStringLiteral("Formed in 1999."),
                                             .genres = QStringList{QStringLiteral("Rock")}}));
    QQuickItem *view = show("ArtistDetailScreen.qml", &state);
    ASSERT_TRUE(view);
    state.mount();
    settleScene();
    EXPECT_TRUE(item("artistAlbumCard:0"));
    // Card 4 is the second one of the second group: 3 cards come before that group and its own
    // index is 1. A count that began again in each group would have no card 4.
    EXPECT_TRUE(item("artistAlbumCard:4"));
    EXPECT_TRUE(item("artist_bio"));
    shoot("artist_two_groups");
    state.unmount();
    delete view;
}

} // namespace
} // namespace zorvan
