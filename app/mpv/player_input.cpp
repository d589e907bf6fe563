/*
 * Decides which URIs and HTTP header fields may go on to libmpv, and formats options, header lists
 * and numbers as the text libmpv reads. The checks return normally on acceptance and throw
 * PlayerInputRefused otherwise, so a caller runs them before it sends anything. The formatting
 * functions do not check their input: mpvHeaderLines() escapes commas only, so header fields must
 * have passed checkHeaderField() first. No state is carried from one call to the next.
 */
#include "app/mpv/player_input.h"

#include "app/mpv/player_errors.h"
#include "app/utils/text/decimal_text.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

bool isInside(const QString &path, const QString &folder)
{
    // The slash added in the comparison keeps siblings out: for the folder "/media",
    // "/media/a.mkv" matches and "/media2/a.mkv" does not. The folder's own path does not count as
    // inside it.
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return !root.isEmpty() && path.startsWith(root + QLatin1Char('/'));
}

void checkLocalFile(const QString &original, const QString &localPath, const PlayerUriPolicy &policy)
{
    // Links are resolved first, so a link inside an allowed folder cannot
    // point out of it; a file that does not exist yet is judged by its path.
    const QFileInfo info(localPath);
    const QString canonical = info.canonicalFilePath();
    const QString path = canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    // A picked file has to match exactly. Its path is resolved in the same way as the played one,
    // so a link and its target compare equal.
    for (const QString &picked : policy.pickedFiles) {
        const QFileInfo p(picked);
        const QString pickedPath =
                p.canonicalFilePath().isEmpty() ? QDir::cleanPath(p.absoluteFilePath()) : p.canonicalFilePath();
        if (pickedPath == path)
            return;
    }
    for (const QString &folder : policy.allowedFolders) {
        const QFileInfo f(folder);
        const QString folderPath = f.canonicalFilePath().isEmpty() ? folder : f.canonicalFilePath();
        if (isInside(path, folderPath))
            return;
    }
    throw PlayerInputRefused(QStringLiteral("Refusing to play a file outside the allowed folders: ") + original);
}

} // namespace

void checkPlayableUri(const QString &uri, const PlayerUriPolicy &policy, bool liveStream)
{
    if (uri.isEmpty() || uri.contains(QChar(0)))
        throw PlayerInputRefused(QStringLiteral("Refusing to play an empty or malformed URI"));
    // A plain path is taken before any URL parsing, so a "#", "?" or "%" in a file name stays part
    // of the name.
    if (uri.startsWith(QLatin1Char('/')))
        return checkLocalFile(uri, uri, policy);
    const QUrl url(uri, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || scheme.isEmpty())
        throw PlayerInputRefused(QStringLiteral("Refusing to play a URI without a known scheme: ") + uri);
    if (scheme == u"http" || scheme == u"https") {
        if (url.host().isEmpty())
            throw PlayerInputRefused(QStringLiteral("Refusing to play a URI without a host: ") + uri);
        return;
    }
    if (liveStream
        && (scheme == u"rtsp" || scheme == u"rtmp" || scheme == u"rtmps" || scheme == u"udp" || scheme == u"rtp"))
        return;
    if (scheme == u"file" && url.isLocalFile())
        return checkLocalFile(uri, url.toLocalFile(), policy);
    throw PlayerInputRefused(QStringLiteral("Refusing to play a URI with the scheme \"") + scheme
                             + QStringLiteral("\": ") + uri);
}

void checkHeaderField(const QString &name, const QString &value)
{
    // RFC 9110 token characters.
    static const QString kTokenMarks = QStringLiteral("!#$%&'*+-.^_`|~");
    const bool tokenName = !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        // isLetterOrNumber() also accepts letters outside ASCII, hence the limit of 0x80 in front
        // of it.
        return c.unicode() < 0x80 && (c.isLetterOrNumber() || kTokenMarks.contains(c));
    });
    if (!tokenName)
        throw PlayerInputRefused(QStringLiteral("Refusing an HTTP header whose name is not a token: ") + name);
    for (QChar c : value) {
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            throw PlayerInputRefused(QStringLiteral("Refusing an HTTP header value with a line break or NUL: ") + name);
    }
}

QString mpvKeyValueList(const QList<std::pair<QString, QString>> &pairs)
{
    // For example, "start" with "90.5" becomes "start=%4%90.5". The value "é" is given the length
    // 2, its size in UTF-8, although it is one QChar.
    QString list;
    for (const auto &[name, value] : pairs) {
        if (!list.isEmpty())
            list += QLatin1Char(',');
        // Built by concatenation: arg() would read the digits of a short
        // length as a placeholder of its own ("%0%%2" for an empty text).
        list += name + QStringLiteral("=%") + QString::number(value.toUtf8().size()) + QLatin1Char('%') + value;
    }
    return list;
}

QString mpvHeaderLines(const HttpHeaders &headers)
{
    QStringList lines;
    for (const auto &[name, value] : headers) {
        QString line = name + QStringLiteral(": ") + value;
        // The comma also separates the joined lines, so "Accept: a, b" goes out as "Accept: a\, b"
        // and stays one header.
        line.replace(QLatin1Char(','), QStringLiteral("\\,"));
        lines << line;
    }
    return lines.join(QLatin1Char(','));
}

QString mpvNumberText(double value)
{
    return decimalText(value);
}

QString downmixCenterMixLevel(int centerBoostDb)
{
    // A boost of 3 gives 10^0, so "1.0000"; a boost of 20 is cut to 12 before the power is taken.
    const int boost = std::clamp(centerBoostDb, 0, 12);
    return QString::number(std::pow(10.0, (boost - 3) / 20.0), 'f', 4);
}

} // namespace zorvan
