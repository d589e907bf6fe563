/*
 * Picks which artwork path to show, finds a picture for it and publishes the result as one state.
 * Changes of input, timer ticks and finished file checks lead to refresh(), which takes
 * currentPath(), tries a local file, then showNetwork(), and ends in setShown(). A failure marks
 * the path as failed and runs refresh() again, so the choice moves on until a path works or none
 * is left. Tokens from m_life let a late load find out that it was replaced or that the object is
 * gone. Until componentComplete() the property setters store and notify but start no work.
 */
#include "app/widgets/artwork/cycling_media_backdrop.h"

#include "app/services/artwork/artwork_images.h"
#include "app/services/diagnostics/device_performance.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QTimer>

#include <cmath>

namespace zorvan {

namespace {

// The non-empty texts in first-seen order without repeats.
QStringList uniquePaths(const QStringList &paths, const QStringList &excluded = {})
{
    QStringList unique;
    for (const QString &path : paths)
        if (!path.isEmpty() && !unique.contains(path) && !excluded.contains(path))
            unique.append(path);
    return unique;
}

// The first path at (start + k) mod n, k from `first`, that has not failed; -1 when none.
int firstUsable(const QStringList &paths, const QSet<QString> &failed, int start, int first)
{
    // With `first` 1 the start itself is tried last: of 3 paths from index 2, k = 1, 2, 3 gives 0,
    // 1, 2. With `first` 0 the start is tried first. An empty list never enters the loop, so there
    // is no division by zero.
    const int n = int(paths.size());
    for (int k = first; k < n + first; ++k) {
        const int i = ((start + k) % n + n) % n;
        if (!failed.contains(paths[i]))
            return i;
    }
    return -1;
}

// Inactive counts as resumed: a window that merely lost the focus may still be visible.
bool resumedState(Qt::ApplicationState state)
{
    return state != Qt::ApplicationHidden && state != Qt::ApplicationSuspended;
}

// Returns whether the value changed, so that setters notify and refresh only on a real change.
template <typename T>
bool assign(T &member, const T &value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}

} // namespace

// The file check's callback passes false to refresh(), because asking for a new check on each
// finished one could repeat without end. Without a QGuiApplication m_appResumed keeps its default,
// true.
CyclingMediaBackdropState::CyclingMediaBackdropState(QObject *parent)
    : QObject(parent), m_localFile([this] { refresh(false); })
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_appResumed = resumedState(QGuiApplication::applicationState());
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { setAppResumed(resumedState(state)); });
    }
}

CyclingMediaBackdropState::~CyclingMediaBackdropState()
{
    m_life.end();
}

// Does once what the setters held back while QML assigned the initial properties. The path lists
// come first, because refresh() and the timer both read them.
void CyclingMediaBackdropState::componentComplete()
{
    m_complete = true;
    replacePaths();
    refresh();
    restartRotationTimer();
}

// This and the next two setters do not refresh; what they set is used from the next refresh() on.
void CyclingMediaBackdropState::setArtworkImages(ArtworkImages *images)
{
    m_images = images;
}
void CyclingMediaBackdropState::setClient(std::shared_ptr<const ArtworkUrlBuilder> client)
{
    m_client = std::move(client);
}
void CyclingMediaBackdropState::setLocalPathResolver(LocalPathResolver resolver)
{
    m_localResolver = std::move(resolver);
}

