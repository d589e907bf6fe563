#pragma once

#include "app/focus/focusable_wrapper.h"
#include "app/focus/key_actions.h"
#include "app/keys/key_event.h"
#include "app/media/items/media_item.h"
#include "app/models/download_status.h"
#include "app/services/watch/watch_state_store.h"
#include "app/utils/listenable_selector.h"
#include "app/utils/notify_sections.h"
#include "app/widgets/cards/media_card.h"

#include <QObject>
#include <QPointF>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// The part of the downloads state an episode row shows.
struct EpisodeDownloadSlice
{
    std::optional<DownloadStatus> status; // none without a download
    std::optional<double> progress; // 0..1, none without a download
    bool queueing = false;

    // From the download's status and percentage (none without a download)
    // and the queueing flag.
    static EpisodeDownloadSlice from(std::optional<DownloadStatus> status, std::optional<int> percentage,
                                     bool queueing);
    friend bool operator==(const EpisodeDownloadSlice &, const EpisodeDownloadSlice &) = default;
};

// What the episode rows read of the downloads state: one slice per global
// key, and a notice after every change of any download.
class EpisodeDownloadsSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual EpisodeDownloadSlice sliceFor(const QString &globalKey) const = 0;

Q_SIGNALS:
    void changed();
};

// "{minutes} min left" while the episode is part-watched (1 to 1440 minutes,
// rounded up), else the running time in words; none without a running time.
std::optional<QString> episodeThumbDurationLabel(const i18n::Translations &texts, const MediaItem &episode);

// The facts line of an episode row, in order; the rating goes with a star.
struct EpisodeMetaRow
{
    std::optional<QString> date; // the full date, or the text as given when it is no date
    std::optional<QString> rating; // out of five, when the user rated it
    QStringList videoLabels;
    QStringList texts() const; // the items as shown, without the star
};
EpisodeMetaRow episodeMetaRow(const i18n::Translations &texts, const MediaItem &episode);

struct EpisodeCardInputs
{
    MediaItem episode;
    // Plays the episode (select, tap).
    std::function<void()> onTap;
    std::function<void(const MediaItem &)> onRefresh; // none offline
    std::function<void()> onListRefresh; // none offline
    bool isOffline = false;
    std::optional<QString> localThumbPath;
    // What Up does; only the first row has one, the others leave Up to the page.
    std::function<void()> onNavigateUp;
};

// One row of the episode list: thumbnail with running or remaining time and
// watched state, then number, download state, title, summary and facts. It
// follows its episode's watch state and its download slice alone, so a change
// elsewhere rebuilds no row. EpisodeCard.qml draws it. UI thread only.
class EpisodeCardState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(QString episodeId READ episodeId NOTIFY episodeChanged)
    Q_PROPERTY(QString serverId READ serverId NOTIFY episodeChanged)
    Q_PROPERTY(QString title READ title NOTIFY textChanged)
    Q_PROPERTY(QString numberLabel READ numberLabel NOTIFY textChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY textChanged)
    Q_PROPERTY(bool spoilersHidden READ spoilersHidden NOTIFY textChanged)
    Q_PROPERTY(QString thumbPath READ thumbPath NOTIFY thumbnailChanged)
    Q_PROPERTY(QString localThumbPath READ localThumbPath NOTIFY thumbnailChanged)
    Q_PROPERTY(bool usesLocalThumb READ usesLocalThumb NOTIFY thumbnailChanged)
    Q_PROPERTY(bool showsPlaceholder READ showsPlaceholder NOTIFY thumbnailChanged)
    Q_PROPERTY(QString durationLabel READ durationLabel NOTIFY watchStateChanged)
    Q_PROPERTY(bool watched READ watched NOTIFY watchStateChanged)
    Q_PROPERTY(int playIcon READ playIcon NOTIFY watchStateChanged)
    Q_PROPERTY(double progress READ progress NOTIFY watchStateChanged)
    Q_PROPERTY(bool showProgress READ showProgress NOTIFY watchStateChanged)
    Q_PROPERTY(QStringList metaItems READ metaItems NOTIFY metaChanged)
    Q_PROPERTY(QString metaDate READ metaDate NOTIFY metaChanged)
    Q_PROPERTY(QString metaRating READ metaRating NOTIFY metaChanged)
    Q_PROPERTY(QStringList metaVideoLabels READ metaVideoLabels NOTIFY metaChanged)
    Q_PROPERTY(bool tv READ tv NOTIFY tvChanged)
    // The download state of the title row.
    Q_PROPERTY(bool showsDownloadState READ showsDownloadState NOTIFY downloadChanged)
    Q_PROPERTY(bool downloadQueueing READ downloadQueueing NOTIFY downloadChanged)
    Q_PROPERTY(int downloadStatus READ downloadStatus NOTIFY downloadChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadChanged)

