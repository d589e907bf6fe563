#pragma once

#include "app/utils/base_notifier.h"
#include "app/video_controls/widgets/performance_stats.h"
#include "app/widgets/keyed_list_model.h"

#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace zorvan {

class Player;
class VazeDerazOruveredState;
namespace i18n {
class Translations;
}

// The statistics panel over the video (PlayerPerformanceOverlay.qml): it owns
// one PerformanceStatsService for the controls' player while it exists and
// lays the latest snapshot out as sections of rows; before the first poll it
// shows a placeholder ("unknown" player, no figures). A new player gets a new
// service.
class PlayerPerformanceOverlayState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/video_controls/overlay/vaze_deraz_oruvered_state.h")
    Q_MOC_INCLUDE("app/i18n/translations.h")
    Q_PROPERTY(zorvan::VazeDerazOruveredState *host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(zorvan::i18n::Translations *texts READ texts WRITE setTexts NOTIFY textsChanged)
    // [{icon, title, rows: [{label, value}]}]
    Q_PROPERTY(zorvan::KeyedListModel *sections READ sectionModel CONSTANT)

public:
    explicit PlayerPerformanceOverlayState(QQuickItem *parent = nullptr);
    ~PlayerPerformanceOverlayState() override;

    VazeDerazOruveredState *host() const;
    void setHost(VazeDerazOruveredState *host);
    i18n::Translations *texts() const { return m_texts; }
    void setTexts(i18n::Translations *texts);
    QVariantList sections() const;
    KeyedListModel *sectionModel() const { return m_sectionModel; }

    // Without a host (tests): the player to poll.
    void setPlayer(Player *player);
    const PerformanceStats &stats() const { return m_stats; }
    PerformanceStatsService *service() const { return m_service.get(); }

    // The panel's width limit: the smaller of the width and 560 when the height
    // is below 500 (both finite), else 400.
    static double panelWidthLimit(double availableWidth, double availableHeight);
    Q_INVOKABLE double widthLimit(double availableWidth, double availableHeight) const
    {
        return panelWidthLimit(availableWidth, availableHeight);
    }

Q_SIGNALS:
    void hostChanged();
    void textsChanged();
    // The rows; their labels follow the texts too.
    void sectionsChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void followHostPlayer();
    void rebuildService();

    QPointer<VazeDerazOruveredState> m_host;
    QPointer<i18n::Translations> m_texts;
    QMetaObject::Connection m_hostConnection;
    Player *m_player = nullptr;
    std::unique_ptr<PerformanceStatsService> m_service;
    NotifierSubscription m_subscription;
    PerformanceStats m_stats;
    bool m_complete = false;
    KeyedListModel *m_sectionModel = nullptr;
};

} // namespace zorvan
