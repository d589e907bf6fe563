#pragma once

#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"

#include <QByteArrayView>
#include <QColor>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

// The ambient colours of an item's artwork: a few dominant, reasonably
// saturated hues, darkened, that the detail page lays behind itself.
namespace zorvan {

class ArtworkImages;
class MediaItem;

// The edge of the square the artwork is decoded into before its colours are read.
inline constexpr int ambientDecodeEdge = 48;

// Yields the picture decoded to fit inside an edge × edge square, keeping its
// aspect ratio; a null image when it cannot be decoded. May fail.
using PaletteImageSource = std::function<QCoro::Task<QImage>(int edge)>;

// A server picture through the artwork cache (disk and network).
PaletteImageSource networkPaletteSource(ArtworkImages &images, QString url);
// A picture file on disk (downloaded artwork).
PaletteImageSource filePaletteSource(QString path);

// The picture's pixels as RGBA bytes (8 bits a channel, row after row), scaled
// down first when it is larger than edge × edge; none for a null picture.
std::optional<QByteArray> rgbaPixels(QImage image, int edge);

// Decodes the source to fit inside edge × edge and yields its pixels as RGBA
// bytes (8 bits a channel, row after row); none when nothing was decoded.
QCoro::Task<std::optional<QByteArray>> _decodeProviderRgba(PaletteImageSource source, int edge);

// Up to three dominant hues of RGBA pixels (the fourth byte is ignored),
// most dominant first: none, or two or three opaque colours. Pure.
QList<QColor> ambientColorsFromPixels(QByteArrayView rgba);

// The hue distance of a and b in degrees, 0 … 180.
double circularDistance(double a, double b);

// The colours of artwork pictures, one result per cache key for the life of
// the service (an empty list included); concurrent requests for a key share
// one decode. The application keeps one per QML engine, for the engine's
// life (AppContext::provideQmlSingletons). UI thread only.
class ArtworkPaletteService : public QObject
{
    Q_OBJECT

public:
    using Colors = QList<QColor>;

    explicit ArtworkPaletteService(QObject *parent);

    // The engine's service, or null when none was provided.
    static ArtworkPaletteService *of(const QObject *qmlObject);

    // The colours of the picture under `cacheKey`: the stored result at once,
    // else the request in flight for it, else a new decode. None when the
    // picture cannot be decoded or reading it fails; nothing is stored then.
    QCoro::Task<std::optional<Colors>> ambientColorsFor(QString cacheKey, PaletteImageSource source);

    bool hasResult(const QString &cacheKey) const { return m_results.contains(cacheKey); }

private:
    // A new decode, kept as the request in flight until it ends.
    SharedFuture<std::optional<Colors>> startCompute(QString cacheKey, PaletteImageSource source);
    QCoro::Task<std::optional<Colors>> compute(QString cacheKey, PaletteImageSource source);

    QHash<QString, Colors> m_results;
    QHash<QString, SharedFuture<std::optional<Colors>>> m_inFlight;
    LifeGuard m_life;
};

// What the detail screen lends its ambient request.
struct AmbientArtworkLookup
{
    // The TV layout never shows ambient colours.
    bool tv = false;
    // The item is shown from the downloads.
    bool offline = false;
    // The downloaded artwork file of an artwork path, if there is one.
    std::function<std::optional<QString>(const QString &path)> offlineArtworkFile;
    // The server URL of an artwork path at 160 × 90, pixel ratio 1 ("" for none).
    std::function<QString(const QString &path)> imageUrl;
};

// The cache key and picture of an item's ambient colours (its first hero art
// candidate for 16:9), or none when no request is to be made.
struct AmbientPaletteRequest
{
    QString cacheKey;
    PaletteImageSource source;
};
std::optional<AmbientPaletteRequest> ambientPaletteRequest(const MediaItem &item, const AmbientArtworkLookup &lookup,
                                                           ArtworkImages *images);

// The detail screen's request: asks the service for the item's colours
// without waiting and calls `apply` only when the screen is still alive, the
// list is not empty and `shownGlobalKey()` still names the item asked for.
void resolveAmbientColors(ArtworkPaletteService &service, const MediaItem &item, const AmbientArtworkLookup &lookup,
                          ArtworkImages *images, QPointer<QObject> screen, std::function<QString()> shownGlobalKey,
                          std::function<void(QList<QColor>)> apply);

} // namespace zorvan
