// The rating sheet with tracker rows as QML draws it at 1280 x 720, walked
// with the keys. With ZORVAN_SCENE_SHOTS set to a folder, the scenes are
// saved there as PNG files to be looked at.
#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/theme/app_fonts.h"
#include "app/utils/material_icons.h"
#include "app/widgets/sheets/rating_bottom_sheet.h"
#include "tests/app/widgets/sheets/fake_rating_sheet_trackers.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/fake_trackers.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

// Holds the window, translations and fake trackers that a rating sheet needs, and helpers that
// read the drawn items by object name instead of asking the sheet's code.
class RatingSheetScene : public test::UiScene
{
protected:
    void SetUp() override
    {
        registerIconFonts();
        registerAppFonts();
        // Has to come before loadHome(), so that the translations are there when the QML is
        // created.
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
        // The keys drive the sheet: keyboard mode, as after any key press.
        press(Qt::Key_Down);
        settle();
    }
    const i18n::Translations &texts() const { return locale.currentTranslations(); }
    // Alternates event handling with frames, because a finished request can change the QML and a
    // frame can queue further events. It runs a fixed number of rounds and checks no condition.
    void settle(int rounds = 10)
    {
        for (int i = 0; i < rounds; ++i) {
            test::drainEvents();
            frame();
        }
    }
    void shoot(const char *name)
    {
        const QString folder = qEnvironmentVariable("ZORVAN_SCENE_SHOTS");
        // Without the variable nothing is waited for or drawn, so a normal run loses no time here.
        // The folder must exist already, as saving an image creates no directories.
        if (folder.isEmpty())
            return;
        QTest::qWait(400);
        settle(3);
        window.grabWindow().save(QDir(folder).filePath(QString::fromLatin1(name) + u".png"_s));
    }
    // Collects texts depth first, a parent before its children. A hidden item ends its branch, so
    // a text counts only if everything above it is visible too; a null item gives an empty list.
    static QStringList visibleTexts(QQuickItem *item)
    {
        QStringList found;
        if (!item || !item->isVisible())
            return found;
        const QVariant text = item->property("text");
        if (text.typeId() == QMetaType::QString && !text.toString().isEmpty())
            found << text.toString();
        for (QQuickItem *child : item->childItems())
            found << visibleTexts(child);
        return found;
    }
    // False for a missing row as well as for one without the focus.
    bool focused(const char *name) const
    {
        QQuickItem *row = item(name);
        return row && row->property("focused").toBool();
    }
    int starsOf(const char *name) const
    {
        QQuickItem *stars = item(name);
        // -1 keeps a missing item apart from a row that has no stars yet, which reads 0.
        return stars ? stars->property("value").toInt() : -1;
    }
    // The tracker's name must be a CatalogSourceId name, as the lookup is dereferenced directly.
    // The result points to the tracker, which has to outlive it.
    RatingTrackerSource source(test::FakeRatingSource &tracker, const char *label,
                               std::optional<QString> username = std::nullopt)
    {
        return RatingTrackerSource{.service = tracker.service(),
                                   .label = QString::fromLatin1(label),
                                   .username = std::move(username),
                                   .connectedText = u"Connected"_s,
                                   .catalogSourceId = *enumFromName<CatalogSourceId>(tracker.name()),
                                   .source = &tracker};
    }

    i18n::TranslationProvider translations{locale};
    // Declared before trackers, whose sources point into it, so it is destroyed after that member.
    test::FakeTrackers fakes;
    std::shared_ptr<test::FakeSheetTrackers> trackers = std::make_shared<test::FakeSheetTrackers>();
};

