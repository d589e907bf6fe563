/*
 * Turns a download status and a few inputs into the look of a badge, and keeps that look for a QML
 * object. downloadStatusIconLook is a pure function that picks the glyph or rings and their
 * colours. The setters store one input, announce it, then call update, which works the look out
 * afresh from the stored inputs and notifies only when it differs.
 */
#include "app/downloads/widgets/download_status_icon.h"

namespace zorvan {

namespace {

const QColor orange(0xFF, 0x98, 0x00);
const QColor blue(0x21, 0x96, 0xF3);
const QColor amber(0xFF, 0xC1, 0x07);
const QColor grey(0x9E, 0x9E, 0x9E);
const QColor green(0x4C, 0xAF, 0x50);
const QColor red(0xF4, 0x43, 0x36);

// Rounds to the nearest integer instead of truncating: from 255 to 152 at 0.3 is 224.1, which
// gives 224.
int lerp(int from, int to, double t)
{
    return int(std::lround(from + (to - from) * t));
}

QColor blendTowards(const QColor &blend, const QColor &status)
{
    constexpr double t = 0.3;
    return QColor(lerp(blend.red(), status.red(), t), lerp(blend.green(), status.green(), t),
                  lerp(blend.blue(), status.blue(), t), lerp(blend.alpha(), status.alpha(), t));
}

} // namespace

DownloadStatusIconLook downloadStatusIconLook(DownloadStatus status, DownloadStatusIconVariant variant,
                                              std::optional<double> progress, std::optional<QColor> blend,
                                              const QColor &primary)
{
    const bool muted = variant == DownloadStatusIconVariant::muted;
    // Both conditions are needed: a saturated badge ignores `blend`, and a muted one without a
    // blend colour keeps the plain status colour.
    const auto tint = [&](const QColor &colour) { return muted && blend ? blendTowards(*blend, colour) : colour; };
    DownloadStatusIconLook look;
    switch (status) {
    case DownloadStatus::queued:
        look.glyph = 0xEFD6;
        look.colour = tint(orange);
        break;
    case DownloadStatus::downloading:
        if (progress) {
            look.showsRings = true;
            look.colour = tint(primary);
            // Copied after tinting, so both rings share one hue; setAlphaF then replaces whatever
            // alpha the blend produced.
            look.trackColour = look.colour;
            look.trackColour.setAlphaF(0.3f);
            // Progress outside the range cannot overfill the ring: 1.2 is drawn as 1.0.
            look.fraction = std::clamp(*progress, 0.0, 1.0);
        } else {
            // Without a known fraction there is nothing to fill a ring to, so a glyph stands in.
            // It is the one `partial` uses too, told apart by colour.
            look.glyph = 0xF001;
            look.colour = tint(blue);
        }
        break;
    case DownloadStatus::paused:
        look.glyph = 0xE1A2;
        look.colour = tint(muted ? amber : grey);
        break;
    case DownloadStatus::completed:
        look.glyph = muted ? 0xF091 : 0xF0BE;
        look.colour = tint(green);
        break;
    case DownloadStatus::failed:
        look.glyph = 0xF8B6;
        look.colour = tint(red);
        break;
    case DownloadStatus::cancelled:
        look.glyph = 0xE888;
        look.colour = tint(grey);
        break;
    case DownloadStatus::partial:
        look.glyph = 0xF001;
        look.colour = tint(orange);
        break;
    }
    return look;
}

void DownloadStatusIconState::setStatus(int status)
{
    // Setting the same value again ends here, so neither the input's signal nor a recalculation
    // follows.
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
    update();
}

void DownloadStatusIconState::setMuted(bool muted)
{
    if (muted == m_muted)
        return;
    m_muted = muted;
    Q_EMIT mutedChanged();
    update();
}

void DownloadStatusIconState::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
    update();
}

void DownloadStatusIconState::setBlendColor(const QColor &colour)
{
    if (colour == m_blend)
        return;
    m_blend = colour;
    Q_EMIT blendColorChanged();
    update();
}

void DownloadStatusIconState::setPrimaryColor(const QColor &colour)
{
    if (colour == m_primary)
        return;
    m_primary = colour;
    Q_EMIT primaryColorChanged();
    update();
}

QString DownloadStatusIconState::glyph() const
{
    if (!m_look.glyph)
        return {};
    const char32_t code = m_look.glyph;
    return QString::fromUcs4(&code, 1);
}

// Translates the plain property values into optionals: a status index that names no status counts
// as queued, a negative progress as unknown, a fully transparent blend as none.
void DownloadStatusIconState::update()
{
    const DownloadStatus status = downloadStatusFromIndex(m_status).value_or(DownloadStatus::queued);
    const std::optional<double> progress = m_progress >= 0 ? std::optional<double>(m_progress) : std::nullopt;
    const std::optional<QColor> blend = m_blend.alpha() > 0 ? std::optional<QColor>(m_blend) : std::nullopt;
    const DownloadStatusIconLook look = downloadStatusIconLook(
            status, m_muted ? DownloadStatusIconVariant::muted : DownloadStatusIconVariant::saturated, progress, blend,
            m_primary);
    if (look == m_look)
        return;
    // Must be stored before notifying, because the sections read their values through getters on
    // `m_look`.
    m_look = look;
    m_sections.notify();
}

} // namespace zorvan
