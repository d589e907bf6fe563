/*
 * Runs media cards against a scripted artwork server, first as bare state and then as QML drawn in
 * a window. A card supplies the image path, the image state loads it, and an error goes back to
 * the card, which may offer another path for the same image state to load. Failed paths outlive a
 * single card, so a second card with the same config skips the poster that failed. The scene tests
 * add an engine, the theme and a window, and treat QML warnings as failures.
 */
#include "app/i18n/locale_settings.h"
#include "app/services/artwork/artwork_image_provider.h"
#include "app/theme/focus_theme.h"
#include "app/utils/qml_singletons.h"
#include "app/widgets/artwork/optimized_media_image.h"
#include "app/widgets/cards/media_card.h"
#include "tests/app/widgets/artwork/artwork_fixture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace zorvan::test {
namespace {

using Status = OptimizedMediaImageState::Status;

// Lets a card run without an app around it: navigation finishes at once as navigated, and menus,
// details and messages do nothing. The texts are a reference into locale, so they are valid while
// this object lives.
class QuietCardEnvironment final : public MediaCardEnvironment
{
public:
    const i18n::Translations &texts() const override { return locale.currentTranslations(); }
    MediaCardSettings settings() const override { return {}; }
    QCoro::Task<MediaNavigationResult> navigateToMediaItem(MediaItem, MediaNavigationOptions) override
    {
        co_return MediaNavigationResult::navigated;
    }
    void navigateToMediaItemDetails(const MediaItem &, bool, std::function<void(const MediaItem &)>) override {}
    QCoro::Task<void> showMediaContextMenu(MediaContextMenuRequest, std::optional<QPointF>) override { co_return; }
    void showCatalogItemMenu(const CatalogItem &, std::optional<QPointF>) override {}
    void showAppSnackBar(const QString &) override {}

    i18n::LocaleSettings locale;
};

// Season posters answer 404; everything else the fixture's poster.
class CardArtworkTest : public ArtworkFixture
{
protected:
    void SetUp() override
    {
        ArtworkFixture::SetUp();
        server.on("GET", QStringLiteral("/photo/:/transcode"), [](const RecordedRequest &request) {
            // Posters share one transcode route, and the artwork path travels in its url query
            // item. It is fully decoded first, as percent-encoded slashes would hide "/season/"
            // from the search.
            if (request.query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded)
                        .contains(QLatin1String("/season/")))
                return ScriptedResponse::withStatus(404);
            return ScriptedResponse::text(png(640, 960)).header("Content-Type", "image/png");
        });
    }

    // The card's artwork element, as CardImage.qml binds it; its failure goes
    // back to the card as the element's error box would send it.
    std::unique_ptr<OptimizedMediaImageState> imageOf(MediaCardState &card)
    {
        auto state = std::make_unique<OptimizedMediaImageState>();
        state->setArtworkImages(&images);
        state->setServerId(card.imageServerId());
        state->setImagePath(card.imagePath());
        state->setImageTypeName(card.imageTypeName());
        state->setLayoutWidth(200);
        state->setLayoutHeight(300);
        // No QML engine creates this object, so the end of construction is signalled by hand,
        // after the properties are set, as it would be after QML has assigned them.
        state->componentComplete();
        QObject::connect(state.get(), &OptimizedMediaImageState::stateChanged, &card, [&card, s = state.get()] {
            // The error is passed on only while the card has another path to offer, so a failure
            // of the second choice ends here and does not loop. The unresolved flag goes along so
            // that the card can tell a missing URL from a real failure.
            if (s->status() == Status::error && card.hasRetry())
                card.imageFailed(s->unresolved());
        });
        // Closes the circle: the card's new path is put into the same image state. The state is
        // the context object, so the connection ends when it is destroyed.
        QObject::connect(&card, &MediaCardState::imageChanged, state.get(),
                         [&card, s = state.get()] { s->setImagePath(card.imagePath()); });
        return state;
    }

    int requestsFor(const QString &path) const
    {
        // Counts by substring of the decoded path, so "/season/" matches a season poster of any
        // item. Requests are counted whether they succeeded or not.
        int n = 0;
        for (const RecordedRequest &r : transcodes())
            n += r.query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded).contains(path) ? 1 : 0;
        return n;
    }

    QuietCardEnvironment env;
};