// A new key with the same paths still forgets failures and starts again at the first path.
void CyclingMediaBackdropState::setItemKey(const QString &value)
{
    if (assign(m_itemKey, value))
        pathsChanged();
}
void CyclingMediaBackdropState::setArtworkPaths(const QStringList &value)
{
    if (assign(m_artworkPaths, value))
        pathsChanged();
}
void CyclingMediaBackdropState::setFallbackPaths(const QStringList &value)
{
    if (assign(m_fallbackPaths, value))
        pathsChanged();
}
// Keeps the rotation position and the failed paths, as do the other source and size setters;
// replacePaths() is what resets them.
void CyclingMediaBackdropState::setServerId(const QString &value)
{
    if (assign(m_serverId, value)) {
        Q_EMIT sourcesChanged();
        if (m_complete)
            refresh();
    }
}
void CyclingMediaBackdropState::setLocalPaths(const QVariantMap &value)
{
    if (assign(m_localPaths, value)) {
        Q_EMIT sourcesChanged();
        if (m_complete)
            refresh();
    }
}
void CyclingMediaBackdropState::setAllowNetworkArtwork(bool value)
{
    if (assign(m_allowNetwork, value)) {
        Q_EMIT sourcesChanged();
        if (m_complete)
            refresh();
    }
}
void CyclingMediaBackdropState::setEnableRotation(bool value)
{
    if (assign(m_enableRotation, value)) {
        Q_EMIT rotationChanged();
        if (m_complete)
            restartRotationTimer();
    }
}
void CyclingMediaBackdropState::setLayoutWidth(qreal value)
{
    if (assign(m_width, value)) {
        Q_EMIT layoutSizeChanged();
        if (m_complete)
            refresh();
    }
}
void CyclingMediaBackdropState::setLayoutHeight(qreal value)
{
    if (assign(m_height, value)) {
        Q_EMIT layoutSizeChanged();
        if (m_complete)
            refresh();
    }
}
void CyclingMediaBackdropState::setTickersEnabled(bool value)
{
    if (assign(m_tickersEnabled, value)) {
        Q_EMIT rotationChanged();
        if (m_complete)
            restartRotationTimer();
    }
}
void CyclingMediaBackdropState::setAnimationsDisabled(bool value)
{
    if (assign(m_animationsDisabled, value)) {
        Q_EMIT rotationChanged();
        // fadeDuration depends on this flag and is notified through stateChanged.
        Q_EMIT stateChanged();
        if (m_complete)
            restartRotationTimer();
    }
}

// Coming back starts a full interval rather than resuming the rest of the old one.
void CyclingMediaBackdropState::setAppResumed(bool resumed)
{
    m_appResumed = resumed;
    if (resumed)
        restartRotationTimer();
    else
        m_timer.stop();
}

void CyclingMediaBackdropState::pathsChanged()
{
    Q_EMIT artworkChanged();
    if (!m_complete)
        return;
    replacePaths();
    refresh();
    restartRotationTimer();
}

void CyclingMediaBackdropState::replacePaths()
{
    // For artwork a, a, b and fallbacks b, c this gives a, b and c: a path already in the rotation
    // is not tried again as a fallback. Both indexes refer to these lists, so they are reset with
    // them.
    m_rotationPaths = uniquePaths(m_artworkPaths);
    m_fallbacks = uniquePaths(m_fallbackPaths, m_rotationPaths);
    m_failed.clear();
    m_reported.clear();
    m_rotationIndex = 0;
    m_fallbackIndex = 0;
}

// Worked out on each call, since the stored index may point at a failed path. Fallbacks get their
// turn only when the whole rotation has failed.
QString CyclingMediaBackdropState::currentPath() const
{
    if (!m_rotationPaths.isEmpty()) {
        const int i = firstUsable(m_rotationPaths, m_failed, m_rotationIndex, 0);
        if (i >= 0)
            return m_rotationPaths[i];
    }
    if (!m_fallbacks.isEmpty()) {
        const int j = firstUsable(m_fallbacks, m_failed, m_fallbackIndex, 0);
        if (j >= 0)
            return m_fallbacks[j];
    }
    return {};
}

int CyclingMediaBackdropState::usableRotationCount() const
{
    int usable = 0;
    for (const QString &path : m_rotationPaths)
        usable += m_failed.contains(path) ? 0 : 1;
    return usable;
}

// Fallback paths do not count here, so they never rotate.
bool CyclingMediaBackdropState::canRotate() const
{
    return m_enableRotation && m_appResumed && m_tickersEnabled && !m_animationsDisabled && usableRotationCount() > 1;
}

