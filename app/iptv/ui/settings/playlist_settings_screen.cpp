/*
 * Backs the settings page of one playlist: its facts, guide sources, time offset, Xtream account,
 * reloads and deletion. start() waits for the service and then opens a live query for the guide
 * sources and a progress stream for loads, while takePlaylists() keeps m_playlist in step with the
 * controller. Simple changes go through send(), which leaves failures to the log; adding a guide
 * and deleting wait for the engine and show its refusal. Requests that need m_service do nothing
 * until start() has set it. m_life covers the waits of the screen, and m_accountLoads those of the
 * account.
 */
#include "app/iptv/ui/settings/playlist_settings_screen.h"

#include "app/i18n/translations.h"
#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/iptv/store/engine/iptv_live_query.h"
#include "app/iptv/store/engine/iptv_refresh_streams.h"
#include "app/iptv/store/engine/iptv_service.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/iptv/ui/iptv_ui_log.h"
#include "app/iptv/ui/settings/playlist_texts.h"
#include "app/iptv/ui/widgets/iptv_copy.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/snack_bar.h"

#include <QDateTime>
#include <QLocale>
#include <QVariantMap>

namespace zorvan {

namespace {

// In minutes: offsets run from 12 hours back to 12 hours ahead in half-hour steps. The list of
// choices and the check in setOffset() both use these two values.
constexpr int kOffsetLimit = 720;
constexpr int kOffsetStep = 30;

// Lets the stream of a refresh started here go: its load runs on in the
// engine, and the progress stream shows it.
void startRefresh(IptvService &service, const QString &playlistId, bool includeChannels)
{
    std::unique_ptr<IptvRefreshStream> stream = service.refresh(playlistId, includeChannels);
    // Nobody holds the stream after this, so it deletes itself once the load has finished. Letting
    // the unique_ptr destroy it here would end it at the close of this function.
    IptvRefreshStream *held = stream.release();
    QObject::connect(held, &IptvRefreshStream::finished, held, &QObject::deleteLater);
}

// Whether the engine holds `playlistId` as an Xtream Codes playlist; a
// failed read counts as no.
QCoro::Task<bool> isXtreamPlaylist(IptvService *service, QString playlistId)
{
    std::optional<Playlist> stored;
    try {
        stored = co_await service->playlist(playlistId);
    } catch (...) {
        appLogger(lcIptvUi())
                .debug(QStringLiteral("IPTV: the playlist was not read"), errorText(std::current_exception()));
    }
    // A playlist that is not stored counts as no, just like a failed read.
    co_return stored.has_value() && stored->kind == PlaylistKind::xtream;
}

// The playlist's Xtream account, or none when it cannot be had.
QCoro::Task<std::optional<XtreamAccount>> accountOf(IptvService *service, QString playlistId)
{
    std::optional<XtreamAccount> account;
    try {
        account = co_await service->xtreamAccount(playlistId);
    } catch (...) {
        appLogger(lcIptvUi()).debug(QStringLiteral("IPTV: no account details"), errorText(std::current_exception()));
    }
    co_return account;
}

// An unknown count shows as a dash, so it cannot be mistaken for zero.
QString countOrDash(const std::optional<qint64> &count)
{
    return count ? QString::number(*count) : QStringLiteral("–");
}

} // namespace

// Labels and statuses are worked out once per change and kept parallel to m_sources. The ages in
// the statuses therefore stand still until the next list arrives.
void GuideSourceRows::setSources(const i18n::Translations &texts, QList<EpgSource> sources, qint64 now)
{
    beginResetModel();
    m_sources = std::move(sources);
    // Reads m_sources, as the parameter has been moved from. The labels are made from the whole
    // list at once, not row by row.
    m_labels = guideSourceLabels(texts, m_sources);
    m_statuses.clear();
    for (const EpgSource &source : std::as_const(m_sources))
        m_statuses.append(guideSourceStatus(texts, source, now));
    endResetModel();
}

int GuideSourceRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_sources.size());
}

QVariant GuideSourceRows::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const EpgSource &source = m_sources.at(index.row());
    switch (role) {
    case IdRole:
        return source.id;
    case LabelRole:
        return m_labels.at(index.row());
    case StatusRole:
        return m_statuses.at(index.row());
    case EnabledRole:
        return source.enabled;
    case RemovableRole:
        // The provider's own guide cannot be removed; removeSource() holds to the same rule.
        return !source.isProvider;
    default:
        return {};
    }
}

