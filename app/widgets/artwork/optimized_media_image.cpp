/*
 * Decides what an artwork element shows and publishes it as a status, a source URL, a decode size
 * and a fade flag. Setters store an input and, once the element is complete, lead to refresh(),
 * which has the local file looked up and then lets showResolution() choose between the file, a
 * network picture and the fallback. Each outcome is published through setState(), which emits the
 * state signal. Network loads run later as a coroutine and carry a token from m_life; a newer
 * decision makes that token stale, so a late result cannot overwrite it.
 */
#include "app/widgets/artwork/optimized_media_image.h"

#include "app/services/artwork/artwork_images.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>

namespace zorvan {

// The parent may still be null at this point, so componentComplete() looks again unless setItem()
// has named an item by then.
OptimizedMediaImageState::OptimizedMediaImageState(QObject *parent)
    : QObject(parent), m_item(parent), m_localFile([this] { showResolution(); })
{}

OptimizedMediaImageState::~OptimizedMediaImageState()
{
    // A load suspended in services->load() can outlive this object. It asks its token before
    // touching a member again, so the token must be dead before the members go.
    m_life.end();
}

void OptimizedMediaImageState::componentComplete()
{
    // Until this is set, setters only store their values. Setting path, type and size one after
    // another therefore starts no file check or load for a half-filled element.
    m_complete = true;
    if (!m_item)
        m_item = parent();
    refresh();
}

void OptimizedMediaImageState::setClient(std::shared_ptr<const ArtworkUrlBuilder> client)
{
    // Unlike the property setters there is no comparison with the old value: each call refreshes.
    // A client set here takes precedence over the one found by server id in showNetwork().
    m_client = std::move(client);
    inputChanged();
}

void OptimizedMediaImageState::setArtworkImages(ArtworkImages *images)
{
    // Not owned. Null, or services destroyed later, makes images() fall back to the ones found
    // through this object.
    m_images = images;
    inputChanged();
}

void OptimizedMediaImageState::setServerId(const QString &value)
{
    setInput(m_serverId, value, &OptimizedMediaImageState::pictureChanged);
}
void OptimizedMediaImageState::setImagePath(const QString &value)
{
    setInput(m_imagePath, value, &OptimizedMediaImageState::pictureChanged);
}
void OptimizedMediaImageState::setLocalFilePath(const QString &value)
{
    setInput(m_localFilePath, value, &OptimizedMediaImageState::pictureChanged);
}
void OptimizedMediaImageState::setImageType(ImageType value)
{
    setInput(m_imageType, value, &OptimizedMediaImageState::pictureChanged);
}
void OptimizedMediaImageState::setLayoutWidth(qreal value)
{
    // The stored value may be unusable, such as the initial -1; it is replaced by a default only
    // when a picture is chosen, so the getter still returns what was set.
    setInput(m_layoutWidth, value, &OptimizedMediaImageState::layoutSizeChanged);
}
void OptimizedMediaImageState::setLayoutHeight(qreal value)
{
    setInput(m_layoutHeight, value, &OptimizedMediaImageState::layoutSizeChanged);
}
void OptimizedMediaImageState::setRememberMissingFiles(bool value)
{
    setInput(m_rememberMissing, value, &OptimizedMediaImageState::pictureChanged);
}
void OptimizedMediaImageState::setCornerRadius(qreal value)
{
    setInput(m_cornerRadius, value, &OptimizedMediaImageState::shapeChanged);
}
void OptimizedMediaImageState::setFillMode(int value)
{
    setInput(m_fillMode, value, &OptimizedMediaImageState::shapeChanged);
}
void OptimizedMediaImageState::setHorizontalAlignment(int value)
{
    setInput(m_horizontalAlignment, value, &OptimizedMediaImageState::shapeChanged);
}
void OptimizedMediaImageState::setVerticalAlignment(int value)
{
    setInput(m_verticalAlignment, value, &OptimizedMediaImageState::shapeChanged);
}

std::optional<ArtworkRounding::Fit> OptimizedMediaImageState::roundedFit() const
{
    // The finite test is needed for NaN, which would pass the comparison with 0.
    if (!std::isfinite(m_cornerRadius) || m_cornerRadius <= 0)
        return std::nullopt;
    // The Image element's fill modes Stretch, PreserveAspectFit and PreserveAspectCrop.
    switch (m_fillMode) {
    case 0:
        return ArtworkRounding::Fit::stretch;
    case 1:
        return ArtworkRounding::Fit::contain;
    case 2:
        return ArtworkRounding::Fit::cover;
    default:
        return std::nullopt;
    }
}

std::optional<ArtworkRounding> OptimizedMediaImageState::rounding(double width, double height) const
{
    const std::optional<ArtworkRounding::Fit> fit = roundedFit();
    if (!fit)
        return std::nullopt;
    // Without an item in a window the application's ratio is used, and 1.0 when there is no
    // application object. This differs from pixelRatio(), which asks the artwork services and
    // sizes the decode.
    const auto *item = qobject_cast<const QQuickItem *>(m_item.data());
    const double screenRatio = item && item->window() ? item->window()->effectiveDevicePixelRatio()
                                                      : (qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
    ArtworkRounding rounding{
            .radius = m_cornerRadius, .boxWidth = width, .boxHeight = height, .fit = *fit, .pixelRatio = screenRatio};
    // Only a crop is placed by the alignment.
    if (*fit == ArtworkRounding::Fit::cover) {
        // Centre alignment matches neither flag and leaves the default of ArtworkRounding in
        // place.
        if (m_horizontalAlignment & Qt::AlignLeft)
            rounding.alignX = 0;
        else if (m_horizontalAlignment & Qt::AlignRight)
            rounding.alignX = 1;
        if (m_verticalAlignment & Qt::AlignTop)
            rounding.alignY = 0;
        else if (m_verticalAlignment & Qt::AlignBottom)
            rounding.alignY = 1;
    }
    return rounding;
}

QString OptimizedMediaImageState::imageTypeName() const
{
    return enumName(m_imageType);
}

void OptimizedMediaImageState::setImageTypeName(const QString &name)
{
    // An unknown name is ignored: the previous type stays and no signal is sent.
    if (const std::optional<ImageType> type = enumFromName<ImageType>(name))
        setImageType(*type);
}

void OptimizedMediaImageState::inputChanged()
{
    if (m_complete)
        refresh();
}

double OptimizedMediaImageState::resolvedDimension(double value, double fallback)
{
    // With a fallback of 300, the values -1, 0, NaN and infinity all give 300, while 120 stays
    // 120.
    return std::isfinite(value) && value > 0 ? value : fallback;
}

ArtworkImages *OptimizedMediaImageState::images() const
{
    if (m_images)
        return m_images;
    return ArtworkImages::of(this);
}

double OptimizedMediaImageState::pixelRatio() const
{
    ArtworkImages *services = images();
    return services ? services->effectiveDevicePixelRatio(qobject_cast<QQuickItem *>(m_item.data())) : 1.0;
}

void OptimizedMediaImageState::refresh()
{
    // The lookup is updated first so that showResolution() reads an answer for the current path.
    // For an empty path it is skipped, and showResolution() counts the file as missing instead of
    // using an answer that belongs to an earlier path.
    if (!m_localFilePath.isEmpty())
        m_localFile.update(m_localFilePath, m_rememberMissing);
    showResolution();
}

// What the local file's state and the inputs give; a completed file check
// comes here directly, so it does not start another one.
void OptimizedMediaImageState::showResolution()
{
    const LocalFileResolution resolution =
            m_localFilePath.isEmpty() ? LocalFileResolution::missing : m_localFile.resolution();

    if (resolution == LocalFileResolution::pending) {
        // A network load begun for earlier inputs must not replace the placeholder while the file
        // is being checked.
        m_life.supersede();
        m_url.clear();
        setState(Status::pending, {}, {}, false);
        return;
    }
    // A file that is not present is only final when there is no image path; otherwise the network
    // picture is tried below. With neither input set, the error URL is simply empty.
    if (resolution != LocalFileResolution::present && m_imagePath.isEmpty()) {
        showUnresolved(m_localFilePath, m_localFilePath);
        return;
    }
    const double width = resolvedDimension(m_layoutWidth, 300);
    const double height = resolvedDimension(m_layoutHeight, 450);
    if (resolution == LocalFileResolution::present) {
        m_life.supersede();
        const double ratio = pixelRatio();
        ArtworkImages *services = images();
        const ImageDisplayBudget budget = services ? services->budget() : ImageDisplayBudget{};
        // Height goes before width here. A 300 x 450 box at ratio 2 passes 900, then 600.
        const ImageSize decode = media_image_helper::getMemCacheDimensions(
                std::round(height * ratio), std::round(width * ratio), m_imageType, budget);
        // m_url names a network request only. If it were kept and localImageFailed() then set the
        // error status, going back to the same network picture could pass for an unchanged request
        // in showNetwork() and not be loaded.
        m_url.clear();
        // A file with cut corners is read by the artwork provider, which cuts it.
        const QUrl file = QUrl::fromLocalFile(m_localFile.file());
        m_rounding = rounding(width, height);
        setState(Status::local,
                 m_rounding ? ArtworkImages::providerUrl(file.toString(QUrl::FullyEncoded), m_rounding) : file, decode,
                 false);
        return;
    }
    showNetwork(width, height);
}

void OptimizedMediaImageState::showNetwork(double width, double height)
{
    ArtworkImages *services = images();
    // The client can be null here. That is passed on to the URL helper, and an empty result is
    // handled as unresolved below.
    const std::shared_ptr<const ArtworkUrlBuilder> client =
            m_client ? m_client : (services ? services->urlBuilder(m_serverId) : nullptr);
    const double ratio = pixelRatio();
    const ImageDisplayBudget budget = services ? services->budget() : ImageDisplayBudget{};
    const QString url = media_image_helper::getOptimizedImageUrl(client.get(), m_imagePath, ratio, height, width,
                                                                 m_imageType, budget);
    // Without services even a valid URL is of no use, since they do the loading.
    if (url.isEmpty() || !services) {
        showUnresolved(m_imagePath, m_imagePath);
        return;
    }
    // Both sides are above 0, but the product with the ratio can still be infinite, NaN or not
    // positive; such a side is passed as 0.
    const double pixelWidth = width * ratio;
    const double pixelHeight = height * ratio;
    const ImageSize decode = media_image_helper::getMemCacheDimensions(
            std::isfinite(pixelHeight) && pixelHeight > 0 ? std::round(pixelHeight) : 0,
            std::isfinite(pixelWidth) && pixelWidth > 0 ? std::round(pixelWidth) : 0, m_imageType, budget);
    const std::optional<ArtworkRounding> cut = rounding(width, height);
    // A refresh that ends in the same URL, decode size and cut keeps the running load and its
    // token. It also keeps a failed picture in its error state, so repeated refreshes do not retry
    // it.
    if (url == m_url && decode == m_decode && cut == m_rounding
        && (m_status == Status::loading || m_status == Status::network || m_status == Status::error))
        return;
    // Beginning a request retires the token of the previous one. The url property notifies through
    // stateChanged, so m_url is stored before setState() emits.
    const LifeGuard::Token request = m_life.begin();
    m_url = url;
    m_rounding = cut;
    if (services->inMemory(url, decode, cut)) {
        setState(Status::network, ArtworkImages::providerUrl(url, cut), decode, false);
        return;
    }
    // The fade choice is made here and kept in m_fadeIn, where load() picks it up when the picture
    // arrives.
    setState(Status::loading, {}, decode, !services->reducedEffects());
    // The load starts once this turn of the event loop is over: an element is
    // laid out in steps (no size, then its width, then its height), and each
    // step names another size, which would be fetched and decoded in vain.
    // Only the last one is still current then.
    QMetaObject::invokeMethod(
            this,
            [this, url, decode, cut, request] {
                // Qt drops the queued call if this object is destroyed first, so the token only
                // has to rule out a superseded request.
                if (request.alive())
                    runDetached(load(url, decode, cut, request), QStringLiteral("Artwork load failed"));
            },
            Qt::QueuedConnection);
}

// The arguments are taken by value because the coroutine goes on after its caller's variables are
// gone.
QCoro::Task<void> OptimizedMediaImageState::load(QString url, ImageSize decode, std::optional<ArtworkRounding> rounding,
                                                 LifeGuard::Token request)
{
    // A guarded pointer, since the services can be destroyed during the await; it is tested again
    // before the failure log is used.
    QPointer<ArtworkImages> services = images();
    if (!services) {
        // The artwork services went before the load's turn came (or the
        // element left its engine): nothing can fetch the picture.
        if (request.alive()) {
            // setState() leaves the error fields alone for a fallback, so those of an earlier
            // failure are cleared by hand.
            m_url.clear();
            m_errorUrl.clear();
            m_errorText.clear();
            m_unresolved = false;
            setState(Status::fallback, {}, {}, false);
        }
        co_return;
    }
    std::exception_ptr failure;
    try {
        // A card that leaves the screen (or is given another picture) before
        // the download's turn no longer wants it: the download is withdrawn,
        // so the cards on screen are served first.
        const StillWanted wanted = [request] { return request.alive(); };
        co_await services->load(url, decode, rounding, wanted);
    } catch (...) {
        // The exception is only kept here, so that the token is checked before the failure is
        // logged or shown.
        failure = std::current_exception();
    }
    // Only a picture still shown counts as a failure (a withdrawn one is none).
    if (!request.alive())
        co_return;
    const QString failureText = failure ? zorvan::errorText(failure) : QString();
    if (failure && services)
        services->failureLog().record(failureText);
    if (!failure) {
        setState(Status::network, ArtworkImages::providerUrl(url, rounding), decode, m_fadeIn);
        co_return;
    }
    // m_url stays set, which lets showNetwork() recognise the failed request and hold the error
    // until an input changes the result.
    m_errorUrl = url;
    m_errorText = failureText;
    m_unresolved = false;
    setState(Status::error, {}, decode, false);
}

void OptimizedMediaImageState::showUnresolved(const QString &errorUrl, const QString &path)
{
    m_life.supersede();
    m_url.clear();
    m_errorUrl = errorUrl;
    m_errorText = UnresolvedImageUrl(path).toString();
    m_unresolved = true;
    setState(Status::fallback, {}, {}, false);
}

void OptimizedMediaImageState::localImageFailed()
{
    // A report that arrives after the element has moved on to another state is ignored.
    if (m_status != Status::local)
        return;
    m_errorUrl = m_localFile.file();
    m_errorText = QStringLiteral("The artwork file is not an image");
    m_unresolved = false;
    setState(Status::error, {}, m_decode, false);
}

void OptimizedMediaImageState::setState(Status status, QUrl source, ImageSize decode, bool fadeIn)
{
    if (status != Status::fallback && status != Status::error) {
        m_errorUrl.clear();
        m_errorText.clear();
        m_unresolved = false;
    }
    const bool failed = status == Status::fallback || status == Status::error;
    // Failures are announced even when these values are equal, because the error URL and text may
    // have changed and are not compared here.
    if (!failed && status == m_status && source == m_source && decode == m_decode && fadeIn == m_fadeIn)
        return;
    m_status = status;
    m_source = std::move(source);
    m_decode = decode;
    m_fadeIn = fadeIn;
    // Emitted last, so that handlers reading several properties see one consistent state.
    Q_EMIT stateChanged();
}

} // namespace zorvan
