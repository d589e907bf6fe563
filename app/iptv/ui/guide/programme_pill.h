#pragma once

// What a programme pill of the guide and of the home screen's now rows
// shows: its colours, its two lines and whether it airs.

#include "app/iptv/core/models/iptv_models.h"

#include <QColor>
#include <QString>

#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// `color` at `opacity` over opaque black: an opaque colour.
QColor pillColor(const QColor &color, double opacity);
// The local time of day on the platform's hour cycle: "21:30" on the 24-hour
// clock, else the formatting locale's "h:mma" form (9:30PM in English).
QString guideTime(qint64 instantMs);

// One pill: a programme of a channel, or the placeholder of a channel with
// nothing in view, at the instant `nowMs`.
struct ProgrammePill
{
    // Narrower pills show their colour alone.
    static constexpr double minTextWidth = 56;

    const Channel &channel;
    const Programme *programme; // none for the placeholder
    QColor color;
    qint64 nowMs;

    bool airing() const;
    QColor fill() const;
    QColor progressFill() const;
    // The elapsed share while it airs, else 0.
    double progress() const;
    QString eyebrow() const;
    // The programme's title; the placeholder says "No guide information" in `texts`.
    QString title(const i18n::Translations &texts) const;
};

} // namespace zorvan
