/*
 * Follows licence entries from a registry to the pages a user reads. The plain functions are
 * tested first: entries merged by package name, a text split into indented paragraphs, and the
 * data the build itself carries. Two fixtures then put a registry filled by the test behind the
 * list and detail screens, one reading the models directly and one driving the pages by key. The
 * screens reach that registry through a raw pointer in their environment and the translations
 * through a callback, so the fixture has to outlive them. The list fills from the event loop, so
 * tests wait before reading rows.
 */
#include "app/screens/settings/about_screen.h"
#include "app/screens/settings/licenses.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

LicenseEntry licenseOf(QStringList packages, QString text = u"MIT"_s)
{
    return {.packages = std::move(packages), .text = std::move(text)};
}

// The result points into `merged`, so it is valid only while that list lives unchanged. It is null
// when no entry has the name.
const MergedLicenseEntry *findMerged(const QList<MergedLicenseEntry> &merged, const QString &name)
{
    for (const MergedLicenseEntry &entry : merged) {
        if (entry.packageName == name)
            return &entry;
    }
    return nullptr;
}

TEST(MergeLicenses, AnEntryOfThreePackagesIsListedUnderEachWithTheOthersRelated)
{
    // beta comes first here so that the sorted result below cannot simply be the registry's order.
    const QList<MergedLicenseEntry> merged = mergeLicenses({
            licenseOf({u"beta"_s}, u"first"_s),
            licenseOf({u"alpha"_s, u"beta"_s, u"gamma"_s}, u"shared"_s),
            licenseOf({u"delta"_s}),
    });
    QStringList names;
    for (const MergedLicenseEntry &entry : merged)
        names << entry.packageName;
    EXPECT_EQ(names, (QStringList{u"alpha"_s, u"beta"_s, u"delta"_s, u"gamma"_s}));

    // alpha and gamma occur in the shared entry alone, so their related names are that entry's
    // packages in its own order, the package itself included.
    for (const QString &name : {u"alpha"_s, u"gamma"_s}) {
        const MergedLicenseEntry *entry = findMerged(merged, name);
        ASSERT_TRUE(entry);
        ASSERT_EQ(entry->licenses.size(), 1u);
        EXPECT_EQ(entry->licenses[0].text, u"shared"_s);
        EXPECT_EQ(entry->relatedPackages, (QStringList{u"alpha"_s, u"beta"_s, u"gamma"_s}));
    }
    // beta: both entries in registry order, itself first seen.
    const MergedLicenseEntry *beta = findMerged(merged, u"beta"_s);
    // beta gathers names across both its entries: "beta" from the first, then "alpha" and "gamma"
    // from the shared one, whose second "beta" is dropped as a duplicate.
    ASSERT_EQ(beta->licenses.size(), 2u);
    EXPECT_EQ(beta->licenses[0].text, u"first"_s);
    EXPECT_EQ(beta->licenses[1].text, u"shared"_s);
    EXPECT_EQ(beta->relatedPackages, (QStringList{u"beta"_s, u"alpha"_s, u"gamma"_s}));
    EXPECT_EQ(findMerged(merged, u"delta"_s)->relatedPackages, QStringList{u"delta"_s});
}

TEST(MergeLicenses, NamesSortByCharacterCode)
{
    // The first characters have the codes A 65, Z 90, _ 95 and a 97. A sort that ignored case
    // would put abc beside Abc.
    const QList<MergedLicenseEntry> merged =
            mergeLicenses({licenseOf({u"abc"_s}), licenseOf({u"Zlib"_s}), licenseOf({u"Abc"_s}), licenseOf({u"_x"_s})});
    QStringList names;
    for (const MergedLicenseEntry &entry : merged)
        names << entry.packageName;
    EXPECT_EQ(names, (QStringList{u"Abc"_s, u"Zlib"_s, u"_x"_s, u"abc"_s}));
}

