/*
 * Turns the engine's exceptions into failures made of a code and details, and those into words.
 * `failureFor` sorts a caught exception by its type; `failureText` is the one switch from code to
 * text, used with the base table for a failure's message and with a screen's table for `text`.
 * Details travel as strings: numbers are written when the failure is made and parsed back when its
 * text is built.
 */
#include "app/iptv/core/refresh/iptv_errors.h"

#include "app/i18n/locale_settings.h"

#include <algorithm>
#include <new>

namespace zorvan {

// The message is fixed here in the base table's words, while code and details are kept so that
// `text` can build it again in another language. The base class is initialised first, so `details`
// has been read before it is moved.
IptvFailure::IptvFailure(IptvFailureCode code, QStringList details)
    : Error(iptv::failureText(iptv::baseTexts(), code, details)), m_code(code), m_details(std::move(details))
{}

// The message doubles as the one detail, so `failureText` gives it back unchanged whatever table
// it is handed.
IptvFailure::IptvFailure(const QString &message)
    : Error(message), m_code(IptvFailureCode::described), m_details{message}
{}

QString IptvFailure::toString() const
{
    return QStringLiteral("IptvFailure(") + message() + QLatin1Char(')');
}

QString IptvFailure::text(const i18n::TranslationsIptv &texts) const
{
    return iptv::failureText(texts, m_code, m_details);
}

// The message names the kind and its value, such as "IptvHttpError(404)"; words for the user come
// only through `failureFor`. The other faults with a field do the same.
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

// Keeps the settings object alive beside the pointer obtained through it.
struct BaseTexts
{
    i18n::LocaleSettings settings;
    // Must stay declared after `settings`: members are initialised in declaration order, and this
    // one calls into it.
    const i18n::TranslationsIptv *iptv = settings.currentTranslations().iptv();
};

// "10 minutes", "1 minute", "30 seconds".
QString limitText(const i18n::TranslationsIptv &texts, qint64 limitMs)
{
    // Whole minutes, rounded down: 90'000 ms reads as 1 minute.
    if (limitMs >= 60'000)
        return texts.limitMinutes({.n = limitMs / 60'000});
    // At least 1, so a limit of 400 ms does not read as 0 seconds.
    return texts.limitSeconds({.n = std::max<qint64>(1, limitMs / 1'000)});
}

// A refusal keeps its status so that the text can tell 401 from 403; 404 has a text without a
// number; any other status, such as 500, goes into the general text.
IptvFailure httpFailure(int status)
{
    if (status == 401 || status == 403)
        return IptvFailure(IptvFailureCode::httpRefused, {QString::number(status)});
    if (status == 404)
        return IptvFailure(IptvFailureCode::httpNotFound);
    return IptvFailure(IptvFailureCode::httpStatus, {QString::number(status)});
}

// `other` shares the general code with a value outside the enum. Having no `default` lets the
// compiler warn when a new problem is not handled.
IptvFailureCode networkCode(IptvNetworkProblem problem)
{
    switch (problem) {
    case IptvNetworkProblem::unknownHost:
        return IptvFailureCode::unknownHost;
    case IptvNetworkProblem::timeout:
        return IptvFailureCode::timedOut;
    case IptvNetworkProblem::invalidAddress:
        return IptvFailureCode::invalidAddress;
    case IptvNetworkProblem::other:
        break;
    }
    return IptvFailureCode::networkError;
}

// A missing detail counts as 0, and so does one that is not a number, since `toLongLong` gives 0
// on failure.
qint64 detailNumber(const QStringList &details)
{
    return details.isEmpty() ? 0 : details.first().toLongLong();
}

QString detailText(const QStringList &details)
{
    return details.isEmpty() ? QString() : details.first();
}

} // namespace

// Built on the first call and kept until the program ends. Initialising a function's static is
// guarded by the language, so several threads calling first still make one table.
const i18n::TranslationsIptv &baseTexts()
{
    static const BaseTexts texts;
    return *texts.iptv;
}

// Which detail a code needs is settled by its case here: a failure made without it reads with an
// empty status or the number 0. A code added to the enum needs a case too, or it reads as
// `loadFailed`.
QString failureText(const i18n::TranslationsIptv &t, IptvFailureCode code, const QStringList &d)
{
    using C = IptvFailureCode;
    switch (code) {
    case C::described:
        return detailText(d);
    case C::loadFailed:
        return t.loadFailed();
    case C::requestFailed:
        return t.requestFailed();
    case C::engineStopped:
        return t.engineStopped();
    case C::httpRefused:
        return t.httpRefused({.status = detailText(d)});
    case C::httpNotFound:
        return t.httpNotFound();
    case C::httpStatus:
        return t.httpStatus({.status = detailText(d)});
    case C::unknownHost:
        return t.unknownHost();
    case C::timedOut:
        return t.timedOut();
    case C::invalidAddress:
        return t.invalidAddress();
    case C::networkError:
        return t.networkError();
    case C::stoppedAfter:
        // The detail is in milliseconds: "600000" becomes 10 minutes.
        return t.stoppedAfter({.limit = limitText(t, detailNumber(d))});
    case C::storageFull:
        return t.storageFull();
    case C::storageFailed:
        return t.storageFailed();
    case C::tooLarge:
        return t.tooLarge();
    case C::unsupportedGuide:
        return t.unsupportedGuide();
    case C::invalidXmltv:
        return t.invalidXmltv();
    case C::unexpectedResponse:
        return t.unexpectedResponse();
    case C::outOfMemory:
        return t.outOfMemory();
    case C::refreshCancelled:
        return t.refreshCancelled();
    case C::playlistNotFound:
        return t.playlistNotFound();
    case C::playlistDeleted:
        return t.playlistDeleted();
    case C::playlistAddressMissing:
        return t.playlistAddressMissing();
    case C::serverAddressMissing:
        return t.serverAddressMissing();
    case C::passwordMissing:
        return t.passwordMissing();
    case C::serverAddressBroken:
        return t.serverAddressBroken();
    case C::guideAddressMissing:
        return t.guideAddressMissing();
    case C::noChannels:
        return t.noChannels();
    case C::noProgrammes:
        return t.noProgrammes();
    case C::guideTooLargeForChannel:
        // `%L1` groups the digits by Qt's default locale, not by the language of `t`.
        return t.guideTooLargeForChannel({.limit = QStringLiteral("%L1").arg(detailNumber(d))});
    case C::guideTooLarge:
        return t.guideTooLarge({.limit = QStringLiteral("%L1").arg(detailNumber(d))});
    case C::channelGone:
        return t.channelGone();
    case C::channelAddressUnsupported:
        return t.channelAddressUnsupported();
    case C::wrongLogin:
        return t.wrongLogin();
    case C::wrongLoginEdit:
        return t.wrongLoginEdit();
    case C::accountStatus:
        return t.accountStatus({.status = detailText(d)});
    case C::notM3u:
        return t.notM3u();
    case C::enterServerAddress:
        return t.enterServerAddress();
    case C::serverAddressInvalid:
        return t.serverAddressInvalid();
    case C::enterGuideAddress:
        return t.enterGuideAddress();
    case C::guideAddressScheme:
        return t.guideAddressScheme();
    case C::guideAddressInvalid:
        return t.guideAddressInvalid();
    case C::guideAlreadyAdded:
        return t.guideAlreadyAdded();
    case C::enterPassword:
        return t.enterPassword();
    case C::enterPlaylistAddress:
        return t.enterPlaylistAddress();
    }
    // Reached only by a value outside the enum, as each enumerator has its case above.
    return t.loadFailed();
}

// Goes through `failureFor`, so the stored words and the failure made from the same error agree.
QString describeError(const std::exception_ptr &error)
{
    return failureFor(error).message();
}

// Rethrows the error so that the catch clauses can sort it by type. The fault kinds caught here
// are siblings, so their order is free, but a kind derived from one of them must be caught before
// it. A new kind without a clause ends up in the last one.
IptvFailure failureFor(const std::exception_ptr &error)
{
    // Answered first because rethrowing an empty pointer is undefined.
    if (!error)
        return IptvFailure(IptvFailureCode::loadFailed);
    try {
        std::rethrow_exception(error);
    } catch (const IptvFailure &failure) {
        return failure;
    } catch (const IptvHttpError &http) {
        return httpFailure(http.status());
    } catch (const IptvNetworkError &network) {
        return IptvFailure(networkCode(network.problem()));
    } catch (const IptvTimeLimit &limit) {
        return IptvFailure(IptvFailureCode::stoppedAfter, {QString::number(limit.limitMs())});
    } catch (const IptvStorageError &storage) {
        // A full disk has its own text; other storage problems share one.
        return IptvFailure(storage.problem() == IptvStorageProblem::full ? IptvFailureCode::storageFull
                                                                         : IptvFailureCode::storageFailed);
    } catch (const IptvTooLarge &) {
        return IptvFailure(IptvFailureCode::tooLarge);
    } catch (const IptvUnsupportedGuide &) {
        return IptvFailure(IptvFailureCode::unsupportedGuide);
    } catch (const IptvInvalidXmltv &) {
        return IptvFailure(IptvFailureCode::invalidXmltv);
    } catch (const IptvUnexpectedResponse &) {
        return IptvFailure(IptvFailureCode::unexpectedResponse);
    } catch (const std::bad_alloc &) {
        return IptvFailure(IptvFailureCode::outOfMemory);
    } catch (...) {
        return IptvFailure(IptvFailureCode::loadFailed); // any other error has no text of its own
    }
}

// Does not sort faults as `failureFor` does: an `IptvHttpError` arriving here unconverted gives
// the general text, without its status. `error` must hold an exception.
QString requestFailureText(const i18n::TranslationsIptv &texts, const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const IptvFailure &failure) {
        return failure.text(texts);
    } catch (...) {
        return texts.requestFailed();
    }
}

} // namespace iptv

} // namespace zorvan
