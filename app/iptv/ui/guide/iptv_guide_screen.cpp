/*
 * Drives the programme guide from one clock, one sideways offset and a set of live queries.
 * start() fixes the time origin and opens the engine; the first category list then selects the
 * initial category, whose channels fill the rows. Rows the page builds queue their channels, and
 * one deferred load fetches the programmes playlist by playlist and announces the channels whose
 * lists were replaced. A change in the playlists supersedes loads under way and makes the rows ask
 * again. Once dispose() has set m_closed, playing, searching and refreshing do nothing.
 */
#include "app/iptv/ui/guide/iptv_guide_screen.h"

#include "app/i18n/translations.h"
#include "app/iptv/core/guide/guide_time.h"
#include "app/iptv/store/engine/iptv_service.h"
#include "app/iptv/ui/guide/quick_iptv_guide_environment.h"
#include "app/iptv/ui/guide_category_queries.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/iptv/ui/iptv_ui_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace zorvan {

using namespace GuideGeometry;

namespace {

// One minute, the step at which the present and the now line move on.
constexpr qint64 kGuideTickMs = 60'000;
// One hour between checks for stale playlists; open() also makes one at once.
constexpr qint64 kGuideStaleRefreshMs = 3'600'000;

// The category a key names ("favorites", "recents", "category:" + id);
// favourites for any other text.
GuideCategory guideCategoryFromKey(const QString &key)
{
    const QLatin1StringView provider("category:");
    if (key == QLatin1StringView("recents"))
        return GuideCategory::recents();
    // The rest of the text is the id: "category:12" gives the provider category "12", and
    // "category:" alone gives one with an empty id.
    if (key.startsWith(provider))
        return GuideCategory::provider(key.mid(provider.size()));
    return GuideCategory::favorites();
}

} // namespace

IptvGuideScreen::IptvGuideScreen(QObject *parent) : QObject(parent) {}

// dispose() ends only the load guard, so m_life is ended here, before the members that waiting
// coroutines would use are destroyed.
IptvGuideScreen::~IptvGuideScreen()
{
    m_loads.end();
    m_life.end();
}

void IptvGuideScreen::setController(IptvController *controller)
{
    m_controller = controller;
    Q_EMIT inputsChanged();
}

QObject *IptvGuideScreen::controllerObject() const
{
    return m_controller.data();
}

// An object of another type casts to null, which clears the controller; open() then returns at
// once and the guide stays in its loading state.
void IptvGuideScreen::setControllerObject(QObject *controller)
{
    setController(qobject_cast<IptvController *>(controller));
}

void IptvGuideScreen::setContext(QQuickItem *context)
{
    if (m_context == context)
        return;
    m_context = context;
    Q_EMIT inputsChanged();
}

// An environment that was set wins and is not owned here. Otherwise the application's own is made
// on first use and kept for the life of the screen.
IptvGuideEnvironment &IptvGuideScreen::environment()
{
    if (m_environment)
        return *m_environment;
    if (!m_quickEnvironment)
        m_quickEnvironment = std::make_unique<QuickIptvGuideEnvironment>(*this);
    return *m_quickEnvironment;
}

void IptvGuideScreen::setPlaylistId(const QString &id)
{
    if (m_playlistId == id)
        return;
    m_playlistId = id;
    Q_EMIT inputsChanged();
}

void IptvGuideScreen::setInitialCategoryKey(const QString &key)
{
    m_initial = guideCategoryFromKey(key);
    Q_EMIT inputsChanged();
}

// QML calls this after it has assigned the initial properties, so open() finds the controller,
// playlist and category in place.
void IptvGuideScreen::componentComplete()
{
    start();
}

// Runs once; inputs set later do not open the guide again. The present and the origin are set
// before layoutChanged(), because the ruler, the now line and the day label are all computed from
// them.
void IptvGuideScreen::start()
{
    if (m_started)
        return;
    m_started = true;
    m_nowMs = appClock().nowMs();
    m_originMs = GuideRowLayout::originOf(m_nowMs);
    layoutChanged();
    m_tick.start(
            kGuideTickMs, [this] { tick(); }, true);
    runDetached(open(), QStringLiteral("The IPTV guide did not open"));
}

