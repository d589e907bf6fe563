#pragma once

#include "app/media/playback/live_tv_support.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

namespace i18n {
class Translations;
}

// The channels of one source (server, guide provider or line-up, DVR), in input order.
struct LiveTvChannelGroup
{
    QString sourceKey;
    QString label;
    QList<LiveTvChannel> channels;
};

// Server id, NUL, favourite source (else line-up), NUL, DVR key.
QString liveTvChannelSourceKey(const LiveTvChannel &channel);
// The server's name (else id, else "Live TV"), with the source title after " - ".
QString liveTvChannelSourceLabel(const i18n::Translations &texts, const LiveTvChannel &channel);
// Groups in first-seen order; labels that repeat gain one distinguishing part.
QList<LiveTvChannelGroup> groupLiveTvChannelsBySource(const i18n::Translations &texts,
                                                      const QList<LiveTvChannel> &channels);

// One row of the guide: a source header, or a channel with its index in the tab's channels.
struct GuideRow
{
    enum Kind { sourceHeader, channel };
    Kind kind = channel;
    QString label;
    int channelIndex = -1;

    bool operator==(const GuideRow &) const = default;
};

// The rows: one per channel, with a header before each source's channels
// when the channels come from two or more sources.
QList<GuideRow> guideRows(const i18n::Translations &texts, const QList<LiveTvChannel> &channels);
double guideRowHeight(const GuideRow &row);
double guideContentHeight(const QList<GuideRow> &rows);
// The channels' indexes in the order their rows show them.
QList<int> guideChannelOrder(const QList<GuideRow> &rows);

// The guide's rows for the channel column and the grid (fixed extents: 40
// for a header, 64 for a channel).
class GuideRowsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the guide tab: GuideTabState.rows")
public:
    enum Role { kindRole = Qt::UserRole + 1, labelRole, channelIndexRole, rowHeightRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<GuideRow> &rows() const { return m_rows; }
    // Resets only when the rows differ.
    void setRows(QList<GuideRow> rows);

private:
    QList<GuideRow> m_rows;
};

} // namespace zorvan
