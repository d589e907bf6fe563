/*
 * Downloads a playlist, feeds it chunk by chunk through a parser into a ChannelSink, and commits
 * the rows the sink wrote as the playlist's new channel list before the guide build starts. The
 * sink has an order of calls: Xtream categories are declared before the first stream, finish()
 * runs after the parser is closed, and the commit comes last with the sink's final counts. An
 * error before the commit leaves the committed channels as they were. refreshHeld turns such an
 * error into a recorded failure, while a cancellation travels on to the caller.
 */
#include "app/iptv/store/refresh/playlist_refresher.h"

#include "app/i18n/translations.h"
#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/iptv/store/refresh/refresh_log.h"
#include "app/iptv/store/refresh/store_errors.h"
#include "app/iptv/store/secrets/iptv_secrets.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <QUuid>

namespace zorvan {

namespace {

const QString kUncategorized = QStringLiteral("Uncategorized");
const QString kXtreamUncategorizedId = QStringLiteral("x:uncategorized");
const QString kM3uCategoryPrefix = QStringLiteral("g:");

} // namespace

ChannelSink::ChannelSink(IptvDb &db, QString playlistId, qint64 generation, CancelToken cancel,
                         RefreshProgressCallback onProgress)
    : GenerationSink(db, std::move(playlistId), generation, std::move(cancel), std::move(onProgress))
{}

void ChannelSink::declareCategory(const QString &id, const QString &name)
{
    // The set answers whether an id is known and the list keeps the order of declaration, which
    // finish() numbers the categories by, so both are filled together.
    if (m_declaredIds.contains(id))
        return;
    m_declaredIds.insert(id);
    m_declaredCategories.append({id, name});
}

void ChannelSink::addM3u(const M3uEntry &entry)
{
    // An entry without a group shares the id "g:Uncategorized" with entries whose group has
    // exactly that name. The channel id below is made from the group as given, not from this
    // fallback.
    const QString group = entry.group.value_or(kUncategorized);
    const QString categoryId = kM3uCategoryPrefix + group;
    declareCategory(categoryId, group);
    const QString channelId = m_channelIds.id(entry.group, entry.name, entry.tvgId);
    add(categoryId, channelId, entry.logo, entry.name, entry.chno, entry.tvgId, entry.url, entry.headers);
}

void ChannelSink::addXtream(const XtreamStream &stream)
{
    // Dropped before add(), so a repeat takes no place in the count and leaves no gap in the sort
    // order.
    if (m_seenStreamIds.contains(stream.streamId))
        return;
    m_seenStreamIds.insert(stream.streamId);
    QString categoryId;
    // A stream with no category, or with one the panel did not declare, goes to the uncategorised
    // one. As that is declared at first need, it sorts after the panel's own categories.
    if (stream.categoryId && m_declaredIds.contains(*stream.categoryId)) {
        categoryId = *stream.categoryId;
    } else {
        declareCategory(kXtreamUncategorizedId, kUncategorized);
        categoryId = kXtreamUncategorizedId;
    }
    std::optional<qint64> number;
    if (stream.num)
        number = *stream.num;
    // Xtream channels keep no stream address: it is built from the account when one plays.
    add(categoryId, stream.streamId, stream.icon, stream.name, number, stream.epgChannelId, std::nullopt,
        StreamHeaders());
}

void ChannelSink::add(const QString &categoryId, const QString &channelId, const std::optional<QString> &logoUrl,
                      const QString &name, std::optional<qint64> number, const std::optional<QString> &tvgId,
                      const std::optional<QString> &streamUrl, const StreamHeaders &headers)
{
    // Counted before use, so places start at 1. The third channel kept gets sort index 3, and also
    // number 3 unless it brings its own, say 101.
    ++m_channelCount;
    m_usedCategories.insert(categoryId);
    ChannelRow row;
    row.playlistId = m_playlistId;
    row.id = channelId;
    row.name = name;
    row.number = number.value_or(m_channelCount);
    row.logoUrl = logoUrl;
    row.categoryId = categoryId;
    row.tvgId = tvgId;
    row.streamUrl = streamUrl;
    row.headers = headers;
    row.sortIndex = m_channelCount;
    if (pend(std::move(row)))
        flush();
}

void ChannelSink::flush()
{
    // Progress is reported only when rows were written: 1,200 channels give 500, 1000 and, from
    // finish(), 1200. With exactly 1,000 the last flush finds nothing pending and reports nothing.
    if (writePending([this](const ChannelRow &row) { m_inserter.channel(row, m_generation); }))
        m_onProgress(RefreshChannels{m_channelCount});
}

void ChannelSink::finish()
{
    flush();
    // Which categories are in use is known only once every channel was added. Unused ones take no
    // index: with A, B and C declared and B empty, A gets 0 and C gets 1.
    m_db.transaction([&] {
        qint64 sortIndex = 0;
        for (const auto &[id, name] : std::as_const(m_declaredCategories)) {
            if (m_usedCategories.contains(id))
                m_inserter.category(ChannelCategory{m_playlistId, id, name}, sortIndex++, m_generation);
        }
    });
}

// The guide build keeps a reference to m_context, so the context is declared before it and
// outlives it. A copied refresher would have a guide build tied to the other one's context.
PlaylistRefresher::PlaylistRefresher(std::function<qint64()> clock, IptvDb &db, Downloader &downloader,
                                     IptvSecrets &secrets)
    : m_context(std::move(clock), db, downloader, secrets), m_guide(m_context)
{}

// The entry is removed only while it is still this holder's. If A holds the lock and B waits, the
// map has B's future; erasing that would let a third caller start beside B.
void PlaylistRefresher::release(const QString &playlistId, Promise<void> &released)
{
    const SharedFuture<void> mine = released.future();
    released.setValue();
    const auto it = m_locks.constFind(playlistId);
    if (it != m_locks.constEnd() && it->sameAs(mine))
        m_locks.erase(it);
}

QCoro::Task<RefreshProgress> PlaylistRefresher::refresh(QString playlistId, CancelToken cancel, bool includeChannels,
                                                        RefreshProgressCallback onProgress)
{
    // The arguments are copied into the lambda because it may run long after this call, once the
    // earlier holders are done.
    auto held = [this, playlistId, cancel, includeChannels, onProgress] {
        return refreshHeld(playlistId, cancel, includeChannels, onProgress);
    };
    co_return co_await withPlaylistLock(playlistId, held);
}

QCoro::Task<RefreshProgress> PlaylistRefresher::refreshHeld(QString playlistId, CancelToken cancel,
                                                            bool includeChannels, RefreshProgressCallback onProgress)
{
    IptvDb &db = m_context.db();
    cancel.throwIfCancelled();
    // Read under the lock, so the generation and channel count are those left by the holder
    // before.
    const std::optional<PlaylistRow> row = db.playlist(playlistId);
    if (!row)
        co_return RefreshFailed{iptv::baseTexts().playlistNotFound()};
    onProgress(RefreshConnecting{});
    // A refresh that broke off never reached its commit, so this run uses the same number again:
    // with 7 committed, both write generation 8. Leftover rows must go first or they would mix
    // with the new ones.
    db.deleteOrphans(playlistId);

    // A guide-only refresh reports this stored count.
    qint64 channelCount = row->channelCount;
    if (includeChannels) {
        std::exception_ptr failure;
        try {
            channelCount = co_await refreshChannels(*row, cancel, onProgress);
        } catch (const RefreshCancelledException &) {
            RefreshContext::safe([&] { db.deleteOrphans(playlistId); });
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        // Once the token is cancelled, any other error counts as a cancellation too, and no last
        // error is recorded.
        if (failure) {
            // What is left of the new generation goes with the next refresh's clean-up.
            if (cancel.isCancelled())
                throw RefreshCancelledException();
            const QString text = iptv::describeStoreError(failure);
            // Each step is guarded on its own, so a failed clean-up does not keep the error text
            // from being recorded.
            RefreshContext::safe([&] { db.deleteOrphans(playlistId); });
            RefreshContext::safe([&] { db.setLastError(playlistId, text); });
            co_return RefreshFailed{text};
        }
    }
    // A guide failure is recorded by the guide build and counts no programme.
    const qint64 programmeCount = co_await m_guide.refreshGuide(playlistId, cancel, onProgress);
    co_return RefreshDone{channelCount, programmeCount};
}

QCoro::Task<qint64> PlaylistRefresher::refreshChannels(PlaylistRow row, CancelToken cancel,
                                                       RefreshProgressCallback onProgress)
{
    const qint64 generation = row.channelGeneration + 1;
    ChannelSink sink(m_context.db(), row.id, generation, cancel, onProgress);
    struct SinkClosing
    {
        ChannelSink &sink;
        // Runs on every way out, before the sink itself is destroyed. An exception leaving a
        // destructor would end the program, hence the guard.
        ~SinkClosing()
        {
            RefreshContext::safe([this] { sink.close(); });
        }
    } closing{sink};

    QStringList keys;
    // Stays unset for Xtream, which leaves the stored addresses alone; an M3U header without
    // guides sets an empty list, which replaces the earlier one.
    std::optional<QStringList> headerGuides;
    if (row.kind == PlaylistKind::xtream) {
        const XtreamCredentials credentials = m_context.xtreamCredentials(row);
        const QByteArray authAnswer = co_await m_context.small(credentials.apiUrl(), cancel);
        Xtream::checkAccount(Xtream::auth(authAnswer));
        // The category list only names the channels' groups: one the panel
        // cannot give (past its size limit, not a list) leaves the channels
        // uncategorised, not the playlist without channels.
        QList<XtreamCategory> categories;
        try {
            const QByteArray categoriesAnswer = co_await m_context.small(
                    credentials.apiUrl(QStringLiteral("get_live_categories")), cancel, Xtream::kMaxCategoryAnswerBytes);
            categories = Xtream::categories(categoriesAnswer);
        } catch (const IptvError &) {
            // Past its size limit, or not the list it should be.
            appLogger(lcIptvRefresh())
                    .warning(QStringLiteral("IPTV refresh: the panel's category list is unusable; its channels go "
                                            "uncategorised"),
                             errorText(std::current_exception()));
        }
        // Must come before the streams are parsed, since addXtream() accepts only ids already
        // declared.
        for (const XtreamCategory &category : categories)
            sink.declareCategory(category.id, category.name);
        cancel.throwIfCancelled();
        const QString file = co_await m_context.downloader().download(
                credentials.apiUrl(QStringLiteral("get_live_streams")), cancel);
        // Owns the file from here on, so a parse error, a database error or a cancellation deletes
        // it as well.
        const DownloadedFile downloaded{file};
        XtreamStreamParser parser([&sink](const XtreamStream &stream) { sink.addXtream(stream); });
        auto feed = [&parser](QByteArrayView chunk) { parser.add(chunk); };
        co_await m_context.readChunks(file, cancel, feed);
        parser.close();
        sink.finish();
        keys.append(GuideBuild::kXtreamSourceKey);
    } else {
        const std::optional<QString> address = m_context.playlistAddress(row.id);
        if (!address || address->isEmpty())
            throw IptvFailure(IptvFailureCode::playlistAddressMissing);
        const QString file = co_await m_context.downloader().download(*address, cancel);
        const DownloadedFile downloaded{file};
        M3uParser parser([&sink](const M3uEntry &entry) { sink.addM3u(entry); });
        auto feed = [&parser](QByteArrayView chunk) { parser.add(chunk); };
        co_await m_context.readChunks(file, cancel, feed);
        // Closed before sink.finish(), so that anything the parser still hands over reaches the
        // last batch.
        const M3uHeader header = parser.close();
        sink.finish();
        // The key holds the place, not the address: two guides give "m3u:epg:0" and "m3u:epg:1". A
        // changed address at the same place therefore keeps its source and that source's state.
        for (qsizetype i = 0; i < header.epgUrls.size(); ++i)
            keys.append(GuideBuild::kM3uSourcePrefix + QString::number(i));
        headerGuides = header.epgUrls;
    }

    // Thrown before the commit, so an empty answer does not replace the channels the playlist has.
    if (sink.channelCount() == 0)
        throw IptvFailure(IptvFailureCode::noChannels);
    if (headerGuides)
        m_context.setProviderGuides(row.id, *headerGuides);
    // From here to the commit nothing waits: a cancellation no longer stops it.
    cancel.throwIfCancelled();
    syncProviderSources(row.id, keys);
    m_context.db().commitChannels(row.id, sink.usedCategoryCount(), sink.channelCount(), generation, m_context.now());
    co_return sink.channelCount();
}

void PlaylistRefresher::syncProviderSources(const QString &playlistId, const QStringList &keys)
{
    IptvDb &db = m_context.db();
    // Sources that are not the provider's are taken out here and so are never deleted below.
    QList<EpgSource> providerSources = db.epgSources(playlistId);
    providerSources.removeIf([](const EpgSource &source) { return !source.isProvider; });
    QSet<QString> existing;
    for (const EpgSource &source : std::as_const(providerSources)) {
        // Deleted urls are noted too, which does no harm, as the second loop looks up only wanted
        // keys. With places 0 and 2 stored and 0 and 1 announced, 2 is deleted, 1 inserted and 0
        // left untouched.
        existing.insert(source.url);
        if (!keys.contains(source.url))
            db.deleteEpgSource(source.id);
    }
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (!existing.contains(keys.at(i)))
            db.insertEpgSource(QUuid::createUuid().toString(QUuid::WithoutBraces), true, playlistId, i, keys.at(i));
    }
}

} // namespace zorvan