// m_closed is never reset, so a disposed guide stays closed. Dropping the queries also drops their
// connections. m_service keeps its value, which is why the actions test m_closed as well as the
// pointer.
void IptvGuideScreen::dispose()
{
    if (m_closed)
        return;
    m_closed = true;
    m_tick.stop();
    m_staleRefresh.stop();
    m_favoriteKeys.reset();
    m_categoriesQuery.reset();
    m_playlists.reset();
    m_channels.reset();
    m_loads.end();
}

QCoro::Task<void> IptvGuideScreen::open()
{
    if (!m_controller)
        co_return;
    IptvService *service = nullptr;
    try {
        service = co_await m_life.guard(m_controller->service());
    } catch (...) {
        appLogger(lcIptvUi()).info(QStringLiteral("IPTV guide: no engine"), errorText(std::current_exception()));
        co_return;
    }
    // dispose() may have run during the wait. It does not end m_life, so this test is what keeps a
    // closed guide from starting its queries.
    if (m_closed || !service)
        co_return;
    m_service = service;
    // The controller is held weakly and can be gone by a later hourly run, so each run checks it
    // again.
    const auto refreshStale = [this] {
        if (m_controller)
            runDetached(m_controller->refreshStale(), QStringLiteral("IPTV guide: stale refresh failed"));
    };
    refreshStale();
    m_staleRefresh.start(kGuideStaleRefreshMs, refreshStale, true);

    m_favoriteKeys = m_service->favoriteKeys();
    connect(m_favoriteKeys.get(), &IptvLiveQueryBase::valueChanged, this,
            [this] { m_rows.setFavorites(*m_favoriteKeys->current()); });
    // The first value selects the initial category; later ones find m_category set and only
    // refresh the names. m_categories is stored before the signal because categoryLabel() looks
    // names up in it.
    m_categoriesQuery = m_service->categories(m_playlistId);
    connect(m_categoriesQuery.get(), &IptvLiveQueryBase::valueChanged, this, [this] {
        m_categories = *m_categoriesQuery->current();
        Q_EMIT categoryChanged();
        if (!m_category)
            select(m_initial);
    });
    // Each value of the playlists list counts as a possible change of programme data, so the rows
    // ask for their programmes anew.
    m_playlists = m_service->playlists();
    connect(m_playlists.get(), &IptvLiveQueryBase::valueChanged, this, [this] { invalidateProgrammes(); });
}

// Shows the loading state until the new query gives its first value. Programmes and request marks
// are kept by channel, so a channel that is also in the previous category is not asked for twice.
void IptvGuideScreen::select(const GuideCategory &category)
{
    if (!m_service || m_closed)
        return;
    m_category = category;
    m_channelsLoaded = false;
    m_rows.setChannels({});
    Q_EMIT categoryChanged();
    Q_EMIT rowsStateChanged();
    runDetached(rememberCategory(*m_service, m_playlistId, category),
                QStringLiteral("IPTV guide: the category was not remembered"), LogLevel::debug);
    // The assignment destroys the previous category's query, so its channels can no longer arrive
    // and overwrite the new rows.
    m_channels = guideCategoryChannels(*m_service, m_playlistId, category);
    // The raw pointer is sound in the slot because the query is also the sender: the connection
    // ends with it.
    IptvLiveQuery<QList<Channel>> *query = m_channels.get();
    connect(query, &IptvLiveQueryBase::valueChanged, this, [this, query] { takeChannels(*query->current()); });
}

// Runs for each value of the channel query, not just the first. The flag is set before the signal,
// since viewState() reads it to tell an empty category from one still loading.
void IptvGuideScreen::takeChannels(const QList<Channel> &channels)
{
    if (m_closed)
        return;
    m_channelsLoaded = true;
    m_rows.setChannels(channels);
    Q_EMIT rowsStateChanged();
}

IptvGuideScreen::ViewState IptvGuideScreen::viewState() const
{
    if (!m_channelsLoaded)
        return ViewState::loading;
    return m_rows.rowCount() == 0 ? ViewState::empty : ViewState::rows;
}

const i18n::Translations &IptvGuideScreen::texts() const
{
    return iptvTexts(m_controller);
}

QString IptvGuideScreen::emptyTitle() const
{
    const i18n::TranslationsIptv &t = *texts().iptv();
    if (m_category && m_category->kind() == GuideCategory::Kind::favorites)
        return t.noFavoritesYet();
    if (m_category && m_category->kind() == GuideCategory::Kind::recents)
        return t.nothingWatchedYet();
    return t.noChannelsInCategory();
}

