#include "app/widgets/sheets/rating_bottom_sheet.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/utils/errors.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_media_server_client.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using namespace Qt::StringLiterals;

// A server that records the rating calls with their values.
class RatingServer : public test::FakeMediaServerClientT<>
{
public:
    using FakeMediaServerClientT::FakeMediaServerClientT;
    QCoro::Task<void> rate(MediaItem, double rating) override
    {
        co_await enter(u"rate"_s);
        sent << u"rate %1"_s.arg(rating);
    }
    QCoro::Task<void> setFavorite(MediaItem, bool favorite) override
    {
        co_await enter(u"setFavorite"_s);
        sent << (favorite ? u"favorite"_s : u"not favorite"_s);
    }
    QStringList sent;
};

class RatingSheetTest : public ::testing::Test
{
protected:
    std::unique_ptr<RatingBottomSheetState> open(MediaBackend backend, MediaItem::Changes changes = {})
    {
        server = std::make_shared<RatingServer>(u"S"_s, backend);
        server->name = u"Den"_s;
        const MediaItem item = MediaItem::create(backend, u"i1"_s, MediaKind::movie, changes);
        RatingBottomSheetState::Callbacks callbacks{
                .onRatingChanged = [this](double rating) { ratings << rating; },
                .onFavoriteChanged = [this](bool favorite) { favorites << favorite; },
                .showError = [this](const QString &text) { errors << text; }};
        return std::make_unique<RatingBottomSheetState>(locale.currentTranslations(), item, server, callbacks);
    }
    void advance(qint64 ms)
    {
        clock.advance(ms);
        test::drainEvents();
    }

    ManualClock clock;
    ScopedClock scoped{clock};
    i18n::LocaleSettings locale;
    std::shared_ptr<RatingServer> server;
    QList<double> ratings;
    QList<bool> favorites;
    QStringList errors;
};

// Plex rates with stars: changes save 600 ms after the last one, a release
// saves at once, and zero stars clear the rating.
TEST_F(RatingSheetTest, PlexStarsSaveAfterTheLastChangeOrAtOnceAndZeroClears)
{
    auto sheet = open(MediaBackend::plex, {.userRating = 7.0});
    EXPECT_TRUE(sheet->showsServerRow());
    EXPECT_TRUE(sheet->usesStars());
    EXPECT_EQ(sheet->title(), u"Rate"_s);
    EXPECT_EQ(sheet->serverSubtitle(), u"Plex - Den"_s);
    EXPECT_EQ(sheet->starUnits(), 7);
    EXPECT_EQ(sheet->noServicesText(), u"Connect a service in Settings to rate there."_s);

    sheet->stepStars(1);
    advance(400);
    sheet->stepStars(1);
    advance(599);
    EXPECT_TRUE(server->sent.isEmpty());
    advance(1);
    EXPECT_EQ(server->sent, QStringList{u"rate 9"_s});
    EXPECT_EQ(ratings, QList<double>{9});
    EXPECT_EQ(sheet->statusText(), u"Saved"_s);
    EXPECT_FALSE(sheet->statusIsError());

    sheet->setStarUnits(14); // clamped to five stars
    sheet->submitStars(0);
    test::drainEvents();
    advance(1000);
    EXPECT_EQ(server->sent, (QStringList{u"rate 9"_s, u"rate -1"_s})) << "the pending change was replaced";
    EXPECT_EQ(ratings, (QList<double>{9, 0}));
    EXPECT_EQ(sheet->starUnits(), 0);
}

// Jellyfin and Emby keep a favourite flag; a failed save says so and keeps
// the host's item as it was.
TEST_F(RatingSheetTest, JellyfinFavouritesAndAFailedSave)
{
    auto sheet = open(MediaBackend::jellyfin, {.isFavorite = false});
    EXPECT_FALSE(sheet->usesStars());
    EXPECT_EQ(sheet->favoriteLabel(), u"Favorite"_s);
    sheet->toggleFavorite();
    test::drainEvents();
    EXPECT_EQ(server->sent, QStringList{u"favorite"_s});
    EXPECT_EQ(favorites, QList<bool>{true});
    EXPECT_EQ(sheet->favoriteLabel(), u"Favorited"_s);

    server->failures.insert(u"setFavorite"_s, std::make_exception_ptr(StateError(u"refused"_s)));
    sheet->toggleFavorite();
    test::drainEvents();
    EXPECT_EQ(favorites, QList<bool>{true});
    EXPECT_TRUE(sheet->favorite());
    EXPECT_EQ(sheet->statusText(), u"Couldn't update rating"_s);
    EXPECT_TRUE(sheet->statusIsError());
    EXPECT_EQ(errors, QStringList{u"Couldn't update rating"_s});
    EXPECT_FALSE(sheet->busy());
}

// A change still waiting when the sheet closes is saved at once.
TEST_F(RatingSheetTest, ClosingSavesAPendingChange)
{
    auto sheet = open(MediaBackend::emby);
    sheet->setFavorite(true);
    sheet->finishPending();
    test::drainEvents();
    EXPECT_EQ(server->sent, QStringList{u"favorite"_s});
    advance(1000);
    EXPECT_EQ(server->sent.size(), 1);

    // Without a client there is no server row and nothing to save.
    RatingBottomSheetState none(locale.currentTranslations(),
                                MediaItem::create(MediaBackend::plex, u"i"_s, MediaKind::movie, {}), nullptr, {});
    EXPECT_FALSE(none.showsServerRow());
    none.toggleFavorite();
    none.submitStars(4);
}

} // namespace
} // namespace zorvan
