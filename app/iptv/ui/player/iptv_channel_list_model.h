#pragma once

#include "app/iptv/core/models/iptv_models.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zorvan {

class NowPlaying;

// A channel's title line: its number, two spaces and its name when it has a
// number of 1 or more, else its name alone.
QString iptvChannelTitleLine(const Channel &channel);

// The channels the IPTV player can switch between, with the current one
// marked and the programme on air on each. UI thread only.
class IptvChannelListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the IPTV player screen")
    // The playing channel's row, or -1: the lists keep it in view.
    Q_PROPERTY(int currentRow READ currentRow NOTIFY currentRowChanged)

public:
    enum Role {
        TitleRole = Qt::UserRole + 1, // the title line
        NameRole,
        LogoUrlRole,
        NowTitleRole, // the airing programme's title, or "No guide information"
        CurrentRole,
    };

    explicit IptvChannelListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setChannels(QList<Channel> channels);
    const QList<Channel> &channels() const { return m_channels; }
    void setCurrent(std::optional<ChannelKey> key);
    // The programme titles follow this tracker's changes.
    void setNowPlaying(NowPlaying *tracker);
    // What a channel without a programme on now shows; none set: the base
    // table's "No guide information".
    void setNoGuideText(const QString &text);
    std::optional<Channel> channelAt(int row) const;
    int currentRow() const { return rowOf(m_current); }

Q_SIGNALS:
    void currentRowChanged();

private:
    int rowOf(const std::optional<ChannelKey> &key) const;

    QList<Channel> m_channels;
    std::optional<ChannelKey> m_current;
    QPointer<NowPlaying> m_nowPlaying;
    QString m_noGuideText;
    QMetaObject::Connection m_nowPlayingChanged;
};

} // namespace zorvan