QString IptvGuideScreen::emptyMessage() const
{
    if (m_category && m_category->kind() == GuideCategory::Kind::favorites)
        return texts().iptv()->favoritesHint();
    return QString();
}

QString IptvGuideScreen::categoryLabel() const
{
    return m_category ? m_category->label(texts(), m_categories) : QString();
}

// ---- geometry and the clock ----

void IptvGuideScreen::setViewport(double viewport)
{
    viewport = std::max(0.0, viewport);
    // qFuzzyCompare is no use against zero, and the width starts at zero, so both sides are moved
    // up by 1.
    if (qFuzzyCompare(1 + m_viewport, 1 + viewport))
        return;
    m_viewport = viewport;
    Q_EMIT geometryChanged();
    // The largest offset depends on the viewport, so a resize can leave the old offset out of
    // range.
    m_offset = std::clamp(m_offset, 0.0, maxOffset());
    layoutChanged();
}

void IptvGuideScreen::setRulerWidth(double width)
{
    if (qFuzzyCompare(1 + m_rulerWidth, 1 + width))
        return;
    m_rulerWidth = width;
    Q_EMIT geometryChanged();
    // The offset's range does not depend on the ruler's width, so only the ruler is brought up to
    // date.
    m_ruler.update(m_originMs, m_offset, m_scale, m_rulerWidth);
}

void IptvGuideScreen::setPointsPerMinute(double scale)
{
    // A scale of zero or less is refused, so m_scale stays positive and can be compared directly,
    // without the added 1 that the widths need.
    if (scale <= 0 || qFuzzyCompare(m_scale, scale))
        return;
    m_scale = scale;
    Q_EMIT geometryChanged();
    m_offset = std::clamp(m_offset, 0.0, maxOffset());
    layoutChanged();
}

double IptvGuideScreen::axisWidth() const
{
    return GuideRowLayout::axisWidth(m_scale);
}

double IptvGuideScreen::maxOffset() const
{
    return GuideRowLayout::maxOffset(m_scale, m_viewport);
}

void IptvGuideScreen::setOffset(double offset)
{
    offset = std::clamp(offset, 0.0, maxOffset());
    if (offset == m_offset)
        return;
    m_offset = offset;
    layoutChanged();
}

// To be called after a change of origin, offset, scale or viewport: the ruler and the values
// behind these three signals are derived from them and do not follow by themselves.
void IptvGuideScreen::layoutChanged()
{
    m_ruler.update(m_originMs, m_offset, m_scale, m_rulerWidth);
    Q_EMIT offsetChanged();
    Q_EMIT nowLineChanged();
    Q_EMIT dayLabelChanged();
}

double IptvGuideScreen::nowLineX() const
{
    return GuideRowLayout::xOf(m_nowMs, m_originMs, m_scale, m_offset);
}

QString IptvGuideScreen::dayLabel() const
{
    // Counts calendar days, not spans of 24 hours: at 23:00 a left edge at 00:30 is one day on and
    // reads as tomorrow. From two days on the weekday is named.
    const qint64 days = GuideLocalTime(layout().leftEdgeMs()).day - GuideLocalTime(m_nowMs).day;
    const i18n::TranslationsLiveTv &t = *texts().liveTv();
    if (days == 0)
        return t.today();
    if (days == 1)
        return t.tomorrow();
    return GuideTime::weekdayName(texts(), GuideLocalTime(layout().leftEdgeMs()).day);
}

void IptvGuideScreen::setClock(qint64 nowMs)
{
    m_nowMs = nowMs;
    const qint64 origin = GuideRowLayout::originOf(nowMs);
    // The offset is measured from the origin, so it must be converted when the origin moves. This
    // needs the old origin, so it comes before m_originMs is overwritten.
    if (origin != m_originMs)
        m_offset = GuideRowLayout::offsetAfterOriginMove(m_offset, m_originMs, origin, m_scale);
    m_originMs = origin;
    Q_EMIT clockChanged();
    layoutChanged();
    Q_EMIT rowsRebuilt();
}

void IptvGuideScreen::tick()
{
    if (!m_closed)
        setClock(appClock().nowMs());
}

// ---- programmes ----

void IptvGuideScreen::rowBuilt(int row)
{
    if (const Channel *channel = m_rows.channelAt(row))
        needRow(*channel);
}

