/*
 * Lays the channels out as the guide's vertical rows and exposes them to the view as a flat list
 * model. Channels are grouped by a source key, and each group gets a header row only when there is
 * more than one source. A row refers to its channel by position in the input list, so rows must be
 * rebuilt when that list changes. The same rows also supply the content height and the order in
 * which Up and Down move.
 */
#include "app/live_tv/screens/tabs/guide_rows.h"

#include "app/i18n/translations.h"
#include "app/live_tv/core/live_tv_matching.h"

namespace zorvan {

// Missing parts stay as empty text between the null separators, so a channel with only a lineup
// and one with only a DVR key cannot get the same key. The lineup is used only when there is no
// favourite source.
QString liveTvChannelSourceKey(const LiveTvChannel &channel)
{
    std::optional<QString> source = presentLiveTvText(channel.favoriteSource);
    if (!source)
        source = presentLiveTvText(channel.lineup);
    return presentLiveTvText(channel.serverId).value_or(QString()) + QChar(u'\0') + source.value_or(QString())
            + QChar(u'\0') + presentLiveTvText(channel.liveDvrKey).value_or(QString());
}

QString liveTvChannelSourceLabel(const i18n::Translations &texts, const LiveTvChannel &channel)
{
    std::optional<QString> base = presentLiveTvText(channel.serverName);
    if (!base)
        base = presentLiveTvText(channel.serverId);
    const QString label = base.value_or(texts.liveTv()->title());
    const std::optional<QString> title = presentLiveTvText(channel.liveTvSourceTitle);
    // Server "Home" with source title "Antenna" gives "Home - Antenna"; a title equal to the label
    // is not repeated.
    if (title && *title != label)
        return label + QStringLiteral(" - ") + *title;
    return label;
}

QList<LiveTvChannelGroup> groupLiveTvChannelsBySource(const i18n::Translations &texts,
                                                      const QList<LiveTvChannel> &channels)
{
    QList<LiveTvChannelGroup> groups;
    // Holds positions rather than pointers, because appending to groups can move its elements.
    // Groups come in the order their first channel appears.
    QHash<QString, qsizetype> byKey;
    for (const LiveTvChannel &channel : channels) {
        const QString key = liveTvChannelSourceKey(channel);
        auto it = byKey.constFind(key);
        if (it == byKey.constEnd()) {
            it = byKey.insert(key, groups.size());
            groups.append({key, liveTvChannelSourceLabel(texts, channel), {}});
        }
        groups[*it].channels.append(channel);
    }
    // Counted before any label changes, so every group in a clash is considered for a suffix, not
    // just the later ones.
    QHash<QString, int> labelCounts;
    for (const LiveTvChannelGroup &group : std::as_const(groups))
        ++labelCounts[group.label];
    for (LiveTvChannelGroup &group : groups) {
        if (labelCounts.value(group.label) < 2 || group.channels.isEmpty())
            continue;
        const LiveTvChannel &first = group.channels.first();
        // The first candidate not already in the label is added. Two groups labelled "Home" with
        // no source title and DVR keys "3" and "4" become "Home - 3" and "Home - 4"; if no
        // candidate is new, the label stays as it is.
        for (const std::optional<QString> &candidate :
             {presentLiveTvText(first.liveTvSourceTitle), presentLiveTvText(first.liveDvrKey),
              liveTvProviderIdentifierForChannel(first)}) {
            if (candidate && !group.label.contains(*candidate)) {
                group.label += QStringLiteral(" - ") + *candidate;
                break;
            }
        }
    }
    return groups;
}

QList<GuideRow> guideRows(const i18n::Translations &texts, const QList<LiveTvChannel> &channels)
{
    QList<GuideRow> rows;
    const QList<LiveTvChannelGroup> groups = groupLiveTvChannelsBySource(texts, channels);
    // With a single source a header would tell nothing apart, so rows and channels match one to
    // one.
    if (groups.size() <= 1) {
        rows.reserve(channels.size());
        for (int i = 0; i < channels.size(); ++i)
            rows.append({GuideRow::channel, {}, i});
        return rows;
    }
    // A channel's index is its position in the input; the groups keep input order.
    QHash<QString, QList<int>> indexesBySource;
    // Uses the same key function as the grouping, so each group's sourceKey finds its channels
    // below.
    for (int i = 0; i < channels.size(); ++i)
        indexesBySource[liveTvChannelSourceKey(channels[i])].append(i);
    rows.reserve(channels.size() + groups.size());
    for (const LiveTvChannelGroup &group : groups) {
        rows.append({GuideRow::sourceHeader, group.label, -1});
        for (const int index : indexesBySource.value(group.sourceKey))
            rows.append({GuideRow::channel, {}, index});
    }
    return rows;
}

// Both the model's row height role and guideContentHeight use this value, which keeps them in
// agreement. Two headers and three channels add up to 2 * 40 + 3 * 64 = 272.
double guideRowHeight(const GuideRow &row)
{
    return row.kind == GuideRow::sourceHeader ? 40 : 64;
}

double guideContentHeight(const QList<GuideRow> &rows)
{
    double height = 0;
    for (const GuideRow &row : rows)
        height += guideRowHeight(row);
    return height;
}

// Headers are left out, so arrow keys step over them.
QList<int> guideChannelOrder(const QList<GuideRow> &rows)
{
    QList<int> order;
    for (const GuideRow &row : rows) {
        if (row.kind == GuideRow::channel)
            order.append(row.channelIndex);
    }
    return order;
}

int GuideRowsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant GuideRowsModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid and out-of-range indexes before m_rows is read.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const GuideRow &row = m_rows[index.row()];
    switch (role) {
    case kindRole:
        return int(row.kind);
    case labelRole:
        return row.label;
    case channelIndexRole:
        return row.channelIndex;
    case rowHeightRole:
        return guideRowHeight(row);
    default:
        return {};
    }
}

QHash<int, QByteArray> GuideRowsModel::roleNames() const
{
    return {{kindRole, "kind"}, {labelRole, "label"}, {channelIndexRole, "channelIndex"}, {rowHeightRole, "rowHeight"}};
}

void GuideRowsModel::setRows(QList<GuideRow> rows)
{
    // A reset makes attached views rebuild their rows, so an equal list is dropped without one.
    if (rows == m_rows)
        return;
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

} // namespace zorvan
