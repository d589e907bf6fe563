/*
 * Builds the playback settings page and the subtitle styling page from QML over settings kept in a
 * temporary data root, then checks what their rows show and what ends up stored. A test makes a
 * page state, which push() hands to a new view and puts on the navigator above the home. Values
 * are then changed either through a row's state or straight through the settings, and both ways
 * meet in the preferences of the one context. A change made through a switch is stored in a later
 * turn, so those tests spin until it arrives. A frame is run before the drawn rows are looked at
 * again.
 */
#include "app/screens/settings/playback/playback_settings_screen.h"
#include "app/screens/settings/playback/subtitle_styling_screen.h"

#include "app/composition/context/app_context.h"
#include "app/i18n/translation_provider.h"
#include "app/navigation/navigator.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/preference_store.h"
#include "app/services/settings/settings_service.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"
#include "tests/support/temp_data_root.h"

#include <QColor>
#include <QQmlContext>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::runTask;

// The playback and subtitle pages over a fresh context, pushed over the
// scene's home.
class PlaybackPagesScene : public test::UiScene
{
public:
    // The engine gets its singletons before loadHome(), so they are in place for the first QML it
    // loads and for the pages pushed later.
    void SetUp() override
    {
        QmlSingletons::provide(engine, translations);
        loadHome(test::homeButtonQml);
    }
    void TearDown() override
    {
        // Pages go while the context is still alive, since their states hold a pointer to its
        // preferences. The null check covers a scene that has no navigator.
        while (navigator && navigator->depth() > 1)
            navigator->pop();
        frame();
        UiScene::TearDown();
        // The flush comes after the scene is gone, so writes still waiting finish before the
        // temporary root is removed. A test that never opened the store has nothing to flush.
        if (auto store = context->preferences().openedStore())
            runTask(store->flush());
    }

    std::function<const i18n::Translations &()> texts()
    {
        // The language is looked up at each call, not when the parts are made. The written return
        // type matters: without it the lambda would return a copy, and the reference handed on by
        // std::function would dangle.
        return [this]() -> const i18n::Translations & { return locale.currentTranslations(); };
    }
    PlaybackSettingsParts parts()
    {
        PlaybackSettingsParts made;
        made.preferences = &context->preferences();
        made.texts = texts();
        return made;
    }
    // Shows a page as the only one above the home, whatever was shown before, so a test may call
    // it more than once and depth is 2 after each call. State is a template parameter so that the
    // variant carries the exact pointer type to the view's "screen" property.
    template <typename State>
    void push(const char *qmlType, State *state)
    {
        while (navigator->depth() > 1)
            navigator->pop();
        frame();
        QQmlComponent component(&engine);
        // The source is two lines made in memory, for instance "import Zorvan" and
        // "SubtitleStylingScreen {}". The URL names no real file; it serves as the base URL and as
        // the place given in error messages.
        component.setData(QByteArray("import Zorvan\n") + qmlType + " {}\n", QUrl(u"qrc:/test/page.qml"_s));
        // As an initial property, the state is set before the view's bindings are first evaluated,
        // so they do not start from a null screen.
        auto *view = qobject_cast<QQuickItem *>(
                component.createWithInitialProperties({{u"screen"_s, QVariant::fromValue(state)}}));
        ASSERT_TRUE(view) << component.errorString().toStdString();
        // The view owns the state from here on, so the pointer that showPlayback() or
        // showSubtitles() returns is good only as long as that view lives.
        state->setParent(view);
        navigator->pushRoute(view);
        frame(2);
    }
    PlaybackSettingsScreenState *showPlayback(PlaybackSettingsParts made)
    {
        auto *state = new PlaybackSettingsScreenState(std::move(made));
        push("PlaybackSettingsScreen", state);
        return state;
    }
    SubtitleStylingScreenState *showSubtitles()
    {
        auto *state = new SubtitleStylingScreenState({.preferences = &context->preferences(), .texts = texts()});
        push("SubtitleStylingScreen", state);
        return state;
    }
    // A row counts as shown only if it takes up space: one that is visible with height 0 does not.
    // A name that is not found also gives false, so a mistyped name would satisfy an EXPECT_FALSE.
    bool shown(const char *name) const
    {
        QQuickItem *row = item(name);
        return row && row->isVisible() && row->height() > 0;
    }
    QString subtitleOf(const char *name) const
    {
        QQuickItem *row = item(name);
        // The marker text makes a row that is not found fail the comparison with a readable
        // message instead of a null dereference.
        return row ? row->property("subtitle").toString() : u"<missing>"_s;
    }