TEST(LicenseParagraphs, SplitAtBlankLinesAndIndentedRuns)
{
    struct Case
    {
        const char *name;
        QString text;
        // The number in an expected paragraph is the indent that was taken off it.
        QList<LicenseParagraph> expected;
    };
    // In the second case the run is indented by 2 and 4: the common 2 comes off and is reported,
    // and "hereby granted" keeps the other 2. In the fourth, the line of blanks and a tab
    // separates the paragraphs, and the single tab before "b" counts as an indent of 1.
    const std::vector<Case> cases = {
            {"blank lines end paragraphs", u"One\ntwo\n\n\nThree\n"_s, {{u"One\ntwo"_s, 0}, {u"Three"_s, 0}}},
            {"an indented run is a paragraph of its own, its common indent taken off",
             u"License: MIT\n  Permission is\n    hereby granted\nFiles: *"_s,
             {{u"License: MIT"_s, 0}, {u"Permission is\n  hereby granted"_s, 2}, {u"Files: *"_s, 0}}},
            {"a Debian \" .\" line is a blank line", u" first\n .\n second\r\n"_s, {{u"first"_s, 1}, {u"second"_s, 1}}},
            {"trailing blanks and whitespace-only lines", u"a  \n   \t\n\tb"_s, {{u"a"_s, 0}, {u"b"_s, 1}}},
            {"nothing", u"\n\n"_s, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(licenseParagraphs(c.text), c.expected) << c.name;
}

TEST(PackageLicenses, TheBuildCarriesTheLinkedPackagesAndFonts)
{
    const std::vector<LicenseEntry> entries = packageLicenses();
    const QList<MergedLicenseEntry> merged = mergeLicenses(entries);
    for (const QString &name :
         {u"libqt6core6"_s, u"libqt6quick6"_s, u"libmpv2"_s, u"libsqlite3-0"_s, u"libssl3"_s, u"zlib1g"_s,
          u"libicu72"_s, u"libsdl2-2.0-0"_s, u"Outfit"_s, u"Material Symbols Rounded"_s}) {
        const MergedLicenseEntry *entry = findMerged(merged, name);
        ASSERT_TRUE(entry) << name.toStdString();
        // Trimmed first, so a text of nothing but whitespace fails too.
        EXPECT_FALSE(entry->licenses[0].text.trimmed().isEmpty()) << name.toStdString();
    }
    // Qt's base modules share one copyright file, so one entry.
    EXPECT_TRUE(findMerged(merged, u"libqt6core6"_s)->relatedPackages.contains(u"libqt6gui6"_s));
}

// The licences and detail pages over a registry the test fills.
class LicensePages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lambda copies `entries` when the registry calls it, not when it is added.
        registry.addLicense([this] { return entries; });
        auto services = std::make_shared<TrackerScreensEnvironment>();
        // The return type is spelled out because a lambda would otherwise return a copy of the
        // translations, not a reference to them.
        services->texts = [this]() -> const i18n::Translations & { return locale.currentTranslations(); };
        environment = std::make_shared<SettingsScreensEnvironment>();
        environment->services = services;
        environment->licenses = &registry;
    }
    const i18n::Translations &texts() const { return locale.currentTranslations(); }

    i18n::LocaleSettings locale;
    LicenseRegistry registry;
    // Four package mentions make three rows, since "two" occurs twice. The blank line and indent
    // in the first text give its detail page one plain and one monospace paragraph.
    std::vector<LicenseEntry> entries{licenseOf({u"one"_s}, u"Only\n\n  indented"_s), licenseOf({u"two"_s}, u"A"_s),
                                      licenseOf({u"two"_s, u"three"_s}, u"B"_s)};
    SettingsScreensEnvironmentPtr environment;
};

