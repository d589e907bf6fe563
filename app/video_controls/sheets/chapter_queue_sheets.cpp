/*
 * Backs two player sheets: each state object turns its inputs into row maps held by a list model,
 * and turns a chosen row index back into an action that ends by closing the sheet. Rows are
 * rebuilt as a whole, while the marked entry is signalled apart from them. The chapter state
 * stores its index and updates it from the player's position stream; the queue state works its
 * index out on demand from the playback provider. In both, setInputs is the entry point that wires
 * the sources up.
 */
#include "app/video_controls/sheets/chapter_queue_sheets.h"

#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/media/items/media_item_merging.h"
#include "app/mpv/player.h"
#include "app/services/playback/playback_state_provider.h"
#include "app/services/playback/seek_accumulators.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/widgets/positional_rows.h"
#include "app/widgets/sheets/overlay_sheet.h"

#include <QVariantMap>

namespace zorvan {

ChapterSheetState::ChapterSheetState(QQuickItem *parent) : QQuickItem(parent), m_rows(new KeyedListModel(this))
{
    // The rows stay empty until texts are set, so this fills them when the texts arrive after the
    // inputs, and rewords them when the texts change.
    connect(this, &ChapterSheetState::textsChanged, this, &ChapterSheetState::refreshRows);
}

void ChapterSheetState::refreshRows()
{
    m_rows->setItems(keyedByPosition(rowItems()));
    Q_EMIT rowsChanged();
}

ChapterSheetState::~ChapterSheetState()
{
    // A chapter tap may still be waiting for its seek; ending the guard makes it stop there and
    // not touch a destroyed item.
    m_life.end();
}

void ChapterSheetState::setInputs(Inputs inputs)
{
    // Compared before the move below overwrites the old inputs. A change of callbacks or of
    // canControl alone keeps the running position subscription.
    const bool rebind = inputs.player != m_inputs.player || inputs.chapters != m_inputs.chapters;
    m_inputs = std::move(inputs);
    if (rebind)
        bindChapterIndex();
    Q_EMIT inputsChanged();
    refreshRows();
}

void ChapterSheetState::bindChapterIndex()
{
    // Replaced first, so the early return without a player does not keep the previous player's
    // subscription.
    m_position = NotifierSubscription();
    Player *player = m_inputs.player;
    if (!player) {
        setCurrentIndex(std::nullopt);
        return;
    }
    // Seeds the mark from the present position, so it is right before the stream delivers
    // anything, for instance while paused.
    setCurrentIndex(MediaChapter::indexAtPosition(player->currentPosition(), m_inputs.chapters));
    m_position = player->streams().position.listen([this](const PlayerDuration &position) {
        setCurrentIndex(MediaChapter::indexAtPosition(position, m_inputs.chapters));
    });
}

void ChapterSheetState::setCurrentIndex(std::optional<int> index)
{
    // Positions arrive far more often than chapters change: going from 2 to 2 stays silent, 2 to 3
    // signals. No chapter and chapter 0 count as different.
    if (m_currentIndex == index)
        return;
    m_currentIndex = index;
    Q_EMIT currentChanged();
}

QVariantList ChapterSheetState::rowItems() const
{
    QVariantList rows;
    if (!m_texts)
        return rows;
    for (const MediaChapter &chapter : m_inputs.chapters) {
        const QString thumb = chapter.thumb.value_or(QString());
        std::optional<QString> local;
        // The lookup needs a thumb, a server id and the callback; if one is missing, or nothing is
        // found, localFile becomes an empty string, so each row carries the same keys.
        if (!thumb.isEmpty() && m_inputs.serverId && m_inputs.localArtwork)
            local = m_inputs.localArtwork(*m_inputs.serverId, thumb);
        rows.append(QVariantMap{{QStringLiteral("label"), chapter.label(*m_texts)},
                                {QStringLiteral("start"), formatDurationTimestamp(chapter.startTime())},
                                {QStringLiteral("thumb"), thumb},
                                {QStringLiteral("localFile"), local.value_or(QString())}});
    }
    return rows;
}

void ChapterSheetState::selectChapter(int index)
{
    if (!m_inputs.canControl || index < 0 || index >= m_inputs.chapters.size())
        return;
    runDetached(handleChapterTap(m_inputs.chapters[index].startTime()), QStringLiteral("Chapter seek failed"));
}

QCoro::Task<void> ChapterSheetState::handleChapterTap(PlayerDuration start)
{
    if (!m_inputs.canControl || !m_inputs.player)
        co_return;
    const PlayerDuration target = clampSeekPosition(*m_inputs.player, start);
    const LifeGuard::Token life = m_life.token();
    // Copied into the coroutine's frame, because setInputs or the item's destruction could replace
    // the stored callback while its task is still running.
    const auto onSeek = m_inputs.onSeek;
    if (onSeek)
        co_await onSeek(target);
    // Members may be read again only after this check. A seek that throws gets neither here nor to
    // the report and the close.
    if (!life.alive())
        co_return;
    if (m_inputs.onSeekApplied)
        m_inputs.onSeekApplied(target);
    OverlaySheetController::closeAdaptive(this);
}

QueueSheetState::QueueSheetState(QQuickItem *parent) : QQuickItem(parent), m_rows(new KeyedListModel(this)) {}

void QueueSheetState::refreshRows()
{
    m_rows->setItems(keyedByPosition(rowItems()));
    Q_EMIT rowsChanged();
}

void QueueSheetState::setInputs(Inputs inputs)
{
    // The new inputs may name the same provider or settings again; without cutting the old
    // connections, each change would then run the handlers twice.
    for (const QMetaObject::Connection &c : m_connections)
        QObject::disconnect(c);
    m_connections.clear();
    m_inputs = std::move(inputs);
    if (m_inputs.playbackState)
        m_connections.append(
                connect(m_inputs.playbackState, &PlaybackStateProvider::changed, this, &QueueSheetState::queueChanged));
    if (m_inputs.settings)
        m_connections.append(connect(&m_inputs.settings->listenableOf(SettingsService::hideSpoilers),
                                     &ObservableValueBase::changed, this, &QueueSheetState::refreshRows));
    queueChanged();
}

void QueueSheetState::queueChanged()
{
    // The index is computed on each read, with no stored value to compare, so the signal goes out
    // on every queue change.
    Q_EMIT currentIndexChanged();
    refreshRows();
}

bool QueueSheetState::hideSpoilers() const
{
    return m_inputs.settings && m_inputs.settings->read(SettingsService::hideSpoilers);
}

int QueueSheetState::currentIndex() const
{
    const PlaybackStateProvider *queue = m_inputs.playbackState;
    if (!queue)
        return -1;
    const std::optional<qint64> current = queue->currentPlayQueueItemId();
    const QList<MediaItem> items = queue->loadedItems();
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Without the test for a current id, an entry lacking an id could match an absent one. The
        // first match wins.
        if (current && queue->playQueueItemIdFor(items[i]) == current)
            return int(i);
    }
    return -1;
}

QVariantList QueueSheetState::rowItems() const
{
    QVariantList rows;
    if (!m_inputs.playbackState)
        return rows;
    // Read once, so all rows of one build follow the same setting.
    const bool hide = hideSpoilers();
    for (const MediaItem &item : m_inputs.playbackState->loadedItems()) {
        rows.append(QVariantMap{{QStringLiteral("title"), item.title().value_or(QString())},
                                {QStringLiteral("subtitle"), formatQueueItemSubtitle(item)},
                                {QStringLiteral("thumb"), item.thumbPath().value_or(QString())},
                                {QStringLiteral("serverId"), item.serverId().value_or(QString())},
                                {QStringLiteral("blur"), hide && item.shouldHideSpoiler()}});
    }
    return rows;
}

void QueueSheetState::selectItem(int index)
{
    if (!m_inputs.playbackState)
        return;
    // Held as a local list, so the range check and the access use the same entries.
    const QList<MediaItem> items = m_inputs.playbackState->loadedItems();
    if (index < 0 || index >= items.size())
        return;
    if (m_inputs.onQueueItemSelected)
        m_inputs.onQueueItemSelected(items[index]);
    OverlaySheetController::closeAdaptive(this);
}

} // namespace zorvan
