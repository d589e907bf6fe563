#pragma once

#include "app/watch_together/models/participant.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// The room's participants for QML: roles peerId, displayName, isHost and
// isBuffering, in the provider's order.
class WatchTogetherParticipantsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the watch-together provider")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { PeerIdRole = Qt::UserRole + 1, DisplayNameRole, IsHostRole, IsBufferingRole };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Shows `participants`: rows of the same peers in the same order change in
    // place, anything else resets the model.
    void setParticipants(const QList<Participant> &participants);
    const QList<Participant> &participants() const { return m_rows; }

Q_SIGNALS:
    void countChanged();

private:
    QList<Participant> m_rows;
};

} // namespace zorvan