QHash<int, QByteArray> GuideSourceRows::roleNames() const
{
    return {{IdRole, "sourceId"},
            {LabelRole, "label"},
            {StatusRole, "status"},
            {EnabledRole, "sourceEnabled"},
            {RemovableRole, "removable"}};
}

// The texts come as a function, so a label is made with those in force when it is read, not when
// the list was built.
GuideOffsetChoices::GuideOffsetChoices(std::function<const i18n::Translations &()> texts, QObject *parent)
    : QAbstractListModel(parent), m_texts(std::move(texts))
{}

int GuideOffsetChoices::rowCount(const QModelIndex &parent) const
{
    // Both ends count, hence the extra one: 2 * 720 / 30 + 1 gives 49 rows.
    return parent.isValid() ? 0 : 2 * kOffsetLimit / kOffsetStep + 1;
}

QVariant GuideOffsetChoices::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Row 0 is -720, row 24 is 0 and row 48 is 720.
    const int minutes = -kOffsetLimit + index.row() * kOffsetStep;
    switch (role) {
    case MinutesRole:
        return minutes;
    case LabelRole:
        return offsetLabel(m_texts(), minutes);
    default:
        return {};
    }
}

QHash<int, QByteArray> GuideOffsetChoices::roleNames() const
{
    return {{MinutesRole, "minutes"}, {LabelRole, "label"}};
}

PlaylistSettingsScreenState::PlaylistSettingsScreenState(IptvController &controller, QString playlistId,
                                                         QObject *parent)
    : QObject(parent),
      m_controller(&controller),
      m_playlistId(std::move(playlistId)),
      m_sources(new GuideSourceRows(this)),
      m_offsetChoices(new GuideOffsetChoices([this]() -> const i18n::Translations & { return texts(); }, this))
{
    connect(&controller, &IptvController::playlistsChanged, this, &PlaylistSettingsScreenState::takePlaylists);
    // Fills the playlist's facts from what the controller already holds, before start() has a
    // service.
    takePlaylists();
    runDetached(start(), QStringLiteral("IPTV: the playlist settings could not start"));
}

PlaylistSettingsScreenState::~PlaylistSettingsScreenState()
{
    m_life.end();
    m_accountLoads.end();
}

// When the playlist is no longer listed, m_playlist becomes empty and the getters fall back to
// empty texts, 0 or -1. The signals are sent at every change of the controller's list, whether or
// not this playlist differs.
void PlaylistSettingsScreenState::takePlaylists()
{
    std::optional<Playlist> found;
    if (m_controller) {
        for (const Playlist &playlist : m_controller->playlists()) {
            if (playlist.id == m_playlistId)
                found = playlist;
        }
    }
    m_playlist = std::move(found);
    Q_EMIT playlistChanged();
    Q_EMIT contentsChanged();
    Q_EMIT playlistSettingsChanged();
}

QCoro::Task<void> PlaylistSettingsScreenState::start()
{
    if (!m_controller)
        co_return;
    IptvService *service = co_await m_life.guard(m_controller->service());
    m_service = service;
    m_sourcesQuery = service->epgSources(m_playlistId);
    IptvLiveQuery<QList<EpgSource>> *query = m_sourcesQuery.get();
    auto takeSources = [this, query] {
        // The query may have no value yet; the rows then stay as they are instead of being
        // emptied.
        if (query->current())
            m_sources->setSources(texts(), *query->current(), appClock().nowMs());
    };
    connect(query, &IptvLiveQueryBase::valueChanged, this, takeSources);
    // Called once by hand, because a value that was there before the connection sends no signal
    // for it.
    takeSources();
    m_progressStream = service->refreshProgress(m_playlistId);
    IptvRefreshProgressStream *progress = m_progressStream.get();
    auto takeProgress = [this, progress] {
        m_progress = progress->progress();
        Q_EMIT progressChanged();
    };
    connect(progress, &IptvRefreshProgressStream::progressChanged, this, takeProgress);
    // Without a load there is nothing to take over, and m_progress stays empty, which leaves the
    // plain reload title.
    if (progress->progress())
        takeProgress();
    // Asks the engine rather than m_playlist, which is empty if the controller's list did not hold
    // the playlist. The streams are set up before this wait, so they do not depend on its outcome.
    const bool xtream = co_await m_life.guard(isXtreamPlaylist(service, m_playlistId));
    if (xtream)
        runDetached(loadAccount(), QStringLiteral("IPTV: loading the account failed"));
}

