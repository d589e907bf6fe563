#include "tests/support/jellyfin_api_definition.h"

#include <gtest/gtest.h>

using zorvan::test::JellyfinApiDefinition;

namespace {

QUrlQuery jellyfinProbeQuery(const QString &text)
{
    return QUrlQuery(text);
}

// The check on a probe of two operations: what it lets through and what it names.
TEST(JellyfinApiDefinitionTest, NamesWhatNoOperationOfThePathTakes)
{
    const JellyfinApiDefinition definition(
            {{QStringLiteral("GET /Shows/{seriesId}/Episodes"), {QStringLiteral("userId"), QStringLiteral("seasonId")}},
             {QStringLiteral("GET /Items/{itemId}"), {QStringLiteral("userId")}},
             {QStringLiteral("GET /Items/Filters"), {QStringLiteral("parentId")}},
             {QStringLiteral("GET /Videos/{itemId}/Trickplay/{width}/{index}.jpg"), {}}});
    struct Case
    {
        const char *method;
        const char *path;
        const char *query;
        const char *problem;
    };
    const Case cases[] = {
            {"GET", "/Shows/abc/Episodes", "UserId=u&SEASONID=s", ""},
            {"GET", "/shows/abc/episodes", "userId=u&api_key=k", ""},
            {"GET", "/Shows/abc/Episodes", "userId=u&IsVirtualUnaired=false&SortOrder=Ascending&SortOrder=x",
             "GET /Shows/{seriesId}/Episodes takes no IsVirtualUnaired, SortOrder"},
            {"POST", "/Shows/abc/Episodes", "", "no operation POST /Shows/abc/Episodes"},
            {"GET", "/Shows/abc", "", "no operation GET /Shows/abc"},
            // A literal route beside a template: either may take the request.
            {"GET", "/Items/Filters", "parentId=p", ""},
            {"GET", "/Items/Filters", "userId=u", ""},
            {"GET", "/Items/Filters", "Genres=x", "GET /Items/{itemId} takes no Genres"},
            // A parameter within a segment, and an id holding an encoded "/".
            {"GET", "/Videos/v1/Trickplay/320/12.jpg", "", ""},
            // The key and the device ride in a stream's or an image's query.
            {"GET", "/Videos/v1/Trickplay/320/12.jpg", "api_key=k&DeviceId=d", ""},
            {"GET", "/Videos/v1/Trickplay/320/12.png", "", "no operation GET /Videos/v1/Trickplay/320/12.png"},
            {"GET", "/Shows/a%2Fb/Episodes", "userId=u", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(definition.problem(c.method, QByteArray(c.path), jellyfinProbeQuery(QString::fromLatin1(c.query))),
                  QString::fromLatin1(c.problem))
                << c.method << " " << c.path << "?" << c.query;
    }
}

// The published definition reads and knows the episodes route and its parameters.
TEST(JellyfinApiDefinitionTest, ThePublishedDefinitionKnowsTheEpisodesRoute)
{
    const JellyfinApiDefinition &published = JellyfinApiDefinition::published();
    EXPECT_EQ(published.problem("GET", QByteArrayLiteral("/Shows/s1/Episodes"),
                                jellyfinProbeQuery(QStringLiteral("userId=u&seasonId=x&isMissing=false&startIndex=0"))),
              QString());
    EXPECT_FALSE(published
                         .problem("GET", QByteArrayLiteral("/Shows/s1/Episodes"),
                                  jellyfinProbeQuery(QStringLiteral("IsVirtualUnaired=false")))
                         .isEmpty());
}

} // namespace