TEST_F(CardArtworkTest, MissingSeasonPosterFallsBackToTheShowPosterOnce)
{
    const MediaItem episode =
            MediaItem::create(MediaBackend::plex, QStringLiteral("e1"), MediaKind::episode,
                              {.parentThumbPath = QStringLiteral("/library/metadata/20/season/thumb"),
                               .grandparentThumbPath = QStringLiteral("/library/metadata/10/show/thumb"),
                               .serverId = servers.id});
    // Season poster mode picks the parent thumb first, the path the server answers with 404; the
    // grandparent thumb is left as the second choice.
    const MediaCardConfig config{.item = episode, .episodePosterMode = EpisodePosterMode::seasonPoster};

    MediaCardState first(env, config);
    ASSERT_EQ(first.imagePath(), QStringLiteral("/library/metadata/20/season/thumb"));
    const auto firstImage = imageOf(first);
    // Reaching network status takes the whole chain: the 404, the error handed to the card, the
    // changed path and a second load. The card's path is therefore read after the wait.
    ASSERT_TRUE(spinUntil([&] { return firstImage->status() == Status::network; }));
    EXPECT_EQ(first.imagePath(), QStringLiteral("/library/metadata/10/show/thumb"));

    // A second card goes straight to the show poster.
    MediaCardState second(env, config);
    EXPECT_EQ(second.imagePath(), QStringLiteral("/library/metadata/10/show/thumb"));
    const auto secondImage = imageOf(second);
    ASSERT_TRUE(spinUntil([&] { return secondImage->status() == Status::network; }));
    // One request after two cards shows that the second did not try the season poster again; the
    // show poster is not counted here.
    EXPECT_EQ(requestsFor(QStringLiteral("/season/")), 1);
}

// MediaCard.qml over its state.
class CardArtworkSceneTest : public CardArtworkTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, so the poster route is in place before a card is drawn.
        CardArtworkTest::SetUp();
        engine.addImportPath(QStringLiteral("qrc:/"));
        QmlSingletons::provide(engine, theme);
        QmlSingletons::provide(engine, images);
        // The engine takes ownership of the provider, so nothing here deletes it.
        engine.addImageProvider(QStringLiteral("artwork"), new ArtworkImageProvider(cache, &engine));
        window.resize(600, 400);
        window.show();
        // Wait until the window is really on screen, since the test later grabs a rendered frame
        // from it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Compiles a few lines of QML around the given type and returns the item, or null with the
    // failure recorded. The caller owns the result: setParentItem() below places it in the scene
    // but does not pass ownership to the window.
    QQuickItem *make(MediaCardState &card, const QByteArray &type = QByteArrayLiteral("MediaCard"))
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Zorvan\n" + type + " { width: 206; height: 360 }\n",
                          QUrl(QStringLiteral("qrc:/test/card.qml")));
        if (component.isError()) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        // The card is passed as an initial property, so it is set before the bindings first run
        // and they do not see a null card.
        auto *item = qobject_cast<QQuickItem *>(
                component.createWithInitialProperties({{QStringLiteral("card"), QVariant::fromValue(&card)}}));
        EXPECT_TRUE(item) << component.errorString().toStdString();
        if (item)
            item->setParentItem(window.contentItem());
        return item;
    }

    // Declared ahead of engine, so the theme given to the engine is destroyed after it.
    FocusTheme theme{{.mode = ThemeMode::oled}};
    QQmlEngine engine;
    QQuickWindow window;
};

TEST_F(CardArtworkSceneTest, EveryPresentationLoads)
{
    const MediaItem movie = MediaItem::create(MediaBackend::plex, QStringLiteral("m1"), MediaKind::movie,
                                              {.title = QStringLiteral("Heat"),
                                               .year = 1995,
                                               .durationMs = 1000,
                                               .viewOffsetMs = 500,
                                               .serverId = servers.id});
    const std::vector<MediaCardConfig> configs = {
            {.item = movie, .rank = 3, .rankInset = 40},
            {.item = movie, .overlayTitle = true},
            {.item = movie, .fullBleedImage = true},
            {.item = movie, .forceListMode = true, .showServerName = true, .libraryLabel = QStringLiteral("Films")},
    };
    QStringList warnings;
    // An error in a binding does not stop the item from being created; it arrives as an engine
    // warning. Without this list a broken presentation would still count as loaded.
    QObject::connect(&engine, &QQmlEngine::warnings, [&warnings](const QList<QQmlError> &errors) {
        for (const QQmlError &error : errors)
            warnings << error.toString();
    });
    for (const MediaCardConfig &config : configs) {
        MediaCardState card(env, config);
        // Declared after card, so it is destroyed first and its bindings do not outlive the state
        // they read. It also leaves the window before the next config is built.
        std::unique_ptr<QQuickItem> item(make(card));
        ASSERT_TRUE(item) << card.presentationName().toStdString();
        // Renders a frame, so that warnings raised by layout and painting are in the list before
        // it is checked.
        window.grabWindow();
        EXPECT_TRUE(warnings.isEmpty()) << card.presentationName().toStdString() << ": "
                                        << warnings.join(QLatin1Char('\n')).toStdString();
        // Start the next presentation with an empty list, or one bad config would fail those after
        // it too.
        warnings.clear();
    }
}

} // namespace
} // namespace zorvan::test