QCoro::Task<void> PlaylistSettingsScreenState::loadAccount()
{
    IptvService *service = m_service;
    if (!service)
        co_return;
    const LifeGuard::Token load = m_accountLoads.begin();
    m_accountLoading = true;
    // The error goes but an account already loaded stays, so accountView() keeps showing it during
    // a retry.
    m_accountError.reset();
    Q_EMIT accountChanged();
    std::optional<XtreamAccount> account = co_await load.guard(accountOf(service, m_playlistId));
    // A load whose token has ended writes nothing, not even the loading flag.
    if (!load.alive())
        co_return;
    if (account)
        m_account = std::move(account);
    else
        m_accountError = texts().iptv()->accountFailed();
    m_accountLoading = false;
    Q_EMIT accountChanged();
}

const i18n::Translations &PlaylistSettingsScreenState::texts() const
{
    return iptvTexts(m_controller);
}

QString PlaylistSettingsScreenState::name() const
{
    return m_playlist ? m_playlist->name : QString();
}

bool PlaylistSettingsScreenState::isXtream() const
{
    return m_playlist && m_playlist->kind == PlaylistKind::xtream;
}

QString PlaylistSettingsScreenState::typeText() const
{
    return m_playlist ? playlistKindText(texts(), m_playlist->kind) : QString();
}

QString PlaylistSettingsScreenState::host() const
{
    return m_playlist ? m_playlist->host : QString();
}

QString PlaylistSettingsScreenState::channelsText() const
{
    return m_playlist ? groupedCount(m_playlist->channelCount) : QString();
}

QString PlaylistSettingsScreenState::categoriesText() const
{
    return m_playlist ? groupedCount(m_playlist->categoryCount) : QString();
}

QString PlaylistSettingsScreenState::lastUpdatedText() const
{
    // The age is counted at the moment of reading; it does not move by itself while the page is
    // open.
    return m_playlist ? relativeAge(texts(), m_playlist->lastRefreshedAt, appClock().nowMs()) : QString();
}

QString PlaylistSettingsScreenState::lastErrorText() const
{
    // Soft errors are given out here too; lastErrorSoft() lets the view tell them apart.
    return m_playlist && m_playlist->lastError ? shownError(texts(), *m_playlist->lastError) : QString();
}

bool PlaylistSettingsScreenState::lastErrorSoft() const
{
    return m_playlist && m_playlist->lastError && isSoft(*m_playlist->lastError);
}

QString PlaylistSettingsScreenState::autoRefreshText() const
{
    return m_playlist ? zorvan::autoRefreshText(texts(), m_playlist->autoRefresh) : QString();
}

int PlaylistSettingsScreenState::autoRefreshIndex() const
{
    // The enum's value doubles as the row in autoRefreshChoices(); -1 means that no row is chosen.
    return m_playlist ? int(m_playlist->autoRefresh) : -1;
}

QString PlaylistSettingsScreenState::offsetText() const
{
    return m_playlist ? offsetLabel(texts(), m_playlist->epgOffsetMinutes) : QString();
}

int PlaylistSettingsScreenState::offsetMinutes() const
{
    return m_playlist ? m_playlist->epgOffsetMinutes : 0;
}

QString PlaylistSettingsScreenState::deleteQuestion() const
{
    return texts().iptv()->deleteQuestion({.name = name()});
}

PlaylistSettingsScreenState::AccountView PlaylistSettingsScreenState::accountView() const
{
    // The order decides. Loading shows only while there is no account yet, so a retry does not
    // hide one. An error wins over an older account, so a failed retry shows as failed although
    // m_account is still set.
    if (m_accountLoading && !m_account)
        return AccountView::loading;
    if (m_accountError)
        return AccountView::failed;
    if (m_account)
        return AccountView::shown;
    return AccountView::none;
}

QString PlaylistSettingsScreenState::accountStatus() const
{
    return m_account ? m_account->status : QString();
}

QString PlaylistSettingsScreenState::accountConnections() const
{
    if (!m_account)
        return QString();
    // Example: one active connection with an unknown maximum gives "1/–".
    return countOrDash(m_account->activeConnections) + QStringLiteral("/") + countOrDash(m_account->maxConnections);
}

QString PlaylistSettingsScreenState::accountExpiry() const
{
    if (!m_account)
        return QString();
    // An account without an expiry date is shown as unlimited, not as unknown.
    if (!m_account->expiresAtMs)
        return texts().iptv()->unlimited();
    // The day is the user's local one: an expiry at 23:30 UTC shows as the next day in a zone two
    // hours ahead.
    const QDate date = QDateTime::fromMSecsSinceEpoch(*m_account->expiresAtMs).toLocalTime().date();
    return QLocale().toString(date, QStringLiteral("MMM d, yyyy"));
}

