/*
 * Serves Live TV data to tests from in-memory containers that the test fills. A request passes
 * through answer(), which logs it, yields a turn, runs the test's hook and throws a scripted
 * failure before the method reads or changes data. refresh() and close() log for themselves and
 * skip that gate, and refreshProgress() logs nothing. Methods that change listed data post topic
 * strings such as "channels:<playlistId>", and each live query pairs a topic filter with a loader
 * that reads the containers again. The containers must therefore be up to date before the topic is
 * posted.
 */
#include "tests/support/fake_iptv_service.h"

#include "app/utils/async/next_turn.h"

namespace zorvan::test {

namespace {

// Playlist "p1" and channel "c7" give "p1/c7". Tests that fill streamUrls or streamHeaders must
// use this form, because streamUrl() looks both up by it.
QString streamKey(const QString &playlistId, const QString &channelId)
{
    return playlistId + QLatin1Char('/') + channelId;
}

// Lets a query react to the channels topic of whichever playlist changed, without knowing its id.
bool startsWith(const QString &topic, QLatin1String prefix)
{
    return topic.startsWith(prefix);
}

} // namespace

FakeIptvService::FakeIptvService()
{
    // The default refresh goes from connecting to a channel count to done, with a turn between
    // states so that they are not published in one go. The count is read after the first turn; a
    // playlist without channels counts 0. The coroutine reaches its captures through the closure
    // kept in onRefresh, so onRefresh must not be replaced while a refresh is suspended.
    onRefresh = [this](QString playlistId, bool) -> QCoro::Task<RefreshProgress> {
        m_events.publishRefreshState(playlistId, RefreshConnecting{});
        co_await NextTurn{};
        const qint64 count = channelLists.value(playlistId).size();
        m_events.publishRefreshState(playlistId, RefreshChannels{count});
        co_await NextTurn{};
        const RefreshProgress done = RefreshDone{count, 0};
        m_events.publishRefreshState(playlistId, done);
        co_return done;
    };
}

// After an explicit close() this closes m_events a second time.
FakeIptvService::~FakeIptvService()
{
    m_events.close();
}

// Takes a bare name or a whole logged line. The "(" after the name keeps longer names apart:
// "playlist" counts "playlist(p1)" but not "playlists", and "refresh" does not count
// "refreshStale".
int FakeIptvService::count(const QString &request) const
{
    int n = 0;
    for (const QString &line : requests) {
        if (line == request || line.startsWith(request + QLatin1Char('(')))
            ++n;
    }
    return n;
}

// The common gate of the requests. Callers await it first, so a failing request leaves the data as
// it was.
QCoro::Task<void> FakeIptvService::answer(QString name, QString detail)
{
    // Logged before the first suspension, so a request that later fails or is held up still
    // counts. A null detail gives the bare name, while an empty but non-null one gives "search()".
    requests.append(detail.isNull() ? name : name + QLatin1Char('(') + detail + QLatin1Char(')'));
    co_await NextTurn{};
    // The hook gets the name without its detail. Awaiting it lets a test hold the request open and
    // change the data or the failures meanwhile.
    if (beforeAnswer)
        co_await beforeAnswer(name);
    // Checked after the waits, so close() also fails requests that were already under way.
    if (m_closed)
        throw IptvFailure(QStringLiteral("Live TV stopped"));
    // Looked up by the bare name, whatever the detail. The entry is not removed here, so it fails
    // later requests of that name too.
    const auto failure = m_failures.constFind(name);
    if (failure != m_failures.constEnd())
        throw IptvFailure(*failure);
}

void FakeIptvService::setPlaylists(QList<Playlist> playlists)
{
    // Stored before the post, so a loader that runs because of the topic finds the new list.
    playlistList = std::move(playlists);
    post({QStringLiteral("playlists")});
}

// Categories and channels share one topic, so both are replaced before it is posted; otherwise a
// query could pair new categories with old channels.
void FakeIptvService::setChannels(const QString &playlistId, QList<ChannelCategory> categories, QList<Channel> channels)
{
    categoryLists.insert(playlistId, std::move(categories));
    channelLists.insert(playlistId, std::move(channels));
    post({QStringLiteral("channels:") + playlistId});
}

void FakeIptvService::setProgrammes(QList<Programme> programmes)
{
    // Must be collected before the list is moved away below. The set gives one topic per playlist,
    // however many programmes it has.
    QSet<QString> topics;
    for (const Programme &programme : programmes)
        topics.insert(QStringLiteral("guide:") + programme.playlistId);
    programmeList = std::move(programmes);
    post(topics);
}

// An unknown playlist yields an empty list, and so nullopt, the same as an unknown channel.
std::optional<Channel> FakeIptvService::findChannel(const ChannelKey &key) const
{
    for (const Channel &channel : channelLists.value(key.playlistId)) {
        if (channel.id == key.channelId)
            return channel;
    }
    return std::nullopt;
}

// Keeps the order of the keys and skips those without a channel. A favorite whose channel is gone
// is thus hidden, not forgotten: it shows again once setChannels() brings the channel back.
QList<Channel> FakeIptvService::channelsOf(const QList<ChannelKey> &keys) const
{
    QList<Channel> out;
    for (const ChannelKey &key : keys) {
        if (std::optional<Channel> channel = findChannel(key))
            out.append(*channel);
    }
    return out;
}

// The query holds a pointer to m_events and its loader captures this object, so the fake must
// outlive the queries it hands out. The same goes for the other live queries below.
std::unique_ptr<IptvLiveQuery<QList<Playlist>>> FakeIptvService::playlists()
{
    return std::make_unique<IptvLiveQuery<QList<Playlist>>>(
            &m_events, [](const QString &topic) { return topic == QLatin1String("playlists"); },
            [this]() -> QCoro::Task<QList<Playlist>> {
                co_await answer(QStringLiteral("playlists"), QString());
                co_return QList<Playlist>(playlistList); // a copy: GCC 12 would move the member out
            });
}

QCoro::Task<std::optional<Playlist>> FakeIptvService::playlist(QString id)
{
    co_await answer(QStringLiteral("playlist"), id);
    for (const Playlist &playlist : std::as_const(playlistList)) {
        if (playlist.id == id)
            co_return playlist;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<PlaylistInput>> FakeIptvService::input(QString playlistId)
{
    co_await answer(QStringLiteral("input"), playlistId);
    const auto found = inputs.constFind(playlistId);
    if (found == inputs.constEnd())
        co_return std::nullopt;
    // Builds a copy to return, so the stored input stays in place.
    co_return std::decay_t<decltype(*found)>(*found);
}

// nullopt means the input is accepted, which is the answer for all input unless the test sets
// onValidate.
QCoro::Task<std::optional<IptvFailure>> FakeIptvService::validate(PlaylistInput input,
                                                                  std::optional<QString> playlistId)
{
    co_await answer(QStringLiteral("validate"), toString(input));
    co_return onValidate ? onValidate(input, playlistId) : std::nullopt;
}

// With an id it updates that playlist, starting from the stored one so that settings such as
// autoRefresh and the guide offset survive. Without an id it adds a new playlist at the end.
QCoro::Task<QString> FakeIptvService::save(PlaylistInput input, std::optional<QString> playlistId)
{
    co_await answer(QStringLiteral("save"), toString(input));
    Playlist playlist;
    if (playlistId) {
        for (Playlist &existing : playlistList) {
            if (existing.id == *playlistId)
                playlist = existing;
        }
        // The id is still empty when the loop found no match, which happens when the playlist was
        // deleted before this point.
        if (playlist.id.isEmpty())
            throw IptvFailure(QStringLiteral("This playlist was deleted"));
    } else {
        // The counter is shared with addEpgSource(), so "playlist-4" may be followed by "epg-5".
        // Tests should not expect the numbers of one kind to be consecutive.
        playlist.id = QStringLiteral("playlist-%1").arg(m_nextId++);
    }
    playlist.kind = kind(input);
    // Works for each kind of input because all of them have a name. A name of blanks only becomes
    // empty here and gets the fallback below.
    playlist.name = std::visit([](const auto &typed) { return typed.name.trimmed(); }, input);
    if (playlist.name.isEmpty())
        playlist.name = QStringLiteral("Playlist");
    inputs.insert(playlist.id, input);
    // The change is made on a copy and moved in whole once the entry is replaced or appended.
    QList<Playlist> list = playlistList;
    bool replaced = false;
    for (Playlist &existing : list) {
        if (existing.id == playlist.id) {
            existing = playlist;
            replaced = true;
        }
    }
    if (!replaced)
        list.append(playlist);
    playlistList = std::move(list);
    post({QStringLiteral("playlists"), QStringLiteral("epg:") + playlist.id});
    co_return QString(playlist.id);
}

// Logs at the call itself and bypasses answer(), so neither beforeAnswer nor an earlier close()
// stops it here. A scripted "refresh" failure is not thrown: it is published as a RefreshFailed
// state and returned as the result.
std::unique_ptr<IptvRefreshStream> FakeIptvService::refresh(QString playlistId, bool includeChannels)
{
    requests.append(QStringLiteral("refresh(%1)").arg(playlistId));
    return std::make_unique<IptvRefreshStream>(&m_events, playlistId,
                                               [this, playlistId, includeChannels]() -> QCoro::Task<RefreshProgress> {
                                                   co_await NextTurn{};
                                                   // Looked up after the turn, so a failure that the
                                                   // test sets during that turn still applies.
                                                   const auto failure = m_failures.constFind(QStringLiteral("refresh"));
                                                   if (failure != m_failures.constEnd()) {
                                                       const RefreshProgress failed = RefreshFailed{*failure};
                                                       m_events.publishRefreshState(playlistId, failed);
                                                       co_return failed;
                                                   }
                                                   co_return co_await onRefresh(playlistId, includeChannels);
                                               });
}

std::unique_ptr<IptvRefreshProgressStream> FakeIptvService::refreshProgress(QString playlistId)
{
    return std::make_unique<IptvRefreshProgressStream>(&m_events, playlistId);
}

// Changes no data; tests see it through the log and can make it fail.
QCoro::Task<void> FakeIptvService::refreshStale()
{
    co_await answer(QStringLiteral("refreshStale"), QString());
}

QCoro::Task<void> FakeIptvService::deletePlaylist(QString playlistId)
{
    co_await answer(QStringLiteral("delete"), playlistId);
    playlistList.removeIf([&](const Playlist &playlist) { return playlist.id == playlistId; });
    channelLists.remove(playlistId);
    categoryLists.remove(playlistId);
    epgLists.remove(playlistId);
    inputs.remove(playlistId);
    // Favorites and recents mix channels of different playlists, so only the keys of this one are
    // taken out.
    favoriteOrder.removeIf([&](const ChannelKey &key) { return key.playlistId == playlistId; });
    recentOrder.removeIf([&](const ChannelKey &key) { return key.playlistId == playlistId; });
    prefs.remove(QStringLiteral("last_category_") + playlistId);
    // The selection is cleared only when it points at the deleted playlist; another selected
    // playlist stays selected.
    if (prefs.value(QStringLiteral("selected_source")) == playlistId)
        prefs.remove(QStringLiteral("selected_source"));
    // Posted once, after all the removals, so that no loader sees a half-deleted playlist. The
    // topics go out even when the id was unknown.
    post({QStringLiteral("playlists"), QStringLiteral("channels:") + playlistId, QStringLiteral("guide:") + playlistId,
          QStringLiteral("epg:") + playlistId, QStringLiteral("favorites"), QStringLiteral("recents")});
}

QCoro::Task<void> FakeIptvService::setAutoRefresh(QString playlistId, AutoRefresh value)
{
    co_await answer(QStringLiteral("setAutoRefresh"), playlistId);
    for (Playlist &playlist : playlistList) {
        if (playlist.id == playlistId)
            playlist.autoRefresh = value;
    }
    post({QStringLiteral("playlists")});
}

QCoro::Task<void> FakeIptvService::setEpgOffset(QString playlistId, int minutes)
{
    // Logs the minutes as asked for, before the clamp: a call with 900 logs 900 and stores 720.
    co_await answer(QStringLiteral("setEpgOffset"), QStringLiteral("%1 %2").arg(playlistId).arg(minutes));
    for (Playlist &playlist : playlistList) {
        if (playlist.id == playlistId)
            playlist.epgOffsetMinutes = std::clamp(minutes, -720, 720);
    }
    post({QStringLiteral("playlists")});
}

std::unique_ptr<IptvLiveQuery<QList<EpgSource>>> FakeIptvService::epgSources(QString playlistId)
{
    // Compared as a whole, so a change to one playlist's guides does not concern the query of
    // another.
    const QString topic = QStringLiteral("epg:") + playlistId;
    return std::make_unique<IptvLiveQuery<QList<EpgSource>>>(
            &m_events, [topic](const QString &received) { return received == topic; },
            [this, playlistId]() -> QCoro::Task<QList<EpgSource>> {
                co_await answer(QStringLiteral("epgSources"), playlistId);
                co_return epgLists.value(playlistId);
            });
}

// Bad input comes back as a returned failure and leaves the list unchanged, while scripted
// failures and a closed service throw from answer().
QCoro::Task<std::optional<IptvFailure>> FakeIptvService::addEpgSource(QString playlistId, QString url)
{
    co_await answer(QStringLiteral("addEpgSource"), url);
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        co_return IptvFailure(QStringLiteral("Enter a guide address"));
    if (!trimmed.startsWith(QLatin1String("http://")) && !trimmed.startsWith(QLatin1String("https://")))
        co_return IptvFailure(QStringLiteral("Guide addresses must start with http:// or https://"));
    // Creates an empty list for a playlist that has none yet. The reference is used without a
    // suspension in between, so no other request can change the map under it.
    QList<EpgSource> &sources = epgLists[playlistId];
    for (const EpgSource &source : std::as_const(sources)) {
        // Only sources added by hand count as duplicates; the provider's own guide may have the
        // same address.
        if (!source.isProvider && source.url == trimmed)
            co_return IptvFailure(QStringLiteral("This guide is already added"));
    }
    EpgSource source;
    source.id = QStringLiteral("epg-%1").arg(m_nextId++);
    source.playlistId = playlistId;
    source.url = trimmed;
    sources.append(source);
    post({QStringLiteral("epg:") + playlistId});
    co_return std::nullopt;
}

QCoro::Task<void> FakeIptvService::setEpgSourceEnabled(QString sourceId, bool enabled)
{
    // The flag is logged as a number: "epg-3 1" for on, "epg-3 0" for off.
    co_await answer(QStringLiteral("setEpgSourceEnabled"), QStringLiteral("%1 %2").arg(sourceId).arg(enabled));
    // The caller gives only the source id, so every playlist is searched, and the map key supplies
    // the playlist for the topic. An unknown id posts nothing.
    for (auto it = epgLists.begin(); it != epgLists.end(); ++it) {
        for (EpgSource &source : *it) {
            if (source.id == sourceId) {
                source.enabled = enabled;
                post({QStringLiteral("epg:") + it.key()});
            }
        }
    }
}

QCoro::Task<void> FakeIptvService::removeEpgSource(QString sourceId)
{
    co_await answer(QStringLiteral("removeEpgSource"), sourceId);
    for (auto it = epgLists.begin(); it != epgLists.end(); ++it) {
        // Provider sources are kept even when their id is given. The topic is posted only for a
        // list that really lost an entry.
        if (it->removeIf([&](const EpgSource &source) { return source.id == sourceId && !source.isProvider; }) > 0)
            post({QStringLiteral("epg:") + it.key()});
    }
}

QCoro::Task<XtreamAccount> FakeIptvService::xtreamAccount(QString playlistId)
{
    co_await answer(QStringLiteral("xtreamAccount"), playlistId);
    const auto found = accounts.constFind(playlistId);
    // A missing account is an error here, unlike in input(), which answers nullopt.
    if (found == accounts.constEnd())
        throw IptvFailure(QStringLiteral("Playlist not found"));
    co_return std::decay_t<decltype(*found)>(*found);
}

std::unique_ptr<IptvLiveQuery<QList<ChannelCategory>>> FakeIptvService::categories(QString playlistId)
{
    const QString topic = QStringLiteral("channels:") + playlistId;
    return std::make_unique<IptvLiveQuery<QList<ChannelCategory>>>(
            &m_events, [topic](const QString &received) { return received == topic; },
            [this, playlistId]() -> QCoro::Task<QList<ChannelCategory>> {
                co_await answer(QStringLiteral("categories"), playlistId);
                co_return categoryLists.value(playlistId);
            });
}

std::unique_ptr<IptvLiveQuery<QList<Channel>>> FakeIptvService::channels(QString playlistId, QString categoryId)
{
    const QString topic = QStringLiteral("channels:") + playlistId;
    return std::make_unique<IptvLiveQuery<QList<Channel>>>(
            &m_events, [topic](const QString &received) { return received == topic; },
            [this, playlistId, categoryId]() -> QCoro::Task<QList<Channel>> {
                co_await answer(QStringLiteral("channels"), playlistId + QLatin1Char(' ') + categoryId);
                QList<Channel> out;
                for (const Channel &channel : channelLists.value(playlistId)) {
                    // An exact match with no special "all" value: an empty categoryId finds only
                    // channels whose own category is empty.
                    if (channel.categoryId == categoryId)
                        out.append(channel);
                }
                co_return out;
            });
}

std::unique_ptr<IptvLiveQuery<QList<Channel>>> FakeIptvService::favorites()
{
    return std::make_unique<IptvLiveQuery<QList<Channel>>>(
            &m_events,
            [](const QString &topic) {
                // The rows are looked up in the channel lists, so new channels in any playlist can
                // change the result even if the favorites did not.
                return topic == QLatin1String("favorites") || startsWith(topic, QLatin1String("channels:"));
            },
            [this]() -> QCoro::Task<QList<Channel>> {
                co_await answer(QStringLiteral("favorites"), QString());
                co_return channelsOf(favoriteOrder);
            });
}

std::unique_ptr<IptvLiveQuery<QSet<ChannelKey>>> FakeIptvService::favoriteKeys()
{
    return std::make_unique<IptvLiveQuery<QSet<ChannelKey>>>(
            &m_events, [](const QString &topic) { return topic == QLatin1String("favorites"); },
            [this]() -> QCoro::Task<QSet<ChannelKey>> {
                co_await answer(QStringLiteral("favoriteKeys"), QString());
                // Returns the bare keys, including those whose channel is missing and which
                // favorites() leaves out. That is why channel topics do not matter to this query.
                co_return QSet<ChannelKey>(favoriteOrder.cbegin(), favoriteOrder.cend());
            });
}

std::unique_ptr<IptvLiveQuery<QList<Channel>>> FakeIptvService::recents()
{
    return std::make_unique<IptvLiveQuery<QList<Channel>>>(
            &m_events,
            [](const QString &topic) {
                return topic == QLatin1String("recents") || startsWith(topic, QLatin1String("channels:"));
            },
            [this]() -> QCoro::Task<QList<Channel>> {
                co_await answer(QStringLiteral("recents"), QString());
                co_return channelsOf(recentOrder);
            });
}

QCoro::Task<void> FakeIptvService::setFavorite(ChannelKey key, bool favorite)
{
    co_await answer(QStringLiteral("setFavorite"),
                    key.toString() + (favorite ? QStringLiteral(" on") : QStringLiteral(" off")));
    // Removing first keeps a key from appearing twice. Marking an existing favorite again
    // therefore moves it to the front.
    favoriteOrder.removeAll(key);
    if (favorite)
        favoriteOrder.prepend(key);
    post({QStringLiteral("favorites")});
}

QCoro::Task<void> FakeIptvService::recordRecent(ChannelKey key)
{
    co_await answer(QStringLiteral("recordRecent"), key.toString());
    recentOrder.removeAll(key);
    recentOrder.prepend(key);
    // The newest is in front, so the 31st different channel pushes out the one watched longest
    // ago.
    while (recentOrder.size() > 30)
        recentOrder.removeLast();
    post({QStringLiteral("recents")});
}

QCoro::Task<QList<Programme>> FakeIptvService::programmes(QString playlistId, QStringList channelIds, qint64 fromMs,
                                                          qint64 toMs)
{
    co_await answer(
            QStringLiteral("programmes"),
            QStringLiteral("%1:[%2] %3..%4").arg(playlistId, channelIds.join(QLatin1Char(','))).arg(fromMs).arg(toMs));
    QList<Programme> out;
    for (const Programme &programme : std::as_const(programmeList)) {
        // Picks programmes that overlap the window, with both ends exclusive. For 1000..2000, one
        // running 500..1000 is left out, and so is one starting at 2000, while 1999..3000 is
        // included whole.
        if (programme.playlistId == playlistId && channelIds.contains(programme.channelId) && programme.endMs > fromMs
            && programme.startMs < toMs)
            out.append(programme);
    }
    // Groups by channel id, then orders by start time; programmes equal in both keep the order in
    // which the test gave them.
    std::stable_sort(out.begin(), out.end(), [](const Programme &a, const Programme &b) {
        return a.channelId != b.channelId ? a.channelId < b.channelId : a.startMs < b.startMs;
    });
    co_return out;
}

QCoro::Task<LiveSearchResults> FakeIptvService::search(QString query, qint64 nowMs)
{
    co_await answer(QStringLiteral("search"), query);
    // Replaces the built-in search entirely, including its minimum length, but the request was
    // already logged and could already fail.
    if (onSearch)
        co_return onSearch(query, nowMs);
    LiveSearchResults results;
    const QString trimmed = query.trimmed();
    // Counted after trimming, so " a " finds nothing.
    if (trimmed.size() < 2)
        co_return results;
    for (auto it = channelLists.cbegin(); it != channelLists.cend(); ++it) {
        for (const Channel &channel : *it) {
            if (!channel.name.contains(trimmed, Qt::CaseInsensitive))
                continue;
            SearchHit hit{channel, std::nullopt};
            for (const Programme &programme : std::as_const(programmeList)) {
                // The start counts as on air and the end does not, so at the moment one programme
                // ends and the next begins, the next one is chosen. A channel without a current
                // programme is still a hit, with nullopt.
                if (programme.playlistId == channel.playlistId && programme.channelId == channel.id
                    && programme.startMs <= nowMs && nowMs < programme.endMs) {
                    hit.programme = programme;
                    break;
                }
            }
            results.channels.append(hit);
        }
    }
    co_return results;
}

QCoro::Task<ChannelStream> FakeIptvService::streamUrl(QString playlistId, QString channelId)
{
    const QString key = streamKey(playlistId, channelId);
    co_await answer(QStringLiteral("streamUrl"), key);
    const auto found = streamUrls.constFind(key);
    // Only streamUrls decides this: a channel listed in channelLists still fails until the test
    // gives it an address. Headers are optional and default to an empty value.
    if (found == streamUrls.constEnd())
        throw IptvFailure(QStringLiteral("This channel is no longer in the playlist"));
    co_return ChannelStream{*found, streamHeaders.value(key)};
}

QCoro::Task<std::optional<QString>> FakeIptvService::preference(QString key)
{
    co_await answer(QStringLiteral("preference"), key);
    const auto found = prefs.constFind(key);
    // Keeps a preference that was never set apart from one stored as an empty string.
    if (found == prefs.constEnd())
        co_return std::nullopt;
    co_return std::decay_t<decltype(*found)>(*found);
}

QCoro::Task<void> FakeIptvService::setPreference(QString key, std::optional<QString> value)
{
    co_await answer(QStringLiteral("setPreference"), key + QLatin1Char('=') + value.value_or(QStringLiteral("<none>")));
    if (value)
        prefs.insert(key, *value);
    else
        prefs.remove(key);
}

// Does not go through answer(), so a scripted failure cannot stop it. It never suspends, and the
// flag is set before the events close, so whatever reacts to the closing already finds the service
// closed.
QCoro::Task<void> FakeIptvService::close()
{
    requests.append(QStringLiteral("close"));
    m_closed = true;
    m_events.close();
    co_return;
}

} // namespace zorvan::test