// A row built twice before the load is queued once. A channel already requested is queued too but
// starts no load; if an invalidation clears the marks first, the pending load will pick it up.
void IptvGuideScreen::needRow(const Channel &channel)
{
    const ChannelKey key = channelKeyOf(channel);
    if (!m_builtKeys.contains(key)) {
        m_builtKeys.insert(key);
        m_built.append(channel);
    }
    if (!m_requested.contains(key))
        scheduleLoad();
}

void IptvGuideScreen::scheduleLoad()
{
    if (m_loadScheduled)
        return;
    m_loadScheduled = true;
    // After the frame that builds the rows, so that a frame's rows share one load.
    QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the load starts, so that rows built while it waits for an answer
                // can schedule another.
                m_loadScheduled = false;
                runDetached(loadVisible(), QStringLiteral("IPTV guide: programmes did not load"));
            },
            Qt::QueuedConnection);
}

QCoro::Task<void> IptvGuideScreen::loadVisible()
{
    if (!m_service || m_closed)
        co_return;
    // The token and the origin are taken before the first wait. An invalidation then outdates this
    // whole load, and each playlist in it is asked for the same time window even if the clock
    // moves the origin meanwhile.
    const LifeGuard::Token load = m_loads.current();
    const qint64 origin = m_originMs;

    QList<Channel> batch;
    for (const Channel &channel : std::as_const(m_built)) {
        if (!m_requested.contains(channelKeyOf(channel)))
            batch.append(channel);
    }
    // Emptied before the first wait, so that rows built during the load gather for the next one.
    m_built.clear();
    m_builtKeys.clear();
    if (batch.isEmpty())
        co_return;

    // Playlists in order of first appearance (favourites and recents mix them).
    QStringList order;
    QHash<QString, QStringList> idsByPlaylist;
    for (const Channel &channel : std::as_const(batch)) {
        // Marked before the request goes out, so that an overlapping load does not ask for the
        // same channel. Channels a1, b1, a2 of playlists A and B give the order A, B with the ids
        // a1, a2 and b1.
        m_requested.insert(channelKeyOf(channel));
        auto found = idsByPlaylist.find(channel.playlistId);
        if (found == idsByPlaylist.end()) {
            order.append(channel.playlistId);
            found = idsByPlaylist.insert(channel.playlistId, {});
        }
        found->append(channel.id);
    }

    for (const QString &playlistId : std::as_const(order)) {
        const QStringList ids = idsByPlaylist.value(playlistId);
        QList<Programme> answer;
        try {
            answer = co_await load.guard(m_service->programmes(playlistId, ids, origin, origin + kWindowMs));
        } catch (...) {
            // When this load was superseded, the marks were cleared and may since have been set by
            // a newer load, so they must not be removed here.
            if (!load.alive())
                co_return;
            appLogger(lcIptvUi())
                    .debug(QStringLiteral("IPTV guide: programmes of a playlist failed"),
                           errorText(std::current_exception()));
            // Without their marks these channels are asked for again the next time their rows are
            // built, at the latest after a clock tick if they are still shown. The other playlists
            // of the batch go on loading.
            for (const QString &id : ids)
                m_requested.remove(ChannelKey{playlistId, id});
            continue;
        }
        // Each requested channel starts with an empty list, so one with no programmes in the
        // answer has its old list replaced too. Programmes of channels that were not requested are
        // dropped.
        QHash<ChannelKey, QList<Programme>> lists;
        for (const QString &id : ids)
            lists.insert(ChannelKey{playlistId, id}, {});
        for (Programme &programme : answer) {
            const auto list = lists.find(ChannelKey{programme.playlistId, programme.channelId});
            if (list != lists.end())
                list->append(std::move(programme));
        }
        QSet<ChannelKey> keys;
        for (auto it = lists.begin(); it != lists.end(); ++it) {
            keys.insert(it.key());
            m_programmes.insert(it.key(), std::move(it.value()));
        }
        // Sent once per playlist, after its lists are stored, so rows fill as each answer arrives
        // without waiting for the slowest.
        Q_EMIT programmesChanged(keys);
    }
}

// The loads are superseded first, so that an old answer cannot land after the marks are cleared.
// m_programmes is left alone: rows keep their old pills until new lists replace them.
void IptvGuideScreen::invalidateProgrammes()
{
    m_loads.supersede();
    m_requested.clear();
    scheduleLoad();
    Q_EMIT rowsRebuilt();
}