TEST_F(RatingSheetScene, TrackerRowsAreDrawnAndWalkedWithTheKeys)
{
    auto client = std::make_shared<test::FakeMediaServerClientT<>>(u"S"_s, MediaBackend::plex);
    client->name = u"Den"_s;
    fakes.trakt.setStoredRating(8);
    // Only reading the rating fails, so the Simkl row shows its message and 0 stars but can still
    // be rated further down.
    fakes.simkl.failAlways(u"getRating"_s, TrackerRatingUnavailableException(u"Simkl"_s));
    trackers->sources = {source(fakes.trakt, "Trakt", u"alice"_s), source(fakes.simkl, "Simkl")};
    const MediaItem film =
            MediaItem::create(MediaBackend::plex, u"i1"_s, MediaKind::movie, {.title = u"Film"_s, .userRating = 7.0});
    bool closed = false;
    // closed turns true when the call that shows the sheet has finished, which is how the end of
    // the test sees that Escape closed it.
    auto showing = test::markDone(showRatingBottomSheet(home, texts(), film, client, {}, trackers), &closed);
    settle();
    QQuickItem *sheet = item("ratingBottomSheet");
    ASSERT_TRUE(sheet);
    const QStringList shown = visibleTexts(sheet);
    for (const QString &text : {u"Rate"_s, u"Server"_s, u"Plex - Den"_s, u"Trakt"_s, u"Connected as @alice"_s,
                                u"Simkl"_s, u"No match found"_s})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString() << " in " << shown.join(u" | ").toStdString();
    EXPECT_FALSE(shown.contains(u"Connect a service in Settings to rate there."_s));
    // The value counts half stars, so the user rating of 7.0 is drawn as 3.5.
    EXPECT_EQ(starsOf("ratingStars"), 7) << "three and a half stars";
    EXPECT_EQ(starsOf("rating_trakt_stars"), 8);
    EXPECT_EQ(starsOf("rating_simkl_stars"), 0);
    ASSERT_TRUE(item("rating_trakt_status"));
    shoot("rating_sheet_trackers");

    // The server row has the focus first; Up from it goes nowhere.
    EXPECT_TRUE(focused("rating_server"));
    press(Qt::Key_Up);
    settle();
    EXPECT_TRUE(focused("rating_server"));
    press(Qt::Key_Down);
    settle();
    EXPECT_TRUE(focused("rating_trakt"));
    // Goes from 8 to 9, 10 and back to 9. Nothing is sent until the clock moves, and then one call
    // carries the last value, so quick changes are merged into one save.
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    press(Qt::Key_Left);
    settle();
    EXPECT_EQ(starsOf("rating_trakt_stars"), 9);
    EXPECT_EQ(fakes.trakt.countOf(u"rate"_s), 0);
    clock.advance(600);
    settle();
    ASSERT_EQ(fakes.trakt.countOf(u"rate"_s), 1);
    EXPECT_EQ(fakes.trakt.callsOf(u"rate"_s).front().score, 9);
    EXPECT_TRUE(visibleTexts(sheet).contains(u"Connected as @alice"_s)) << "a saved row keeps its subtitle";
    shoot("rating_sheet_tracker_saved");

    // Down to the last row and no further; Select there saves at once.
    press(Qt::Key_Down);
    // The second press has no row to go to and must leave the focus on Simkl.
    press(Qt::Key_Down);
    settle();
    EXPECT_TRUE(focused("rating_simkl"));
    press(Qt::Key_Right);
    // The clock is not moved here, so the single call with score 1 comes from Return and not from
    // the delayed save.
    press(Qt::Key_Return);
    settle();
    ASSERT_EQ(fakes.simkl.countOf(u"rate"_s), 1);
    EXPECT_EQ(fakes.simkl.callsOf(u"rate"_s).front().score, 1);

    // A change the sheet is closed on is still saved.
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    settle();
    EXPECT_TRUE(focused("rating_server"));
    press(Qt::Key_Left);
    settle();
    EXPECT_EQ(starsOf("ratingStars"), 6);
    // Less than the 600 given to the Trakt row, so Escape follows soon after the change from 7 to
    // 6.
    clock.advance(200);
    press(Qt::Key_Escape);
    settle();
    EXPECT_TRUE(closed);
    // Exactly one call: closing neither drops the change nor sends it twice.
    EXPECT_EQ(client->calls.filter(u"rate"_s).size(), 1);
}

} // namespace
} // namespace zorvan
