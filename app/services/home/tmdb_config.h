#pragma once

#include <QString>
#include <QUrl>

namespace zorvan {

// Where the TMDB requests go and the key they carry: build settings
// (ZORVAN_TMDB_API_KEY, ZORVAN_TMDB_API_HOST, ZORVAN_TMDB_IMAGE_HOST). The
// hosts default to TMDB's public ones; the key is empty unless the build
// names one, and without a key the trending rows and logos are off.
struct TmdbConfig
{
    QString apiKey;
    QUrl apiBase;
    QUrl imageBase;

    bool isAvailable() const { return !apiKey.isEmpty(); }
    // The build's settings; the key is registered for redaction.
    static TmdbConfig fromBuild();
};

// Logs that TMDB is not configured, once per owner: `logged` is the owner's
// flag, set by the first call.
void logTmdbUnavailableOnce(bool &logged);

} // namespace zorvan