// ---- actions ----

bool IptvGuideScreen::isFavorite(const Channel &channel) const
{
    return m_rows.isFavorite(channelKeyOf(channel));
}

void IptvGuideScreen::reportColor(int row, const QColor &color)
{
    m_rows.setColor(row, color);
}

void IptvGuideScreen::play(int row)
{
    const Channel *channel = m_rows.channelAt(row);
    if (!channel || !m_service || m_closed)
        return;
    const QList<Channel> channels = m_channelsLoaded ? m_rows.channels() : QList<Channel>{*channel};
    environment().openPlayer(*channel, *m_service, channels);
}

void IptvGuideScreen::tapProgramme(int row, int programme)
{
    const Channel *channel = m_rows.channelAt(row);
    if (!channel)
        return;
    const QList<Programme> programmes = m_programmes.value(channelKeyOf(*channel));
    // A programme that has begun, or an index with no programme, plays the channel. At 20:15 a
    // pill from 20:00 plays, while one from 20:30 opens the details.
    if (programme < 0 || programme >= programmes.size() || m_nowMs >= programmes.at(programme).startMs) {
        play(row);
        return;
    }
    // The details can stay open while the rows change, so the callbacks hold a copy of the
    // channel, not a pointer into the rows.
    const Channel tapped = *channel;
    environment().showProgrammeDetails(
            tapped, programmes.at(programme), isFavorite(tapped),
            [this, key = channelKeyOf(tapped)](bool favorite) { setFavorite(key, favorite); },
            [this, guard = m_life.token(), tapped] {
                if (!guard.alive() || !m_service || m_closed)
                    return;
                // The row is looked up again when Watch is chosen, since the list may have
                // changed. If the channel has left it, the player opens with that channel alone.
                const int at = int(m_rows.channels().indexOf(tapped));
                if (at >= 0)
                    play(at);
                else
                    environment().openPlayer(tapped, *m_service, {tapped});
            });
}

int IptvGuideScreen::revealProgramme(int row, int programme, int direction)
{
    const Channel *channel = m_rows.channelAt(row);
    if (!channel || programme < 0 || (direction != 1 && direction != -1))
        return -1;
    const QList<Programme> programmes = m_programmes.value(channelKeyOf(*channel));
    for (qsizetype next = programme + direction; next >= 0 && next < programmes.size(); next += direction) {
        const Programme &p = programmes.at(next);
        // A programme begun before the axis is measured from the origin: at 6 points a minute, one
        // that started 20 minutes earlier and ends 10 minutes after it is 60 points wide, less the
        // gap.
        const qint64 start = std::max(p.startMs, m_originMs);
        const double width = double(p.endMs - start) / double(kMinuteMs) * m_scale - kPillGap;
        // Before the axis start, or too short to get a pill.
        if (width <= 0)
            continue;
        const double startX = double(start - m_originMs) / double(kMinuteMs) * m_scale;
        setOffset(GuideRowLayout::offsetToReveal(startX, width, m_offset, m_viewport, maxOffset()));
        return int(next);
    }
    return -1;
}

void IptvGuideScreen::holdTile(int row)
{
    const Channel *channel = m_rows.channelAt(row);
    if (!channel)
        return;
    // The menu acts on the mark as it was when it opened.
    m_menuFavorite = isFavorite(*channel);
    Q_EMIT channelMenuOpened(row, channel->name, channel->number >= 1 ? QString::number(channel->number) : QString(),
                             m_menuFavorite);
}

void IptvGuideScreen::chooseInChannelMenu(int row, bool favoriteEntry)
{
    const Channel *channel = m_rows.channelAt(row);
    if (!channel)
        return;
    if (!favoriteEntry) {
        play(row);
        return;
    }
    // Reverses the remembered mark, not the current one: if the menu offered to add the channel
    // and it became a favourite meanwhile, the choice still adds it and does not remove it.
    setFavorite(channelKeyOf(*channel), !m_menuFavorite);
}

void IptvGuideScreen::setFavorite(const ChannelKey &key, bool favorite)
{
    if (m_service && !m_closed)
        runDetached(storeFavorite(key, favorite), QStringLiteral("IPTV guide: the favourite did not change"));
}

