/*
 * Pins the exact text a PlexMetadataEdit turns into. A case passes its edit through
 * plexMetadataEditQuery and then encodeQueryParameters and compares the whole result, so parameter
 * order and percent-encoding count as much as the values. A separate test covers the name used for
 * an artwork kind.
 */
#include "app/services/plex/plex_client/parts/metadata_edit.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

struct QueryCase
{
    // Becomes the suffix of the generated test name, so it must be unique in the suite and hold no
    // spaces or dashes.
    const char *name;
    PlexMetadataEdit edit;
    const char *query;
};

class PlexMetadataEditQuery : public ::testing::TestWithParam<QueryCase>
{};

TEST_P(PlexMetadataEditQuery, EncodesFieldsLocksAndTagChangesInOrder)
{
    EXPECT_EQ(encodeQueryParameters(plexMetadataEditQuery(GetParam().edit)), QByteArray(GetParam().query));
}

PlexMetadataEdit tags(QStringList current, QStringList original)
{
    return PlexMetadataEdit{.type = 1,
                            .itemId = QStringLiteral("5"),
                            .tagChanges = {{QStringLiteral("genre"), PlexTagChange{current, original}}}};
}

// A field set to a null string still sends an empty value and its lock, as the cleared summary
// shows, while an unset field sends nothing. Removed tags are encoded one by one, joined with
// commas and encoded again with the query: the comma inside "A,B" ends up as %252C, the joining
// comma as %2C.
INSTANTIATE_TEST_SUITE_P(
        Cases, PlexMetadataEditQuery,
        ::testing::Values(
                QueryCase{"titleOnly",
                          PlexMetadataEdit{.type = 1, .itemId = QStringLiteral("5"), .title = QStringLiteral("New")},
                          "type=1&id=5&title.value=New&title.locked=1"},
                QueryCase{"clearedSummaryAndSortOrder",
                          PlexMetadataEdit{.type = 4,
                                           .itemId = QStringLiteral("9"),
                                           .titleSort = QStringLiteral("B"),
                                           .summary = QString()},
                          "type=4&id=9&titleSort.value=B&titleSort.locked=1&summary.value=&summary.locked=1"},
                QueryCase{"tagsReplaced", tags({"B", "C"}, {"A", "B"}),
                          "type=1&id=5&genre%5B0%5D.tag.tag=B&genre%5B1%5D.tag.tag=C&genre%5B%5D.tag.tag-=A"
                          "&genre.locked=1"},
                QueryCase{"allTagsRemovedEncodedTwice", tags({}, {"Sci Fi", "A,B"}),
                          "type=1&id=5&genre%5B%5D.tag.tag-=Sci%2520Fi%2CA%252CB&genre.locked=1"},
                QueryCase{"unchangedTags", tags({"A"}, {"A"}), "type=1&id=5&genre%5B0%5D.tag.tag=A&genre.locked=1"}),
        [](const auto &info) { return std::string(info.param.name); });

TEST(PlexArtworkTarget, DropsThePluralS)
{
    EXPECT_EQ(plexArtworkTarget(QStringLiteral("posters")), "poster");
    EXPECT_EQ(plexArtworkTarget(QStringLiteral("arts")), "art");
    EXPECT_EQ(plexArtworkTarget(QStringLiteral("art")), "art");
}

} // namespace
