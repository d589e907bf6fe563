#pragma once

#include "app/iptv/core/guide/guide_category.h"
#include "app/iptv/core/models/iptv_models.h"
#include "app/iptv/ui/guide/guide_models.h"
#include "app/iptv/ui/guide/guide_row_layout.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/clock.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

class IptvController;
class IptvService;
template <typename T>
class IptvLiveQuery;

// What the guide asks of the application: the player, the pages it opens and
// the programme details sheet. A recording one in tests.
class IptvGuideEnvironment
{
public:
    virtual ~IptvGuideEnvironment() = default;
    // Opens the player on `channel`; channel up and down walk `channels`.
    virtual void openPlayer(const Channel &channel, IptvService &service, QList<Channel> channels) = 0;
    virtual void openSearch(IptvService &service) = 0;
    virtual void openLiveTvSettings() = 0;
    virtual void showProgrammeDetails(const Channel &channel, const Programme &programme, bool favorite,
                                      std::function<void(bool favorite)> onFavorite, std::function<void()> onWatch) = 0;
};

// The programme guide of one playlist: the channels of one category as rows
// and their programmes on a 72-hour time axis from the current half hour,
// scrolled sideways by one offset. Programmes are asked for only for the rows
// the list builds, in one request per playlist per frame. Its QML page lays
// out rows and pills as this state places them. UI thread only.
class IptvGuideScreen : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(IptvGuideScreenState)
    // Inputs, set before the state is complete.
    Q_PROPERTY(QObject *controller READ controllerObject WRITE setControllerObject NOTIFY inputsChanged)
    Q_PROPERTY(QString playlistId READ playlistId WRITE setPlaylistId NOTIFY inputsChanged)
    // "favorites", "recents" or "category:" + a category id.
    Q_PROPERTY(QString initialCategory READ initialCategoryKey WRITE setInitialCategoryKey NOTIFY inputsChanged)
    // The page item, from which pages and sheets open.
    Q_PROPERTY(QQuickItem *context READ context WRITE setContext NOTIFY inputsChanged)

    Q_PROPERTY(ViewState viewState READ viewState NOTIFY rowsStateChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY rowsStateChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY rowsStateChanged)
    Q_PROPERTY(QString categoryLabel READ categoryLabel NOTIFY categoryChanged)
    Q_PROPERTY(zorvan::GuideChannelRows *rows READ rows CONSTANT)
    Q_PROPERTY(zorvan::GuideRuler *ruler READ ruler CONSTANT)
    Q_PROPERTY(zorvan::GuideChoices *categoryChoices READ categoryChoices CONSTANT)
    Q_PROPERTY(zorvan::GuideChoices *dayChoices READ dayChoices CONSTANT)

    // Geometry: the strip's visible width and the scale come from the page.
    Q_PROPERTY(double viewport READ viewport WRITE setViewport NOTIFY geometryChanged)
    Q_PROPERTY(double rulerWidth READ rulerWidth WRITE setRulerWidth NOTIFY geometryChanged)
    Q_PROPERTY(double pointsPerMinute READ pointsPerMinute WRITE setPointsPerMinute NOTIFY geometryChanged)
    Q_PROPERTY(double axisWidth READ axisWidth NOTIFY geometryChanged)
    Q_PROPERTY(double maxOffset READ maxOffset NOTIFY geometryChanged)
    // The time axis's scroll offset in points, kept within 0..maxOffset.
    Q_PROPERTY(double offset READ offset WRITE setOffset NOTIFY offsetChanged)
    // From the strip's left edge; shown only when not left of it.
    Q_PROPERTY(double nowLineX READ nowLineX NOTIFY nowLineChanged)
    Q_PROPERTY(bool nowLineVisible READ nowLineVisible NOTIFY nowLineChanged)
    Q_PROPERTY(QString dayLabel READ dayLabel NOTIFY dayLabelChanged)

