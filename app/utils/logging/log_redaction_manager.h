#pragma once

#include "app/utils/export.h"

#include <QString>
#include <QStringList>

namespace zorvan {

// Strips credentials from any text bound for the log, the console, a start-up
// failure record or a diagnostics upload: masks the inner octets of IPv4
// addresses, blanks the token of the media-browser authorization header and the
// values of sensitive fields (headers, query parameters, JSON members, queries
// inside encoded URLs), replaces every registered token, server address and
// custom secret where it stands whole (not inside a longer word or number; in
// any letter case, percent-encoded or JSON-escaped too), and removes the user
// information of URLs.
//
// Static and thread-safe: registration may happen on any thread, and redact()
// sees every registration that completed before it started.
class APP_EXPORT LogRedactionManager
{
public:
    LogRedactionManager() = delete;

    static constexpr int maxTokens = 50;
    static constexpr int maxUrls = 40;
    static constexpr int maxCustomValues = 50;
    // The shortest token or custom value registered; shorter ones are ignored.
    // A value of a few characters is as likely to stand in the log as a word
    // or a number of its own ("admin", "1234", a year) as to be the secret:
    // hiding each of them blanks the file a user attaches and hides little,
    // since so short a secret falls to guessing anyway. Where such a value is
    // a field's value (a query parameter, a header, a JSON member, a URL's
    // user information) the field rules still hide it.
    static constexpr int minRegisteredLength = 6;

    static QString redact(const QString &text);
    // What redact() does but for the addresses: a text for the user's own
    // screen keeps its IPv4 addresses and server addresses as they stand
    // (the user typed them; a masked one on screen reads as a wrong one),
    // and loses every token, secret field and user information.
    static QString redactForScreen(const QString &text);
    // `text` redacted, then cut to at most `maxChars` characters with "…"
    // after the cut: a secret the cut would split is gone before the cut.
    static QString redactThenCut(const QString &text, qsizetype maxChars);

    // Each ignores null, empty and blank input; tokens and custom values
    // shorter than minRegisteredLength too.
    static void registerServerUrl(const QString &url);
    static void registerToken(const QString &token);
    static void registerServer(const QString &url, const QString &token);
    static void registerCustomValue(const QString &value);
    // Forgets every registered value (used when the user's credentials are cleared).
    static void clearTrackedValues();

    // The registered values, oldest first.
    static QStringList trackedTokens();
    static QStringList trackedUrls();
    static QStringList trackedCustomValues();
};

} // namespace zorvan
