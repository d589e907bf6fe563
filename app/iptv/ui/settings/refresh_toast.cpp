/*
 * Holds the name, texts and latest progress behind a refresh toast and derives its two lines on
 * demand. Progress arrives through setProgress, called directly or by the followed stream's
 * signal. Setters ignore an unchanged value and otherwise also notify the properties derived from
 * it.
 */
#include "app/iptv/ui/settings/refresh_toast.h"

#include "app/i18n/translations.h"
#include "app/iptv/store/engine/iptv_refresh_streams.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/iptv/ui/settings/playlist_texts.h"
#include "app/iptv/ui/widgets/iptv_copy.h"

namespace zorvan {

i18n::Translations *RefreshToastState::texts() const
{
    return m_texts.data();
}

void RefreshToastState::setTexts(i18n::Translations *texts)
{
    if (m_texts == texts)
        return;
    m_texts = texts;
    Q_EMIT textsChanged();
    // Both derived lines are worded from the texts, so they must be read again although name and
    // progress are unchanged.
    Q_EMIT progressChanged();
    Q_EMIT loadingTextChanged();
}

const i18n::Translations &RefreshToastState::shownTexts() const
{
    return m_texts ? *m_texts : iptvTexts(nullptr);
}

bool RefreshToastState::shows(const std::optional<RefreshProgress> &progress)
{
    // A finished load keeps its progress stored but counts as not running.
    return progress && !isFinal(*progress);
}

void RefreshToastState::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
    Q_EMIT loadingTextChanged();
}

void RefreshToastState::setStream(IptvRefreshProgressStream *stream)
{
    if (m_stream == stream)
        return;
    // Without this the former stream would go on overwriting the progress.
    disconnect(m_following);
    m_stream = stream;
    if (stream)
        m_following = connect(stream, &IptvRefreshProgressStream::progressChanged, this,
                              [this, stream] { setProgress(stream->progress()); });
    // The signal reports only later changes, so the current progress is taken at once; a null
    // stream clears it.
    setProgress(stream ? stream->progress() : std::optional<RefreshProgress>());
    Q_EMIT streamChanged();
}

void RefreshToastState::setProgress(std::optional<RefreshProgress> progress)
{
    if (m_progress == progress)
        return;
    m_progress = std::move(progress);
    Q_EMIT progressChanged();
}

QString RefreshToastState::loadingText() const
{
    return IptvCopy::loadingPlaylist(shownTexts(), m_name);
}

QString RefreshToastState::progressText() const
{
    return m_progress ? IptvCopy::refreshProgress(shownTexts(), *m_progress) : QString();
}

} // namespace zorvan
