/*
 * Checks the choice of search language, then the subtitle search sheet against a scripted server,
 * so that the requests sent are verified along with the sheet's own state. Handing over the inputs
 * in `open` already starts a first search, which is why the tests that look at results script the
 * reply before they open the sheet. Replies arrive through the event loop, so the tests spin until
 * a condition holds instead of reading at once. A download runs from the PUT request through the
 * caller's apply step, whose outcome decides between closing the sheet and leaving it open with a
 * notice.
 */
#include "app/video_controls/sheets/subtitle_search_sheet.h"

#include "tests/app/services/plex/plex_client_fixture.h"
#include "tests/app/video_controls/sheets/sheet_harness.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::RecordedRequest;
using test::ScriptedResponse;

// The first source that yields a known language wins, reduced to a two-letter code. "pt-BR" loses
// its region and "ger" becomes "de". "klingon" is unknown, so the system's "fr_FR" decides. The
// old code "iw" becomes "he", and the "C" locale names no language, which leaves English.
TEST(SubtitleSearchLanguage, SavedThenSystemThenEnglish)
{
    struct Case
    {
        std::optional<QString> saved;
        QString system;
        QString expected;
    };
    const Case cases[] = {
            {QStringLiteral("pt-BR"), QStringLiteral("de_DE"), QStringLiteral("pt")},
            {QStringLiteral("ger"), QStringLiteral("fr_FR"), QStringLiteral("de")},
            {QStringLiteral("klingon"), QStringLiteral("fr_FR"), QStringLiteral("fr")},
            {std::nullopt, QStringLiteral("iw_IL"), QStringLiteral("he")},
            {std::nullopt, QStringLiteral("C"), QStringLiteral("en")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolveSubtitleSearchLanguageCode(c.saved, c.system), c.expected) << c.system.toStdString();
}

class SubtitleSearchSheetTest : public test::PlexClientFixture
{
protected:
    void SetUp() override
    {
        plex = client();
        sheet = harness.place(new SubtitleSearchSheetState);
        sheet->setProperty("texts", QVariant::fromValue(test::textsOf(locale)));
    }
    // Runs before the fixture's members are destroyed, so the sheet goes while its host and client
    // still exist. The host is only its visual parent and does not free it.
    void TearDown() override { delete sheet; }

    // With no settings there is no saved language, so the system's "pt_BR" decides and the
    // searches ask for "pt". Tests that only search can leave `downloaded` empty.
    void open(std::function<QCoro::Task<SubtitleDownloadApplyOutcome>(QString, QString)> downloaded = {})
    {
        sheet->setInputs({.ratingKey = QStringLiteral("42"),
                          .serverId = QStringLiteral("machine-1"),
                          .mediaTitle = QStringLiteral("Pilot"),
                          .onSubtitleDownloaded = std::move(downloaded),
                          .plexClient = [this](const QString &) { return plex; },
                          .settings = nullptr,
                          .systemLanguage = QStringLiteral("pt_BR")});
    }

    // One path serves both operations: GET searches and PUT downloads, so requests to it have to
    // be told apart by method.
    const QString subtitles = QStringLiteral("/library/metadata/42/subtitles");
    test::SheetHarness harness;
    std::shared_ptr<PlexClient> plex;
    SubtitleSearchSheetState *sheet = nullptr;
};

TEST_F(SubtitleSearchSheetTest, SearchesInTheResolvedLanguageAndDownloadsAsSrt)
{
    server.on("GET", subtitles, ScriptedResponse::json(R"({"MediaContainer":{"Stream":[
        {"id":1,"key":"/s/1","title":"Pilot.pt.srt","score":87.6,"perfectMatch":true,"providerTitle":"OS"}]}})"));
    server.on("PUT", subtitles, ScriptedResponse::withStatus(200));
    open([](QString, QString) -> QCoro::Task<SubtitleDownloadApplyOutcome> {
        co_return SubtitleDownloadApplyOutcome::applied;
    });
    // Known as soon as `open` returns, before any reply has come in.
    EXPECT_EQ(sheet->searchLanguageCode(), QStringLiteral("pt"));
    EXPECT_EQ(sheet->searchLanguageName(), QStringLiteral("Portuguese"));
    ASSERT_TRUE(test::spinUntil([&] { return sheet->hasResults() && !sheet->isSearching(); }));
    // No title is sent although the media is called "Pilot": until the user types something, the
    // search goes by the item alone.
    EXPECT_EQ(test::rawQuery(server.requestsTo(subtitles).first()), "language=pt&hearingImpaired=0&forced=0");
    ASSERT_EQ(sheet->results()->size(), 1);
    // The server's 87.6 is rounded to the nearest whole number, not cut to 87.
    EXPECT_EQ(sheet->resultRows()[0].toMap().value(QStringLiteral("score")).toString(), QStringLiteral("88"));

    sheet->downloadResult(0);
    sheet->downloadResult(0); // one download at a time
    ASSERT_TRUE(test::spinUntil([&] { return harness.closed(); }));
    QList<RecordedRequest> puts;
    // The opening search went to the same path, so only the PUT requests are counted.
    for (const RecordedRequest &r : server.requestsTo(subtitles)) {
        if (r.method == "PUT")
            puts.append(r);
    }
    ASSERT_EQ(puts.size(), 1);
    // The slashes of the key are percent-encoded, and the provider title from the search result is
    // sent back with the download.
    EXPECT_EQ(test::rawQuery(puts.first()),
              "key=%2Fs%2F1&codec=srt&language=pt&hearingImpaired=0&forced=0&providerTitle=OS");
    EXPECT_EQ(harness.notice(), QStringLiteral("Subtitle downloaded"));
}