void CyclingMediaBackdropState::restartRotationTimer()
{
    m_timer.stop();
    if (canRotate())
        m_timer.start(rotationIntervalMs, [this] { handleRotationTimer(); });
}

void CyclingMediaBackdropState::handleRotationTimer()
{
    // Conditions may have changed since the timer was started.
    if (!canRotate())
        return;
    advanceRotation();
    restartRotationTimer();
}

void CyclingMediaBackdropState::advanceRotation()
{
    if (m_rotationPaths.isEmpty())
        return;
    const int next = firstUsable(m_rotationPaths, m_failed, m_rotationIndex, 1);
    // `next` equals the current index when it is the one usable path left.
    if (next >= 0 && next != m_rotationIndex) {
        m_rotationIndex = next;
        refresh();
    }
}

void CyclingMediaBackdropState::imageFailed(const QString &path)
{
    // Reported after the frame, and only while the element lives.
    const LifeGuard::Token life = m_life.token();
    // Deferring also keeps refresh() from re-entering itself: showNetwork() reports a missing
    // picture from inside it, and handleImageError() calls it again.
    QTimer::singleShot(0, this, [this, life, path] {
        if (life.alive())
            handleImageError(path);
    });
}

void CyclingMediaBackdropState::handleImageError(const QString &path)
{
    if (path.isEmpty() || m_failed.contains(path))
        return;
    // Inserted before the searches below, so that they pass over this path. If b of a, b, c fails,
    // the index becomes 2; if nothing usable is left it stays, and currentPath() turns to the
    // fallbacks.
    m_failed.insert(path);
    m_reported.remove(path);
    if (const qsizetype a = m_rotationPaths.indexOf(path); a >= 0) {
        const int next = firstUsable(m_rotationPaths, m_failed, int(a), 1);
        if (next >= 0)
            m_rotationIndex = next;
    }
    if (const qsizetype b = m_fallbacks.indexOf(path); b >= 0) {
        const int next = firstUsable(m_fallbacks, m_failed, int(b), 1);
        if (next >= 0)
            m_fallbackIndex = next;
    }
    refresh();
    restartRotationTimer();
}

void CyclingMediaBackdropState::reportMissingProvider(const QString &path)
{
    // m_reported covers the time between the report and its deferred handling, when further
    // refreshes may meet the same path; after that m_failed does.
    if (m_reported.contains(path) || m_failed.contains(path))
        return;
    m_reported.insert(path);
    imageFailed(path);
}

ArtworkImages *CyclingMediaBackdropState::images() const
{
    if (m_images)
        return m_images;
    return ArtworkImages::of(this);
}

QSizeF CyclingMediaBackdropState::logicalSize() const
{
    // Replaces each side on its own: a width of -1 and a height of 300 give 1920 × 300 with the
    // default screen size.
    const auto side = [](double value, double screen) { return std::isfinite(value) && value > 0 ? value : screen; };
    return {side(m_width, m_screenSize.width()), side(m_height, m_screenSize.height())};
}

std::optional<QString> CyclingMediaBackdropState::localPathFor(const QString &path) const
{
    // A resolver, once set, replaces the map entirely, even when it has no answer.
    if (m_localResolver)
        return m_localResolver(path);
    const QVariant local = m_localPaths.value(path);
    if (local.isValid() && !local.toString().isEmpty())
        return local.toString();
    return std::nullopt;
}

void CyclingMediaBackdropState::refresh(bool updateLocalFile)
{
    const QString path = currentPath();
    if (path.isEmpty()) {
        // Makes a running network load stale, so that its late result cannot replace what is shown
        // now.
        m_life.supersede();
        setShown(path, {}, false);
        return;
    }
    if (const std::optional<QString> local = localPathFor(path)) {
        // After a finished check the flag is false, and a new check starts only if the local path
        // has changed meanwhile.
        if (updateLocalFile || m_localFile.path() != *local)
            m_localFile.update(*local, true);
        switch (m_localFile.resolution()) {
        case LocalFileResolution::pending:
            m_life.supersede();
            setShown(path, m_source, true); // the old picture stays while the file is probed
            return;
        case LocalFileResolution::present: {
            m_life.supersede();
            setShown(path, QUrl::fromLocalFile(m_localFile.file()), false);
            return;
        }
        case LocalFileResolution::missing:
            // Falls through to the network for the same path.
            break;
        }
    }
    showNetwork(path);
}

