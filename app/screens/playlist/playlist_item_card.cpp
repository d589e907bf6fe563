/*
 * Builds what one playlist row shows from its media entry and passes the row's actions on to
 * callbacks. Texts, poster and progress are worked out from the held entry at each read, so a
 * setter only has to store the new data and emit the signals its properties listen to. Entry,
 * inputs and focus record have separate setters, so a focus move does not make the labels or
 * poster reload. The action methods use the callbacks of the latest inputs.
 */
#include "app/screens/playlist/playlist_item_card.h"

#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/utils/enum_names.h"

#include <QStringList>

namespace zorvan {

QString playlistItemSubtitle(const i18n::Translations &texts, const MediaItem &item)
{
    switch (item.kind()) {
    case MediaKind::episode: {
        const std::optional<int> season = item.parentIndex();
        const std::optional<int> episode = item.index();
        const std::optional<QString> own = item.displaySubtitle();
        // Both numbers are needed for the code, which is not zero-padded: season 1, episode 3
        // gives "S1E3". With either missing, the entry's own subtitle stands alone, or else the
        // show label.
        if (season && episode) {
            QString text = QStringLiteral("S%1E%2").arg(*season).arg(*episode);
            if (own)
                text += QStringLiteral(" - ") + *own;
            return text;
        }
        return own.value_or(texts.discover()->tvShow());
    }
    case MediaKind::movie: {
        const std::optional<int> year = item.year();
        if (!year)
            return texts.discover()->movie();
        QString text = QString::number(*year);
        if (const PlexMediaItem *plex = item.asPlex(); plex && plex->editionTitle && !plex->editionTitle->isEmpty())
            text += QStringLiteral(" · ") + *plex->editionTitle;
        return text;
    }
    case MediaKind::track: {
        QStringList parts;
        // Missing and empty parts are dropped before joining, so a track with only an album shows
        // no stray separator.
        for (const std::optional<QString> &part : {item.trackArtistTitle(), item.albumTitle()}) {
            if (part && !part->isEmpty())
                parts << *part;
        }
        if (!parts.isEmpty())
            return parts.join(QStringLiteral(" · "));
        return enumName(item.kind());
    }
    default:
        return enumName(item.kind());
    }
}

int playlistItemFallbackIcon(MediaKind kind)
{
    switch (kind) {
    case MediaKind::artist:
        return 0xE01A;
    case MediaKind::album:
        return 0xE019;
    case MediaKind::track:
        return 0xE405;
    case MediaKind::show:
    case MediaKind::season:
    case MediaKind::episode:
        return 0xE63B;
    default:
        // The generic media glyph of the icon font in use.
        return 0xE02C;
    }
}

// The translations are kept by reference and must outlive the row.
PlaylistItemCardState::PlaylistItemCardState(const i18n::Translations &texts, MediaItem entry, QObject *parent)
    : QObject(parent), m_texts(texts), m_entry(std::move(entry))
{}

void PlaylistItemCardState::setEntry(MediaItem entry)
{
    m_entry = std::move(entry);
    Q_EMIT labelsChanged();
    Q_EMIT posterChanged();
    Q_EMIT watchStateChanged();
}

void PlaylistItemCardState::setInputs(Inputs inputs)
{
    // Callbacks cannot be compared with each other, so only the presence of onRemove counts. A
    // replaced callback at the same index is stored without a signal. The comparison has to come
    // before the move below overwrites the old inputs.
    const bool visible = inputs.index != m_inputs.index || inputs.dragHandleShown != m_inputs.dragHandleShown
            || bool(inputs.onRemove) != bool(m_inputs.onRemove);
    m_inputs = std::move(inputs);
    if (visible)
        Q_EMIT inputsChanged();
}

bool PlaylistItemCardState::setFocusRecord(FocusRecord record)
{
    if (record == m_focus)
        return false;
    m_focus = record;
    Q_EMIT focusChanged();
    return true;
}

QString PlaylistItemCardState::subtitle() const
{
    return playlistItemSubtitle(m_texts, m_entry);
}

QString PlaylistItemCardState::duration() const
{
    const std::optional<qint64> ms = m_entry.durationMs();
    // An unknown duration gives an empty text, while a known zero is still formatted.
    return ms ? formatDurationTextual(m_texts, *ms) : QString();
}

QString PlaylistItemCardState::posterPath() const
{
    return m_entry.posterThumb().value_or(QString());
}

bool PlaylistItemCardState::squarePoster() const
{
    return isMusicKind(m_entry.kind());
}

double PlaylistItemCardState::progress() const
{
    const std::optional<qint64> duration = m_entry.durationMs();
    const qint64 offset = m_entry.viewOffsetMs().value_or(0);
    // Rules out a division by zero and keeps the result below 1: 30 of 120 minutes gives 0.25,
    // while an offset at or past the end gives 0.
    if (!duration || *duration <= 0 || offset <= 0 || offset >= *duration)
        return 0;
    return double(offset) / double(*duration);
}

QString PlaylistItemCardState::removeTooltip() const
{
    return m_texts.playlists()->removeItem();
}

void PlaylistItemCardState::tap()
{
    // Calling an empty std::function throws, and a row has no callbacks until setInputs supplies
    // them.
    if (m_inputs.onTap)
        m_inputs.onTap();
}

void PlaylistItemCardState::remove()
{
    if (m_inputs.onRemove)
        m_inputs.onRemove();
}

void PlaylistItemCardState::openContextMenu()
{
    if (m_inputs.onContextMenu)
        m_inputs.onContextMenu();
}

} // namespace zorvan