TEST_F(LicensePages, CountsAndHeadingsFollowTheNumberOfLicences)
{
    LicensesScreen list(environment);
    // Attached before the event loop runs, so that the tester also watches the rows arrive.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(test::spinUntil([&] { return !list.isLoading(); }));
    ASSERT_EQ(list.rowCount(), 3);
    const auto row = [&](int r, int role) { return list.data(list.index(r), role).toString(); };
    EXPECT_EQ(row(0, LicensesScreen::PackageNameRole), u"one"_s);
    EXPECT_EQ(row(0, LicensesScreen::SubtitleRole), QString());
    EXPECT_EQ(row(1, LicensesScreen::PackageNameRole), u"three"_s);
    EXPECT_EQ(row(2, LicensesScreen::PackageNameRole), u"two"_s);
    EXPECT_EQ(row(2, LicensesScreen::SubtitleRole), u"2 licenses"_s);

    // With a single licence the heading has no number, and related packages stay empty because the
    // sole name is the page's own.
    LicenseDetailScreen one(list.entries()[0], texts());
    EXPECT_EQ(one.title(), u"one"_s);
    EXPECT_EQ(one.headingAt(0), u"License"_s);
    EXPECT_EQ(one.relatedPackages(), QString());
    LicenseParagraphsModel *paragraphs = one.paragraphsAt(0);
    ASSERT_EQ(paragraphs->rowCount(), 2);
    EXPECT_FALSE(paragraphs->data(paragraphs->index(0), LicenseParagraphsModel::MonospaceRole).toBool());
    EXPECT_TRUE(paragraphs->data(paragraphs->index(1), LicenseParagraphsModel::MonospaceRole).toBool());

    // Row 2 is "two", with texts A and B. Headings count from 1 while their indexes count from 0.
    LicenseDetailScreen two(list.entries()[2], texts());
    QAbstractItemModelTester detailTester(&two, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(two.rowCount(), 2);
    EXPECT_EQ(two.headingAt(0), u"License 1"_s);
    EXPECT_EQ(two.headingAt(1), u"License 2"_s);
    EXPECT_EQ(two.relatedPackages(), u"two, three"_s);
}

TEST_F(LicensePages, ASecondOpeningReusesTheFirstList)
{
    int reads = 0;
    // This second source adds no entries; it just counts how often the registry is read, so the
    // three rows expected below still come from the fixture.
    registry.addLicense([&reads] {
        ++reads;
        return std::vector<LicenseEntry>{};
    });
    {
        // The inner scope destroys the first screen, so the reused list has to be held by
        // something that outlives it.
        LicensesScreen first(environment);
        ASSERT_TRUE(test::spinUntil([&] { return !first.isLoading(); }));
    }
    LicensesScreen second(environment);
    // No events run between construction and this check: the rows must be there at once.
    EXPECT_FALSE(second.isLoading());
    EXPECT_EQ(second.rowCount(), 3);
    EXPECT_EQ(reads, 1);
}

TEST_F(LicensePages, AFailingRegistryKeepsTheListLoading)
{
    // A lambda that only throws would be deduced to return void, hence the explicit type.
    registry.addLicense([]() -> std::vector<LicenseEntry> { throw FormatException(u"damaged"_s); });
    LicensesScreen list(environment);
    // Loading is expected not to end, so there is no change to wait for; draining the queue gives
    // the failure time to arrive. The fixture's own source still works, yet none of its rows may
    // show.
    test::drainEvents();
    EXPECT_TRUE(list.isLoading());
    EXPECT_EQ(list.rowCount(), 0);
}

// The about page, the licences page and a package's page, opened from the
// about page with the keyboard.
class AboutPagesScene : public test::UiScene
{
protected:
    void SetUp() override
    {
        loadHome(test::homeButtonQml);
        QmlSingletons::provide(engine, texts);
        // "zeta" precedes "Alpha" in the entry but follows it in the sorted list, so the focus
        // lands on Alpha while the related names read "zeta, Alpha".
        registry.addLicense([] {
            return std::vector<LicenseEntry>{licenseOf({u"zeta"_s, u"Alpha"_s}, u"Intro\n\n  code"_s)};
        });
        auto services = std::make_shared<TrackerScreensEnvironment>();
        services->texts = [this]() -> const i18n::Translations & { return locale.currentTranslations(); };
        environment = std::make_shared<SettingsScreensEnvironment>();
        environment->services = services;
        environment->licenses = &registry;
    }
    bool shown(const char *name) const
    {
        // An item can exist and still be hidden, so finding it is not enough.
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }

    i18n::TranslationProvider texts{locale};
    LicenseRegistry registry;
    SettingsScreensEnvironmentPtr environment;
};

TEST_F(AboutPagesScene, TheKeyboardReachesAPackagesLicenceAndComesBack)
{
    press(Qt::Key_Down); // keyboard mode
    openAboutScreen(home, environment);
    frame(3);
    ASSERT_TRUE(item("AboutScreen"));
    EXPECT_TRUE(item("About:Version")->property("text").toString().startsWith(u"Version "_s));
    EXPECT_EQ(focusedName(), u"About:Licenses"_s);

    press(Qt::Key_Return);
    frame(3);
    // The list loads through the event loop, so the row is polled for; a fixed number of frames
    // might be too few.
    ASSERT_TRUE(test::spinUntil([&] { return shown("Licenses:Alpha"); }));
    frame(2);
    EXPECT_EQ(focusedName(), u"Licenses:Alpha"_s);
    press(Qt::Key_Return);
    frame(3);
    ASSERT_TRUE(item("LicenseDetailScreen"));
    EXPECT_EQ(item("LicenseDetail:Heading0")->property("text").toString(), u"License"_s);
    EXPECT_EQ(item("LicenseDetail:RelatedNames")->property("text").toString(), u"zeta, Alpha"_s);

    // Measured with the detail page on top, so one less means that Escape closed that page alone
    // and left the list.
    const int depth = navigator->depth();
    press(Qt::Key_Escape);
    frame(3);
    EXPECT_EQ(navigator->depth(), depth - 1);
    EXPECT_TRUE(shown("Licenses:Alpha"));
}

} // namespace
} // namespace zorvan
