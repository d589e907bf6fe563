/*
 * Keeps a flat copy of the participant list for QML views and turns each new list into model
 * signals: none when nothing differs, dataChanged per altered row when the peers and their order
 * match, and a full reset otherwise.
 */
#include "app/watch_together/providers/watch_together_participants_model.h"

namespace zorvan {

int WatchTogetherParticipantsModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent asks for the children of a row, and the rows of a flat list have none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant WatchTogetherParticipantsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const Participant &row = m_rows.at(index.row());
    switch (role) {
    case PeerIdRole:
        return row.peerId;
    case Qt::DisplayRole:
    case DisplayNameRole:
        return row.displayName;
    case IsHostRole:
        return row.isHost;
    case IsBufferingRole:
        return row.isBuffering;
    default:
        return {};
    }
}

QHash<int, QByteArray> WatchTogetherParticipantsModel::roleNames() const
{
    return {{PeerIdRole, "peerId"},
            {DisplayNameRole, "displayName"},
            {IsHostRole, "isHost"},
            {IsBufferingRole, "isBuffering"}};
}

void WatchTogetherParticipantsModel::setParticipants(const QList<Participant> &participants)
{
    if (participants == m_rows)
        return;
    // Ids are compared position by position: going from [A, B] to [B, A] resets the model, while a
    // new buffering flag on B alone signals only row 1.
    bool samePeers = participants.size() == m_rows.size();
    for (qsizetype i = 0; samePeers && i < participants.size(); ++i)
        samePeers = participants[i].peerId == m_rows[i].peerId;
    if (!samePeers) {
        const bool countChanges = participants.size() != m_rows.size();
        beginResetModel();
        m_rows = participants;
        endResetModel();
        if (countChanges)
            Q_EMIT countChanged();
        return;
    }
    for (qsizetype i = 0; i < participants.size(); ++i) {
        if (participants[i] == m_rows[i])
            continue;
        m_rows[i] = participants[i];
        const QModelIndex at = index(int(i));
        Q_EMIT dataChanged(at, at);
    }
}

} // namespace zorvan
