// The badge, facts and relation labels of catalogue entries in the base
// language.

#include "app/catalog/core/catalog_labels.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"

#include <gtest/gtest.h>

#include <vector>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::catalog_labels_tests {

// Checks the label functions against literal English texts, using the translations that a
// default-constructed locale supplies. The tests read those texts through one fixture reference
// and pass them to each label function along with an enum value or a season. Badges are checked
// from tables of cases, seasons one by one, and the detail enumerations by collecting the labels
// of their values into a list. GoogleTest builds a new fixture for each test, so no locale state
// carries over between them.
class CatalogLabelsTest : public ::testing::Test
{
protected:
    i18n::LocaleSettings locale;
    // Members are initialised in declaration order, so locale has to stay above this reference,
    // which is obtained from it.
    const i18n::Translations &texts = locale.currentTranslations();
};

TEST_F(CatalogLabelsTest, RequestAndAvailabilityBadges)
{
    struct RequestCase
    {
        CatalogRequestState state;
        bool is4k;
        QString expected;
    };
    // The 4K flag folds pending, approved and processing into one text, while declined and failed
    // read the same with or without it. For example, approved gives "Requested" normally and "4K
    // requested" with the flag set.
    const std::vector<RequestCase> requests = {
            {CatalogRequestState::pending, false, QStringLiteral("Pending approval")},
            {CatalogRequestState::approved, false, QStringLiteral("Requested")},
            {CatalogRequestState::processing, false, QStringLiteral("Processing")},
            {CatalogRequestState::declined, false, QStringLiteral("Declined")},
            {CatalogRequestState::failed, false, QStringLiteral("Request failed")},
            {CatalogRequestState::pending, true, QStringLiteral("4K requested")},
            {CatalogRequestState::approved, true, QStringLiteral("4K requested")},
            {CatalogRequestState::processing, true, QStringLiteral("4K requested")},
            {CatalogRequestState::declined, true, QStringLiteral("Declined")},
            {CatalogRequestState::failed, true, QStringLiteral("Request failed")},
    };
    // EXPECT_EQ does not stop the loop, so one run reports every failing row; the streamed state
    // name and flag tell the rows apart.
    for (const RequestCase &c : requests)
        EXPECT_EQ(requestStateLabel(texts, c.state, c.is4k), c.expected) << enumName(c.state).toStdString() << c.is4k;

    struct AvailabilityCase
    {
        CatalogAvailability availability;
        bool is4k;
        // An empty optional means that no badge is expected, which differs from a badge with empty
        // text.
        std::optional<QString> expected;
    };
    // Partial availability has a badge only without the 4K flag: the same value gives "Partly
    // available" for false and nullopt for true.
    const std::vector<AvailabilityCase> availabilities = {
            {CatalogAvailability::available, false, QStringLiteral("Available")},
            {CatalogAvailability::partiallyAvailable, false, QStringLiteral("Partly available")},
            {CatalogAvailability::unavailable, false, std::nullopt},
            {CatalogAvailability::available, true, QStringLiteral("4K available")},
            {CatalogAvailability::partiallyAvailable, true, std::nullopt},
            {CatalogAvailability::unavailable, true, std::nullopt},
    };
    for (const AvailabilityCase &c : availabilities)
        EXPECT_EQ(availabilityLabel(texts, c.availability, c.is4k), c.expected)
                << enumName(c.availability).toStdString() << c.is4k;
}

TEST_F(CatalogLabelsTest, SeasonsWithAndWithoutYear)
{
    // With no year set, the label is the bare season name, without a trailing space.
    EXPECT_EQ(seasonLabel(texts, {.name = CatalogSeasonName::spring}), QStringLiteral("Spring"));
    EXPECT_EQ(seasonLabel(texts, {.name = CatalogSeasonName::fall, .year = 2023}), QStringLiteral("Fall 2023"));
    EXPECT_EQ(seasonLabel(texts, {.name = CatalogSeasonName::winter, .year = 2025}), QStringLiteral("Winter 2025"));
}

TEST_F(CatalogLabelsTest, EveryValueOfTheDetailEnumerationsHasItsText)
{
    QStringList relations;
    for (CatalogRelationType type : enumValues<CatalogRelationType>())
        relations << relationLabel(texts, type);
    // List equality covers length and order too, so these texts must follow the order in which
    // enumValues yields the values. An additional value there fails the test until its text is
    // added here.
    EXPECT_EQ(relations,
              (QStringList{"Prequel", "Sequel", "Side story", "Spin-off", "Alternative version", "Summary",
                           "Parent story", "Adaptation", "Related"}));

    QStringList roles;
    for (CatalogCreditRole role : enumValues<CatalogCreditRole>())
        roles << creditRoleLabel(texts, role);
    EXPECT_EQ(roles, (QStringList{"Director", "Writer", "Producer", "Creator", "Composer"}));

    QStringList materials;
    for (CatalogSourceMaterial material : enumValues<CatalogSourceMaterial>())
        materials << sourceMaterialLabel(texts, material);
    EXPECT_EQ(materials,
              (QStringList{"Original", "Manga", "Light novel", "Novel", "Visual novel", "Game", "Web comic", "Music",
                           "Other"}));

    QStringList formats;
    for (CatalogFormat format : enumValues<CatalogFormat>())
        formats << formatLabel(texts, format);
    // "Music" and "Other" are also expected from sourceMaterialLabel above, so a change to either
    // wording may concern both lists.
    EXPECT_EQ(formats, (QStringList{"TV", "TV Short", "Movie", "Special", "OVA", "ONA", "Music", "Other"}));

    QStringList statuses;
    for (CatalogAirStatus status : enumValues<CatalogAirStatus>())
        statuses << statusLabel(texts, status);
    EXPECT_EQ(statuses, (QStringList{"Airing", "Ended", "Canceled", "Upcoming"}));
}

} // namespace zorvan::test::catalog_labels_tests
