#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

namespace zorvan::test {

// What Jellyfin's published API takes (tests/support/jellyfin_api_definition.json:
// each operation's method, path template and query parameter names). The fake
// Jellyfin server holds every request of the client against it, so a request
// the server would not read (a parameter no operation of that path defines, a
// path no operation serves) fails the test that sent it. Paths and names are
// matched without regard to case, as the server matches them; the API key
// and device parameters that streams carry are taken everywhere.
class JellyfinApiDefinition
{
public:
    // The definition read from the source tree once per process.
    static const JellyfinApiDefinition &published();
    // A definition of the given "METHOD /path/{param}" operations and their
    // parameters (tests of the check itself).
    explicit JellyfinApiDefinition(QList<std::pair<QString, QStringList>> operations);

    // Empty when the request is one the API defines; else what is wrong
    // ("no operation GET /Foo", "GET /Shows/{seriesId}/Episodes takes no
    // IsVirtualUnaired, SortOrder"). The path is the one sent, still
    // percent-encoded, so that an id holding "/" stays one segment.
    QString problem(const QByteArray &method, const QByteArray &encodedPath, const QUrlQuery &query) const;

private:
    struct Operation
    {
        QString method;
        // One pattern a segment (split before it is decoded): "{...}"
        // stands for any text of the segment ("{index}.jpg" takes "3.jpg",
        // "{itemId}" an id holding an encoded "/").
        QList<QRegularExpression> segments;
        QString templatePath;
        QStringList parameters; // lower case
    };
    static bool matches(const Operation &operation, const QStringList &segments);
    QList<Operation> m_operations;
};

} // namespace zorvan::test
