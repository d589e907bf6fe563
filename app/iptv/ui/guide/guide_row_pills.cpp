/*
 * Keeps the pills of one guide row in step with the screen. Setting the screen or row leads to
 * rebind(), which fetches the channel's programmes, connects to the screen's signals and lays the
 * row out. Scrolling and geometry changes then go through relayout(), which turns the difference
 * between old and new pills into single row changes. Only geometry is stored per pill; texts,
 * progress and fills are computed from the screen on each read, so a clock or colour change just
 * needs a signal.
 */
#include "app/iptv/ui/guide/guide_row_pills.h"

#include "app/iptv/ui/guide/programme_pill.h"

#include <cmath>

namespace zorvan {

namespace {

bool pillMoved(double a, double b)
{
    // A pill's axis position is its strip position plus the offset, so rounding can differ from
    // one offset to the next. The tolerance keeps a pill that has not really moved from being
    // signalled at every scroll step.
    return std::abs(a - b) >= 1e-6;
}

} // namespace

GuideRowPills::GuideRowPills(QObject *parent) : QAbstractListModel(parent) {}

QHash<int, QByteArray> GuideRowPills::roleNames() const
{
    return {{xRole, "pillX"},
            {widthRole, "pillWidth"},
            {programmeRole, "programme"},
            {placeholderRole, "placeholder"},
            {eyebrowRole, "eyebrow"},
            {titleRole, "title"},
            {airingRole, "airing"},
            {progressRole, "progress"},
            {fillRole, "fill"},
            {progressFillRole, "progressFill"},
            {showsTextRole, "showsText"}};
}

QVariant GuideRowPills::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    return pillData(m_pills.at(index.row()), role);
}

QVariant GuideRowPills::pillData(const Placed &placed, int role) const
{
    switch (role) {
    case xRole:
        return placed.axisX;
    case widthRole:
        return placed.pill.width;
    case programmeRole:
        return placed.pill.programme;
    case placeholderRole:
        return placed.pill.isPlaceholder();
    case showsTextRole:
        return placed.pill.width >= ProgrammePill::minTextWidth;
    default:
        break;
    }
    // The roles above need only the stored geometry; those below also need the channel, and give
    // an empty value without one.
    const Channel *channel = m_screen ? m_screen->channelAt(m_row) : nullptr;
    if (!channel)
        return {};
    const Programme *programme = placed.pill.isPlaceholder() || placed.pill.programme >= m_programmes.size()
            ? nullptr
            : &m_programmes.at(placed.pill.programme);
    const ProgrammePill pill{*channel, programme, m_screen->colorAt(m_row), m_screen->nowMs()};
    switch (role) {
    case eyebrowRole:
        return pill.eyebrow();
    case titleRole:
        return pill.title(m_screen->texts());
    case airingRole:
        return pill.airing();
    case progressRole:
        return pill.progress();
    case fillRole:
        return pill.fill();
    case progressFillRole:
        return pill.progressFill();
    default:
        return {};
    }
}

void GuideRowPills::setScreen(IptvGuideScreen *screen)
{
    if (m_screen == screen)
        return;
    m_screen = screen;
    rebind();
    Q_EMIT screenChanged();
}

void GuideRowPills::setRow(int row)
{
    if (m_row == row)
        return;
    m_row = row;
    rebind();
    Q_EMIT rowChanged();
}

void GuideRowPills::rebind()
{
    // The old connections go first, or signals from the previous screen would still reach this row
    // and a rebind to the same screen would deliver each one twice.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    beginResetModel();
    m_pills.clear();
    m_programmes.clear();
    const Channel *channel = m_screen ? m_screen->channelAt(m_row) : nullptr;
    if (channel) {
        m_key = channelKeyOf(*channel);
        m_programmes = m_screen->programmesOf(m_key);
    }
    endResetModel();
    // Without a channel the model stays empty, without even a placeholder, and listens to nothing.
    if (!channel)
        return;
    m_connections = {
            connect(m_screen, &IptvGuideScreen::offsetChanged, this, &GuideRowPills::relayout),
            connect(m_screen, &IptvGuideScreen::geometryChanged, this, &GuideRowPills::relayout),
            connect(m_screen, &IptvGuideScreen::clockChanged, this, &GuideRowPills::refreshTexts),
            connect(m_screen, &IptvGuideScreen::programmesChanged, this,
                    [this](const QSet<ChannelKey> &keys) {
                        if (!keys.contains(m_key) || !m_screen)
                            return;
                        // Pills refer to programmes by index, and relayout() matches them by that
                        // index. With a new list the same index may mean another programme, so the
                        // old pills are dropped instead of being kept with stale texts.
                        beginResetModel();
                        m_pills.clear();
                        m_programmes = m_screen->programmesOf(m_key);
                        endResetModel();
                        relayout();
                    }),
            connect(m_screen->rows(), &GuideChannelRows::colorChanged, this,
                    [this](int row) {
                        if (row == m_row && !m_pills.isEmpty())
                            Q_EMIT dataChanged(index(0), index(int(m_pills.size()) - 1), {fillRole, progressFillRole});
                    }),
    };
    relayout();
}

void GuideRowPills::relayout()
{
    if (!m_screen)
        return;
    const double offset = m_screen->offset();
    const QList<GuidePill> fresh = m_screen->layout().place(m_programmes);
    // Both lists run in programme order: keep the pills that stay, drop
    // those that left and add those that came.
    qsizetype at = 0;
    // Merges the two lists by programme index. Going from 3, 4, 5 to 4, 5, 6 removes 3, keeps 4
    // and 5, and inserts 6. The placeholder's -1 sorts before every programme, so it is added or
    // removed ahead of them.
    qsizetype next = 0;
    while (at < m_pills.size() || next < fresh.size()) {
        if (at < m_pills.size() && next < fresh.size() && m_pills.at(at).pill.programme == fresh.at(next).programme) {
            Placed &kept = m_pills[at];
            const GuidePill &pill = fresh.at(next);
            const double axisX = pill.x + offset;
            if (pillMoved(kept.axisX, axisX) || pillMoved(kept.pill.width, pill.width)) {
                // Taken before the pill is overwritten, so that showsTextRole is signalled only
                // when the width crosses the limit.
                const bool textBefore = kept.pill.width >= ProgrammePill::minTextWidth;
                kept.pill = pill;
                kept.axisX = axisX;
                QList<int> roles{xRole, widthRole};
                if (textBefore != (pill.width >= ProgrammePill::minTextWidth))
                    roles.append(showsTextRole);
                Q_EMIT dataChanged(index(int(at)), index(int(at)), roles);
            }
            ++at;
            ++next;
        } else if (at < m_pills.size()
                   && (next >= fresh.size() || m_pills.at(at).pill.programme < fresh.at(next).programme)) {
            // The next pill slides into this position, so `at` stays where it is.
            beginRemoveRows({}, int(at), int(at));
            m_pills.removeAt(at);
            endRemoveRows();
        } else {
            beginInsertRows({}, int(at), int(at));
            m_pills.insert(at, Placed{fresh.at(next), fresh.at(next).x + offset});
            endInsertRows();
            ++at;
            ++next;
        }
    }
}

void GuideRowPills::refreshTexts()
{
    // The layout comes first, so the signal below spans the pills that are there now, including
    // new ones.
    relayout();
    if (!m_pills.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_pills.size()) - 1),
                           {eyebrowRole, titleRole, airingRole, progressRole, fillRole});
}

} // namespace zorvan
