#include "app/widgets/sheets/rating_bottom_sheet.h"

#include "app/i18n/translations.h"
#include "app/media/media_server_client.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/media_parts/item_actions_log.h"
#include "app/widgets/sheets/overlay_sheet.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

QString backendLabel(MediaBackend backend)
{
    switch (backend) {
    case MediaBackend::jellyfin:
        return QStringLiteral("Jellyfin");
    case MediaBackend::emby:
        return QStringLiteral("Emby");
    case MediaBackend::plex:
        break;
    }
    return QStringLiteral("Plex");
}

} // namespace

RatingBottomSheetState::RatingBottomSheetState(const i18n::Translations &texts, MediaItem item,
                                               std::shared_ptr<MediaServerClient> client, Callbacks callbacks,
                                               QObject *parent)
    : QObject(parent),
      m_texts(texts),
      m_item(std::move(item)),
      m_client(std::move(client)),
      m_callbacks(std::move(callbacks))
{
    if (m_client) {
        const ServerCapabilities capabilities = m_client->capabilities();
        m_usesStars = capabilities.supportsRating;
        m_usesFavorite = !m_usesStars && capabilities.supportsFavorites;
    }
    const double rating = m_item.userRating().value_or(0);
    m_stars = rating > 0 ? std::clamp(rating, 0.0, 10.0) / 2 : 0;
    m_favorite = m_item.isFavorite().value_or(false);
}

RatingBottomSheetState::~RatingBottomSheetState()
{
    m_life.end();
}

QString RatingBottomSheetState::title() const
{
    return m_texts.rateSheet()->title();
}

QString RatingBottomSheetState::serverTitle() const
{
    return m_texts.rateSheet()->server();
}

QString RatingBottomSheetState::serverSubtitle() const
{
    if (!m_client)
        return {};
    QString name = m_client->serverName();
    if (name.isEmpty())
        name = m_item.serverName().value_or(QString());
    if (name.isEmpty())
        name = m_texts.common()->unknown();
    return backendLabel(m_client->backend()) + QStringLiteral(" - ") + name;
}

int RatingBottomSheetState::starUnits() const
{
    return std::clamp(int(std::lround(m_stars * 2)), 0, 10);
}

QString RatingBottomSheetState::favoriteLabel() const
{
    return m_favorite ? m_texts.rateSheet()->favorited() : m_texts.rateSheet()->favorite();
}

QString RatingBottomSheetState::noServicesText() const
{
    return m_texts.rateSheet()->noConnectedServices();
}

void RatingBottomSheetState::setStatus(const QString &text, bool isError)
{
    m_statusText = text;
    m_statusIsError = isError;
}

void RatingBottomSheetState::scheduleSave()
{
    m_pending = true;
    QPointer<RatingBottomSheetState> self(this);
    m_autoSave.start(kAutoSaveDelayMs, [self] {
        if (!self)
            return;
        self->m_pending = false;
        self->submitCurrent();
    });
}

void RatingBottomSheetState::setStarUnits(int units)
{
    if (!showsServerRow() || !m_usesStars || m_busy)
        return;
    units = std::clamp(units, 0, 10);
    if (units == starUnits())
        return;
    m_stars = units / 2.0;
    setStatus({}, false);
    scheduleSave();
    Q_EMIT changed();
}

void RatingBottomSheetState::stepStars(int delta)
{
    setStarUnits(starUnits() + delta);
}

void RatingBottomSheetState::setFavorite(bool favorite)
{
    if (!showsServerRow() || m_usesStars || m_busy || favorite == m_favorite)
        return;
    m_favorite = favorite;
    setStatus({}, false);
    scheduleSave();
    Q_EMIT changed();
}

void RatingBottomSheetState::submitStars(int units)
{
    if (!showsServerRow() || !m_usesStars || m_busy)
        return;
    m_autoSave.stop();
    m_pending = false;
    runDetached(saveStars(std::clamp(units, 0, 10) / 2.0), QStringLiteral("Saving the rating failed"));
}

void RatingBottomSheetState::submitCurrent()
{
    if (!showsServerRow() || m_busy)
        return;
    m_autoSave.stop();
    m_pending = false;
    if (m_usesStars)
        runDetached(saveStars(m_stars), QStringLiteral("Saving the rating failed"));
    else
        runDetached(saveFavorite(m_favorite), QStringLiteral("Saving the favourite failed"));
}

