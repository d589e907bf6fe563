#pragma once

#include "app/catalog/core/catalog_item.h"
#include "app/media/items/media_item.h"
#include "app/trackers/core/tracker_ids.h"
#include "app/trackers/core/tracker_service.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/clock.h"
#include "app/utils/notify_sections.h"
#include "app/widgets/keyed_rows_model.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QQuickItem;

namespace zorvan {

class AnimeListsMappingStore;
class AppTrackers;
class MediaServerClient;
class PallixMappingStore;
class TrackerIdResolver;
class TrackerRatingSource;
class TrackersProvider;

namespace i18n {
class Translations;
}

// One connected tracker as a row of the rating sheet.
struct RatingTrackerSource
{
    TrackerService service = TrackerService::trakt;
    QString label;
    std::optional<QString> username;
    // The subtitle without a user name ("Connected").
    QString connectedText;
    CatalogSourceId catalogSourceId = CatalogSourceId::trakt;
    // The tracker's rating role; null when it has none (every rating call then
    // ends as "No match found"). Outlives the sheet and its detached saves.
    TrackerRatingSource *source = nullptr;

    QString name() const { return enumName(service); }
};

// Finds the rating target of the items of one server; made by the sheet on
// first need and kept for its life.
class RatingTargetResolver
{
public:
    virtual ~RatingTargetResolver();
    // None when the item cannot be rated on a tracker (no ids, another kind).
    virtual QCoro::Task<std::optional<TrackerRatingContext>> resolveForRating(MediaItem item) = 0;
    virtual void clearCache() = 0;
};

// What the rating sheet reads of the tracker accounts: the connected trackers
// in display order, whether an anime tracker (MyAnimeList, AniList) has a
// session, and the resolver of rating targets. changed() whenever an account
// connects, goes or changes.
class RatingSheetTrackers : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual std::vector<RatingTrackerSource> connectedSources() const = 0;
    virtual bool animeTrackerConnected() const = 0;
    // `animeMappingEnabled` is asked at every resolve.
    virtual std::unique_ptr<RatingTargetResolver> makeResolver(std::shared_ptr<MediaServerClient> client,
                                                               std::function<bool()> animeMappingEnabled) = 0;

Q_SIGNALS:
    void changed();
};

// The rating sheet's view of the profile session's trackers provider: the rows
// of TrackerServiceInfo::all whose account is connected, their rating roles
// from `trackers`, and targets found by a TrackerIdResolver over the two anime
// mapping stores. Without a provider (it went with its session) nothing is
// connected. Everything given outlives this object except the provider.
class TrackersProviderRatingSheetTrackers final : public RatingSheetTrackers
{
    Q_OBJECT

public:
    TrackersProviderRatingSheetTrackers(const i18n::Translations &texts, TrackersProvider *provider,
                                        AppTrackers *trackers, PallixMappingStore &pallixStore,
                                        AnimeListsMappingStore &animeListsStore, QObject *parent = nullptr);

    std::vector<RatingTrackerSource> connectedSources() const override;
    bool animeTrackerConnected() const override;
    std::unique_ptr<RatingTargetResolver> makeResolver(std::shared_ptr<MediaServerClient> client,
                                                       std::function<bool()> animeMappingEnabled) override;

private:
    const i18n::Translations &m_texts;
    QPointer<TrackersProvider> m_provider;
    AppTrackers *m_trackers;
    PallixMappingStore &m_pallixStore;
    AnimeListsMappingStore &m_animeListsStore;
};

// The tracker rows of the rating sheet, in display order, keyed by the
// service's name. Roles: service, label, subtitle (the status message while
// it is an error), subtitleIsError, logo (the catalog source id), score
// (0..10 half stars), busy, statusText, statusIsError, focusName
// ("rating_<service>").
class RatingTrackerRowsModel : public KeyedRowsModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        ServiceRole = Qt::UserRole + 1,
        LabelRole,
        SubtitleRole,
        SubtitleIsErrorRole,
        LogoRole,
        ScoreRole,
        BusyRole,
        StatusTextRole,
        StatusIsErrorRole,
        FocusNameRole,
    };

    struct Row
    {
        QString service;
        QString label;
        QString subtitle;
        bool subtitleIsError = false;
        QString logo;
        int score = 0;
        bool busy = false;
        QString statusText;
        bool statusIsError = false;
        friend bool operator==(const Row &, const Row &) = default;
    };

    using KeyedRowsModel::KeyedRowsModel;

    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<Row> m_rows;
};

