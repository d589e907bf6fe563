/*
 * Runs the recording flow from a programme to the server's answer and checks the request sent, the
 * outcome returned and the message shown. A scripted host stands in for the screen: it loads the
 * options sheet, lets an optional `user` coroutine change it, saves it and hands back the outcome.
 * The requests go through a real client to a scripted server, so the exact query can be compared.
 * A last test checks the text for a programme's start and remaining time against a fixed moment.
 */
#include "app/screens/livetv/live_tv_show_schedule_screen.h"
#include "app/screens/livetv/record_options_sheet.h"
#include "app/screens/livetv/recording_actions.h"
#include "tests/app/services/plex/plex_client_fixture.h"

#include <QAbstractItemModelTester>

namespace zorvan::test {
namespace {

// A screen that records what the actions showed; the sheet is driven by `user`.
class ScriptedRecordingHost final : public RecordingActionsHost
{
public:
    // Keeps only a reference, so the translations must outlive the host.
    explicit ScriptedRecordingHost(const i18n::Translations &texts) : m_texts(texts) {}

    const i18n::Translations &texts() const override { return m_texts; }
    bool isMounted() const override { return true; }
    void showSnackBar(const QString &text, SnackBarType type) override { snackBars.append({text, type}); }
    QCoro::Task<bool> showConfirm(ConfirmDialogRequest) override { co_return bool(confirm); }
    QCoro::Task<QVariant> showOptionPicker(OptionPickerRequest) override { co_return QVariant(pick); }
    // Plays the whole life of the sheet. It connects to `finished` before loading, so an early
    // finish is not missed, and the result stays empty when the sheet ends with a null value.
    QCoro::Task<std::optional<RecordOutcome>> pushRecordOptions(RecordOptionsSheetState *sheet) override
    {
        std::optional<RecordOutcome> outcome;
        bool done = false;
        QObject::connect(sheet, &RecordOptionsSheetState::finished, [&](const QVariant &value) {
            if (!value.isNull())
                outcome = RecordOutcome(value.toInt());
            done = true;
        });
        co_await sheet->loadLibraries();
        if (user)
            co_await user(*sheet);
        // A script that already finished the sheet must not cause a second save.
        if (!done)
            sheet->save();
        // Saving may still be waiting for the server, so this polls until the sheet reports its
        // end.
        while (!done)
            co_await sleepFor(1);
        co_return outcome;
    }
    SettingsService *settings() const override { return nullptr; }

    QList<std::pair<QString, SnackBarType>> snackBars;
    // Fixed answers for the two dialogs; a test changes them before the call.
    bool confirm = true;
    QVariant pick;
    std::function<QCoro::Task<void>(RecordOptionsSheetState &)> user;

private:
    const i18n::Translations &m_texts;
};

// One subscription template with target library 6 and one setting whose default is 0. Its
// `parameters` text is already percent-encoded, so it must reach the create call without being
// encoded again.
Json templateAnswer()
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
    // Offers two libraries, 5 and 6, so that a test can pick one other than the template's target.
    void SetUp() override
    {
        server.json("GET", QStringLiteral("/media/subscriptions/template"), templateAnswer());
        Json show5{{"key", "5"}, {"type", "show"}, {"title", "TV"}};
        Json show6{{"key", "6"}, {"type", "show"}, {"title", "Kids TV"}};
        server.container(QStringLiteral("/library/sections"), Json{{"Directory", Json::array({show5, show6})}});
    }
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
    // The create call uses POST on the path under which the template path also lies; the count
    // below is for this exact path.
    server.json("POST", QStringLiteral("/media/subscriptions"), Json{{"MediaContainer", Json::object()}});
    ScriptedRecordingHost host(locale.currentTranslations());
    host.user = [](RecordOptionsSheetState &sheet) -> QCoro::Task<void> {
        sheet.pickSection(5);
        co_return;
    };
    const std::optional<RecordOutcome> outcome = runTask(recordProgram(host, client(), program()));

