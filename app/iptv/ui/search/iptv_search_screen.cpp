/*
 * Runs a debounced channel and programme search and shows its answer as one flat list of titles
 * and cards. `setText` stores the trimmed query and starts the timer, `run` awaits the service,
 * and `showResults` rebuilds the model before the view state is announced. Tokens from
 * `m_searches` make a superseded search drop its answer. `activate` takes a row back to its hit
 * and either opens the player, with the zap list built from the same results, or the programme
 * details.
 */
#include "app/iptv/ui/search/iptv_search_screen.h"

#include "app/i18n/translations.h"
#include "app/iptv/store/engine/iptv_service.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/iptv/ui/iptv_ui_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

#include <QSet>

namespace zorvan {

QList<Channel> searchZapList(const LiveSearchResults &results)
{
    QList<Channel> channels;
    QSet<ChannelKey> taken;
    for (const QList<SearchHit> *hits : {&results.airing, &results.channels}) {
        for (const SearchHit &hit : *hits) {
            // The playlist is part of the key because a channel id alone need not be unique across
            // playlists. With A and B on now and B and C as channel hits, the list is A, B, C.
            const ChannelKey key{hit.channel.playlistId, hit.channel.id};
            if (taken.contains(key))
                continue;
            taken.insert(key);
            channels.append(hit.channel);
        }
    }
    return channels;
}

int IptvSearchResultsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is one of its rows, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant IptvSearchResultsModel::data(const QModelIndex &index, int role) const
{
    // Rejects an index outside the current rows, so the lookup below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case headerRole:
        return row.header;
    case sectionTitleRole:
        return row.header ? row.sectionTitle : QString();
    case eyebrowRole:
        return row.card.eyebrow;
    case liveRole:
        return row.card.live;
    case titleRole:
        return row.card.title;
    case dimRole:
        return row.card.dim;
    case timingRole:
        return row.card.timing ? timingLine(*row.card.timing) : QString();
    case progressRole:
        // A card without timing, or with timing of another kind than an airing programme, falls
        // through to -1.
        if (row.card.timing) {
            if (const auto *airing = std::get_if<SearchCardAiring>(&*row.card.timing))
                return airing->progress;
        }
        return -1.0;
    case channelRole:
        // A title row holds only a default hit, so it answers with an empty variant instead of a
        // blank channel.
        return row.header ? QVariant() : QVariant::fromValue(row.hit.channel);
    case channelNameRole:
        return row.hit.channel.name;
    case logoUrlRole:
        return row.hit.channel.logoUrl.value_or(QString());
    default:
        return {};
    }
}

QHash<int, QByteArray> IptvSearchResultsModel::roleNames() const
{
    // QML delegates bind to these names; a new role needs an entry here to be reachable from them.
    return {
            {headerRole, "header"},   {sectionTitleRole, "sectionTitle"},
            {eyebrowRole, "eyebrow"}, {liveRole, "live"},
            {titleRole, "title"},     {dimRole, "dim"},
            {timingRole, "timing"},   {progressRole, "progress"},
            {channelRole, "channel"}, {channelNameRole, "channelName"},
            {logoUrlRole, "logoUrl"},
    };
}

QString IptvSearchResultsModel::sectionTitle(const i18n::Translations &texts, SearchSection section)
{
    switch (section) {
    case SearchSection::onNow:
        return texts.iptv()->onNow();
    case SearchSection::later:
        return texts.common()->later();
    case SearchSection::channels:
        return texts.iptv()->channels();
    }
    return {};
}