QString PlaylistSettingsScreenState::accountTrial() const
{
    if (!m_account)
        return QString();
    return m_account->isTrial ? texts().common()->yes() : texts().common()->no();
}

QString PlaylistSettingsScreenState::reloadTitle() const
{
    // While a load runs, the reload row's title tells where it stands.
    return m_progress ? IptvCopy::refreshProgress(texts(), *m_progress) : texts().iptv()->reload();
}

QString PlaylistSettingsScreenState::deleteText() const
{
    return m_deleting ? texts().iptv()->deleting() : texts().iptv()->deletePlaylist();
}

QStringList PlaylistSettingsScreenState::autoRefreshChoices() const
{
    QStringList choices;
    // The order has to follow the enum's values, because the chosen row comes back to
    // setAutoRefresh() as a number and is cast to the enum.
    for (AutoRefresh value : {AutoRefresh::off, AutoRefresh::h6, AutoRefresh::h12, AutoRefresh::h24})
        choices.append(zorvan::autoRefreshText(texts(), value));
    return choices;
}

void PlaylistSettingsScreenState::showError(const QString &message)
{
    // The signal goes out in any case; the snack bar needs a view to appear in.
    Q_EMIT errorShown(message);
    if (m_view)
        showErrorSnackBar(m_view, message);
}

// The request is called at once and destroyed when this returns, while its task may still be
// running. A lambda passed here must therefore return the engine's task and not be a coroutine
// itself, or its captures would be gone at the first resumption.
void PlaylistSettingsScreenState::send(const QString &what, std::function<QCoro::Task<void>(IptvService &)> request)
{
    if (!m_service)
        return;
    // Fire-and-forget engine work: a failure reaches the log only.
    runDetached(request(*m_service), QStringLiteral("IPTV: ") + what + QStringLiteral(" failed"));
}

void PlaylistSettingsScreenState::reload()
{
    // Does nothing while the screen is busy, so a second tap does not start another load.
    if (m_service && !isBusy())
        startRefresh(*m_service, m_playlistId, true);
}

void PlaylistSettingsScreenState::reloadGuide()
{
    // The same load without the channels.
    if (m_service && !isBusy())
        startRefresh(*m_service, m_playlistId, false);
}

void PlaylistSettingsScreenState::retryAccount()
{
    runDetached(loadAccount(), QStringLiteral("IPTV: loading the account failed"));
}

void PlaylistSettingsScreenState::setSourceEnabled(const QString &sourceId, bool enabled)
{
    send(QStringLiteral("switching a guide"),
         [sourceId, enabled](IptvService &service) { return service.setEpgSourceEnabled(sourceId, enabled); });
}

void PlaylistSettingsScreenState::removeSource(const QString &sourceId)
{
    // The id is looked up among the rows shown, so one that is unknown or belongs to the
    // provider's guide is ignored.
    for (const EpgSource &source : m_sources->sources()) {
        if (source.id == sourceId && !source.isProvider) {
            send(QStringLiteral("removing a guide"),
                 [sourceId](IptvService &service) { return service.removeEpgSource(sourceId); });
            return;
        }
    }
}

void PlaylistSettingsScreenState::addGuide(const QString &url)
{
    const QString trimmed = url.trimmed();
    // A blank address is dropped without a message, as is a request made before the service is
    // there.
    if (trimmed.isEmpty() || !m_service)
        return;
    runDetached(addedGuide(trimmed), QStringLiteral("IPTV: adding a guide failed"));
}

QCoro::Task<void> PlaylistSettingsScreenState::addedGuide(QString url)
{
    IptvService *service = m_service;
    const LifeGuard::Token life = m_life.token();
    // The engine can say no in two ways, by returning a failure or by throwing; both end up as one
    // text for the user.
    std::optional<QString> refused;
    try {
        const std::optional<IptvFailure> failure = co_await life.guard(service->addEpgSource(m_playlistId, url));
        if (failure)
            refused = failure->text(*texts().iptv());
    } catch (...) {
        refused = iptv::requestFailureText(*texts().iptv(), std::current_exception());
    }
    // Success shows nothing here, and showError() must not be reached once the screen is gone.
    if (life.alive() && refused)
        showError(*refused);
}

