/*
 * Reduces padding to left and right margins, with top and bottom set to 0.
 */
#include "app/video_controls/content_insets.h"

namespace zorvan {

QMarginsF ContentInsets::unevenSides(const QMarginsF &padding)
{
    // At most one side ends up above 0: left 30 and right 10 give 20 and 0, equal sides give 0 and
    // 0.
    const qreal left = padding.left() > padding.right() ? padding.left() - padding.right() : 0;
    const qreal right = padding.right() > padding.left() ? padding.right() - padding.left() : 0;
    return QMarginsF(left, 0, right, 0);
}

QMarginsF ContentInsets::horizontal(const QMarginsF &padding, qreal width, qreal maxWidth)
{
    Q_UNUSED(width);
    Q_UNUSED(maxWidth);
    return QMarginsF(padding.left(), 0, padding.right(), 0);
}

} // namespace zorvan