// The key is taken by value because the coroutine can outlive the caller's variable.
QCoro::Task<void> IptvGuideScreen::storeFavorite(ChannelKey key, bool favorite)
{
    // The change comes back through the favourite keys.
    co_await m_life.guard(m_service->setFavorite(std::move(key), favorite));
}

// The list is kept as it was shown, so that the index given to pickCategory() still fits if the
// categories change while the picker is open.
void IptvGuideScreen::openCategoryPicker()
{
    m_pickerCategories = GuideCategory::pickerList(m_categories);
    QList<GuideChoices::Choice> choices;
    for (const GuideCategory &category : std::as_const(m_pickerCategories)) {
        QString icon;
        if (category.kind() == GuideCategory::Kind::favorites)
            icon = QStringLiteral("star");
        else if (category.kind() == GuideCategory::Kind::recents)
            icon = QStringLiteral("history");
        choices.append({category.label(texts(), m_categories), icon, m_category && *m_category == category});
    }
    m_categoryChoices.setChoices(choices);
    Q_EMIT categoryPickerOpened();
}

void IptvGuideScreen::pickCategory(int index)
{
    if (index < 0 || index >= m_pickerCategories.size())
        return;
    const GuideCategory chosen = m_pickerCategories.at(index);
    // select() empties the rows and loads them again, so choosing the current category is ignored.
    if (m_category && *m_category == chosen)
        return;
    select(chosen);
}

QList<qint64> IptvGuideScreen::pickerDays() const
{
    // Each midnight is found from its date, not by adding 24 hours, as a day with a clock change
    // is longer or shorter.
    const QDate today = QDateTime::fromMSecsSinceEpoch(m_nowMs).date();
    return {today.startOfDay().toMSecsSinceEpoch(), today.addDays(1).startOfDay().toMSecsSinceEpoch(),
            today.addDays(2).startOfDay().toMSecsSinceEpoch()};
}

// The last day that began at or before the left edge: an edge at 21:30 tomorrow gives 1, and one
// beyond the third midnight gives 2. When no day has begun, -1 leaves all choices unmarked.
int IptvGuideScreen::currentDay(const QList<qint64> &days) const
{
    const qint64 left = layout().leftEdgeMs();
    int current = -1;
    for (int i = 0; i < days.size(); ++i) {
        if (days.at(i) <= left)
            current = i;
    }
    return current;
}

void IptvGuideScreen::openDayPicker()
{
    const QList<qint64> days = pickerDays();
    const int current = currentDay(days);
    const QString third = GuideTime::weekdayName(texts(), GuideLocalTime(days.at(2)).day);
    const i18n::TranslationsLiveTv &t = *texts().liveTv();
    const QStringList titles{t.today(), t.tomorrow(), third};
    QList<GuideChoices::Choice> choices;
    for (int i = 0; i < titles.size(); ++i)
        choices.append({titles.at(i), QString(), i == current});
    m_dayChoices.setChoices(choices);
    Q_EMIT dayPickerOpened();
}

void IptvGuideScreen::pickDay(int index)
{
    if (index < 0 || index > 2)
        return;
    const int current = currentDay(pickerDays());
    // The jump is relative to the day at the left edge: from tomorrow (1), choosing today (0) goes
    // back one day and the third day (2) goes forward one. An unknown day counts as today.
    setOffset(GuideRowLayout::offsetForDayJump(layout().leftEdgeMs(), index - std::max(current, 0), m_originMs, m_scale,
                                               maxOffset()));
}

void IptvGuideScreen::refreshNow()
{
    if (!m_service || m_closed)
        return;
    // The guide follows the refresh through the playlists list; the stream
    // only has to run to its end.
    IptvRefreshStream *stream = m_service->refresh(m_playlistId).release();
    // Released from its owner, the stream belongs to the screen: it deletes itself when finished,
    // or goes with the screen if that is destroyed first.
    stream->setParent(this);
    connect(stream, &IptvRefreshStream::finished, stream, &QObject::deleteLater);
}

void IptvGuideScreen::openSearch()
{
    if (m_service && !m_closed)
        environment().openSearch(*m_service);
}

// Needs no engine, so the settings can be opened even when open() found no service.
void IptvGuideScreen::manage()
{
    if (!m_closed)
        environment().openLiveTvSettings();
}

} // namespace zorvan