void PlaylistSettingsScreenState::setAutoRefresh(int index)
{
    // The range is checked before the cast, since casting an int to an enum does not check that
    // such a value exists.
    if (index < 0 || index > int(AutoRefresh::h24))
        return;
    const auto value = AutoRefresh(index);
    // Copied so that the lambda does not depend on this object.
    const QString id = m_playlistId;
    send(QStringLiteral("setting the auto-refresh"),
         [id, value](IptvService &service) { return service.setAutoRefresh(id, value); });
}

void PlaylistSettingsScreenState::setOffset(int minutes)
{
    // Takes just the values that GuideOffsetChoices offers: 45 is refused as 45 % 30 is 15, while
    // -90 passes because the remainder is 0 for negative multiples too.
    if (minutes < -kOffsetLimit || minutes > kOffsetLimit || minutes % kOffsetStep != 0)
        return;
    const QString id = m_playlistId;
    send(QStringLiteral("setting the guide offset"),
         [id, minutes](IptvService &service) { return service.setEpgOffset(id, minutes); });
}

void PlaylistSettingsScreenState::confirmDelete()
{
    // The question needs a view to open on, and is not asked while a deletion is running.
    if (!m_deleting && m_view)
        runDetached(askToDelete(), QStringLiteral("IPTV: the delete question failed"));
}

QCoro::Task<void> PlaylistSettingsScreenState::askToDelete()
{
    const i18n::Translations &all = texts();
    // The texts are copied into the map before the wait, so the reference to the translations is
    // not used after it.
    const QVariantMap properties{
            {QStringLiteral("title"), deleteQuestion()},
            {QStringLiteral("message"), all.iptv()->deleteMessage()},
            {QStringLiteral("confirmText"), all.common()->delete_()},
            {QStringLiteral("cancelText"), all.common()->cancel()},
            {QStringLiteral("isDestructive"), true},
    };
    const QVariant answer = co_await m_life.guard(
            showScopedDialog(m_view, widgetsFile(QStringLiteral("dialogs/ConfirmDialog.qml")), properties));
    // Only an explicit true deletes. A dialog closed without an answer gives a value of another
    // type, which is read as no.
    if (answer.typeId() == QMetaType::Bool && answer.toBool())
        co_await m_life.guard(deleted());
}

void PlaylistSettingsScreenState::openAddGuide()
{
    if (m_view)
        runDetached(askForGuide(), QStringLiteral("IPTV: the add-guide dialog failed"));
}

QCoro::Task<void> PlaylistSettingsScreenState::askForGuide()
{
    const QVariant answer = co_await m_life.guard(
            showScopedDialog(m_view, QUrl(QStringLiteral("qrc:/Zorvan/iptv/ui/settings/AddGuideDialog.qml"))));
    // An answer that is not a string means no address was given; addGuide() trims the rest and
    // drops blank ones.
    if (answer.typeId() == QMetaType::QString)
        addGuide(answer.toString());
}

void PlaylistSettingsScreenState::deletePlaylist()
{
    // Saves starting a task for nothing; the check that counts is in deleted(), which
    // askToDelete() reaches directly.
    if (m_deleting)
        return;
    runDetached(deleted(), QStringLiteral("IPTV: deleting the playlist failed"));
}

QCoro::Task<void> PlaylistSettingsScreenState::deleted()
{
    // Asked again here because a deletion may have started while the question was open.
    if (m_deleting)
        co_return;
    // Set before the first wait, so a second request made in the meantime stops at the check
    // above.
    m_deleting = true;
    Q_EMIT deletingChanged();
    const LifeGuard::Token life = m_life.token();
    std::exception_ptr failure;
    try {
        if (!m_controller)
            throw StateError(QStringLiteral("Live TV stopped"));
        IptvService *service = co_await life.guard(m_controller->service());
        co_await life.guard(service->deletePlaylist(m_playlistId));
    } catch (...) {
        // Kept for after the check below, since the screen's members must not be touched if it
        // went away during the wait.
        failure = std::current_exception();
    }
    if (!life.alive())
        co_return;
    // On success m_deleting stays true, so no second deletion can start while the screen is
    // closing.
    if (!failure) {
        Q_EMIT closeRequested();
        co_return;
    }
    appLogger(lcIptvUi()).warning(QStringLiteral("IPTV: the playlist was not deleted"), errorText(failure));
    // Cleared after a failure so the user can try again.
    m_deleting = false;
    Q_EMIT deletingChanged();
    showError(iptv::requestFailureText(*texts().iptv(), failure));
}

} // namespace zorvan