    // The order of these members matters: the context takes its paths from the root and the
    // settings come from the context. Destruction runs the other way, so the root goes last of the
    // three.
    test::TempDataRoot root;
    std::unique_ptr<AppContext> context = std::make_unique<AppContext>(root.paths());
    std::shared_ptr<SettingsService> settings = runTask(context->preferences().settings());
    i18n::TranslationProvider translations{locale};
};

// A fresh installation's subtitle page, as it is drawn.
TEST_F(PlaybackPagesScene, AFreshSubtitlePageShowsTheDefaults)
{
    showSubtitles();
    EXPECT_EQ(subtitleOf("SubtitleStyling:assOverride"), u"No"_s);
    EXPECT_EQ(subtitleOf("SubtitleStyling:fontSize"), u"38"_s);
    EXPECT_EQ(subtitleOf("SubtitleStyling:position"), u"Bottom"_s);
    EXPECT_FALSE(item("SubtitleStyling:bold")->property("checked").toBool());
    EXPECT_FALSE(item("SubtitleStyling:italic")->property("checked").toBool());
    EXPECT_EQ(subtitleOf("SubtitleStyling:borderSize"), u"3"_s);
    EXPECT_EQ(subtitleOf("SubtitleStyling:backgroundOpacity"), u"0%"_s);

    // The three swatches, in page order: text, border, background.
    std::vector<QColor> swatches;
    for (const char *row :
         {"SubtitleStyling:textColor", "SubtitleStyling:borderColor", "SubtitleStyling:backgroundColor"}) {
        // The swatch has the same name in each colour tile, so the search starts at the row and
        // not at the window.
        QQuickItem *swatch = test::UiScene::findItem(item(row), u"SettingColorTile:swatch"_s);
        ASSERT_TRUE(swatch) << row;
        swatches.push_back(swatch->property("color").value<QColor>());
    }
    EXPECT_EQ(swatches, (std::vector<QColor>{QColor(Qt::white), QColor(Qt::black), QColor(Qt::black)}));
    for (const char *group : {"SubtitleStyling:text", "SubtitleStyling:border", "SubtitleStyling:background"})
        EXPECT_TRUE(shown(group)) << group;
}

// The ends of the range are named and what lies between is a percentage: 0 is "Top", 50 is "50%",
// 100 is "Bottom". A stored 150 is past the end and reads "Bottom" too, not "150%".
TEST_F(PlaybackPagesScene, ThePositionReadsAsTopBottomOrPercent)
{
    SubtitleStylingScreenState *page = showSubtitles();
    const std::pair<qint64, QString> cases[] = {{0, u"Top"_s}, {100, u"Bottom"_s}, {50, u"50%"_s}, {150, u"Bottom"_s}};
    for (const auto &[stored, shownText] : cases) {
        // This writes by the raw key, so a number outside the range can be stored. The refresh
        // after it has the active listenables read the store again; the typed writes in the other
        // tests do without it.
        runTask(settings->writeInt(u"subtitle_position"_s, stored));
        settings->refreshActiveListenables();
        EXPECT_EQ(page->position()->subtitle(), shownText) << stored;
    }
    // The last case leaves 150 stored, so the drawn row is checked against the same out-of-range
    // value as the state.
    frame();
    EXPECT_EQ(subtitleOf("SubtitleStyling:position"), u"Bottom"_s);
}

