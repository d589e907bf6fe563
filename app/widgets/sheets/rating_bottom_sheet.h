#pragma once

#include "app/media/items/media_item.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QQuickItem;

namespace zorvan {

class MediaServerClient;

namespace i18n {
class Translations;
}

// The rating sheet of one item (RatingBottomSheet.qml): the item's server row,
// stars for a server with star ratings (Plex), the favourite flag for one with
// favourites (Jellyfin, Emby), saved 600 ms after the last change or at once
// when the user confirms; a save still pending when the sheet closes is
// finished without waiting. No tracking service can be connected in this
// build, so the sheet says where to connect one. UI thread only.
class RatingBottomSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showRatingBottomSheet")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool showsServerRow READ showsServerRow CONSTANT)
    Q_PROPERTY(bool usesStars READ usesStars CONSTANT)
    Q_PROPERTY(QString serverTitle READ serverTitle CONSTANT)
    Q_PROPERTY(QString serverSubtitle READ serverSubtitle CONSTANT)
    Q_PROPERTY(int starUnits READ starUnits NOTIFY changed)
    Q_PROPERTY(bool favorite READ favorite NOTIFY changed)
    Q_PROPERTY(QString favoriteLabel READ favoriteLabel NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool statusIsError READ statusIsError NOTIFY changed)
    Q_PROPERTY(QString noServicesText READ noServicesText CONSTANT)

public:
    static constexpr qint64 kAutoSaveDelayMs = 600;

    struct Callbacks
    {
        // After the server took a new rating (0..10; 0 after clearing).
        std::function<void(double rating)> onRatingChanged;
        // After the server took the favourite flag.
        std::function<void(bool favorite)> onFavoriteChanged;
        std::function<void(const QString &text)> showError;
    };

    // `texts` must outlive the state.
    RatingBottomSheetState(const i18n::Translations &texts, MediaItem item, std::shared_ptr<MediaServerClient> client,
                           Callbacks callbacks, QObject *parent = nullptr);
    ~RatingBottomSheetState() override;

    QString title() const;
    bool showsServerRow() const { return m_client && (m_usesStars || m_usesFavorite); }
    bool usesStars() const { return m_usesStars; }
    QString serverTitle() const;
    QString serverSubtitle() const;
    // The server rating in half stars (0..10).
    int starUnits() const;
    bool favorite() const { return m_favorite; }
    QString favoriteLabel() const;
    bool busy() const { return m_busy; }
    QString statusText() const { return m_statusText; }
    bool statusIsError() const { return m_statusIsError; }
    QString noServicesText() const;

    // Local changes, saved after the delay: the stars in half stars (clamped
    // to 0..10), a step of half stars (Left and Right), the favourite flag.
    Q_INVOKABLE void setStarUnits(int units);
    Q_INVOKABLE void stepStars(int delta);
    Q_INVOKABLE void setFavorite(bool favorite);
    // Saves at once: the stars chosen now (a pointer release, select), the
    // favourite toggled (a tap, select).
    Q_INVOKABLE void submitStars(int units);
    Q_INVOKABLE void submitCurrent();
    Q_INVOKABLE void toggleFavorite();
    // The sheet closed: a pending save starts at once and runs on.
    void finishPending();

    // The saves themselves, awaited by tests.
    QCoro::Task<void> saveStars(double stars);
    QCoro::Task<void> saveFavorite(bool favorite);

Q_SIGNALS:
    void changed();

private:
    void scheduleSave();
    void setStatus(const QString &text, bool isError);
    QCoro::Task<bool> runSave(std::function<QCoro::Task<void>()> save);
    void showSaved();

    const i18n::Translations &m_texts;
    MediaItem m_item;
    std::shared_ptr<MediaServerClient> m_client;
    Callbacks m_callbacks;
    bool m_usesStars = false;
    bool m_usesFavorite = false;
    double m_stars = 0;
    bool m_favorite = false;
    bool m_busy = false;
    bool m_pending = false;
    QString m_statusText;
    bool m_statusIsError = false;
    ClockTimer m_autoSave;
    LifeGuard m_life;
};

// Shows the rating sheet of `item` over `context` (an adaptive sheet with a
// drag handle) and completes when it closes.
QCoro::Task<void> showRatingBottomSheet(QQuickItem *context, const i18n::Translations &texts, MediaItem item,
                                        std::shared_ptr<MediaServerClient> client,
                                        RatingBottomSheetState::Callbacks callbacks);

} // namespace zorvan
