/*
 * Picks the programme on air and the one after it from the channel's list and turns them into the
 * lines the page shows. The choice is made against one stored moment, so title, timing and
 * progress agree until the next update.
 */
#include "app/iptv/ui/player/iptv_programme_panel.h"

#include "app/i18n/translations.h"
#include "app/iptv/core/guide/guide_copy.h"
#include "app/iptv/ui/player/iptv_player_screen.h"
#include "app/utils/clock.h"

namespace zorvan {

void IptvProgrammePanel::setProgrammes(QList<Programme> programmes)
{
    m_programmes = std::move(programmes);
    update();
}

void IptvProgrammePanel::update()
{
    const qint64 now = appClock().nowMs();
    m_panelNowMs = now;
    m_current.reset();
    m_next.reset();
    // The end is exclusive: with programmes 10:00-11:00 and 11:00-12:00, exactly 11:00 selects the
    // second. The first match in list order wins.
    for (const Programme &programme : m_programmes)
        if (programme.startMs <= now && now < programme.endMs) {
            m_current = programme;
            break;
        }
    // Without a programme on air, in a guide gap for instance, the search starts from now instead.
    const qint64 nextFrom = m_current ? m_current->endMs : now;
    for (const Programme &programme : m_programmes)
        if (programme.startMs >= nextFrom) {
            m_next = programme;
            break;
        }
    textsChanged();
}

void IptvProgrammePanel::textsChanged()
{
    Q_EMIT currentChanged();
    Q_EMIT timingChanged();
    Q_EMIT nextChanged();
}

QString IptvProgrammePanel::currentTitle() const
{
    return m_current ? m_current->title : m_screen.shownTexts().iptv()->noGuideInformation();
}

QString IptvProgrammePanel::timingLine() const
{
    return m_current ? GuideCopy::heroTiming(m_screen.shownTexts(), *m_current, m_panelNowMs, m_screen.use24Hour())
                     : QString();
}

double IptvProgrammePanel::progress() const
{
    return m_current ? m_current->progress(m_panelNowMs) : 0;
}

QString IptvProgrammePanel::nextLine() const
{
    return GuideCopy::next(m_screen.shownTexts(), m_next, m_screen.use24Hour()).value_or(QString());
}

} // namespace zorvan