// Display Switch Delay follows the two match switches in place, the downmix
// rows the downmix switch; turning downmix off keeps their stored values.
TEST_F(PlaybackPagesScene, ConditionalRowsFollowTheirSwitches)
{
    PlaybackSettingsScreenState *page = showPlayback(parts());
    EXPECT_FALSE(shown("PlaybackSettings:displaySwitchDelay"));
    EXPECT_FALSE(shown("PlaybackSettings:downmixCenterBoost"));
    EXPECT_FALSE(shown("PlaybackSettings:audioDownmixNormalize"));

    struct Case
    {
        bool refreshRate;
        bool dynamicRange;
        bool delayShown;
    };
    // The delay row needs either switch, not both. The last case turns both off again, which shows
    // that the row also goes away while the page stays open.
    for (const Case c :
         {Case{true, false, true}, Case{false, true, true}, Case{true, true, true}, Case{false, false, false}}) {
        page->matchRefreshRate()->setChecked(c.refreshRate);
        page->matchDynamicRange()->setChecked(c.dynamicRange);
        // setChecked() returns before the value is stored. Waiting for both stored values as well
        // as the page's flag keeps a case from passing on what the case before it left behind.
        ASSERT_TRUE(test::spinUntil([&] {
            return settings->read(SettingsCatalogue::matchRefreshRate) == c.refreshRate
                    && settings->read(SettingsCatalogue::matchDynamicRange) == c.dynamicRange
                    && page->showsDisplaySwitchDelay() == c.delayShown;
        }));
        frame();
        EXPECT_EQ(shown("PlaybackSettings:displaySwitchDelay"), c.delayShown)
                << "refresh rate " << c.refreshRate << ", dynamic range " << c.dynamicRange;
    }

    // The boost is stored while downmix is still off, so its row must pick up 6 when it first
    // appears, and 6 must still be stored after the switch goes off.
    runTask(settings->write(SettingsCatalogue::downmixCenterBoost, qint64(6)));
    page->audioDownmix()->setChecked(true);
    ASSERT_TRUE(test::spinUntil([&] { return page->showsDownmixRows(); }));
    frame();
    EXPECT_TRUE(shown("PlaybackSettings:downmixCenterBoost"));
    EXPECT_TRUE(shown("PlaybackSettings:audioDownmixNormalize"));
    EXPECT_EQ(subtitleOf("PlaybackSettings:downmixCenterBoost"), u"6 dB"_s);
    page->audioDownmix()->setChecked(false);
    ASSERT_TRUE(test::spinUntil([&] { return !page->showsDownmixRows(); }));
    frame();
    EXPECT_FALSE(shown("PlaybackSettings:downmixCenterBoost"));
    EXPECT_EQ(settings->read(SettingsCatalogue::downmixCenterBoost), 6);
}

// What the value rows say for a fresh installation and a few stored values.
TEST_F(PlaybackPagesScene, ValueRowsSayTheirValues)
{
    PlaybackSettingsScreenState *page = showPlayback(parts());
    const QString everywhere = u"Everywhere · Where a change made during playback is saved and reapplied from"_s;
    // Nothing is stored for these four scopes yet, so they all show the default choice, followed
    // by the same explanation.
    for (SettingSelectionTileState *scope :
         {page->playbackSpeedScope(), page->shaderPresetScope(), page->boxFitScope(), page->syncOffsetScope()}) {
        EXPECT_EQ(scope->subtitle(), everywhere) << scope->title().toStdString();
        EXPECT_EQ(scope->optionCount(), 4);
    }
    EXPECT_EQ(page->bufferSize()->subtitle(), u"Auto (Recommended)"_s);
    EXPECT_EQ(page->smallSkipDuration()->subtitle(), u"10 seconds"_s);
    EXPECT_EQ(page->defaultSleepTimer()->subtitle(), u"30 minutes"_s);
    EXPECT_EQ(page->autoSkipDelay()->subtitle(), u"Wait 5 seconds before auto-skipping"_s);
    EXPECT_EQ(page->specialsOrdering()->subtitle(),
              u"Follow server order · Where specials play in a show's watch order"_s);
    EXPECT_EQ(page->musicQuality()->subtitle(), u"Original"_s);
    EXPECT_EQ(page->defaultQuality()->subtitle(), u"Original"_s);

    // The option labelled 64 and "MB" stores 64.
    runTask(page->bufferSize()->choose(1));
    EXPECT_EQ(settings->read(SettingsCatalogue::bufferSize), 64);
    EXPECT_EQ(page->bufferSize()->subtitle(), u"64MB"_s);

    // A stored maximum volume below the range shows as its least.
    runTask(settings->writeInt(u"max_volume"_s, 50));
    settings->refreshActiveListenables();
    // Only the text shown is checked here: 50 reads as "100%".
    EXPECT_EQ(page->maxVolume()->subtitle(), u"100%"_s);

    runTask(page->playbackSpeedScope()->choose(3));
    EXPECT_EQ(settings->read(SettingsCatalogue::playbackSpeedScope), PlayerSettingScope::title);
    // Only the start is compared, because the explanation follows the separator as it does in the
    // text for "Everywhere".
    EXPECT_TRUE(page->playbackSpeedScope()->subtitle().startsWith(u"Per show or movie · "_s));
}

