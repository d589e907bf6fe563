/*
 * Covers recording from the request on the wire down to the texts on screen. The first tests run
 * recordProgram against a fake HTTP server: it fetches a template, opens the options sheet, posts
 * the subscription and reports the outcome in a snack bar. A scripted host stands in for the user,
 * acting on the sheet or answering questions. The later tests check rule deletion and cancelling,
 * the options sheet's state, and the functions that filter, order and label schedule rows, with
 * fakes instead of a server.
 */
#include "app/live_tv/screens/live_tv_show_schedule_screen.h"
#include "app/live_tv/screens/record_options_sheet.h"
#include "app/live_tv/screens/recording_actions.h"
#include "tests/app/live_tv/screens/live_tv_actions_fakes.h"
#include "tests/app/services/plex/plex_client_fixture.h"
#include "tests/support/event_loop.h"

#include <QAbstractItemModelTester>

namespace zorvan::test {
namespace {

// The template's parameters are already percent-encoded and have to reach the create call
// unchanged. Encoding them again would turn %5B into %255B. The setting has a default but no
// value, so the default is what gets sent.
Json recordingTemplateAnswer()
{
    const Json setting{{"id", "minVideoQuality"}, {"type", "int"}, {"default", 0}};
    const Json entry{{"type", 2},
                     {"targetLibrarySectionID", 6},
                     {"parameters", "hints%5Bguid%5D=g1"},
                     {"title", "All episodes"},
                     {"Setting", Json::array({setting})}};
    return Json{{"MediaContainer", {{"SubscriptionTemplate", Json::array({{{"MediaSubscription", {entry}}}})}}}};
}

struct RecordingWireTest : PlexClientFixture
{
    // The template targets section 6, and two show libraries, 5 and 6, are on offer. That gives
    // the user a real choice, and a pick of 5 can be told apart from the template's own target.
    // Tests that need another answer register the same path again.
    void SetUp() override
    {
        server.json("GET", QStringLiteral("/media/subscriptions/template"), recordingTemplateAnswer());
        Json show5{{"key", "5"}, {"type", "show"}, {"title", "TV"}};
        Json show6{{"key", "6"}, {"type", "show"}, {"title", "Kids TV"}};
        server.container(QStringLiteral("/library/sections"), Json{{"Directory", Json::array({show5, show6})}});
    }
    // The guid is what makes the program recordable. Without it recordProgram gives up before its
    // first request.
    LiveTvProgram program() const
    {
        LiveTvProgram p;
        p.title = QStringLiteral("Pilot");
        p.guid = QStringLiteral("plex://episode/1");
        return p;
    }
};

TEST_F(RecordingWireTest, RecordingIntoThePickedLibrarySendsTheTemplateAndItsPreferences)
{
    server.json("POST", QStringLiteral("/media/subscriptions"), Json{{"MediaContainer", Json::object()}});
    ScriptedRecordingHost host(locale.currentTranslations());
    // Runs while the sheet is open. When the script returns without dismissing the sheet, the host
    // goes on to save, which leads to the POST checked below.
    host.user = [](RecordOptionsSheetState &sheet) -> QCoro::Task<void> {
        EXPECT_TRUE(sheet.targetPickable()) << "two show libraries to choose from";
        sheet.pickSection(5);
        co_return;
    };
    const std::optional<RecordOutcome> outcome = runTask(recordProgram(host, client(), program()));

    EXPECT_EQ(outcome, RecordOutcome::scheduled);
    // The path is matched exactly, so the earlier request for the template under the same prefix
    // is not counted.
    const QList<RecordedRequest> posts = server.requestsTo(QStringLiteral("/media/subscriptions"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.first().method, QByteArray("POST"));
    // Compares the raw query, which fixes both order and escaping: first the template's
    // parameters, then the picked section 5 in place of 6, the type, and the preferences. The
    // quality is sent as 0 although the user left it alone, because a new subscription carries its
    // defaults too.
    EXPECT_EQ(rawQuery(posts.first()),
              QByteArray("hints%5Bguid%5D=g1&targetLibrarySectionID=5&type=2&prefs%5BminVideoQuality%5D=0"));
    ASSERT_EQ(host.snackBars.size(), 1);
    EXPECT_EQ(host.snackBars.first().first, QStringLiteral("Recording scheduled"));
    EXPECT_EQ(host.snackBars.first().second, SnackBarType::success);
}

// A conflict (409) means the recording already exists, so it is shown as information. A 403 gets
// its own text about the account, and the 500 stands for a general failure.
TEST_F(RecordingWireTest, RefusalsOfTheCreateCallBecomeTheirOwnOutcomeAndText)
{
    struct Case
    {
        int status;
        RecordOutcome outcome;
        const char *text;
        SnackBarType type;
    };
    for (const Case c :
         {Case{409, RecordOutcome::alreadyScheduled, "This program is already scheduled", SnackBarType::info},
          Case{403, RecordOutcome::adminRequired, "DVR settings require an admin account", SnackBarType::error},
          Case{500, RecordOutcome::failed, "Couldn't schedule recording", SnackBarType::error}}) {
        SCOPED_TRACE(c.status);
        // Replaces the answer to the POST for this pass. The host is new in each pass too, so the
        // count of one snack bar belongs to this status alone.
        server.json("POST", QStringLiteral("/media/subscriptions"), Json::object(), c.status);
        ScriptedRecordingHost host(locale.currentTranslations());
        EXPECT_EQ(runTask(recordProgram(host, client(), program())), c.outcome);
        ASSERT_EQ(host.snackBars.size(), 1);
        EXPECT_EQ(host.snackBars.first().first, QString::fromUtf8(c.text));
        EXPECT_EQ(host.snackBars.first().second, c.type);
    }
}

// The refusal comes from the first request, before there are options to show. The user must get
// the same account message as for a refused create call, and the sheet must not flash up first.
TEST_F(RecordingWireTest, ATemplateRefusedForANonAdminSaysSoWithoutOpeningTheSheet)
{
    server.json("GET", QStringLiteral("/media/subscriptions/template"), Json::object(), 403);
    ScriptedRecordingHost host(locale.currentTranslations());
    bool opened = false;
    host.user = [&](RecordOptionsSheetState &) -> QCoro::Task<void> {
        opened = true;
        co_return;
    };
    EXPECT_EQ(runTask(recordProgram(host, client(), program())), RecordOutcome::adminRequired);
    EXPECT_FALSE(opened);
    ASSERT_EQ(host.snackBars.size(), 1);
    EXPECT_EQ(host.snackBars.first().first, QStringLiteral("DVR settings require an admin account"));
}

TEST_F(RecordingWireTest, NothingToRecordAsksNothingMoreAndSaysSo)
{
    // No guid: no request at all; an answer without entries: no sheet.
    LiveTvProgram bare = program();
    bare.guid.reset();
    ScriptedRecordingHost host(locale.currentTranslations());
    EXPECT_EQ(runTask(recordProgram(host, client(), bare)), RecordOutcome::failed);
    // Has to be checked before the second call, which does request the template.
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/media/subscriptions/template")).isEmpty());

    server.json("GET", QStringLiteral("/media/subscriptions/template"),
                Json{{"MediaContainer",
                      {{"SubscriptionTemplate", Json::array({{{"MediaSubscription", Json::array()}}})}}}});
    EXPECT_EQ(runTask(recordProgram(host, client(), program())), RecordOutcome::failed);
    // One host serves both calls, so each contributed one message. Both failures use the same
    // text, which differs from the one for a failed create call.
    ASSERT_EQ(host.snackBars.size(), 2);
    for (const auto &bar : host.snackBars)
        EXPECT_EQ(bar.first, QStringLiteral("Recording not available for this program"));
}

// Dismissal is not a failure: the result is empty and no message appears. The last check looks
// only at the create path, since the template was already requested before the sheet opened.
TEST_F(RecordingWireTest, ADismissedSheetReportsNothing)
{
    ScriptedRecordingHost host(locale.currentTranslations());
    host.user = [](RecordOptionsSheetState &sheet) -> QCoro::Task<void> {
        sheet.dismissed();
        co_return;
    };
    EXPECT_EQ(runTask(recordProgram(host, client(), program())), std::nullopt);
    EXPECT_TRUE(host.snackBars.isEmpty());
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/media/subscriptions")).isEmpty());
}

TEST(RecordingRuleActions, DeletingAndCancellingAskFirstAndReportTheAnswer)
{
    i18n::LocaleSettings locale;
    auto client = std::make_shared<FakeDvrClient>();
    ScriptedRecordingHost host(locale.currentTranslations());
    MediaSubscription rule;
    rule.key = QStringLiteral("77");
    rule.title = QStringLiteral("News");

    host.confirm = false;
    // A "no" returns false and shows no message, which is why only one snack bar is counted after
    // the second call.
    EXPECT_FALSE(runTask(confirmDeleteRule(host, client, rule)));
    EXPECT_TRUE(client->dvr.deleted.isEmpty()) << "a no deletes nothing";
    host.confirm = true;
    EXPECT_TRUE(runTask(confirmDeleteRule(host, client, rule)));
    EXPECT_EQ(client->dvr.deleted, QStringList{QStringLiteral("77")});
    // Builds a list of two equal strings: the question was asked for the "no" as well as for the
    // "yes".
    EXPECT_EQ(host.confirms, QStringList(2, QStringLiteral("Delete recording rule?")));
    ASSERT_EQ(host.snackBars.size(), 1);
    EXPECT_EQ(host.snackBars.first().first, QStringLiteral("Recording rule deleted"));

    // A job without a key, or a server without a DVR, is refused before asking.
    host.snackBars.clear();
    // The default job has no id, and the plain client in the next call has no DVR. In both cases
    // the count of questions stays at two, so the user is not asked to confirm something that
    // cannot be done.
    EXPECT_FALSE(runTask(confirmCancelGrab(host, client, MediaGrabOperation{})));
    EXPECT_FALSE(runTask(confirmDeleteRule(host, std::make_shared<FakeMediaServerClient>(), rule)));
    EXPECT_EQ(host.confirms.size(), 2);
    ASSERT_EQ(host.snackBars.size(), 2);
    for (const auto &bar : host.snackBars)
        EXPECT_EQ(bar.first, QStringLiteral("Couldn't schedule recording"));

    MediaGrabOperation grab;
    grab.id = QStringLiteral("op-1");
    host.snackBars.clear();
    EXPECT_TRUE(runTask(confirmCancelGrab(host, client, grab)));
    EXPECT_EQ(host.confirms.last(), QStringLiteral("Cancel this recording?"));
    ASSERT_EQ(host.snackBars.size(), 1);
    EXPECT_EQ(host.snackBars.first().first, QStringLiteral("Recording canceled"));
}

// ---- the record options sheet's state

SubscriptionSetting optionSetting(const char *id, const char *type, Json value, Json defaultValue = Json())
{
    // A null Json stands for an absent value or default. A setting without a value falls back to
    // its default, so null with a default of 2 reads as 2.
    SubscriptionSetting setting;
    setting.id = QString::fromLatin1(id);
    setting.type = QString::fromLatin1(type);
    setting.value = std::move(value);
    setting.defaultValue = std::move(defaultValue);
    return setting;
}

struct RecordOptionsStateTest : ::testing::Test
{
    // Edit mode also needs the key of the rule, so the two are set together: "9" when editing,
    // none for a new recording. As in the schedule fixture, each call moves the model tester to
    // the newest sheet, which lets a test open several in a row.
    std::unique_ptr<RecordOptionsSheetState> open(QList<MediaSubscription> entries, bool edit = false)
    {
        RecordOptionsContent content{.client = client,
                                     .subtitle = QStringLiteral("Pilot"),
                                     .entries = std::move(entries),
                                     .isEdit = edit,
                                     .ruleKey = edit ? std::optional<QString>(QStringLiteral("9")) : std::nullopt};
        auto sheet = std::make_unique<RecordOptionsSheetState>(host, std::move(content));
        tester = std::make_unique<QAbstractItemModelTester>(sheet->settings(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        return sheet;
    }
    // Leaves the target section unset. Tests about the target library fill it in themselves.
    static MediaSubscription entry(const char *title, QList<SubscriptionSetting> settings, bool selected = false)
    {
        MediaSubscription e;
        e.title = QString::fromLatin1(title);
        e.type = 2;
        e.selected = selected;
        e.settings = std::move(settings);
        return e;
    }
    static int rowOf(const RecordOptionsSheetState &sheet, const char *id)
    {
        for (int i = 0; i < sheet.settings()->rowCount(); ++i) {
            if (sheet.settings()->row(i)->setting.id == QLatin1String(id))
                return i;
        }
        return -1;
    }

    // The sheets keep using the client and the host, so these live in the fixture and outlast any
    // sheet a test opens.
    i18n::LocaleSettings locale;
    std::shared_ptr<FakeDvrClient> client = std::make_shared<FakeDvrClient>();
    ScriptedRecordingHost host{locale.currentTranslations()};
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Changes belong to one entry. If they survived a switch, a preference of "Series" could be sent
// along with "Episode", which does not have that setting.
TEST_F(RecordOptionsStateTest, OpensOnTheSelectedEntryAndChoosingAnotherForgetsTheChanges)
{
    SubscriptionSetting hidden = optionSetting("hiddenOne", "bool", Json(true));
    hidden.hidden = true;
    SubscriptionSetting advanced = optionSetting("advancedOne", "bool", Json(true));
    advanced.advanced = true;
    auto sheet = open({entry("Episode", {optionSetting("a", "bool", Json(false))}),
                       entry("Series", {optionSetting("b", "text", Json("x")), hidden, advanced}, true)});
    // The second entry is marked as selected, so the sheet starts there and not at index 0.
    EXPECT_EQ(sheet->entryIndex(), 1);
    EXPECT_TRUE(sheet->showsEntryChooser());
    EXPECT_EQ(sheet->entryTitles(), (QStringList{QStringLiteral("Episode"), QStringLiteral("Series")}));
    // The entry has three settings. Row numbers count only the visible ones, so row 0 is "b".
    ASSERT_EQ(sheet->settings()->rowCount(), 1) << "hidden and advanced settings are not shown";
    EXPECT_EQ(sheet->title(), QStringLiteral("Record Options"));
    EXPECT_EQ(sheet->primaryText(), QStringLiteral("Record"));

    sheet->editText(0, QStringLiteral("y"));
    // A picked library is kept apart from the preferences, so the count of changes stays at one.
    sheet->pickSection(4);
    ASSERT_EQ(sheet->changedPrefs().size(), 1);
    // Switching drops both the edited text and the picked library, and the rows are rebuilt from
    // the other entry, which has "a" as its only setting.
    sheet->chooseEntry(0);
    EXPECT_EQ(sheet->entryIndex(), 0);
    EXPECT_TRUE(sheet->changedPrefs().isEmpty());
    EXPECT_EQ(sheet->pickedSectionId(), std::nullopt);
    EXPECT_EQ(sheet->settings()->data(sheet->settings()->index(0), RecordOptionsSettingsModel::idRole),
              QVariant(QStringLiteral("a")));
}

// A change is kept only while its text differs from the text of the starting value. Two toggles on
// true or "true" lead back to the text "true", so nothing is left to save. Starting from "1", the
// second toggle gives true, whose text is not "1", so the change stays although the switch looks
// the same as before.
TEST_F(RecordOptionsStateTest, AFlagToggledTwiceKeepsAChangeOnlyWhereItsTextFormDiffers)
{
    struct Case
    {
        const char *name;
        Json value;
        bool changedAfterTwo;
    };
    for (const Case &c : {Case{"boolean", Json(true), false}, Case{"text true", Json("true"), false},
                          Case{"text 1", Json("1"), true}}) {
        SCOPED_TRACE(c.name);
        auto sheet = open({entry("Series", {optionSetting("flag", "bool", c.value)})});
        const QModelIndex row = sheet->settings()->index(0);
        EXPECT_TRUE(sheet->settings()->data(row, RecordOptionsSettingsModel::checkedRole).toBool());
        sheet->toggleBool(0);
        EXPECT_FALSE(sheet->settings()->data(row, RecordOptionsSettingsModel::checkedRole).toBool());
        sheet->toggleBool(0);
        EXPECT_TRUE(sheet->settings()->data(row, RecordOptionsSettingsModel::checkedRole).toBool());
        EXPECT_EQ(!sheet->changedPrefs().isEmpty(), c.changedAfterTwo);
        // What is recorded is a real boolean, not the "1" that the setting started with.
        if (c.changedAfterTwo)
            EXPECT_EQ(sheet->changedPrefs().first().second, Json(true));
    }
}

// Typing is filtered first and parsed second. "4x2" loses its letter and becomes 42. "1-2" passes
// the filter, since digits and minus signs are kept, but is not a number and is recorded as null.
TEST_F(RecordOptionsStateTest, IntegerFieldsKeepDigitsAndAnUnreadableTextIsAnAbsentValue)
{
    struct Case
    {
        const char *typed;
        const char *kept;
        Json recorded; // null: absent
    };
    // There is no value, so the default of 2 is what edits are compared with. All cases share this
    // sheet, and each edit replaces the previous one, which is why the count stays at one.
    auto sheet = open({entry("Series", {optionSetting("startOffsetMinutes", "int", Json(), Json(2))})});
    for (const Case &c : {Case{"12", "12", Json(12)}, Case{"-7", "-7", Json(-7)}, Case{"4x2", "42", Json(42)},
                          Case{"", "", Json()}, Case{"-", "-", Json()}, Case{"1-2", "1-2", Json()}}) {
        SCOPED_TRACE(c.typed);
        // The returned text is the filtered one, so a field can show what was really kept.
        EXPECT_EQ(sheet->editText(0, QString::fromLatin1(c.typed)), QString::fromLatin1(c.kept));
        ASSERT_EQ(sheet->changedPrefs().size(), 1);
        EXPECT_EQ(sheet->changedPrefs().first().first, QStringLiteral("startOffsetMinutes"));
        EXPECT_EQ(sheet->changedPrefs().first().second, c.recorded);
    }
    // Typing the default removes the change, whereas clearing the field above counted as one: an
    // empty text is null, and null is not 2.
    sheet->editText(0, QStringLiteral("2"));
    EXPECT_TRUE(sheet->changedPrefs().isEmpty()) << "back to the default: no change";
}

TEST_F(RecordOptionsStateTest, RowsTellTheirKindAndAChoiceShowsItsLabelOrItsOwnText)
{
    SubscriptionSetting quality = optionSetting("minVideoQuality", "int", Json(720));
    // Choices are separated by a bar, each as value, colon, label. Having choices outweighs the
    // type, so this integer setting becomes an enum row and not a number field.
    quality.enumValues = QStringLiteral("0:Any|720:HD only");
    // Copied after the choices were set, so it offers the same ones. Its value 480 matches neither
    // 0 nor 720, and the row shows the number itself instead of an empty text.
    SubscriptionSetting odd = quality;
    odd.id = QStringLiteral("odd");
    odd.value = Json(480);
    // A setting with an empty type still gets a row, as plain text. The flag further down has no
    // label, so its id is shown in place of one.
    SubscriptionSetting unnamed = optionSetting("comskip", "", Json("on"));
    unnamed.label = QStringLiteral("Remove ads");
    unnamed.summary = QStringLiteral("After recording");
    auto sheet = open({entry("Series", {quality, odd, unnamed, optionSetting("flag", "bool", Json(0))})});
    const RecordOptionsSettingsModel &rows = *sheet->settings();
    using Kind = RecordOptionsSettingsModel::Kind;
    const auto at = [&](int row, int role) { return rows.data(rows.index(row), role); };
    EXPECT_EQ(at(0, RecordOptionsSettingsModel::kindRole).toInt(), int(Kind::enumRow));
    EXPECT_EQ(at(0, RecordOptionsSettingsModel::valueTextRole), QVariant(QStringLiteral("HD only")));
    EXPECT_EQ(at(1, RecordOptionsSettingsModel::valueTextRole), QVariant(QStringLiteral("480")));
    EXPECT_EQ(at(2, RecordOptionsSettingsModel::kindRole).toInt(), int(Kind::textRow));
    EXPECT_EQ(at(2, RecordOptionsSettingsModel::labelRole), QVariant(QStringLiteral("Remove ads")));
    EXPECT_EQ(at(2, RecordOptionsSettingsModel::summaryRole), QVariant(QStringLiteral("After recording")));
    EXPECT_EQ(at(3, RecordOptionsSettingsModel::kindRole).toInt(), int(Kind::boolRow));
    EXPECT_EQ(at(3, RecordOptionsSettingsModel::labelRole), QVariant(QStringLiteral("flag")));

    // This is the answer the scripted picker gives. The picker is awaited inside openEnumPicker,
    // so the change shows up only after the event loop has run.
    host.pick = QStringLiteral("0");
    sheet->openEnumPicker(0);
    ASSERT_TRUE(spinUntil([&] { return !sheet->changedPrefs().isEmpty(); }));
    EXPECT_EQ(at(0, RecordOptionsSettingsModel::valueTextRole), QVariant(QStringLiteral("Any")));
    // The choice is stored as the text "0" from the list of choices, not as the number 0, even
    // though the setting's type is int.
    EXPECT_EQ(sheet->changedPrefs().first().second, Json("0"));
}

// The target is the user's pick if there is one, otherwise the section named by the template. Its
// label comes from the loaded library when that is known, and from the template's title until
// then.
TEST_F(RecordOptionsStateTest, TheTargetIsThePickThenTheTemplatesSectionAndOnlyAnEligibleLibraryCounts)
{
    MediaSubscription series = entry("Series", {});
    series.targetLibrarySectionID = 6;
    series.librarySectionTitle = QStringLiteral("Template TV");
    const auto library = [](const char *id, MediaKind kind, bool shared = false) {
        MediaLibrary l;
        l.id = QString::fromLatin1(id);
        l.name = QStringLiteral("Lib ") + l.id;
        l.kind = kind;
        l.isShared = shared;
        return l;
    };
    // Only 5 and 6 qualify for this show recording. Library 7 holds movies, 8 is shared, and "x"
    // cannot be used because a section id has to be a number.
    client->libraries = {library("5", MediaKind::show), library("6", MediaKind::show), library("7", MediaKind::movie),
                         library("8", MediaKind::show, true), library("x", MediaKind::show)};
    auto sheet = open({series});
    EXPECT_EQ(sheet->targetLabel(), QStringLiteral("Template TV")) << "before the libraries arrive";
    // Nothing can be picked until the libraries have been loaded, even though a target is already
    // shown.
    EXPECT_FALSE(sheet->targetPickable());
    runTask(sheet->loadLibraries());
    QStringList eligible;
    for (const MediaLibrary &l : sheet->eligibleLibraries())
        eligible.append(l.id);
    EXPECT_EQ(eligible, (QStringList{QStringLiteral("5"), QStringLiteral("6")}));
    // Still the template's section, but the label now changes from "Template TV" to the library's
    // own name.
    EXPECT_EQ(sheet->effectiveSectionId(), 6);
    EXPECT_EQ(sheet->targetLabel(), QStringLiteral("Lib 6"));
    EXPECT_TRUE(sheet->targetPickable());
    sheet->pickSection(5);
    EXPECT_EQ(sheet->effectiveSectionId(), 5);
    EXPECT_EQ(sheet->targetLabel(), QStringLiteral("Lib 5"));

    // With one eligible library the row only informs.
    client->libraries = {library("6", MediaKind::show)};
    auto single = open({series});
    runTask(single->loadLibraries());
    EXPECT_TRUE(single->showsTarget());
    EXPECT_FALSE(single->targetPickable());
    EXPECT_EQ(single->targetLabel(), QStringLiteral("Lib 6"));
}

// An existing rule keeps its library: the target is shown by its title but cannot be picked.
// Saving without any change still ends with the updated outcome.
TEST_F(RecordOptionsStateTest, EditingSavesOnlyTheChangedPreferencesAndSaysUpdated)
{
    MediaSubscription rule = entry("News", {optionSetting("a", "bool", Json(false))});
    rule.key = QStringLiteral("9");
    rule.librarySectionTitle = QStringLiteral("TV");
    auto sheet = open({rule}, true);
    EXPECT_EQ(sheet->title(), QStringLiteral("Edit rule"));
    EXPECT_EQ(sheet->primaryText(), QStringLiteral("Save"));
    EXPECT_EQ(sheet->targetLabel(), QStringLiteral("TV"));
    EXPECT_FALSE(sheet->targetPickable());
    // Stays empty until the signal arrives, so the assertion after saving tells a missing signal
    // from one with a wrong value.
    std::optional<QVariant> finished;
    QObject::connect(sheet.get(), &RecordOptionsSheetState::finished, [&](const QVariant &v) { finished = v; });
    runTask(sheet->saveNow());
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->toInt(), int(RecordOutcome::updated));
    // Whether there is a message depends on the outcome and on the last argument. An update has
    // its own text, while scheduled with true and cancelled with false give no snack bar at all.
    EXPECT_EQ(recordOutcomeSnackBar(host.texts(), RecordOutcome::updated, true)->first,
              QStringLiteral("Recording rule updated"));
    EXPECT_FALSE(recordOutcomeSnackBar(host.texts(), RecordOutcome::scheduled, true));
    EXPECT_FALSE(recordOutcomeSnackBar(host.texts(), RecordOutcome::cancelled, false));
}

// ---- the show schedule's texts

TEST(ScheduleTimeText, TellsMinutesAheadAndLeftElseTheDayAndTime)
{
    i18n::LocaleSettings locale;
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    // The clock is set to the same moment that is passed as now, so the result does not depend on
    // which of the two is read.
    ManualClock clock(now.toMSecsSinceEpoch());
    ScopedClock scoped(clock);
    struct Case
    {
        qint64 beginOffset;
        qint64 endOffset;
        const char *expected; // null: the day and clock time
    };
    // The cases sit on the limits. 89 minutes ahead is still counted in minutes, while 90 already
    // gives the day and time. 119 seconds left round down to 1 minute. A start in 30 seconds has
    // no full minute to show, so it gets the day and time too.
    for (const Case c : {Case{89 * 60, 120 * 60, "Starting in 89 min"}, Case{-600, 119, "1 min left"},
                         Case{30, 3600, nullptr}, Case{90 * 60, 120 * 60, nullptr}}) {
        SCOPED_TRACE(c.beginOffset);
        LiveTvProgram p;
        p.title = QStringLiteral("X");
        p.beginsAt = now.toSecsSinceEpoch() + c.beginOffset;
        p.endsAt = now.toSecsSinceEpoch() + c.endOffset;
        const QString text = scheduleTimeText(locale.currentTranslations(), p, now, true);
        if (c.expected) {
            EXPECT_EQ(text, QString::fromUtf8(c.expected));
        } else {
            // The expected time is converted to local time as well, so the test holds in any time
            // zone. Only the ending is compared, which leaves the wording of the day open.
            const QDateTime start = QDateTime::fromSecsSinceEpoch(*p.beginsAt).toLocalTime();
            EXPECT_TRUE(text.endsWith(QStringLiteral(" at ") + start.toString(QStringLiteral("HH:mm"))))
                    << text.toStdString();
        }
    }
    // Without a start time there is nothing to tell, and the text is empty.
    LiveTvProgram unknown;
    EXPECT_EQ(scheduleTimeText(locale.currentTranslations(), unknown, now, true), QString());
}

// An airing belongs to the show if its show title matches or, when it has none, its own title
// does. So "X" under "Other" is dropped although its title fits, and "Y" is dropped as well.
TEST(ScheduleRows, KeepTheShowsAiringsInStartOrderAndNumberEpisodes)
{
    const auto airing = [](const char *title, std::optional<QString> show, std::optional<qint64> begins) {
        LiveTvProgram p;
        p.title = QString::fromUtf8(title);
        p.grandparentTitle = std::move(show);
        p.beginsAt = begins;
        return p;
    };
    const QString x = QStringLiteral("X");
    const QList<LiveTvProgram> kept =
            showAirings({airing("Late", x, 300), airing("X", QStringLiteral("Other"), 100), airing("X", {}, 200),
                         airing("Early", x, std::nullopt), airing("Y", {}, 50)},
                        x);
    // Three airings remain. "Early" has no start time and sorts before the known ones, followed by
    // "X" at 200 and "Late" at 300.
    QStringList titles;
    for (const LiveTvProgram &p : kept)
        titles.append(p.title);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Early"), QStringLiteral("X"), QStringLiteral("Late")}));

    LiveTvProgram episode = airing("Pilot", x, 0);
    // The prefix needs both numbers. Season 2 and episode 5 give "S2 · E5", and once the season is
    // removed the title stands alone, with no half prefix from the episode.
    episode.parentIndex = 2;
    episode.index = 5;
    EXPECT_EQ(scheduleRowTitle(episode), QStringLiteral("S2 · E5 — Pilot"));
    episode.parentIndex.reset();
    EXPECT_EQ(scheduleRowTitle(episode), QStringLiteral("Pilot"));
}

} // namespace
} // namespace zorvan::test
