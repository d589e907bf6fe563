/*
 * Checks the texts that IptvCopy builds for channel counts, refresh states and playlist loading.
 * The words come from the translations passed in, while digit grouping follows QLocale's default,
 * so each test fixes that default for its own duration.
 */
#include "app/iptv/ui/widgets/iptv_copy.h"

#include "app/i18n/locale_settings.h"
#include <QLocale>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

// The default locale for one test, given back at its end.
class ScopedCopyLocale
{
public:
    explicit ScopedCopyLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~ScopedCopyLocale() { QLocale::setDefault(m_before); }

private:
    // Initialised before the constructor body runs. A default-constructed QLocale is the current
    // default locale, so this holds the old one before setDefault replaces it.
    QLocale m_before;
};

TEST(IptvCopyTest, CountsAreGroupedAsTheDefaultLocaleGroupsThem)
{
    const i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    const ScopedCopyLocale us(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case
    {
        qint64 count;
        const char *text;
    };
    // Only 1 takes the singular; 0 takes the plural like the larger counts.
    const Case cases[] = {
            {0, "0 channels"},
            {1, "1 channel"},
            {2, "2 channels"},
            {1234, "1,234 channels"},
            {1234567, "1,234,567 channels"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IptvCopy::channelCount(texts, c.count).toStdString(), c.text) << c.count;

    // Nested inside the US scope: destruction runs in reverse, so this one restores US and the
    // outer one then restores the original. The words stay English because texts is unchanged.
    const ScopedCopyLocale german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(IptvCopy::channelCount(texts, 1234), QStringLiteral("1.234 channels"));
}

TEST(IptvCopyTest, RefreshProgressNamesEachState)
{
    const i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    const ScopedCopyLocale us(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case
    {
        RefreshProgress state;
        QString text;
    };
    // The done state shows neither of its counts, and a failure shows its own message unaltered.
    const Case cases[] = {
            {RefreshConnecting{}, QStringLiteral("Connecting…")},
            {RefreshChannels{.count = 120}, QStringLiteral("Loading channels… 120")},
            {RefreshChannels{.count = 15000}, QStringLiteral("Loading channels… 15,000")},
            {RefreshGuide{.count = 4500}, QStringLiteral("Loading guide… 4,500 programmes")},
            {RefreshDone{.channelCount = 3, .programmeCount = 9}, QStringLiteral("Up to date")},
            {RefreshFailed{.message = QStringLiteral("Wrong username or password")},
             QStringLiteral("Wrong username or password")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IptvCopy::refreshProgress(texts, c.state), c.text) << c.text.toStdString();
    EXPECT_EQ(IptvCopy::loadingPlaylist(texts, QStringLiteral("My TV")), QStringLiteral("Loading “My TV”"));
}

} // namespace
} // namespace zorvan
