/*
 * Checks a request against a list of API operations read from a JSON file in the source tree. Each
 * operation's path template is compiled once into one pattern per segment, and its parameter names
 * are lowered. A check then splits the sent path the same way, looks for operations with the same
 * method and matching segments, and compares the query names with theirs. The result is a text,
 * empty when an operation accepts the request.
 */
#include "tests/support/jellyfin_api_definition.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <stdexcept>

namespace zorvan::test {

namespace {

// Streams and images are opened by players and image loaders that cannot
// send headers: the key and the device ride in the query, which the server's
// authorisation reads on every route.
const QStringList kJellyfinKeyParameters = {QStringLiteral("api_key"), QStringLiteral("apikey"),
                                            QStringLiteral("deviceid")};

// Literal text is escaped and each "{...}" becomes ".+", so "{a}.{b}" turns into ".+\..+" and a
// placeholder needs at least one character. Anchoring makes the pattern cover the whole segment:
// "Items" does not match "ItemsX".
QList<QRegularExpression> jellyfinSegmentPatterns(const QString &templatePath)
{
    static const QRegularExpression parameter(QStringLiteral("\\{[^}]*\\}"));
    QList<QRegularExpression> out;
    // The leading "/" would give an empty first part. sentPathSegments() drops empty parts too,
    // and both must agree because matches() compares the counts.
    for (const QString &segment : templatePath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        QString pattern;
        qsizetype from = 0;
        for (auto it = parameter.globalMatch(segment); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            pattern +=
                    QRegularExpression::escape(segment.mid(from, match.capturedStart() - from)) + QStringLiteral(".+");
            from = match.capturedEnd();
        }
        pattern += QRegularExpression::escape(segment.mid(from));
        out.append(QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                      QRegularExpression::CaseInsensitiveOption));
    }
    return out;
}

// Splits first and decodes afterwards: "/Items/a%2Fb" gives "Items" and "a/b", where decoding
// first would give three segments.
QStringList sentPathSegments(const QByteArray &encodedPath)
{
    QStringList out;
    for (const QByteArray &segment : encodedPath.split('/')) {
        if (!segment.isEmpty())
            out << QUrl::fromPercentEncoding(segment);
    }
    return out;
}

// Each key of "operations" is a "METHOD /path" text and its value an array of parameter names.
QList<std::pair<QString, QStringList>> readJellyfinDefinition()
{
    QFile file(QStringLiteral(ZORVAN_SOURCE_DIR "/tests/support/jellyfin_api_definition.json"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("tests/support/jellyfin_api_definition.json is missing");
    const QJsonObject operations = QJsonDocument::fromJson(file.readAll()).object().value(u"operations").toObject();
    QList<std::pair<QString, QStringList>> out;
    for (auto it = operations.begin(); it != operations.end(); ++it) {
        QStringList parameters;
        for (const QJsonValue &name : it.value().toArray())
            parameters << name.toString();
        out.append({it.key(), parameters});
    }
    // Malformed JSON or a missing "operations" object ends up here as an empty list, since Qt's
    // JSON conversions return empty values instead of failing. Without this throw every request
    // would be reported as unknown.
    if (out.isEmpty())
        throw std::runtime_error("tests/support/jellyfin_api_definition.json lists no operation");
    return out;
}

} // namespace

const JellyfinApiDefinition &JellyfinApiDefinition::published()
{
    // A throw while reading leaves the static uninitialised, so the next call tries again.
    static const JellyfinApiDefinition definition(readJellyfinDefinition());
    return definition;
}

JellyfinApiDefinition::JellyfinApiDefinition(QList<std::pair<QString, QStringList>> operations)
{
    for (const auto &[name, parameters] : operations) {
        // "GET /Items/{itemId}" has its space at 3: the method is "GET" and the template
        // "/Items/{itemId}".
        const qsizetype space = name.indexOf(QLatin1Char(' '));
        Operation operation;
        operation.method = name.left(space).toUpper();
        operation.templatePath = name.mid(space + 1);
        operation.segments = jellyfinSegmentPatterns(operation.templatePath);
        // problem() lowers the sent names before looking them up here, so these must be lower
        // case.
        for (const QString &parameter : parameters)
            operation.parameters << parameter.toLower();
        m_operations.append(std::move(operation));
    }
}

bool JellyfinApiDefinition::matches(const Operation &operation, const QStringList &segments)
{
    // Equal counts also keep the index below valid for both lists.
    if (operation.segments.size() != segments.size())
        return false;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (!operation.segments.at(i).match(segments.at(i)).hasMatch())
            return false;
    }
    return true;
}

QString JellyfinApiDefinition::problem(const QByteArray &method, const QByteArray &encodedPath,
                                       const QUrlQuery &query) const
{
    const QString verb = QString::fromLatin1(method).toUpper();
    const QStringList segments = sentPathSegments(encodedPath);
    // Decoded as a whole for the message only; matching uses the segments.
    const QString path = QUrl::fromPercentEncoding(encodedPath);
    // A path can match a template and a literal route ("/Items/{itemId}" and
    // "/Items/Filters"): the request is sound when one of them takes it all.
    QString closest;
    for (const Operation &operation : m_operations) {
        if (operation.method != verb || !matches(operation, segments))
            continue;
        QStringList unknown;
        // Only names are checked, not values. A name repeated in the query is listed once, spelled
        // as it was sent.
        for (const auto &[name, value] : query.queryItems()) {
            const QString lower = name.toLower();
            if (!operation.parameters.contains(lower) && !kJellyfinKeyParameters.contains(lower)
                && !unknown.contains(name))
                unknown << name;
        }
        if (unknown.isEmpty())
            return {};
        // The first matching operation's complaint is kept while the loop goes on, as a later
        // operation may still accept the request.
        if (closest.isEmpty())
            closest = verb + QLatin1Char(' ') + operation.templatePath + QStringLiteral(" takes no ")
                    + unknown.join(QStringLiteral(", "));
    }
    // Still empty when no operation had both this method and this path, so a known path sent with
    // the wrong method also reads "no operation".
    return closest.isEmpty() ? QStringLiteral("no operation ") + verb + QLatin1Char(' ') + path : closest;
}

} // namespace zorvan::test
