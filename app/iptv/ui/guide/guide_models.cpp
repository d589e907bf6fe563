/*
 * Serves the guide's channel rows, half-hour labels and picker entries to QML as flat lists. The
 * channel rows keep favourites and reported colours by channel key instead of by row, so both
 * outlast a change of the channel list. The ruler stores no labels: it holds a half-open range of
 * half-hour numbers, works out text and place from the number on each read, and shifts the ends of
 * the range as the guide scrolls. The picker entries are replaced whole.
 */
#include "app/iptv/ui/guide/guide_models.h"

#include "app/iptv/ui/guide/guide_row_layout.h"
#include <algorithm>

#include "app/iptv/core/guide/channel_color_math.h"
#include "app/iptv/ui/guide/guide_row_layout.h"
#include "app/iptv/ui/guide/programme_pill.h"

#include <cmath>
#include <utility>

namespace zorvan {

// ---- rows ----

QVariant GuideChannelRows::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Channel &channel = m_channels.at(index.row());
    switch (role) {
    case nameRole:
        return channel.name;
    case numberRole:
        return channel.number >= 1 ? QString::number(channel.number) : QString();
    case logoUrlRole:
        return channel.logoUrl.value_or(QString());
    case favoriteRole:
        return m_favorites.contains(channelKeyOf(channel));
    case colorRole:
        return colorAt(index.row());
    case keyRole:
        return channel.playlistId + QLatin1Char('/') + channel.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> GuideChannelRows::roleNames() const
{
    return {{nameRole, "name"},         {numberRole, "number"}, {logoUrlRole, "logoUrl"},
            {favoriteRole, "favorite"}, {colorRole, "color"},   {keyRole, "key"}};
}

void GuideChannelRows::setChannels(QList<Channel> channels)
{
    if (channels == m_channels)
        return;
    const bool countChanges = channels.size() != m_channels.size();
    beginResetModel();
    m_channels = std::move(channels);
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

void GuideChannelRows::setFavorites(const QSet<ChannelKey> &keys)
{
    // The new set is in place before the first signal, so a view that reads favoriteRole back in
    // response gets the new mark.
    const QSet<ChannelKey> before = std::exchange(m_favorites, keys);
    for (int row = 0; row < m_channels.size(); ++row) {
        const ChannelKey key = channelKeyOf(m_channels.at(row));
        if (before.contains(key) != m_favorites.contains(key))
            Q_EMIT dataChanged(index(row), index(row), {favoriteRole});
    }
}

void GuideChannelRows::setColor(int row, QColor color)
{
    const Channel *channel = channelAt(row);
    // The comparison is with the colour in effect, so a report equal to the preset is neither
    // stored nor signalled.
    if (!channel || !color.isValid() || colorAt(row) == color)
        return;
    m_colors.insert(channelKeyOf(*channel), color);
    Q_EMIT dataChanged(index(row), index(row), {colorRole});
    Q_EMIT colorChanged(row);
}

const Channel *GuideChannelRows::channelAt(int row) const
{
    return row >= 0 && row < m_channels.size() ? &m_channels.at(row) : nullptr;
}

QColor GuideChannelRows::colorAt(int row) const
{
    const Channel *channel = channelAt(row);
    if (!channel)
        return {};
    const auto found = m_colors.constFind(channelKeyOf(*channel));
    if (found != m_colors.constEnd())
        return *found;
    return QColor::fromRgba(ChannelColorMath::fallback(channel->name));
}

// ---- ruler ----

QVariant GuideRuler::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    // Rows count from m_first, while i counts half hours from the origin: with m_first 2, row 1 is
    // i = 3, 90 minutes after the origin.
    const qint64 i = m_first + index.row();
    switch (role) {
    case textRole:
        return guideTime(m_origin + i * GuideGeometry::kHalfHourMs);
    case xRole:
        return double(i) * m_step + 16;
    default:
        return {};
    }
}

// At 4 points a minute a step is 120; offset 250 and width 400 give first = floor(2.08) = 2 and
// last = ceil(5.42) + 1 = 7, so labels 2 to 6. Moving on to offset 370 gives 3 to 7: one row goes
// at the front, one comes at the end, and the rest stay untouched.
void GuideRuler::update(qint64 originMs, double offset, double pointsPerMinute, double width)
{
    const double step = pointsPerMinute * 30;
    const qint64 first = qint64(std::floor(offset / step));
    const qint64 last = qint64(std::ceil((width + offset) / step)) + 1;
    // A new origin or step alters the labels already there, and ranges without overlap leave none
    // to keep, so these cases reset the model.
    if (originMs != m_origin || step != m_step || last <= m_first || first >= m_last) {
        beginResetModel();
        m_origin = originMs;
        m_step = step;
        m_first = first;
        m_last = std::max(first, last);
        endResetModel();
        return;
    }
    if (first > m_first) {
        beginRemoveRows({}, 0, int(first - m_first) - 1);
        m_first = first;
        endRemoveRows();
    }
    // m_first may have moved above, and row numbers are relative to it, so each step counts from
    // its current value.
    if (last < m_last) {
        beginRemoveRows({}, int(last - m_first), int(m_last - m_first) - 1);
        m_last = last;
        endRemoveRows();
    }
    if (first < m_first) {
        beginInsertRows({}, 0, int(m_first - first) - 1);
        m_first = first;
        endInsertRows();
    }
    if (last > m_last) {
        beginInsertRows({}, int(m_last - m_first), int(last - m_first) - 1);
        m_last = last;
        endInsertRows();
    }
}

// ---- picker choices ----

QVariant GuideChoices::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Choice &choice = m_choices.at(index.row());
    switch (role) {
    case titleRole:
        return choice.title;
    case iconRole:
        return choice.icon;
    case selectedRole:
        return choice.selected;
    default:
        return {};
    }
}

QHash<int, QByteArray> GuideChoices::roleNames() const
{
    return {{titleRole, "title"}, {iconRole, "icon"}, {selectedRole, "selected"}};
}

void GuideChoices::setChoices(QList<Choice> choices)
{
    const bool countChanges = choices.size() != m_choices.size();
    // Read before the list is replaced; the signals follow the reset, so their handlers see the
    // new entries.
    const int selectedBefore = selectedIndex();
    beginResetModel();
    m_choices = std::move(choices);
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
    if (selectedIndex() != selectedBefore)
        Q_EMIT selectedIndexChanged();
}

int GuideChoices::selectedIndex() const
{
    const auto found = std::find_if(m_choices.cbegin(), m_choices.cend(), [](const Choice &c) { return c.selected; });
    return found == m_choices.cend() ? -1 : int(found - m_choices.cbegin());
}

} // namespace zorvan
