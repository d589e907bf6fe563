#include "app/iptv/core/refresh/iptv_errors.h"

#include "app/i18n/locale_settings.h"

#include <algorithm>
#include <new>

namespace zorvan {

QString IptvFailure::toString() const
{
    return QStringLiteral("IptvFailure(") + message() + QLatin1Char(')');
}

IptvHttpError::IptvHttpError(int status)
    : IptvError(QStringLiteral("IptvHttpError(") + QString::number(status) + QLatin1Char(')')), m_status(status)
{}

IptvNetworkError::IptvNetworkError(IptvNetworkProblem problem)
    : IptvError(QStringLiteral("IptvNetworkError(") + enumText(problem) + QLatin1Char(')')), m_problem(problem)
{}

IptvTimeLimit::IptvTimeLimit(qint64 limitMs)
    : IptvError(QStringLiteral("IptvTimeLimit(") + QString::number(limitMs) + QLatin1Char(')')), m_limitMs(limitMs)
{}

IptvStorageError::IptvStorageError(IptvStorageProblem problem)
    : IptvError(QStringLiteral("IptvStorageError(") + enumText(problem) + QLatin1Char(')')), m_problem(problem)
{}

namespace iptv {

namespace {

QString httpText(int status)
{
    const QString code = QString::number(status);
    if (status == 401 || status == 403)
        return QStringLiteral("The server refused the login (HTTP ") + code + QLatin1Char(')');
    if (status == 404)
        return QStringLiteral("Not found on the server (HTTP 404)");
    return QStringLiteral("Server returned HTTP ") + code;
}

QString networkText(IptvNetworkProblem problem)
{
    switch (problem) {
    case IptvNetworkProblem::unknownHost:
        return QStringLiteral("Can't reach the server \u2014 check the address");
    case IptvNetworkProblem::timeout:
        return QStringLiteral("The server took too long to respond");
    case IptvNetworkProblem::invalidAddress:
        return QStringLiteral("That address isn't valid");
    case IptvNetworkProblem::other:
        break;
    }
    return QStringLiteral("Network error \u2014 check the address and try again");
}

// The engine describes its errors on its own thread, away from the screens'
// locale: in the base table, made once (its group too, which is made on
// first use) and only read after.
struct EngineTexts
{
    i18n::LocaleSettings settings;
    const i18n::TranslationsIptv *iptv = settings.currentTranslations().iptv();
};

const i18n::TranslationsIptv &engineTexts()
{
    static const EngineTexts texts;
    return *texts.iptv;
}

// "10 minutes", "1 minute", "30 seconds".
QString limitText(const i18n::TranslationsIptv &texts, qint64 limitMs)
{
    if (limitMs >= 60'000)
        return texts.limitMinutes({.n = limitMs / 60'000});
    return texts.limitSeconds({.n = std::max<qint64>(1, limitMs / 1'000)});
}

} // namespace

QString describeError(const std::exception_ptr &error)
{
    if (!error)
        return QStringLiteral("Something went wrong loading this playlist");
    try {
        std::rethrow_exception(error);
    } catch (const IptvFailure &failure) {
        return failure.message();
    } catch (const IptvHttpError &http) {
        return httpText(http.status());
    } catch (const IptvNetworkError &network) {
        return networkText(network.problem());
    } catch (const IptvTimeLimit &limit) {
        const i18n::TranslationsIptv &texts = engineTexts();
        return texts.stoppedAfter({.limit = limitText(texts, limit.limitMs())});
    } catch (const IptvStorageError &storage) {
        return storage.problem() == IptvStorageProblem::full ? QStringLiteral("Not enough storage space on this device")
                                                             : QStringLiteral("Couldn't save the playlist data");
    } catch (const IptvTooLarge &) {
        return QStringLiteral("This file is too large to load");
    } catch (const IptvUnsupportedGuide &) {
        return QStringLiteral("This guide file isn't supported");
    } catch (const IptvInvalidXmltv &) {
        return QStringLiteral("The guide file isn't valid XMLTV");
    } catch (const IptvUnexpectedResponse &) {
        return QStringLiteral("Unexpected response from the server");
    } catch (const std::bad_alloc &) {
        return QStringLiteral("Not enough memory to load this playlist");
    } catch (...) {
        return QStringLiteral("Something went wrong loading this playlist"); // any other error has no text of its own
    }
}

IptvFailure failureFor(const std::exception_ptr &error)
{
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const IptvFailure &failure) {
            return failure;
        } catch (...) {
            // every other error is described below
        }
    }
    return IptvFailure(describeError(error));
}

QString requestFailureText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const IptvFailure &failure) {
        return failure.message();
    } catch (...) {
        return QStringLiteral("Something went wrong with Live TV");
    }
}

} // namespace iptv

} // namespace zorvan
