/*
 * Turns server titles and ids into single folder or file names, and tests whether a path stays
 * below a root. Titles are cleaned with loss, so two of them may share a name, while ids are
 * percent-encoded to stay distinct. formatDownloadTitleWithYear() joins the two routes by using
 * the id form when a title cleans to nothing.
 */
#include "app/utils/download_utils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <array>

namespace zorvan {

namespace {

// The longest prefix of `text` within `maxBytes` UTF-8 bytes that ends on a
// grapheme boundary (a letter and its accents stay together).
QString cutToUtf8Bytes(const QString &text, qsizetype maxBytes)
{
    if (text.toUtf8().size() <= maxBytes)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    qsizetype bytes = 0;
    // Adds up whole graphemes and moves kept only once one fits: with a limit of 4, "abcé" reaches
    // 5 bytes at "é" and is cut to "abc".
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        bytes += text.mid(kept, next - kept).toUtf8().size();
        if (bytes > maxBytes)
            break;
        kept = next;
    }
    return text.left(kept);
}

bool isIdByte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
            || c == '-';
}

QString percentByte(uchar byte)
{
    // The first "%" stays literal and "%1" takes the number, so byte 0x2F gives "%2F".
    return QStringLiteral("%%1").arg(uint(byte), 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

bool isReservedDeviceName(const QString &name)
{
    static constexpr std::array<const char *, 4> kPlain{"CON", "PRN", "AUX", "NUL"};
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    for (const char *reserved : kPlain)
        if (stem == QLatin1String(reserved))
            return true;
    // The length is tested first, so stem[3] exists; "COM1.log" matches, "COM0" and "COM10" do
    // not.
    return stem.size() == 4 && (stem.startsWith(u"COM") || stem.startsWith(u"LPT")) && stem[3] >= u'1'
            && stem[3] <= u'9';
}

QString sanitizeDownloadFileName(const QString &title)
{
    static const QRegularExpression kForbidden(QStringLiteral("[<>:\"/\\\\|?*]"));
    static const QRegularExpression kEndDots(QStringLiteral("^\\.+|\\.+$"));
    QString name = title;
    // The order matters: forbidden characters go first to expose dots behind them, and end dots go
    // before the rest become "_". "Mr. X.?" turns into "Mr. X.", "Mr. X", then "Mr_ X".
    name.remove(kForbidden);
    name.remove(kEndDots);
    name.replace(QLatin1Char('.'), QLatin1Char('_'));
    name = name.trimmed();
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    // Removed control characters can expose spaces, and the cut can end on one, hence a trim on
    // both sides.
    name = cutToUtf8Bytes(name.trimmed(), kMaxTitleNameBytes).trimmed();
    // Checked last because cleaning can create such a name: "CO?N" becomes "CON" and then "CON_".
    if (isReservedDeviceName(name))
        name.append(QLatin1Char('_'));
    return name;
}

QString formatDownloadTitleWithYear(const QString &title, std::optional<int> year, const QString &fallbackId)
{
    QString name = sanitizeDownloadFileName(title);
    if (name.isEmpty())
        name = downloadIdName(fallbackId);
    // Added after the cut, so the year stays whole and the result may exceed kMaxTitleNameBytes.
    if (year)
        name += QStringLiteral(" (") + QString::number(*year) + QLatin1Char(')');
    return name;
}

QString downloadIdName(const QString &id)
{
    // Both consist of allowed bytes but would mean the folder itself or its parent; ".." becomes
    // "%2E%2E".
    if (id == u"." || id == u"..")
        return QString(percentByte('.')).repeated(id.size());
    const QByteArray bytes = id.toUtf8();
    QString name;
    for (char c : bytes)
        name += isIdByte(c) ? QString(QLatin1Char(c)) : percentByte(uchar(c));
    // Encoding the last character of the stem breaks the match: "con.txt" becomes "co%6E.txt". An
    // id's own "%" was already written as "%25", so the two cannot collide.
    if (isReservedDeviceName(name)) {
        const qsizetype stemEnd = name.indexOf(QLatin1Char('.')) < 0 ? name.size() : name.indexOf(QLatin1Char('.'));
        name.replace(stemEnd - 1, 1, percentByte(uchar(name[stemEnd - 1].toLatin1())));
    }
    if (name.size() > kMaxTitleNameBytes) {
        // The name is pure ASCII here, so characters count as bytes. With "~" and 16 hex digits
        // the result has at most 167.
        qsizetype cut = kMaxTitleNameBytes;
        // Never inside a "%XX".
        if (name[cut - 1] == u'%')
            cut -= 1;
        else if (name[cut - 2] == u'%')
            cut -= 2;
        const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16);
        name = name.left(cut) + QLatin1Char('~') + QString::fromLatin1(digest);
    }
    return name;
}

QString downloadExtension(const QString &extension, const QString &fallback)
{
    static const QRegularExpression kExtension(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
    return kExtension.match(extension).hasMatch() ? extension : fallback;
}

QString twoDigitNumber(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

bool pathLiesInside(const QString &path, const QString &root)
{
    if (path.isEmpty() || root.isEmpty())
        return false;
    const QString cleanRoot = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    const QString cleanPath = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The closing slash keeps "/data/ab" from counting as inside "/data/a". The comparison is
    // textual: ".." is resolved, links are not followed.
    const QString prefix = cleanRoot.endsWith(QLatin1Char('/')) ? cleanRoot : cleanRoot + QLatin1Char('/');
    // The size test matters for a root such as "/", where the path "/" equals the prefix.
    return cleanPath.startsWith(prefix) && cleanPath.size() > prefix.size();
}

} // namespace zorvan
