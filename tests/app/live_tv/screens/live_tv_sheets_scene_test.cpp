/*
 * Drives the program details sheet and the record options sheet through loaded QML, using key
 * presses and checking focus by object name. The fixture loads a page inside a sheet host, and
 * each test opens one sheet over that page's context item. A few frames run before the first
 * check, so that the sheet has opened and taken the focus. At the end Escape starts the close, the
 * clock is moved past the slide, and only then are the host and the waiting task checked.
 */
#include "app/i18n/translation_provider.h"
#include "app/live_tv/screens/program_details_sheet.h"
#include "app/live_tv/screens/record_options_sheet.h"
#include "app/live_tv/screens/recording_actions.h"
#include "app/widgets/sheets/overlay_sheet.h"
#include "app/widgets/text_input/focusable_text_field.h"
#include "tests/app/live_tv/screens/live_tv_actions_fakes.h"
#include "tests/app/widgets/ui_scene.h"

using namespace Qt::StringLiterals;

namespace zorvan::test {
namespace {

// SetUp looks up "host" and "sheetContext" by these object names, so a rename here must be made
// there too. The context item lies inside the host because the sheets are opened from that item.
constexpr auto liveTvSheetsSceneQml = R"(
import QtQuick
import Zorvan

Item {
    OverlaySheetHost {
        objectName: "host"
        anchors.fill: parent
        Item {
            objectName: "sheetContext"
            anchors.fill: parent
            FocusableWrapper { objectName: "homeButton"; width: 80; height: 40 }
        }
    }
}
)";

// The details and record options sheets as QML draws them, opened over a
// page with its own sheet host, driven by keys.
class LiveTvSheetsScene : public UiScene
{
protected:
    // The translations are provided before the scene loads, so bindings evaluated while it is
    // created can already read them. A failed assertion here is fatal, and GoogleTest then skips
    // the test body, so the tests use host and context without checking them again.
    void SetUp() override
    {
        QmlSingletons::provide(engine, translations);
        loadHome(liveTvSheetsSceneQml);
        host = qobject_cast<OverlaySheetHostState *>(item("host"));
        context = item("sheetContext");
        ASSERT_TRUE(host && context);
        manager->inputMode().setMode(InputMode::keyboard);
    }
    // Closing is animated on the test clock, which moves only when told to. Without this step the
    // host would still count as open right after Escape.
    void finishSlide() { clock.advance(OverlaySheetHostState::animationMs); }

    i18n::TranslationProvider translations{locale};
    OverlaySheetHostState *host = nullptr;
    QQuickItem *context = nullptr;
};

TEST_F(LiveTvSheetsScene, TheDetailsSheetFocusesItsFirstButtonMovesSidewaysAndBackCloses)
{
    ScriptedRecordingHost recording(locale.currentTranslations());
    ProgramDetailsContent content;
    content.program.title = u"Evening News"_s;
    content.program.guid = u"plex://episode/1"_s;
    // The clock gives milliseconds and airings use seconds, hence the division. The airing starts
    // in one hour, so it is not live.
    content.program.beginsAt = clock.nowMs() / 1000 + 3600;
    content.program.endsAt = clock.nowMs() / 1000 + 7200;
    content.client = std::make_shared<FakeDvrClient>(u"s1"_s);
    LiveTvChannel channel;
    channel.key = u"ch-7"_s;
    channel.title = u"Seven"_s;
    content.channel = channel;
    content.watch = [] {};
    bool closed = false;
    // The flag is set when the sheet's task ends. It is declared before the task, so it outlives
    // it.
    auto shown = markDone(showProgramDetailsSheet(context, recording, std::move(content), true), &closed);
    frame(3);
    ASSERT_TRUE(host->isOpen());
    EXPECT_EQ(focusedName(), u"program_details_action_0"_s) << "Watch Channel first";

    press(Qt::Key_Left);
    EXPECT_EQ(focusedName(), u"program_details_action_0"_s) << "nothing before the first button";
    press(Qt::Key_Right);
    EXPECT_EQ(focusedName(), u"program_details_action_1"_s);
    press(Qt::Key_Right);
    EXPECT_EQ(focusedName(), u"program_details_action_1"_s) << "nothing after the last button";
    press(Qt::Key_Up);
    EXPECT_EQ(focusedName(), u"program_details_action_1"_s) << "no overflowing summary to reach";

    press(Qt::Key_Escape);
    finishSlide();
    EXPECT_FALSE(host->isOpen());
    EXPECT_TRUE(closed);
}

TEST_F(LiveTvSheetsScene, TheRecordOptionsSheetStartsOnItsFirstRowWalksToSaveAndBackDismisses)
{
    QuickRecordingActionsHost recording(context, locale.currentTranslations(), nullptr);
    MediaSubscription entry;
    entry.title = u"All episodes"_s;
    entry.type = 2;
    entry.targetLibrarySectionID = 6;
    // This setting has only a default, which the field must show as "2". The flag below has an
    // explicit false, so a single toggle makes exactly one change.
    SubscriptionSetting offset;
    offset.id = u"startOffsetMinutes"_s;
    offset.type = u"int"_s;
    offset.defaultValue = Json(2);
    SubscriptionSetting flag;
    flag.id = u"comskipEnabled"_s;
    flag.type = u"bool"_s;
    flag.value = Json(false);
    entry.settings = {offset, flag};
    auto *sheet = new RecordOptionsSheetState(recording,
                                              RecordOptionsContent{.client = std::make_shared<FakeDvrClient>(u"s1"_s),
                                                                   .subtitle = u"Pilot"_s,
                                                                   .entries = {entry}});
    // Declared after the recording host, so the sheet is deleted before the host it refers to.
    QObject owner;
    sheet->setParent(&owner);
    // The outer optional is empty until the task ends; the inner one is empty when it ended
    // without an outcome. One level could not tell "still open" from "dismissed".
    std::optional<std::optional<RecordOutcome>> outcome;
    auto shown = captureInto(recording.pushRecordOptions(sheet), &outcome);
    frame(3);
    ASSERT_TRUE(host->isOpen());
    EXPECT_EQ(focusedName(), u"record_option_field_0"_s) << "the first setting takes the focus";
    auto *field = qobject_cast<FocusableTextFieldBase *>(item("record_option_field_0"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), u"2"_s) << "the default's text";

    press(Qt::Key_Down);
    EXPECT_EQ(focusedName(), u"record_option_row_1"_s);
    press(Qt::Key_Return);
    frame();
    EXPECT_EQ(sheet->changedPrefs().size(), 1) << "Select on the row toggles the flag";
    press(Qt::Key_Down);
    EXPECT_EQ(focusedName(), u"record_options_save"_s);
    press(Qt::Key_Up);
    EXPECT_EQ(focusedName(), u"record_option_row_1"_s);

    press(Qt::Key_Escape);
    finishSlide();
    EXPECT_FALSE(host->isOpen());
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, std::nullopt) << "Back is no outcome at all";
}

} // namespace
} // namespace zorvan::test
