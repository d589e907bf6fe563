/*
 * Turns a rounded-corner layout into a comma-separated text and back, and applies such a layout to
 * a picture. Writing and reading share one table of fit names, so the two directions agree. The
 * picture code works in order: choose the visible part, reduce it to screen size, then fade the
 * corner pixels. Two ratios of picture pixels per shown pixel run through these steps, so the
 * radius can stay in item pixels throughout.
 */
#include "app/utils/artwork_rounding.h"

#include <QList>

#include <algorithm>
#include <array>
#include <cmath>

namespace zorvan {

namespace {

// A new Fit value needs a row here: without one, key() writes it as "cover" and parse() cannot
// return it.
constexpr std::array<std::pair<ArtworkRounding::Fit, const char *>, 3> kFits{{
        {ArtworkRounding::Fit::cover, "cover"},
        {ArtworkRounding::Fit::contain, "contain"},
        {ArtworkRounding::Fit::stretch, "stretch"},
}};

QString keyPart(double value)
{
    // Eight significant digits, so 1.0/3 becomes 0.33333333 and reads back slightly different. The
    // number is written with a decimal point whatever the locale, which keeps the comma free as
    // separator.
    return QString::number(value, 'g', 8);
}

} // namespace

QString ArtworkRounding::key() const
{
    const char *fitName = "cover";
    for (const auto &[value, name] : kFits) {
        if (value == fit)
            fitName = name;
    }
    return keyPart(radius) + u',' + keyPart(boxWidth) + u',' + keyPart(boxHeight) + u',' + QLatin1String(fitName) + u','
            + keyPart(alignX) + u',' + keyPart(alignY) + u',' + keyPart(pixelRatio);
}

std::optional<ArtworkRounding> ArtworkRounding::parse(QStringView text)
{
    const QList<QStringView> parts = text.split(u',');
    if (parts.size() != 7)
        return std::nullopt;
    std::array<double, 6> values{};
    // Position 3 is skipped because it holds the fit name.
    const std::array<int, 6> at{0, 1, 2, 4, 5, 6};
    for (size_t i = 0; i < at.size(); ++i) {
        bool ok = false;
        values[i] = parts[at[i]].toDouble(&ok);
        if (!ok || !std::isfinite(values[i]))
            return std::nullopt;
    }
    ArtworkRounding rounding{.radius = values[0],
                             .boxWidth = values[1],
                             .boxHeight = values[2],
                             .alignX = values[3],
                             .alignY = values[4],
                             .pixelRatio = values[5]};
    const auto fit = std::find_if(kFits.begin(), kFits.end(),
                                  [&](const auto &entry) { return parts[3] == QLatin1String(entry.second); });
    if (fit == kFits.end())
        return std::nullopt;
    rounding.fit = fit->first;
    const auto fraction = [](double value) { return value >= 0 && value <= 1; };
    if (!(rounding.radius > 0) || !(rounding.boxWidth > 0) || !(rounding.boxHeight > 0) || !(rounding.pixelRatio > 0)
        || !fraction(rounding.alignX) || !fraction(rounding.alignY))
        return std::nullopt;
    return rounding;
}

QImage roundedArtwork(const QImage &image, const ArtworkRounding &rounding)
{
    if (image.isNull() || !(rounding.boxWidth > 0) || !(rounding.boxHeight > 0))
        return image;
    const double width = image.width();
    const double height = image.height();
    // Picture pixels per shown pixel, across and down.
    double perShownX = 1;
    double perShownY = 1;
    QRect shown(0, 0, image.width(), image.height());
    switch (rounding.fit) {
    case ArtworkRounding::Fit::cover: {
        // The larger ratio fills the box. A 200x100 picture in a 50x50 box gives max(0.25, 0.5) =
        // 0.5, so a 100x100 crop that starts at x = 50 when alignX is 0.5.
        const double scale = std::max(rounding.boxWidth / width, rounding.boxHeight / height);
        const int cropWidth = std::clamp(int(std::lround(rounding.boxWidth / scale)), 1, image.width());
        const int cropHeight = std::clamp(int(std::lround(rounding.boxHeight / scale)), 1, image.height());
        shown = QRect(int(std::lround((image.width() - cropWidth) * rounding.alignX)),
                      int(std::lround((image.height() - cropHeight) * rounding.alignY)), cropWidth, cropHeight);
        perShownX = perShownY = 1 / scale;
        break;
    }
    case ArtworkRounding::Fit::contain:
        perShownX = perShownY = 1 / std::min(rounding.boxWidth / width, rounding.boxHeight / height);
        break;
    case ArtworkRounding::Fit::stretch:
        perShownX = width / rounding.boxWidth;
        perShownY = height / rounding.boxHeight;
        break;
    }
    // This may share its pixels with the caller's picture; Qt detaches the copy on the first
    // write, so the caller's stays unchanged.
    QImage out = shown == image.rect() ? image : image.copy(shown);
    // The shown size in item pixels, and on the screen.
    const double shownWidth = out.width() / perShownX;
    const double shownHeight = out.height() / perShownY;
    const int screenWidth = std::max(1, int(std::lround(shownWidth * rounding.pixelRatio)));
    const int screenHeight = std::max(1, int(std::lround(shownHeight * rounding.pixelRatio)));
    if (screenWidth < out.width() && screenHeight < out.height()) {
        out = out.scaled(screenWidth, screenHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Scaling changed the pixel count but not the shown size, so the ratios are taken again
        // from the rounded size.
        perShownX = out.width() / shownWidth;
        perShownY = out.height() / shownHeight;
    }
    // The corner loop reads rows as QRgb and scales colour and alpha alike, which is right only
    // for premultiplied 32-bit pixels.
    out.convertTo(QImage::Format_ARGB32_Premultiplied);
    const int w = out.width();
    const int h = out.height();
    const double radius = std::min({rounding.radius, shownWidth / 2, shownHeight / 2});
    if (!(radius > 0))
        return out;
    // The corner's square in picture pixels; each pixel of it is measured
    // from the corner's centre in shown pixels, as it is drawn.
    const int spanX = std::min(int(std::ceil(radius * perShownX)), (w + 1) / 2);
    // Rounding up includes the middle row of an odd height: 5 rows give at most 3, and row 2 is
    // its own mirror.
    const int spanY = std::min(int(std::ceil(radius * perShownY)), (h + 1) / 2);
    for (int y = 0; y < spanY; ++y) {
        const double dy = radius - (y + 0.5) / perShownY;
        const std::array<int, 2> rows{y, h - 1 - y};
        for (int x = 0; x < spanX; ++x) {
            const double dx = radius - (x + 0.5) / perShownX;
            // Beyond the arc's centre on either axis the edge is straight, so the pixel stays
            // whole.
            if (dx <= 0 || dy <= 0)
                continue;
            // A pixel centre exactly on the arc gets 0.5; half an item pixel further in gives 1,
            // further out 0.
            const double coverage = std::clamp(0.5 - (std::hypot(dx, dy) - radius), 0.0, 1.0);
            if (coverage >= 1)
                continue;
            const int alpha = int(std::lround(coverage * 256));
            const std::array<int, 2> columns{x, w - 1 - x};
            // A middle row or column that mirrors onto itself is handled once, or it would be
            // faded twice.
            for (int r = 0; r < (rows[1] == rows[0] ? 1 : 2); ++r) {
                auto *line = reinterpret_cast<QRgb *>(out.scanLine(rows[r]));
                for (int c = 0; c < (columns[1] == columns[0] ? 1 : 2); ++c) {
                    const QRgb pixel = line[columns[c]];
                    line[columns[c]] = qRgba(qRed(pixel) * alpha >> 8, qGreen(pixel) * alpha >> 8,
                                             qBlue(pixel) * alpha >> 8, qAlpha(pixel) * alpha >> 8);
                }
            }
        }
    }
    return out;
}

} // namespace zorvan