// The rating sheet of one item (RatingBottomSheet.qml): the item's server row
// (stars for a server with star ratings, Plex; the favourite flag for one
// with favourites, Jellyfin and Emby) and a row of stars per connected
// tracker (a score of 1..10 as five stars in half steps). A change is saved
// 600 ms after the last change of its row, or at once when the user confirms;
// a save still pending when the sheet closes is finished without waiting.
// Rows are keyed "server" and by the tracker's service name; each has its own
// busy mark, status and auto-save timer, and a busy row takes no input.
// Tracker scores are loaded when the sheet opens and again only when the item
// or the set of connected trackers changes. UI thread only.
class RatingBottomSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showRatingBottomSheet")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool showsServerRow READ showsServerRow CONSTANT)
    Q_PROPERTY(bool usesStars READ usesStars CONSTANT)
    Q_PROPERTY(QString serverBackend READ serverBackend CONSTANT)
    Q_PROPERTY(QString serverTitle READ serverTitle CONSTANT)
    Q_PROPERTY(QString serverSubtitle READ serverSubtitle CONSTANT)
    Q_PROPERTY(int serverStarUnits READ serverStarUnits NOTIFY serverStarsChanged)
    Q_PROPERTY(bool serverFavorite READ serverFavorite NOTIFY serverFavoriteChanged)
    Q_PROPERTY(QString favoriteLabel READ favoriteLabel NOTIFY serverFavoriteChanged)
    Q_PROPERTY(bool serverBusy READ serverBusy NOTIFY serverBusyChanged)
    Q_PROPERTY(QString serverStatusText READ serverStatusText NOTIFY serverStatusChanged)
    Q_PROPERTY(bool serverStatusIsError READ serverStatusIsError NOTIFY serverStatusChanged)
    Q_PROPERTY(zorvan::RatingTrackerRowsModel *trackerRows READ trackerRows CONSTANT)
    Q_PROPERTY(QString noServicesText READ noServicesText CONSTANT)

public:
    static constexpr qint64 kAutoSaveDelayMs = 600;
    static inline const QString serverKey = QStringLiteral("server");

    struct Callbacks
    {
        // After the server took a new rating (0..10; 0 after clearing).
        std::function<void(double rating)> onRatingChanged;
        // After the server took the favourite flag.
        std::function<void(bool favorite)> onFavoriteChanged;
        std::function<void(const QString &text)> showError;
    };

    // The outcome shown for a row.
    struct SectionStatus
    {
        QString message;
        bool isError = false;
        friend bool operator==(const SectionStatus &, const SectionStatus &) = default;
    };

    // `texts` must outlive the state; `trackers` may be null (no tracker rows).
    RatingBottomSheetState(const i18n::Translations &texts, MediaItem item, std::shared_ptr<MediaServerClient> client,
                           Callbacks callbacks, std::shared_ptr<RatingSheetTrackers> trackers = nullptr,
                           QObject *parent = nullptr);
    ~RatingBottomSheetState() override;

    QString title() const;
    bool showsServerRow() const { return m_client && (m_usesStars || m_usesFavorite); }
    bool usesStars() const { return m_usesStars; }
    QString serverBackend() const;
    QString serverTitle() const;
    QString serverSubtitle() const;
    // The server rating in half stars (0..10).
    int serverStarUnits() const;
    double serverRating() const { return m_serverRating; }
    bool serverFavorite() const { return m_serverFavorite; }
    QString favoriteLabel() const;
    bool serverBusy() const { return isBusy(serverKey); }
    QString serverStatusText() const { return statusOf(serverKey).value_or(SectionStatus{}).message; }
    bool serverStatusIsError() const { return statusOf(serverKey).value_or(SectionStatus{}).isError; }
    RatingTrackerRowsModel *trackerRows() { return &m_rows; }
    QString noServicesText() const;

    // Per row key ("server" or a service name).
    bool isBusy(const QString &key) const { return m_busy.contains(key); }
    std::optional<SectionStatus> statusOf(const QString &key) const;
    bool hasPendingAutoSave(const QString &key) const { return m_pendingAutoSaves.contains(key); }
    // The tracker's score 0..10 (0 when none is known).
    int trackerScore(const QString &service) const;
    // The service names of the tracker rows, in order.
    QStringList trackerServices() const;

    // The server row. Local changes, saved after the delay: the stars in half
    // stars (clamped to 0..10), a step of half stars (Left and Right), the
    // favourite flag. Saves at once: the stars shown (Select) or chosen by the
    // pointer, the favourite toggled (Select, a tap).
    Q_INVOKABLE void setServerStarUnits(int units);
    Q_INVOKABLE void stepServerStars(int delta);
    Q_INVOKABLE void setServerFavorite(bool favorite);
    Q_INVOKABLE void submitServerStars();
    Q_INVOKABLE void submitServerStarUnits(int units);
    Q_INVOKABLE void toggleServerFavorite();

    // A tracker row, by the service's name: the same local changes and saves.
    Q_INVOKABLE void setTrackerScore(const QString &service, int units);
    Q_INVOKABLE void stepTrackerScore(const QString &service, int delta);
    Q_INVOKABLE void submitTrackerRating(const QString &service);
    Q_INVOKABLE void submitTrackerScore(const QString &service, int units);

    // The sheet closed: every pending save starts at once and runs on without
    // the sheet; the state takes no more answers.
    void close();