TEST_F(SubtitleSearchSheetTest, ADownloadTheScreenCouldNotSelectKeepsThePageOpen)
{
    server.on("GET", subtitles, ScriptedResponse::json(R"({"MediaContainer":{"Stream":[{"id":1,"key":"/s/1"}]}})"));
    server.on("PUT", subtitles, ScriptedResponse::withStatus(200));
    open([](QString, QString) -> QCoro::Task<SubtitleDownloadApplyOutcome> {
        co_return SubtitleDownloadApplyOutcome::timedOut;
    });
    ASSERT_TRUE(test::spinUntil([&] { return sheet->hasResults() && !sheet->isSearching(); }));
    sheet->downloadResult(0);
    // The key is empty again once the download and its apply step are over. Checking for a close
    // any earlier would prove nothing.
    ASSERT_TRUE(test::spinUntil([&] { return !sheet->downloadingKey(); }));
    EXPECT_FALSE(harness.closed());
    EXPECT_EQ(harness.notice(), QStringLiteral("Subtitle downloaded, but it could not be selected"));

    // A refused download.
    server.on("PUT", subtitles, ScriptedResponse::withStatus(500));
    sheet->downloadResult(0);
    // The notice is part of the condition because the one from the first download may still be
    // standing when the key is empty.
    ASSERT_TRUE(test::spinUntil([&] {
        return !sheet->downloadingKey() && harness.notice() == QStringLiteral("Failed to download subtitle");
    }));
}

TEST_F(SubtitleSearchSheetTest, TypingIsDebouncedAndASubmitSearchesAtOnce)
{
    server.on("GET", subtitles, ScriptedResponse::json(R"({"MediaContainer":{"size":0}})"));
    open();
    ASSERT_TRUE(test::spinUntil([&] { return sheet->hasResults() && !sheet->isSearching(); }));
    // The wait above needed `hasResults` to be true, so it means that a search has been answered,
    // not that anything was found.
    EXPECT_TRUE(sheet->results()->isEmpty());
    // Counts the opening search, so that the checks below speak of new requests only.
    const qsizetype before = server.requestsTo(subtitles).size();
    sheet->titleChanged(QStringLiteral("P"));
    sheet->titleChanged(QStringLiteral("Pi"));
    sheet->titleChanged(QStringLiteral("Pil"));
    // The outcome is not checked here, as a timeout shows up in the next count. Three edits must
    // give one request, carrying the last text.
    test::spinUntil([&] { return server.requestsTo(subtitles).size() > before; }, 2000);
    ASSERT_EQ(server.requestsTo(subtitles).size(), before + 1);
    EXPECT_EQ(test::rawQuery(server.requestsTo(subtitles).last()), "language=pt&title=Pil&hearingImpaired=0&forced=0");
    sheet->titleChanged(QStringLiteral("Pilot"));
    sheet->submitSearch();
    ASSERT_TRUE(test::spinUntil([&] { return server.requestsTo(subtitles).size() == before + 2; }));
    test::drainEvents();
    // The pause has to be longer than the typing delay, or a search left pending would go
    // unnoticed. No timers fire while the thread sleeps; the drain that follows runs those that
    // came due.
    QThread::msleep(600);
    test::drainEvents();
    EXPECT_EQ(server.requestsTo(subtitles).size(), before + 2) << "the submit cancelled the pending search";
}

TEST_F(SubtitleSearchSheetTest, LanguageFilterByNameOrCode)
{
    open();
    // No reply is scripted or awaited: the language list does not depend on a search.
    sheet->filterLanguages(QStringLiteral("ger"));
    QStringList names;
    for (const QVariant &row : sheet->languageRows())
        names.append(row.toMap().value(QStringLiteral("name")).toString());
    EXPECT_TRUE(names.contains(QStringLiteral("German")));
    sheet->filterLanguages(QStringLiteral("de"));
    // Either hit is accepted because a language can match by code alone, as German does with "de".
    // Names are capitalized, so they are lowered before the comparison.
    for (const QVariant &row : sheet->languageRows()) {
        const QVariantMap m = row.toMap();
        EXPECT_TRUE(m.value(QStringLiteral("name")).toString().toLower().contains(u"de")
                    || m.value(QStringLiteral("code")).toString().contains(u"de"));
    }
}

} // namespace
} // namespace zorvan