// The External Player row, when there is a page to open, says "Off" while the
// switch is off whatever is selected, and the chosen player's name once on.
TEST_F(PlaybackPagesScene, TheExternalPlayerRowFollowsTheSwitch)
{
    // The plain parts have no openExternalPlayer hook, and without it the row is left out
    // altogether.
    EXPECT_FALSE(showPlayback(parts())->showsExternalPlayer());
    EXPECT_FALSE(shown("PlaybackSettings:externalPlayer"));

    int opened = 0;
    PlaybackSettingsParts made = parts();
    made.openExternalPlayer = [&opened](QQuickItem *) { ++opened; };
    ExternalPlayer vlc;
    vlc.id = u"vlc"_s;
    vlc.name = u"VLC"_s;
    // The player is stored before the page is built and the switch is still unset, so "Off" cannot
    // come from an empty selection.
    runTask(settings->write(SettingsCatalogue::selectedExternalPlayer, vlc));
    PlaybackSettingsScreenState *page = showPlayback(std::move(made));
    EXPECT_TRUE(shown("PlaybackSettings:externalPlayer"));
    EXPECT_EQ(page->externalPlayer()->subtitle(), u"Off"_s);
    runTask(settings->write(SettingsCatalogue::useExternalPlayer, true));
    EXPECT_EQ(page->externalPlayer()->subtitle(), u"VLC"_s);
    page->externalPlayer()->activate(item("PlaybackSettings:externalPlayer"));
    EXPECT_EQ(opened, 1);
}

// The Subtitle Styling row pushes the subtitle page; the companion remote's
// switch runs the hook once its value is stored.
TEST_F(PlaybackPagesScene, PageRowsAndSideEffects)
{
    // The order shows in the second value: a hook run before the store would record {true, false}
    // instead of {true, true}.
    std::vector<std::pair<bool, bool>> applied; // the value, and what the key read by then
    PlaybackSettingsParts made = parts();
    made.applyCompanionRemoteServer = [&](bool on) -> QCoro::Task<void> {
        applied.emplace_back(on, settings->read(SettingsCatalogue::enableCompanionRemoteServer));
        co_return;
    };
    PlaybackSettingsScreenState *page = showPlayback(std::move(made));
    EXPECT_TRUE(shown("PlaybackSettings:companionRemoteServer"));
    EXPECT_FALSE(page->companionRemoteServer()->checked()) << "off while unset";
    page->companionRemoteServer()->setChecked(true);
    ASSERT_TRUE(test::spinUntil([&] { return !applied.empty(); }));
    EXPECT_EQ(applied, (std::vector<std::pair<bool, bool>>{{true, true}}));

    page->subtitleStyling()->activate(item("PlaybackSettings:subtitleStyling"));
    frame(2);
    // Three routes: the home, the playback page and the page just opened. The pop below brings the
    // depth back to 2, so the mpv page is expected at 3 as well.
    ASSERT_EQ(navigator->depth(), 3);
    EXPECT_EQ(navigator->currentRoute()->item()->objectName(), u"SubtitleStylingScreen"_s);
    navigator->pop();
    frame();

    page->mpvConfig()->activate(item("PlaybackSettings:mpvConfig"));
    frame(2);
    ASSERT_EQ(navigator->depth(), 3);
    EXPECT_EQ(navigator->currentRoute()->item()->objectName(), u"MpvConfigScreen"_s);
}

} // namespace
} // namespace zorvan
