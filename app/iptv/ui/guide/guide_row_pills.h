#pragma once

#include "app/iptv/core/models/iptv_models.h"
#include "app/iptv/ui/guide/guide_row_layout.h"
#include "app/iptv/ui/guide/iptv_guide_screen.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// The pills of one row at the guide's offset, left to right: its programmes
// that reach into the visible window, or the one placeholder. Each pill's `x`
// is its place on the whole axis (the row's strip moves by the offset), so a
// scroll step touches only the pills that enter, leave or are cut at the
// strip's left edge.
class GuideRowPills : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zorvan::IptvGuideScreen *screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(int row READ row WRITE setRow NOTIFY rowChanged)

public:
    enum Role {
        xRole = Qt::UserRole + 1,
        widthRole,
        programmeRole, // index in the row's programmes, -1 for the placeholder
        placeholderRole,
        eyebrowRole,
        titleRole,
        airingRole,
        progressRole,
        fillRole,
        progressFillRole,
        showsTextRole,
    };

    explicit GuideRowPills(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_pills.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    IptvGuideScreen *screen() const { return m_screen; }
    void setScreen(IptvGuideScreen *screen);
    int row() const { return m_row; }
    void setRow(int row);

    // Lays the row out again for the screen's current offset.
    void relayout();

Q_SIGNALS:
    void screenChanged();
    void rowChanged();

private:
    struct Placed
    {
        GuidePill pill;
        double axisX = 0;
    };
    void rebind();
    void refreshTexts();
    QVariant pillData(const Placed &placed, int role) const;

    QPointer<IptvGuideScreen> m_screen;
    int m_row = -1;
    ChannelKey m_key;
    QList<Programme> m_programmes;
    QList<Placed> m_pills;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace zorvan