void IptvSearchResultsModel::reset(const i18n::Translations &texts, const LiveSearchResults &results, qint64 nowMs,
                                   bool use24Hour)
{
    // The rows are built aside and swapped in within one model reset, so a view never sees a
    // half-filled list.
    QList<Row> rows;
    const std::pair<SearchSection, const QList<SearchHit> *> sections[] = {
            {SearchSection::onNow, &results.airing},
            {SearchSection::later, &results.upcoming},
            {SearchSection::channels, &results.channels},
    };
    for (const auto &[section, hits] : sections) {
        // An empty section gets no title either: two programmes on now, none later and one channel
        // make five rows, namely a title, two cards, a title and a card.
        if (hits->isEmpty())
            continue;
        rows.append(Row{section, true, {}, {}, sectionTitle(texts, section)});
        // The card texts are computed for `nowMs` and stored, so times and progress stand still
        // until the next reset.
        for (const SearchHit &hit : *hits)
            rows.append(Row{section, false, hit, SearchCardText::of(texts, section, hit, nowMs, use24Hour), {}});
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void IptvSearchResultsModel::clear()
{
    // An already empty list is not reset, which spares the views a needless rebuild.
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

IptvSearchScreenState::IptvSearchScreenState(IptvService &service, IptvSearchEnvironment &environment, bool use24Hour,
                                             QObject *parent)
    : QObject(parent),
      m_service(service),
      m_environment(environment),
      m_use24Hour(use24Hour),
      m_rows(new IptvSearchResultsModel(this))
{}

IptvSearchScreenState::~IptvSearchScreenState()
{
    // A search still waiting and the callbacks given to the details sheet hold tokens; ending both
    // guards keeps them from using this object.
    m_searches.end();
    m_life.end();
}

IptvSearchScreenState::ViewState IptvSearchScreenState::viewState() const
{
    // Failure is tested first because a failed search leaves the previous results in `m_results`.
    if (m_failed)
        return ViewState::failed;
    if (!m_results)
        return ViewState::hint;
    return m_results->isEmpty() ? ViewState::empty : ViewState::results;
}

void IptvSearchScreenState::setTexts(i18n::Translations *texts)
{
    m_texts = texts;
}

const i18n::Translations &IptvSearchScreenState::texts() const
{
    // The pointer clears itself when the table is destroyed, so the fallback also covers texts
    // that went away after `setTexts`.
    return m_texts ? *m_texts : iptvTexts(nullptr);
}

QString IptvSearchScreenState::hintText() const
{
    return texts().iptv()->searchHint();
}

QString IptvSearchScreenState::message() const
{
    switch (viewState()) {
    case ViewState::failed:
        return texts().iptv()->searchFailed();
    case ViewState::hint:
        return texts().iptv()->searchIntro();
    case ViewState::empty:
        return texts().iptv()->searchNoMatch({.query = m_query});
    case ViewState::results:
        break;
    }
    return {};
}

void IptvSearchScreenState::setText(const QString &text)
{
    if (m_disposed)
        return;
    // Trimmed before the comparison, so typing a blank after "news" neither announces a change nor
    // starts another search.
    const QString query = text.trimmed();
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    // Each change restarts the wait. A search already running is not superseded here; that happens
    // when `run` begins the next one.
    m_debounce.stop();
    if (query.size() >= minimumLength) {
        m_debounce.start(debounceMs, [this, query] { runDetached(run(query), QStringLiteral("IPTV search failed")); });
        return;
    }
    // Too short to search: whatever is on its way is no longer wanted.
    m_searches.supersede();
    // Noted before the reset below, so an untouched hint state is not announced again.
    const bool changed = m_results || m_failed;
    m_results.reset();
    m_failed = false;
    m_rows->clear();
    // A superseded `run` returns without clearing the busy flag, so it has to be cleared here.
    setBusy(false);
    if (changed)
        Q_EMIT viewStateChanged();
}

QCoro::Task<void> IptvSearchScreenState::run(QString query)
{
    // Starting a request makes the token of any earlier search stale, so of two overlapping
    // searches only the later one can show its answer, whichever finishes first.
    const LifeGuard::Token search = m_searches.begin();
    setBusy(true);
    std::optional<LiveSearchResults> answer;
    try {
        answer = co_await search.guard(m_service.search(query, appClock().nowMs()));
    } catch (...) {
        // The failure of a superseded search is neither logged nor shown.
        if (!search.alive())
            co_return;
        appLogger(lcIptvUi()).debug(QStringLiteral("IPTV search failed"), errorText(std::current_exception()));
    }
    // Leaves the busy flag alone, since it may by now belong to a newer search.
    if (m_disposed || !search.alive())
        co_return;
    setBusy(false);
    // No answer at this point means the service threw. The old rows stay in the model, and the
    // view state reports the failure.
    m_failed = !answer;
    if (answer) {
        m_results = std::move(answer);
        showResults();
    }
    // Sent even when the state remains `results`, after the model and the flags have been updated.
    Q_EMIT viewStateChanged();
}

void IptvSearchScreenState::showResults()
{
    if (m_results)
        m_rows->reset(texts(), *m_results, appClock().nowMs(), m_use24Hour);
    else
        m_rows->clear();
}

void IptvSearchScreenState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

QList<Channel> IptvSearchScreenState::zapList() const
{
    return m_results ? searchZapList(*m_results) : QList<Channel>();
}

void IptvSearchScreenState::activate(int row)
{
    // The row comes from QML and may no longer exist if the list has shrunk since the tap.
    if (m_disposed || row < 0 || row >= m_rows->rows().size())
        return;
    const IptvSearchResultsModel::Row &picked = m_rows->rows().at(row);
    if (picked.header)
        return;
    // `openDetails` dereferences the programme, so a later hit without one plays its channel
    // instead.
    if (picked.section == SearchSection::later && picked.hit.programme)
        openDetails(picked.hit);
    else
        play(picked.hit.channel);
}

void IptvSearchScreenState::play(const Channel &channel)
{
    QList<Channel> zap = zapList();
    // Results that hold only later programmes give an empty zap list; the channel then becomes its
    // sole entry.
    if (zap.isEmpty())
        zap.append(channel);
    m_environment.openPlayer(channel, m_service, std::move(zap));
}

void IptvSearchScreenState::openDetails(const SearchHit &hit)
{
    // Copied because the sheet can outlast the row: a new answer replaces the model's rows while
    // it is open.
    const Channel channel = hit.channel;
    // Storing a favourite needs only the service, so it still works after `dispose`, as long as
    // this object exists. Watching is refused once the screen is disposed.
    IptvService *service = &m_service;
    const LifeGuard::Token life = m_life.token();
    m_environment.showProgrammeDetails(
            channel, *hit.programme,
            [service, life, channel](bool favorite) {
                if (!life.alive())
                    return;
                runDetached(service->setFavorite(ChannelKey{channel.playlistId, channel.id}, favorite),
                            QStringLiteral("A favourite could not be stored"));
            },
            [this, life, channel] {
                if (life.alive() && !m_disposed)
                    play(channel);
            });
}

void IptvSearchScreenState::dispose()
{
    if (m_disposed)
        return;
    // Set before the cleanup; from here on `setText` and `activate` do nothing.
    m_disposed = true;
    m_debounce.stop();
    m_searches.supersede();
}

} // namespace zorvan
