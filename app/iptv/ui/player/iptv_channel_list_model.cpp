/*
 * Presents a list of channels to QML, with the programme on air and a mark on the current channel.
 * The current channel is held as a key, not a row, so it survives a new channel list and its row
 * is searched for when needed. Programme titles are not stored here: data() asks the tracker at
 * each read, and the tracker's changed signal tells views to read that role again.
 */
#include "app/iptv/ui/player/iptv_channel_list_model.h"

#include "app/i18n/translations.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/iptv/ui/now_playing.h"

namespace zorvan {

namespace {

ChannelKey listKeyOf(const Channel &channel)
{
    return {channel.playlistId, channel.id};
}

} // namespace

// Number 7 and name "News" give "7  News"; a number below 1 counts as no number and gives just
// "News".
QString iptvChannelTitleLine(const Channel &channel)
{
    if (channel.number >= 1)
        return QString::number(channel.number) + QStringLiteral("  ") + channel.name;
    return channel.name;
}

IptvChannelListModel::IptvChannelListModel(QObject *parent) : QAbstractListModel(parent) {}

int IptvChannelListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_channels.size());
}

QVariant IptvChannelListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Channel &channel = m_channels.at(index.row());
    switch (role) {
    case TitleRole:
        return iptvChannelTitleLine(channel);
    case NameRole:
        return channel.name;
    case LogoUrlRole:
        return channel.logoUrl.value_or(QString());
    case NowTitleRole: {
        const std::optional<Programme> now = m_nowPlaying ? m_nowPlaying->now(channel) : std::nullopt;
        if (now)
            return now->title;
        // A null text means none was set and falls back to the table reached without a controller.
        // A text set to "" is empty but not null, so it is shown as it is.
        return m_noGuideText.isNull() ? iptvTexts(nullptr).iptv()->noGuideInformation() : m_noGuideText;
    }
    case CurrentRole:
        // With no current channel the optional is empty and equals no key, so no row is marked.
        return m_current == listKeyOf(channel);
    default:
        return {};
    }
}

QHash<int, QByteArray> IptvChannelListModel::roleNames() const
{
    return {{TitleRole, "title"},
            {NameRole, "name"},
            {LogoUrlRole, "logoUrl"},
            {NowTitleRole, "nowTitle"},
            {CurrentRole, "current"}};
}

// The current key is kept, but its channel may now be on another row or gone, so currentRowChanged
// is emitted without comparing.
void IptvChannelListModel::setChannels(QList<Channel> channels)
{
    beginResetModel();
    m_channels = std::move(channels);
    endResetModel();
    Q_EMIT currentRowChanged();
}

// The row is looked up before and after the key changes, so both the old and the new row are
// redrawn. Moving from row 2 to row 5 updates those two and emits currentRowChanged; moving
// between two channels that are not listed gives -1 twice and emits nothing.
void IptvChannelListModel::setCurrent(std::optional<ChannelKey> key)
{
    if (key == m_current)
        return;
    const int before = rowOf(m_current);
    m_current = std::move(key);
    const int after = rowOf(m_current);
    for (const int row : {before, after})
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {CurrentRole});
    if (before != after)
        Q_EMIT currentRowChanged();
}

void IptvChannelListModel::setNowPlaying(NowPlaying *tracker)
{
    // Drops the link to the previous tracker first; otherwise its loads would go on refreshing
    // this model.
    disconnect(m_nowPlayingChanged);
    m_nowPlaying = tracker;
    if (tracker)
        m_nowPlayingChanged = connect(tracker, &NowPlaying::changed, this, [this] {
            // An empty list has no first or last row, and the range would be made of invalid
            // indexes.
            if (!m_channels.isEmpty())
                Q_EMIT dataChanged(index(0), index(int(m_channels.size()) - 1), {NowTitleRole});
        });
}

std::optional<Channel> IptvChannelListModel::channelAt(int row) const
{
    if (row < 0 || row >= m_channels.size())
        return std::nullopt;
    return m_channels.at(row);
}

// Searches from the top, so if a channel is listed twice the first row is the one reported. No key
// and no match both give -1.
int IptvChannelListModel::rowOf(const std::optional<ChannelKey> &key) const
{
    if (!key)
        return -1;
    for (int row = 0; row < m_channels.size(); ++row)
        if (listKeyOf(m_channels.at(row)) == *key)
            return row;
    return -1;
}

void IptvChannelListModel::setNoGuideText(const QString &text)
{
    if (m_noGuideText == text)
        return;
    m_noGuideText = text;
    if (!m_channels.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_channels.size()) - 1), {NowTitleRole});
}

} // namespace zorvan
