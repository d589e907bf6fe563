#include "app/i18n/locale_settings.h"
#include "app/i18n/table_units.h"
#include "app/i18n/translations.h"
#include "app/iptv/core/guide/guide_copy.h"
#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/iptv/store/engine/engine_values.h"
#include "app/iptv/ui/settings/live_tv_settings_screen.h"
#include "app/iptv/ui/settings/playlist_texts.h"
#include "app/iptv/ui/widgets/iptv_copy.h"
#include "app/utils/enum_names.h"

#include <QLocale>
#include <QVariant>
#include <gtest/gtest.h>

#include <new>

namespace zorvan {
namespace {

using namespace Qt::StringLiterals;
using i18n::PluralForm;
using i18n::TextKey;

// A locale whose IPTV texts are marked, over the base table: what the IPTV
// side shows in it comes from the table it was handed, placeholders filled.
class IptvTexts : public ::testing::Test
{
protected:
    static constexpr i18n::RawText kMarked[] = {
            {TextKey::iptv_httpRefused, PluralForm::other, u"DE refused ({status})"},
            {TextKey::iptv_stoppedAfter, PluralForm::other, u"DE stopped after {limit}"},
            {TextKey::iptv_limitMinutes, PluralForm::one, u"{n} DE minute"},
            {TextKey::iptv_limitMinutes, PluralForm::other, u"{n} DE minutes"},
            {TextKey::iptv_accountStatus, PluralForm::other, u"DE account {status}"},
            {TextKey::iptv_guideTooLarge, PluralForm::other, u"DE more than {limit}"},
            {TextKey::iptv_playlistDeleted, PluralForm::other, u"DE deleted"},
            {TextKey::iptv_requestFailed, PluralForm::other, u"DE went wrong"},
            {TextKey::iptv_channelCount, PluralForm::one, u"{n} DE channel"},
            {TextKey::iptv_channelCount, PluralForm::other, u"{count} DE channels"},
            {TextKey::iptv_daysAgo, PluralForm::one, u"DE {n} day"},
            {TextKey::iptv_daysAgo, PluralForm::other, u"DE {n} days"},
            {TextKey::iptv_updated, PluralForm::other, u"DE updated {age}"},
            {TextKey::iptv_m3uPlaylist, PluralForm::other, u"DE M3U"},
            {TextKey::iptv_loadingGuide, PluralForm::other, u"DE guide {count}"},
            {TextKey::iptv_startsAtInMinutes, PluralForm::other, u"DE {time} in {n}"},
            {TextKey::iptv_reconnecting, PluralForm::other, u"DE {attempt} of {attempts}"},
    };

    i18n::TableUnits units;
    i18n::TableUnit marked{i18n::AppLocale::de, kMarked};
    i18n::Translations de{i18n::AppLocale::de, {&marked, units.layers(i18n::AppLocale::en).back()}};
    i18n::LocaleSettings baseLocale;
    const i18n::Translations &en = baseLocale.currentTranslations();
};

TEST_F(IptvTexts, EngineFailuresReadTheBaseTableWithTheirDetails)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct
    {
        IptvFailure failure;
        const char16_t *text;
    } cases[] = {
            {iptv::failureFor(std::make_exception_ptr(IptvHttpError(403))), u"The server refused the login (HTTP 403)"},
            {iptv::failureFor(std::make_exception_ptr(IptvHttpError(404))), u"Not found on the server (HTTP 404)"},
            {iptv::failureFor(std::make_exception_ptr(IptvHttpError(502))), u"Server returned HTTP 502"},
            {iptv::failureFor(std::make_exception_ptr(IptvNetworkError(IptvNetworkProblem::unknownHost))),
             u"Can't reach the server \u2014 check the address"},
            {iptv::failureFor(std::make_exception_ptr(IptvStorageError(IptvStorageProblem::full))),
             u"Not enough storage space on this device"},
            {iptv::failureFor(std::make_exception_ptr(std::bad_alloc())), u"Not enough memory to load this playlist"},
            {iptv::failureFor(std::make_exception_ptr(std::runtime_error("x"))),
             u"Something went wrong loading this playlist"},
            {IptvFailure(IptvFailureCode::accountStatus, {u"expired"_s}), u"This account is expired"},
            {IptvFailure(IptvFailureCode::guideTooLargeForChannel, {u"20000"_s}),
             u"This guide lists more than 20,000 programmes for one channel"},
            {IptvFailure(IptvFailureCode::serverAddressBroken),
             u"This playlist's server address isn't valid \u2014 edit the playlist"},
            {IptvFailure(u"Guide: as it was stored"_s), u"Guide: as it was stored"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.failure.message(), QString::fromUtf16(c.text));
        EXPECT_EQ(c.failure.text(*en.iptv()), c.failure.message());
    }
    QLocale::setDefault(before);