void CyclingMediaBackdropState::showNetwork(const QString &path)
{
    ArtworkImages *services = images();
    const std::shared_ptr<const ArtworkUrlBuilder> client =
            m_client ? m_client : (services ? services->urlBuilder(m_serverId) : nullptr);
    const QSizeF size = logicalSize();
    const double ratio = services ? services->effectiveDevicePixelRatio(qobject_cast<QQuickItem *>(parent())) : 1.0;
    const ImageDisplayBudget budget = services ? services->budget() : ImageDisplayBudget{};
    const QString url = m_allowNetwork && services ? media_image_helper::getOptimizedImageUrl(
                                client.get(), path, ratio, size.height(), size.width(), ImageType::art, budget)
                                                   : QString();
    // Also reached when the network is not allowed or there is no image service. The path is then
    // treated as failed, so the next one gets its turn. Past this point `services` is not null,
    // since a URL is made only with it.
    if (url.isEmpty()) {
        m_life.supersede();
        reportMissingProvider(path);
        return;
    }
    const ImageSize decode = media_image_helper::getMemCacheDimensions(
            std::round(size.height() * ratio), std::round(size.width() * ratio), ImageType::art, budget);
    // The same picture at the same decode size is already loading or shown. A resize that changes
    // the decode size goes on to a new request.
    if (url == m_loadingUrl && decode == m_decode)
        return;
    m_decode = decode;
    m_loadingUrl = url;
    // Begun even for a picture in memory, so that an older load still running becomes stale. Until
    // a load ends, the previous picture stays, because setShown() is not called before then.
    const LifeGuard::Token request = m_life.begin();
    if (services->inMemory(url, decode)) {
        setShown(path, ArtworkImages::providerUrl(url), false);
        return;
    }
    runDetached(load(path, url, decode, request), QStringLiteral("Backdrop load failed"));
}

// The arguments are taken by value because they must outlive the caller while the load is
// suspended. `services` is a QPointer because the service may be destroyed in that time.
QCoro::Task<void> CyclingMediaBackdropState::load(QString path, QString url, ImageSize decode, LifeGuard::Token request)
{
    QPointer<ArtworkImages> services = images();
    std::exception_ptr failure;
    try {
        co_await services->load(url, decode);
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure log outlives the backdrop: a failure is kept even when the
    // request is no longer current.
    const bool current = request.alive();
    if (failure && services)
        services->failureLog().record(errorText(failure));
    // Members must not be touched before this check, as the object itself may be gone.
    if (!current)
        co_return;
    if (!failure) {
        setShown(path, ArtworkImages::providerUrl(url), false);
        co_return;
    }
    // Forgets the failed URL, so that a later request for it is not skipped as already loading.
    m_loadingUrl.clear();
    handleImageError(path);
}

void CyclingMediaBackdropState::setShown(const QString &path, QUrl source, bool pending)
{
    // m_loadingUrl survives only while it belongs to the shown source. After a switch to a local
    // file or to no picture it is cleared, otherwise showNetwork() would skip a return to the same
    // URL.
    if (source != ArtworkImages::providerUrl(m_loadingUrl))
        m_loadingUrl.clear();
    if (path == m_shownPath && source == m_source && pending == m_pending)
        return;
    m_shownPath = path;
    m_source = std::move(source);
    m_pending = pending;
    Q_EMIT stateChanged();
}

int CyclingMediaBackdropState::fadeDuration() const
{
    if (m_animationsDisabled)
        return 0;
    // Without the image service the full 280 ms applies; with it, the performance settings may
    // change the duration.
    ArtworkImages *services = images();
    return services ? services->performance().reducedDuration(crossfadeMs) : crossfadeMs;
}

} // namespace zorvan
