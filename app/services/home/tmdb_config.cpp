/*
 * Turns the build's TMDB macros into a TmdbConfig and writes the notice that TMDB is off. A
 * fallback definition applies where the build defines no macro of that name, so each setting can
 * be overridden alone.
 */
#include "app/services/home/tmdb_config.h"

#include "app/services/services_log.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"

#include <optional>

#ifndef ZORVAN_TMDB_API_KEY
#define ZORVAN_TMDB_API_KEY ""
#endif
#ifndef ZORVAN_TMDB_API_HOST
#define ZORVAN_TMDB_API_HOST "https://api.themoviedb.org"
#endif
#ifndef ZORVAN_TMDB_IMAGE_HOST
#define ZORVAN_TMDB_IMAGE_HOST "https://image.tmdb.org"
#endif

namespace zorvan {

TmdbConfig TmdbConfig::fromBuild()
{
    TmdbConfig config{.apiKey = QStringLiteral(ZORVAN_TMDB_API_KEY),
                      .apiBase = QUrl(QStringLiteral(ZORVAN_TMDB_API_HOST)),
                      .imageBase = QUrl(QStringLiteral(ZORVAN_TMDB_IMAGE_HOST))};
    // The key goes to the redaction manager before any caller gets the config, because requests
    // carry it in their URL.
    if (config.isAvailable())
        LogRedactionManager::registerToken(config.apiKey);
    return config;
}

void logTmdbUnavailableOnce(bool &logged)
{
    // exchange sets the flag and returns its old value: the first call reads false and logs, later
    // ones read true and leave.
    if (std::exchange(logged, true))
        return;
    appLogger(lcServers())
            .info(QStringLiteral("TMDB is not configured in this build; trending rows and logos are off"));
}

} // namespace zorvan