public:
    enum class ViewState { loading, empty, rows };
    Q_ENUM(ViewState)

    explicit IptvGuideScreen(QObject *parent = nullptr);
    ~IptvGuideScreen() override;

    // Inputs (C++ callers; QML sets the properties).
    void setController(IptvController *controller);
    void setPlaylistId(const QString &id);
    void setInitialCategory(const GuideCategory &category) { m_initial = category; }
    // Tests: the player, pages and sheets go here instead of the application's.
    void setEnvironment(IptvGuideEnvironment *environment) { m_environment = environment; }
    QQuickItem *context() const { return m_context; }
    void setContext(QQuickItem *context);
    // Opens the guide; QML does it when the state is complete.
    void start();
    // Stops following the engine and the clock; loads under way drop their answers.
    Q_INVOKABLE void dispose();

    ViewState viewState() const;
    QString emptyTitle() const;
    QString emptyMessage() const;
    QString categoryLabel() const;
    const std::optional<GuideCategory> &category() const { return m_category; }
    GuideChannelRows *rows() { return &m_rows; }
    GuideRuler *ruler() { return &m_ruler; }
    GuideChoices *categoryChoices() { return &m_categoryChoices; }
    GuideChoices *dayChoices() { return &m_dayChoices; }

    qint64 nowMs() const { return m_nowMs; }
    // The texts the screen says things in.
    const i18n::Translations &texts() const;
    qint64 originMs() const { return m_originMs; }
    double viewport() const { return m_viewport; }
    void setViewport(double viewport);
    double rulerWidth() const { return m_rulerWidth; }
    void setRulerWidth(double width);
    double pointsPerMinute() const { return m_scale; }
    void setPointsPerMinute(double scale);
    double axisWidth() const;
    double maxOffset() const;
    double offset() const { return m_offset; }
    void setOffset(double offset);
    double nowLineX() const;
    bool nowLineVisible() const { return nowLineX() >= 0; }
    QString dayLabel() const;
    GuideRowLayout layout() const { return GuideRowLayout(m_originMs, m_offset, m_scale, m_viewport); }

    // The programmes loaded for a channel (empty when none or not yet).
    QList<Programme> programmesOf(const ChannelKey &key) const { return m_programmes.value(key); }
    const Channel *channelAt(int row) const { return m_rows.channelAt(row); }
    QColor colorAt(int row) const { return m_rows.colorAt(row); }

    // The list built a row: its programmes are loaded after this frame
    // unless they were already asked for.
    Q_INVOKABLE void rowBuilt(int row);
    // The colour a row's tile reported.
    Q_INVOKABLE void reportColor(int row, const QColor &color);
    Q_INVOKABLE void play(int row);
    // A pill of a row: the details of a programme still to come, else play.
    Q_INVOKABLE void tapProgramme(int row, int programme);
    // Keys: the programme `direction` steps (1 right, -1 left) from
    // `programme` in a row that has a pill, the time axis scrolled so that
    // its pill shows; -1 when there is none.
    Q_INVOKABLE int revealProgramme(int row, int programme, int direction);
    Q_INVOKABLE void holdTile(int row);
    // The channel menu's answer: the favourite entry, or else Watch.
    Q_INVOKABLE void chooseInChannelMenu(int row, bool favoriteEntry);
    Q_INVOKABLE void openCategoryPicker();
    Q_INVOKABLE void pickCategory(int index);
    Q_INVOKABLE void openDayPicker();
    Q_INVOKABLE void pickDay(int index);
    Q_INVOKABLE void refreshNow();
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void manage();

    // The favourite flag of a channel as the guide knows it.
    bool isFavorite(const Channel &channel) const;

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void inputsChanged();
    void rowsStateChanged();
    void categoryChanged();
    void geometryChanged();
    void offsetChanged();
    void nowLineChanged();
    void dayLabelChanged();
    // The present moved on (airing pills and progress change).
    void clockChanged();
    // The list lays out again the rows it holds, each marked as built
    // (`rowBuilt`): after an invalidation and on each clock tick.
    void rowsRebuilt();
    // The programmes of these channels were replaced.
    void programmesChanged(const QSet<zorvan::ChannelKey> &keys);
    // The page opens the sheets these ask for.
    void channelMenuOpened(int row, const QString &name, const QString &number, bool favorite);
    void categoryPickerOpened();
    void dayPickerOpened();

private:
    QCoro::Task<void> open();
    void select(const GuideCategory &category);
    void needRow(const Channel &channel);
    void scheduleLoad();
    QCoro::Task<void> loadVisible();
    void invalidateProgrammes();
    void setFavorite(const ChannelKey &key, bool favorite);
    IptvGuideEnvironment &environment();
    QCoro::Task<void> storeFavorite(ChannelKey key, bool favorite);
    void tick();
    void setClock(qint64 nowMs);
    void layoutChanged();
    void takeChannels(const QList<Channel> &channels);
    QObject *controllerObject() const;
    void setControllerObject(QObject *controller);
    QString playlistId() const { return m_playlistId; }
    QString initialCategoryKey() const { return m_initial.key(); }
    void setInitialCategoryKey(const QString &key);
    // Local midnights of today and the next two days.
    QList<qint64> pickerDays() const;
    int currentDay(const QList<qint64> &days) const;

    QPointer<IptvController> m_controller;
    QString m_playlistId;
    GuideCategory m_initial = GuideCategory::favorites();
    IptvGuideEnvironment *m_environment = nullptr;
    std::unique_ptr<IptvGuideEnvironment> m_quickEnvironment;
    QPointer<QQuickItem> m_context;
    IptvService *m_service = nullptr;

    qint64 m_nowMs = 0;
    qint64 m_originMs = 0;
    double m_viewport = 0;
    double m_rulerWidth = 0;
    double m_scale = 6;
    double m_offset = 0;

    QList<ChannelCategory> m_categories;
    std::optional<GuideCategory> m_category;
    bool m_channelsLoaded = false;
    QList<GuideCategory> m_pickerCategories;
    GuideChannelRows m_rows;
    GuideRuler m_ruler;
    GuideChoices m_categoryChoices;
    GuideChoices m_dayChoices;

    QHash<ChannelKey, QList<Programme>> m_programmes;
    QSet<ChannelKey> m_requested;
    QList<Channel> m_built;
    QSet<ChannelKey> m_builtKeys;
    bool m_loadScheduled = false;
    bool m_menuFavorite = false;

    std::unique_ptr<IptvLiveQuery<QSet<ChannelKey>>> m_favoriteKeys;
    std::unique_ptr<IptvLiveQuery<QList<ChannelCategory>>> m_categoriesQuery;
    std::unique_ptr<IptvLiveQuery<QList<Playlist>>> m_playlists;
    std::unique_ptr<IptvLiveQuery<QList<Channel>>> m_channels;
    ClockTimer m_tick;
    ClockTimer m_staleRefresh;
    bool m_started = false;
    bool m_closed = false;
    // Programme loads: superseded by every invalidation.
    LifeGuard m_loads;
    LifeGuard m_life;
};

} // namespace zorvan
