/*
 * Answers the queries of the detail layouts from public fields and turns each request into one
 * line of a log, in the order the requests came. Requests change none of the other fields: asking
 * to load or select something leaves the state as it was, so a test that needs the outcome sets it
 * itself. Queries read the fields at the moment of the call, so state can be changed between two
 * key events without rebuilding the host.
 */
#pragma once

#include "app/screens/media_detail/media_detail_host.h"

#include <QHash>
#include <QStringList>

namespace zorvan::test {

// A detail screen reduced to its fields: tests set them and read what the
// layouts asked for in `calls`.
class FakeMediaDetailHost : public MediaDetailHost
{
public:
    explicit FakeMediaDetailHost(MediaItem shown) : item(std::move(shown)) {}

    bool isMounted() const override { return mounted; }
    MediaItem detailItem() const override { return item; }
    std::optional<MediaItem> onDeckEpisode() const override { return onDeck; }
    bool isLoadingMetadata() const override { return loadingMetadata; }
    bool isOffline() const override { return offline; }
    bool isTv() const override { return tv; }
    bool isMobile() const override { return mobile; }
    std::optional<QString> initialEpisodeId() const override { return initialEpisode; }

    QList<MediaItem> seasons() const override { return seasonList; }
    int selectedSeasonIndex() const override { return selected; }
    bool isLoadingSeasons() const override { return loadingSeasons; }
    bool seasonsLoadFailed() const override { return seasonsFailed; }
    bool seasonsSettled() const override { return seasonsDone; }
    bool showEpisodesDirectly() const override { return flat; }
    QList<MediaItem> episodes() const override { return episodeList; }
    PagedMediaListState<MediaItem> allEpisodesState() const override { return allEpisodes; }
    bool episodesSettled() const override { return episodesDone; }
    // An unknown season gives a default page state. hasSeasonPageState() is what tells that apart
    // from a state that was stored but is empty.
    PagedMediaListState<MediaItem> seasonPageState(const QString &id) const override { return pager.value(id); }
    bool hasSeasonPageState(const QString &id) const override { return pager.contains(id); }
    // Independent of seasonList: a test that wants tabs sets both.
    int seasonTabCount() const override { return tabs; }

    // The loading calls only log. Arguments follow the name after a space, as in
    // "fetchSeasonEpisodes 2", so a test can check the index as well.
    void loadSeasons() override { calls << QStringLiteral("loadSeasons"); }
    void fetchSeasonEpisodes(int i) override { calls << QStringLiteral("fetchSeasonEpisodes %1").arg(i); }
    void loadMoreSeasonEpisodes() override { calls << QStringLiteral("loadMoreSeasonEpisodes"); }
    void fetchAllEpisodes() override { calls << QStringLiteral("fetchAllEpisodes"); }
    void loadMoreAllEpisodes() override { calls << QStringLiteral("loadMoreAllEpisodes"); }
    void prefetchAdjacentSeasonEpisodePages(int i) override { calls << QStringLiteral("prefetch %1").arg(i); }
    void maybeLoadMoreForInitialEpisode() override { calls << QStringLiteral("maybeLoadMoreForInitialEpisode"); }
    void selectCachedSeason(int i) override { calls << QStringLiteral("selectCachedSeason %1").arg(i); }
    void selectSeasonAndLoad(int i) override { calls << QStringLiteral("selectSeasonAndLoad %1").arg(i); }

    void focusPlayButton() override { calls << QStringLiteral("focus play_button"); }
    void focusRatingChip() override { calls << QStringLiteral("focus rating_chip"); }
    void focusOverview() override { calls << QStringLiteral("focus overview"); }
    // The index comes from `selected`, whether or not such a tab exists; with the default it logs
    // "focus season_tab_0".
    void focusSelectedSeasonTab() override { calls << QStringLiteral("focus season_tab_%1").arg(selected); }
    void focusFirstEpisode() override { calls << QStringLiteral("focus first_episode"); }
    void focusLastEpisodeWithoutPaging() override { calls << QStringLiteral("focus last_episode"); }
    // With castBuilt off the strip refuses the focus and logs nothing, which lets a test follow
    // what the caller does when the strip isn't there yet.
    bool focusCastStrip() override
    {
        if (!castBuilt)
            return false;
        calls << QStringLiteral("focus cast_row");
        return true;
    }
    void focusExtrasRow() override { calls << QStringLiteral("focus extras_row"); }
    // Accepts whatever index it is given and reports success, even without a hub at that place;
    // the index in the log is the thing to check.
    bool focusRelatedHubFromMemory(int i) override
    {
        calls << QStringLiteral("focus hub %1").arg(i);
        return true;
    }
    void focusInfoRows() override { calls << QStringLiteral("focus info_rows"); }
    void focusTvRail() override { calls << QStringLiteral("focus tv_browse_rail"); }

    void scrollSectionIntoView(Section section) override
    {
        // Indexed by the value of the enumerator, so the names must keep the order and the number
        // of the Section values. A value past "infoRows" would read beyond the array.
        static const char *names[] = {"overview", "episodes", "cast", "extras", "infoRows"};
        calls << QStringLiteral("scroll %1").arg(QLatin1String(names[int(section)]));
    }
    void scrollToTop() override { calls << QStringLiteral("scroll top"); }

    // Episodes and extras are logged by id under different prefixes, so "play e1" and "play extra
    // e1" can't be confused.
    void playEpisode(const MediaItem &e) override { calls << QStringLiteral("play ") + e.id(); }
    void playExtra(const MediaItem &e) override { calls << QStringLiteral("play extra ") + e.id(); }
    void openExtraContextMenu(int i) override { calls << QStringLiteral("menu extra %1").arg(i); }
    void openPerson(const MediaRole &role) override
    {
        // A role without an id leaves its place empty, which gives two spaces: "person  Ann". Both
        // values go into one arg() call, so a percent sign in the id isn't taken for a
        // placeholder.
        calls << QStringLiteral("person %1 %2").arg(role.id.value_or(QString()), role.tag);
    }
    void popIfBackNotSuppressed() override { calls << QStringLiteral("pop"); }
    void refreshItemInPlace(const MediaItem &i) override { calls << QStringLiteral("refresh ") + i.id(); }

    // Hands over the log and starts a new one, so each check sees only what happened since the
    // last. Entries left unread turn up in the next check.
    QStringList takeCalls()
    {
        QStringList taken = calls;
        calls.clear();
        return taken;
    }

    MediaItem item;
    std::optional<MediaItem> onDeck;
    // A new host is mounted, online, neither TV nor mobile, and has nothing loaded. Only this flag
    // and castBuilt start out true.
    bool mounted = true;
    bool loadingMetadata = false;
    bool offline = false;
    bool tv = false;
    bool mobile = false;
    std::optional<QString> initialEpisode;
    QList<MediaItem> seasonList;
    int selected = 0;
    bool loadingSeasons = false;
    bool seasonsFailed = false;
    bool seasonsDone = false;
    bool flat = false;
    QList<MediaItem> episodeList;
    PagedMediaListState<MediaItem> allEpisodes;
    bool episodesDone = false;
    // Keyed by season id, as seasonPageState() looks it up.
    QHash<QString, PagedMediaListState<MediaItem>> pager;
    int tabs = 0;
    bool castBuilt = true;
    QStringList calls;
};

} // namespace zorvan::test