    EXPECT_EQ(outcome, RecordOutcome::scheduled);
    const QList<RecordedRequest> posts = server.requestsTo(QStringLiteral("/media/subscriptions"));
    ASSERT_EQ(posts.size(), 1);
    // Traced from the template: its parameters come through unchanged, the picked 5 replaces
    // target 6, the type stays 2, and the setting's default 0 is sent as a preference with its
    // brackets encoded.
    EXPECT_EQ(rawQuery(posts.first()),
              QByteArray("hints%5Bguid%5D=g1&targetLibrarySectionID=5&type=2&prefs%5BminVideoQuality%5D=0"));
    ASSERT_EQ(host.snackBars.size(), 1);
    EXPECT_EQ(host.snackBars.first().first, QStringLiteral("Recording scheduled"));
}

TEST_F(RecordingWireTest, RefusalsOfTheCreateCallBecomeTheirOwnOutcomeAndText)
{
    struct Case
    {
        int status;
        RecordOutcome outcome;
        const char *text;
        SnackBarType type;
    };
    // 409 is not treated as an error, because the recording exists already; it gets the info
    // style, while 403 and 500 get the error style.
    for (const Case c :
         {Case{409, RecordOutcome::alreadyScheduled, "This program is already scheduled", SnackBarType::info},
          Case{403, RecordOutcome::adminRequired, "DVR settings require an admin account", SnackBarType::error},
          Case{500, RecordOutcome::failed, "Couldn't schedule recording", SnackBarType::error}}) {
        SCOPED_TRACE(c.status);
        // Has to take the place of the previous round's answer on the same path, or the second
        // case would still see 409.
        server.json("POST", QStringLiteral("/media/subscriptions"), Json::object(), c.status);
        // A new host for each case, so exactly one message is expected every time.
        ScriptedRecordingHost host(locale.currentTranslations());
        EXPECT_EQ(runTask(recordProgram(host, client(), program())), c.outcome);
        ASSERT_EQ(host.snackBars.size(), 1);
        EXPECT_EQ(host.snackBars.first().first, QString::fromUtf8(c.text));
        EXPECT_EQ(host.snackBars.first().second, c.type);
    }
}

TEST_F(RecordingWireTest, AProgrammeWithoutGuidAsksNothing)
{
    ScriptedRecordingHost host(locale.currentTranslations());
    LiveTvProgram bare = program();
    bare.guid.reset();
    EXPECT_EQ(runTask(recordProgram(host, client(), bare)), RecordOutcome::failed);
    // The missing guid is caught before any request, not by a refusal from the server.
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/media/subscriptions/template")).isEmpty());
    ASSERT_EQ(host.snackBars.size(), 1);
    EXPECT_EQ(host.snackBars.first().first, QStringLiteral("Recording not available for this program"));
}

TEST(ScheduleTimeText, TellsMinutesAheadAndLeft)
{
    i18n::LocaleSettings locale;
    // A fixed moment keeps the result independent of when the test runs.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    struct Case
    {
        qint64 beginOffset;
        qint64 endOffset;
        const char *expected;
    };
    // Begins in 89 * 60 s, so 89 minutes ahead. The second began 600 s ago and ends in 119 s; 119
    // / 60 is rounded down to 1 minute left.
    for (const Case c : {Case{89 * 60, 120 * 60, "Starting in 89 min"}, Case{-600, 119, "1 min left"}}) {
        LiveTvProgram p;
        p.title = QStringLiteral("X");
        p.beginsAt = now.toSecsSinceEpoch() + c.beginOffset;
        p.endsAt = now.toSecsSinceEpoch() + c.endOffset;
        EXPECT_EQ(scheduleTimeText(locale.currentTranslations(), p, now, true), QString::fromUtf8(c.expected));
    }
}

} // namespace
} // namespace zorvan::test