    // Every code has a text of its own: only the catch-all reads as the catch-all.
    const QString catchAll = en.iptv()->loadFailed();
    for (const IptvFailureCode code : enumValues<IptvFailureCode>()) {
        if (code == IptvFailureCode::loadFailed || code == IptvFailureCode::described)
            continue;
        EXPECT_NE(iptv::failureText(*en.iptv(), code, {u"7"_s}), catchAll) << enumName(code).toStdString();
    }
}

TEST_F(IptvTexts, AFailureCrossesAsItsCodeAndIsSaidInTheReceiversTable)
{
    const QVariant sent = QVariant::fromValue(iptv::failureFor(std::make_exception_ptr(IptvTimeLimit(120'000))));
    const IptvFailure *received = engineValue<IptvFailure>(sent);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->code(), IptvFailureCode::stoppedAfter);
    EXPECT_EQ(received->details(), QStringList{u"120000"_s});
    EXPECT_EQ(received->message(), u"Stopped after 2 minutes: the server is sending too slowly. Try again later."_s);
    EXPECT_EQ(received->text(*de.iptv()), u"DE stopped after 2 DE minutes"_s);

    const struct
    {
        IptvFailure failure;
        const char16_t *text;
    } cases[] = {
            {iptv::failureFor(std::make_exception_ptr(IptvHttpError(401))), u"DE refused (401)"},
            {IptvFailure(IptvFailureCode::stoppedAfter, {u"60000"_s}), u"DE stopped after 1 DE minute"},
            {IptvFailure(IptvFailureCode::accountStatus, {u"banned"_s}), u"DE account banned"},
            {IptvFailure(IptvFailureCode::playlistDeleted), u"DE deleted"},
            {IptvFailure(u"a text made before"_s), u"a text made before"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.failure.text(*de.iptv()), QString::fromUtf16(c.text)) << c.failure.message().toStdString();
    EXPECT_EQ(iptv::requestFailureText(*de.iptv(), std::make_exception_ptr(std::runtime_error("x"))),
              u"DE went wrong"_s);
    EXPECT_EQ(iptv::requestFailureText(*de.iptv(),
                                       std::make_exception_ptr(IptvFailure(IptvFailureCode::playlistDeleted))),
              u"DE deleted"_s);
}

TEST_F(IptvTexts, PlaylistAndGuideTextsComeFromTheTableGiven)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const qint64 now = 1'000'000'000'000;
    const qint64 day = 86'400'000;
    Playlist playlist;
    playlist.kind = PlaylistKind::m3u;
    playlist.channelCount = 1;
    playlist.lastRefreshedAt = now - day;
    const struct
    {
        const char *name;
        QString shown;
        const char16_t *text;
    } cases[] = {
            {"one channel", IptvCopy::channelCount(de, 1), u"1 DE channel"},
            {"grouped channels", IptvCopy::channelCount(de, 1234), u"1,234 DE channels"},
            {"a day ago", relativeAge(de, now - day, now), u"DE 1 day"},
            {"days ago", relativeAge(de, now - 3 * day, now), u"DE 3 days"},
            {"the guide's load", IptvCopy::refreshProgress(de, RefreshGuide{.count = 4500}), u"DE guide 4,500"},
            {"a playlist's line", LiveTvSettingsScreenState::subtitleOf(de, playlist, now),
             u"DE M3U · 1 DE channel · DE updated DE 1 day"},
            {"the base table's line", LiveTvSettingsScreenState::subtitleOf(en, playlist, now),
             u"M3U playlist · 1 channel · Updated 1 day ago"},
            {"a reconnect", GuideCopy::reconnecting(de, 2), u"DE 2 of 3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.shown, QString::fromUtf16(c.text)) << c.name;
    // The clock is the zone's; the words around it are the table's.
    EXPECT_EQ(GuideCopy::searchStarts(de, now + 5 * 60'000, now, true),
              u"DE "_s + GuideCopy::clock(now + 5 * 60'000, true) + u" in 5"_s);
    QLocale::setDefault(before);
}

} // namespace
} // namespace zorvan