public:
    static constexpr double thumbnailWidth = 144;
    static constexpr double spoilerBlurSigma = 12;

    explicit EpisodeCardState(QQuickItem *parent = nullptr);
    ~EpisodeCardState() override;

    // `environment` (texts, settings, watch-state store, menus) and
    // `downloads` outlive the card; downloads may be null.
    void configure(MediaCardEnvironment *environment, EpisodeDownloadsSource *downloads);
    void setInputs(EpisodeCardInputs inputs);
    const std::optional<EpisodeCardInputs> &inputs() const { return m_inputs; }

    // The episode with the newest watch state the store holds for it.
    MediaItem effectiveEpisode() const;
    const EpisodeDownloadSlice &downloadSlice() const { return m_slice; }

    int revision() const { return m_revision; }
    QString episodeId() const;
    QString serverId() const;
    QString title() const;
    QString numberLabel() const;
    QString summary() const;
    bool spoilersHidden() const;
    QString thumbPath() const;
    QString localThumbPath() const;
    bool usesLocalThumb() const;
    bool showsPlaceholder() const;
    QString durationLabel() const;
    bool watched() const;
    int playIcon() const;
    double progress() const;
    bool showProgress() const;
    QStringList metaItems() const;
    QString metaDate() const;
    QString metaRating() const;
    QStringList metaVideoLabels() const;
    bool tv() const;
    bool showsDownloadState() const;
    bool downloadQueueing() const { return m_slice.queueing; }
    int downloadStatus() const { return m_slice.status ? int(*m_slice.status) : -1; }
    // Below 0 when no progress is known.
    double downloadProgress() const { return m_slice.progress.value_or(-1); }

    // ---- input ----
    Q_INVOKABLE void tap();
    // The context menu at a position (the last pressed one when none given).
    Q_INVOKABLE void rememberPressPosition(QPointF globalPosition);
    Q_INVOKABLE void openContextMenu();
    // The row's keys: short select taps, a long one opens the menu, the menu
    // key opens it, Up goes to onNavigateUp when there is one.
    KeyResult handleKey(KeyPressGuards &guards, const AppKeyEvent &event);
    // The row's focusable wrapper: it keeps its own select rules (short and
    // long); the card adds the menu key and Up.
    Q_INVOKABLE void attachKeys(zorvan::FocusableWrapperState *wrapper);

Q_SIGNALS:
    void revisionChanged();
    void episodeChanged();
    void textChanged();
    void thumbnailChanged();
    void watchStateChanged();
    void metaChanged();
    void tvChanged();
    void downloadChanged();

private:
    void follow();
    // A new revision; the sections whose values changed notify.
    void refreshContent();
    QVariantList revisionSection() const { return {m_revision}; }
    QVariantList episodeSection() const { return {episodeId(), serverId()}; }
    QVariantList textSection() const { return {title(), numberLabel(), summary(), spoilersHidden()}; }
    QVariantList thumbnailSection() const
    {
        return {thumbPath(), localThumbPath(), usesLocalThumb(), showsPlaceholder()};
    }
    QVariantList watchStateSection() const
    {
        return {durationLabel(), watched(), playIcon(), progress(), showProgress()};
    }
    QVariantList metaSection() const { return {metaItems(), metaDate(), metaRating(), metaVideoLabels()}; }
    QVariantList tvSection() const { return {tv()}; }
    void refreshSlice();
    const i18n::Translations &texts() const;
    bool hideSpoilersSetting() const;

    MediaCardEnvironment *m_environment = nullptr;
    EpisodeDownloadsSource *m_downloads = nullptr;
    std::optional<EpisodeCardInputs> m_inputs;
    std::unique_ptr<ListenableSelector<std::optional<WatchStateSnapshot>>> m_patch;
    std::unique_ptr<ListenableSelector<EpisodeDownloadSlice>> m_sliceSelector;
    EpisodeDownloadSlice m_slice;
    std::optional<QPointF> m_pressPosition;
    DpadSelectLongPressController m_longPress;
    QMetaObject::Connection m_settingsConnection;
    int m_revision = 0;
    NotifySections<EpisodeCardState> m_sections{
            *this,
            {{&EpisodeCardState::revisionSection, &EpisodeCardState::revisionChanged},
             {&EpisodeCardState::episodeSection, &EpisodeCardState::episodeChanged},
             {&EpisodeCardState::textSection, &EpisodeCardState::textChanged},
             {&EpisodeCardState::thumbnailSection, &EpisodeCardState::thumbnailChanged},
             {&EpisodeCardState::watchStateSection, &EpisodeCardState::watchStateChanged},
             {&EpisodeCardState::metaSection, &EpisodeCardState::metaChanged},
             {&EpisodeCardState::tvSection, &EpisodeCardState::tvChanged}}};
};

} // namespace zorvan