Q_SIGNALS:
    // The server row: each part only when it differs from what it showed.
    void serverStarsChanged();
    void serverFavoriteChanged();
    void serverBusyChanged();
    void serverStatusChanged();

private:
    void rebuild();
    void queueTrackerScoreLoad(const std::vector<RatingTrackerSource> &sources);
    QCoro::Task<void> loadTrackerScores(std::vector<RatingTrackerSource> sources);
    QCoro::Task<void> loadTrackerScore(RatingTrackerSource source, TrackerRatingContext target);
    QCoro::Task<TrackerRatingContext> resolveTrackerContext();
    std::shared_ptr<RatingTargetResolver> ratingResolver();

    void scheduleAutoSave(const QString &key, std::function<void()> save);
    void cancelAutoSave(const QString &key);
    const RatingTrackerSource *sourceNamed(const QString &service) const;

    void submitTracker(const RatingTrackerSource &source, std::optional<int> score);
    void submitServerStarsValue(std::optional<double> stars);
    void submitServerFavoriteValue(std::optional<bool> value);
    QCoro::Task<void> run(QString key, std::function<QCoro::Task<void>()> save, std::function<void()> onSaved);
    void saveTrackerRatingDetached(const RatingTrackerSource &source);
    void saveServerRatingDetached();

    void setStatus(const QString &key, std::optional<SectionStatus> status);
    void setBusy(const QString &key, bool busy);
    void changedRow(const QString &key);
    void refreshRows();

    const i18n::Translations &m_texts;
    MediaItem m_item;
    std::shared_ptr<MediaServerClient> m_client;
    Callbacks m_callbacks;
    std::shared_ptr<RatingSheetTrackers> m_trackers;
    bool m_usesStars = false;
    bool m_usesFavorite = false;
    bool m_closed = false;

    double m_serverRating = 0;
    double m_serverStars = 0;
    bool m_serverFavorite = false;
    std::map<TrackerService, int> m_trackerScores;
    std::vector<RatingTrackerSource> m_sources;
    QHash<QString, RatingTrackerSource> m_trackerSourcesByName;
    std::map<QString, std::unique_ptr<ClockTimer>> m_autoSaveTimers;
    QSet<QString> m_pendingAutoSaves;
    QSet<QString> m_busy;
    QHash<QString, SectionStatus> m_statuses;
    std::shared_ptr<RatingTargetResolver> m_ratingResolver;
    bool m_animeTrackerConnected = false;
    std::optional<QString> m_lastScoreLoadKey;

    QVariantList serverStarsSection() const { return {serverStarUnits()}; }
    QVariantList serverFavoriteSection() const { return {serverFavorite(), favoriteLabel()}; }
    QVariantList serverBusySection() const { return {serverBusy()}; }
    QVariantList serverStatusSection() const { return {serverStatusText(), serverStatusIsError()}; }
    NotifySections<RatingBottomSheetState> m_sections{
            *this,
            {{&RatingBottomSheetState::serverStarsSection, &RatingBottomSheetState::serverStarsChanged},
             {&RatingBottomSheetState::serverFavoriteSection, &RatingBottomSheetState::serverFavoriteChanged},
             {&RatingBottomSheetState::serverBusySection, &RatingBottomSheetState::serverBusyChanged},
             {&RatingBottomSheetState::serverStatusSection, &RatingBottomSheetState::serverStatusChanged}}};
    RatingTrackerRowsModel m_rows;
    LifeGuard m_life;
};

// Shows the rating sheet of `item` over `context` (an adaptive sheet with a
// drag handle) and completes when it closes. `trackers` gives the tracker
// rows; without it the sheet says where to connect a service.
QCoro::Task<void> showRatingBottomSheet(QQuickItem *context, const i18n::Translations &texts, MediaItem item,
                                        std::shared_ptr<MediaServerClient> client,
                                        RatingBottomSheetState::Callbacks callbacks,
                                        std::shared_ptr<RatingSheetTrackers> trackers = nullptr);

} // namespace zorvan