void RatingBottomSheetState::toggleFavorite()
{
    if (!showsServerRow() || m_usesStars || m_busy)
        return;
    m_autoSave.stop();
    m_pending = false;
    runDetached(saveFavorite(!m_favorite), QStringLiteral("Saving the favourite failed"));
}

void RatingBottomSheetState::finishPending()
{
    if (!m_pending)
        return;
    m_autoSave.stop();
    m_pending = false;
    submitCurrent();
}

// One save to the server: the sheet is busy while it runs, and a failure
// shows "Couldn't update rating" in the row and as an error. True when the
// server took it; the sheet may have gone meanwhile either way.
QCoro::Task<bool> RatingBottomSheetState::runSave(std::function<QCoro::Task<void>()> save)
{
    const LifeGuard::Token life = m_life.token();
    m_busy = true;
    setStatus({}, false);
    Q_EMIT changed();
    try {
        co_await save();
    } catch (...) {
        appLogger(lcItemActions())
                .warning(QStringLiteral("Failed to update rating"), errorText(std::current_exception()));
        if (!life.alive())
            co_return false;
        m_busy = false;
        setStatus(m_texts.errors()->failedToRate(), true);
        Q_EMIT changed();
        if (m_callbacks.showError)
            m_callbacks.showError(m_texts.errors()->failedToRate());
        co_return false;
    }
    co_return true;
}

void RatingBottomSheetState::showSaved()
{
    m_busy = false;
    setStatus(m_texts.rateSheet()->saved(), false);
    Q_EMIT changed();
}

QCoro::Task<void> RatingBottomSheetState::saveStars(double stars)
{
    const LifeGuard::Token life = m_life.token();
    const std::shared_ptr<MediaServerClient> client = m_client;
    const std::function<void(double)> onChanged = m_callbacks.onRatingChanged;
    const double rating = stars > 0 ? stars * 2 : 0;
    const MediaItem item = m_item;
    // -1 clears the server's rating.
    std::function<QCoro::Task<void>()> save = [client, item, rating] {
        return client->rate(item, rating > 0 ? rating : -1);
    };
    const bool saved = co_await runSave(std::move(save));
    if (!saved)
        co_return;
    // The server took it: the item's host hears of it even when the sheet has gone.
    if (onChanged)
        onChanged(rating);
    if (!life.alive())
        co_return;
    m_stars = rating / 2;
    showSaved();
}

QCoro::Task<void> RatingBottomSheetState::saveFavorite(bool favorite)
{
    const LifeGuard::Token life = m_life.token();
    const std::shared_ptr<MediaServerClient> client = m_client;
    const std::function<void(bool)> onChanged = m_callbacks.onFavoriteChanged;
    const MediaItem item = m_item;
    std::function<QCoro::Task<void>()> save = [client, item, favorite] { return client->setFavorite(item, favorite); };
    const bool saved = co_await runSave(std::move(save));
    if (!saved)
        co_return;
    if (onChanged)
        onChanged(favorite);
    if (!life.alive())
        co_return;
    m_favorite = favorite;
    showSaved();
}

QCoro::Task<void> showRatingBottomSheet(QQuickItem *context, const i18n::Translations &texts, MediaItem item,
                                        std::shared_ptr<MediaServerClient> client,
                                        RatingBottomSheetState::Callbacks callbacks)
{
    if (!context || !qmlEngine(context))
        throw StateError(QStringLiteral("The rating sheet's caller is not part of a QML scene"));
    auto sheet =
            std::make_shared<RatingBottomSheetState>(texts, std::move(item), std::move(client), std::move(callbacks));
    QQmlEngine::setObjectOwnership(sheet.get(), QQmlEngine::CppOwnership);
    const QVariantMap properties{{QStringLiteral("sheet"), QVariant::fromValue<QObject *>(sheet.get())}};
    const AdaptiveSheetOptions options{.isScrollControlled = true, .showDragHandle = true};
    co_await OverlaySheetController::showAdaptivePage(
            context, widgetsFile(QStringLiteral("sheets/RatingBottomSheet.qml")), properties, options);
    // A change not yet saved is saved now; the state lives until its save ends.
    sheet->finishPending();
    if (sheet->busy()) {
        const std::shared_ptr<RatingBottomSheetState> held = sheet;
        auto *keeper = new QObject;
        QObject::connect(held.get(), &RatingBottomSheetState::changed, keeper, [held, keeper] {
            if (!held->busy())
                keeper->deleteLater();
        });
    }
}

} // namespace zorvan
