#pragma once

#include <QImage>
#include <QString>
#include <QStringView>

#include <optional>

namespace zorvan {

// How a picture with rounded corners is laid out: the box it is shown in
// (item pixels), how it fills that box and where a cover crop sits, the
// corner radius of the part that is shown, and the screen pixels per item
// pixel.
struct ArtworkRounding
{
    enum class Fit {
        cover, // fills the box, cropped (PreserveAspectCrop)
        contain, // whole inside the box (PreserveAspectFit)
        stretch, // the box exactly (Stretch)
    };

    double radius = 0;
    double boxWidth = 0;
    double boxHeight = 0;
    Fit fit = Fit::cover;
    // Where a cover crop keeps the picture: 0 its left (top), 0.5 its
    // centre, 1 its right (bottom) edge.
    double alignX = 0.5;
    double alignY = 0.5;
    double pixelRatio = 1;

    friend bool operator==(const ArtworkRounding &, const ArtworkRounding &) = default;

    // A short text that names these values; parse() reads it back.
    QString key() const;
    // None unless `text` is a key with a radius, a box and a pixel ratio
    // above 0, a known fit and alignments within 0 … 1.
    static std::optional<ArtworkRounding> parse(QStringView text);
};

// The part of `image` that the box shows (a cover crop keeps the box's
// aspect ratio), made no larger than it is shown on the screen (so it meets
// the screen's pixels one to one), premultiplied,
// with its corners cut to the radius as it is shown (clamped to half the
// shown size) and the cut edge smoothed over one item pixel. A null image
// or an empty box comes back unchanged.
QImage roundedArtwork(const QImage &image, const ArtworkRounding &rounding);

} // namespace zorvan
