/*
 * Shortens texts to a bound and reports lists that were cut; the list cutting itself is left to
 * the callers.
 */
#include "app/utils/answer_bounds.h"

#include "app/utils/logging/app_logger.h"

namespace zorvan::answer_bounds {

void logDroppedEntries(const AppLogger &logger, const QString &what, qsizetype taken, qsizetype answered)
{
    logger.warning(QStringLiteral("%1: the answer held %2 entries where %3 are taken; the rest is dropped")
                           .arg(what)
                           .arg(answered)
                           .arg(taken));
}

QString cut(QString text, qsizetype max)
{
    if (text.size() <= max)
        return text;
    // A negative bound gives an empty text. With bound 3, "ab" followed by an emoji is four units,
    // the third a high surrogate, so the cut moves back to "ab".
    qsizetype end = std::max<qsizetype>(0, max);
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    text.truncate(end);
    return text;
}

std::optional<QString> cut(std::optional<QString> text, qsizetype max)
{
    if (!text)
        return text;
    return cut(std::move(*text), max);
}

} // namespace zorvan::answer_bounds
