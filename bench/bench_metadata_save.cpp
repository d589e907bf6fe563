// Saving an edit of a Jellyfin item of about 200 KB: the editable item with a
// long cast, media sources and streams, chapters and images. The adapter's
// part of a save is making the body from the raw item and the draft (members
// normalised, a title and a director changed) and writing it as the JSON the
// client sends; it is measured next to nlohmann-json parsing and dumping the
// same bytes. The target is within twice the parse and dump.
#include "app/services/metadata_edit/jellyfin_metadata_edit_adapter.h"

#include <benchmark/benchmark.h>

using namespace zorvan;

namespace {

// The nested braces follow nlohmann-json's rule: a list whose elements are all pairs starting with
// a string becomes an object, and other lists become arrays. "ProviderIds" is thus an object,
// while "Genres" is an array.
Json makeItem()
{
    Json people = Json::array();
    for (int i = 0; i < 1150; ++i) {
        const std::string n = std::to_string(i);
        // The test for 50 comes first, so member 100 is a director although 20 divides it too. Of
        // the 1150 members 23 are directors, 46 writers and 1081 actors.
        people.push_back({{"Name", "Cast Member Number " + n},
                          {"Id", "0123456789abcdef0123456789ab" + n},
                          {"Role", "Character " + n},
                          {"Type", i % 50 == 0 ? "Director" : (i % 20 == 0 ? "Writer" : "Actor")},
                          {"PrimaryImageTag", "a1b2c3d4e5f6a1b2c3d4e5f6" + n}});
    }
    Json streams = Json::array();
    for (int i = 0; i < 40; ++i) {
        streams.push_back({{"Codec", i == 0 ? "hevc" : "subrip"},
                           {"Language", "eng"},
                           {"DisplayTitle", "English - SUBRIP - track " + std::to_string(i)},
                           {"Type", i == 0 ? "Video" : "Subtitle"},
                           {"Index", i},
                           {"IsDefault", i == 0},
                           {"IsExternal", false}});
    }
    // The LL suffix is needed for the start positions: chapter 4 already starts at 2,400,000,000,
    // past the range of a 32-bit int.
    Json chapters = Json::array();
    for (int i = 0; i < 60; ++i)
        chapters.push_back({{"StartPositionTicks", 600000000LL * i}, {"Name", "Chapter " + std::to_string(i)}});
    // The streams are copied because they appear twice, under the media source and on the item
    // itself; the people and chapters are used once and are moved.
    Json item = {{"Name", "A Long Film"},
                 {"OriginalTitle", "A Long Film"},
                 {"ServerId", "f00dcafe"},
                 {"Id", "i1"},
                 {"Overview", std::string(4000, 'x')},
                 {"Taglines", {"The first tagline", "Another"}},
                 {"Genres", {"Drama", "War", "History"}},
                 {"PremiereDate", "2020-01-02T00:00:00.0000000Z"},
                 {"OfficialRating", "R"},
                 {"ProviderIds", {{"Tmdb", 123}, {"Imdb", "tt0123456"}}},
                 {"Studios", {{{"Name", "Acme"}, {"Id", "s1"}}, {{"Name", "Other"}, {"Id", "s2"}}}},
                 {"People", std::move(people)},
                 {"Tags", {"one", "two"}},
                 {"LockedFields", Json::array()},
                 {"LockData", false},
                 {"Trickplay", {{"320", {{"Width", 320}, {"TileWidth", 10}}}}},
                 {"MediaSources", {{{"Id", "i1"}, {"Path", "/films/A Long Film.mkv"}, {"MediaStreams", streams}}}},
                 {"MediaStreams", streams},
                 {"Chapters", std::move(chapters)}};
    return item;
}

struct Fixture
{
    // The members are initialised in the order of their declaration, and `bytes` is written from
    // `raw`, so `raw` must stay above it. The draft starts from values() and then receives two
    // changes, which leaves the summary and the genres as they were.
    Fixture()
        : raw(makeItem()),
          bytes(raw.dump()),
          draft(MediaItem::create(MediaBackend::jellyfin, QStringLiteral("i1"), MediaKind::movie),
                MediaItem::create(MediaBackend::jellyfin, QStringLiteral("i1"), MediaKind::movie), values())
    {
        draft.setValue(QStringLiteral("title"), MetadataEditValue(QStringLiteral("A Longer Film")));
        draft.setValue(QStringLiteral("director"), MetadataEditValue(directors(true)));
    }

    // Names the members that makeItem marks as directors: the count of 1150 and the step of 50
    // must match the ones there. The renamed list turns the second name, "Cast Member Number 50",
    // into capitals and keeps the other 22, so one person of a long list differs.
    QStringList directors(bool renamed) const
    {
        QStringList names;
        for (int i = 0; i < 1150; i += 50)
            names.append(QStringLiteral("Cast Member Number %1").arg(i));
        if (renamed)
            names[1] = names[1].toUpper();
        return names;
    }

    // The values before the edit, equal to what makeItem writes for the same fields; a difference
    // here would count as a further edit. Called while the fixture is still being constructed, so
    // it must not read the members.
    MetadataEditValues values() const
    {
        MetadataEditValues v;
        v.insert(QStringLiteral("title"), MetadataEditValue(QStringLiteral("A Long Film")));
        v.insert(QStringLiteral("summary"), MetadataEditValue(QString(4000, u'x')));
        v.insert(QStringLiteral("genre"), MetadataEditValue(QStringList{"Drama", "War", "History"}));
        v.insert(QStringLiteral("director"), MetadataEditValue(directors(false)));
        return v;
    }

    Json raw;
    std::string bytes;
    MetadataEditDraft draft;
};

// Built on the first call, which both benchmarks make before their loops, so making the item is
// not timed.
const Fixture &fixture()
{
    static const Fixture f;
    return f;
}

void BM_JellyfinSaveBody(benchmark::State &state)
{
    const Fixture &f = fixture();
    for (auto _ : state) {
        const Json body = jellyfinMetadataEditBody(f.raw, f.draft, false);
        std::string sent = body.dump();
        benchmark::DoNotOptimize(sent);
    }
    // Counts the bytes of the raw item, not of the body sent, as the parse and dump below does, so
    // the two throughputs can be compared directly.
    state.SetBytesProcessed(state.iterations() * qint64(f.bytes.size()));
    state.counters["itemBytes"] = double(f.bytes.size());
}
BENCHMARK(BM_JellyfinSaveBody)->Unit(benchmark::kMicrosecond);

void BM_NlohmannParseAndDump(benchmark::State &state)
{
    const Fixture &f = fixture();
    // Parses anew in each iteration, and the parsed tree is freed within the timed loop, as the
    // body is in the benchmark above.
    for (auto _ : state) {
        const Json parsed = Json::parse(f.bytes);
        std::string dumped = parsed.dump();
        benchmark::DoNotOptimize(dumped);
    }
    state.SetBytesProcessed(state.iterations() * qint64(f.bytes.size()));
}
BENCHMARK(BM_NlohmannParseAndDump)->Unit(benchmark::kMicrosecond);

} // namespace

// Nothing here opens a window or needs an event loop, so the library's own main is enough.
BENCHMARK_MAIN();
