/*
 * Holds what a details sheet shows for one programme and passes the viewer's choices to the
 * callbacks it was given. The timing and favourite labels are worked out when read, so a change of
 * texts or mark has to be signalled.
 */
#include "app/iptv/ui/guide/programme_details.h"

#include "app/i18n/translations.h"
#include "app/iptv/core/guide/guide_copy.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/utils/clock.h"

namespace zorvan {

ProgrammeDetails::ProgrammeDetails(Channel channel, Programme programme, bool favorite, Actions actions, bool use24Hour,
                                   QObject *parent)
    : QObject(parent),
      m_channel(std::move(channel)),
      m_programme(std::move(programme)),
      m_favorite(favorite),
      m_actions(std::move(actions)),
      m_use24Hour(use24Hour)
{}

// Channel 7 named News reads "7  News"; a number below 1 is left out.
QString ProgrammeDetails::channelLine() const
{
    if (m_channel.number >= 1)
        return QString::number(m_channel.number) + QStringLiteral("  ") + m_channel.name;
    return m_channel.name;
}

QString ProgrammeDetails::timing() const
{
    return GuideCopy::detailsTiming(texts(), m_programme, appClock().nowMs(), m_use24Hour);
}

QString ProgrammeDetails::favoriteLabel() const
{
    const i18n::TranslationsIptv &t = *texts().iptv();
    return m_favorite ? t.removeFromFavorites() : t.addToFavorites();
}

void ProgrammeDetails::setTexts(i18n::Translations *texts)
{
    m_texts = texts;
    Q_EMIT timingChanged();
    Q_EMIT favoriteLabelChanged();
}

const i18n::Translations &ProgrammeDetails::texts() const
{
    return m_texts ? *m_texts : iptvTexts(nullptr);
}

// The sheet is asked to close before the callback runs.
void ProgrammeDetails::watch()
{
    Q_EMIT closeRequested();
    if (m_actions.onWatch)
        m_actions.onWatch();
}

// The mark flips at once, without waiting for the callback's effect.
void ProgrammeDetails::toggleFavorite()
{
    m_favorite = !m_favorite;
    Q_EMIT favoriteChanged();
    Q_EMIT favoriteLabelChanged();
    if (m_actions.onFavorite)
        m_actions.onFavorite(m_favorite);
}

// Later calls stop here, so finished() is sent once; deletion waits for the event loop.
void ProgrammeDetails::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT finished();
    deleteLater();
}

} // namespace zorvan
