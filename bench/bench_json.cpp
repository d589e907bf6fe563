// Walking a large server answer (about 5 MB, a metadata listing with nested
// media, genre and role lists) through the tolerant readers of json_utils,
// next to the same walk written by hand over references into the document.
#include "app/utils/json/json_utils.h"

#include <benchmark/benchmark.h>

using namespace zorvan;
using namespace zorvan::json_utils;

namespace {

// Items are added until their compact dumps add up to `bytes`, so the last one may overshoot the
// target; the separators and the outer object are not counted. Zero gives an empty "Metadata"
// list.
Json makeAnswer(size_t bytes)
{
    Json items = Json::array();
    size_t size = 0;
    for (int i = 0; size < bytes; ++i) {
        Json roles = Json::array();
        for (int r = 0; r < 5; ++r)
            roles.push_back(
                    {{"id", 900 + r}, {"tag", "Actor " + std::to_string(r)}, {"role", "Part " + std::to_string(r)}});
        // "index" alternates between text and number so that the tolerant integer reader meets
        // both: item 2 holds "2", item 3 holds 3.
        Json item = {{"ratingKey", std::to_string(1000 + i)},
                     {"title", "Episode title number " + std::to_string(i)},
                     {"summary", std::string(200, char('a' + i % 26))},
                     {"index", i % 2 ? Json(i) : Json(std::to_string(i))},
                     {"Media", {{{"id", i}, {"videoResolution", "1080"}}, {{"id", i + 1}, {"videoResolution", "4k"}}}},
                     {"Genre", {{{"tag", "Drama"}}, {{"tag", "Comedy"}}, {{"tag", "Crime"}}}},
                     {"Role", std::move(roles)}};
        // Measured before the move below, which leaves `item` null.
        size += item.dump().size();
        items.push_back(std::move(item));
    }
    // A braced list is evaluated left to right, so "size" is read before `items` is moved away.
    return {{"MediaContainer", {{"size", items.size()}, {"Metadata", std::move(items)}}}};
}

// A missing key, or a `map` that is no object, gives a shared null, so lookups can be nested
// without checks between them. The result otherwise points into `map`, which must outlive it.
const Json &member(const Json &map, const char *name)
{
    static const Json none;
    const auto it = map.find(name);
    return it == map.end() ? none : *it;
}

struct Row
{
    QString id;
    qint64 index = 0;
    qsizetype mediaCount = 0;
    QString firstMediaId;
    QStringList genres;
    QString leadActor;
};

const QString kRatingKey = QStringLiteral("ratingKey");
const QString kId = QStringLiteral("id");
const QString kTag = QStringLiteral("tag");

QList<Row> throughHelpers(const Json &answer)
{
    const Json &metadata = member(member(answer, "MediaContainer"), "Metadata");
    return parseFlexibleJsonList(metadata, [](const Json &m) {
        Row row;
        row.id = readStringField(m, kRatingKey).value_or(QString());
        row.index = flexibleIntOrZero(member(m, "index"));
        const auto media = flexibleMapList(member(m, "Media"));
        row.mediaCount = qsizetype(media.size());
        // front() on an empty list is undefined, so a row without media keeps an empty id.
        if (!media.empty())
            row.firstMediaId = readStringField(media.front(), kId).value_or(QString());
        row.genres = stringListFromRaw(member(m, "Genre"), kTag).value_or(QStringList());
        if (const auto lead = firstFlexibleMap(member(m, "Role")))
            row.leadActor = readStringField(*lead, kTag).value_or(QString());
        return row;
    });
}

// The same reads over references: no element is copied.
QList<Row> byReference(const Json &answer)
{
    QList<Row> rows;
    const Json &metadata = member(member(answer, "MediaContainer"), "Metadata");
    // Also catches an absent "Metadata", which arrives as null; get_ref throws when the type does
    // not match.
    if (!metadata.is_array())
        return rows;
    for (const Json &m : metadata.get_ref<const Json::array_t &>()) {
        if (!m.is_object())
            continue;
        Row row;
        row.id = readStringField(m, kRatingKey).value_or(QString());
        row.index = flexibleIntOrZero(member(m, "index"));
        const Json &media = member(m, "Media");
        if (media.is_array()) {
            for (const Json &e : media.get_ref<const Json::array_t &>()) {
                if (!e.is_object())
                    continue;
                // The count is compared before it grows, so only the first object gives its id:
                // media 7 and 8 leave a count of 2 and the id "7". A first object without an id
                // leaves it empty.
                if (row.mediaCount++ == 0)
                    row.firstMediaId = readStringField(e, kId).value_or(QString());
            }
        }
        row.genres = stringListFromRaw(member(m, "Genre"), kTag).value_or(QStringList());
        const Json &roles = member(m, "Role");
        if (roles.is_array()) {
            for (const Json &e : roles.get_ref<const Json::array_t &>()) {
                if (e.is_object()) {
                    row.leadActor = readStringField(e, kTag).value_or(QString());
                    // Stops at the first object even when it has no "tag"; later roles are not
                    // tried.
                    break;
                }
            }
        }
        rows.append(std::move(row));
    }
    return rows;
}

// Built on the first call, then shared read-only, so both walks read the same document of about
// 5,242,880 bytes.
const Json &answer()
{
    static const Json json = makeAnswer(5 << 20);
    return json;
}

void BM_Walk(benchmark::State &state, QList<Row> (*walk)(const Json &))
{
    // Fetched ahead of the loop to keep building the document out of the timing.
    const Json &json = answer();
    for (auto _ : state) {
        // The rows are destroyed within each iteration, so freeing them is timed too.
        QList<Row> rows = walk(json);
        benchmark::DoNotOptimize(rows);
    }
    // One more walk, after the timed loop, supplies the row count, by which the two walks can be
    // compared.
    state.counters["rows"] = double(walk(json).size());
}
BENCHMARK_CAPTURE(BM_Walk, ThroughHelpers, &throughHelpers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Walk, ByReference, &byReference)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
