#pragma once

#include "app/utils/enum_traits.h"
#include "engine/error.h"

#include <QString>
#include <QStringList>

#include <exception>

// The failures of the IPTV engine. `IptvFailure` is the one that crosses to
// the UI side: a code and its details, which the screens put in the words of
// their texts, and the base table's words as its message (for the logs and
// what the engine stores); the `IptvError` kinds are the classified faults
// raised inside the engine, turned into such a failure by `iptv::failureFor`.
namespace zorvan {

namespace i18n {
class TranslationsIptv;
}

ZORVAN_ENUM(IptvNetworkProblem, unknownHost, timeout, invalidAddress, other)
ZORVAN_ENUM(IptvStorageProblem, full, other)

// What failed, one code per text of the "iptv" table; `described` is a text
// made before it crossed (a stored error, a load's failure message), its one
// detail.
ZORVAN_ENUM(IptvFailureCode, described, loadFailed, requestFailed, engineStopped, httpRefused, httpNotFound, httpStatus,
            unknownHost, timedOut, invalidAddress, networkError, stoppedAfter, storageFull, storageFailed, tooLarge,
            unsupportedGuide, invalidXmltv, unexpectedResponse, outOfMemory, refreshCancelled, playlistNotFound,
            playlistDeleted, playlistAddressMissing, serverAddressMissing, passwordMissing, serverAddressBroken,
            guideAddressMissing, noChannels, noProgrammes, guideTooLargeForChannel, guideTooLarge, channelGone,
            channelAddressUnsupported, wrongLogin, wrongLoginEdit, accountStatus, notM3u, enterServerAddress,
            serverAddressInvalid, enterGuideAddress, guideAddressScheme, guideAddressInvalid, guideAlreadyAdded,
            enterPassword, enterPlaylistAddress)

// A failure to show. Its details by code: `httpRefused`, `httpStatus`: the
// HTTP status; `stoppedAfter`: the limit in ms; `guideTooLarge*`: the bound;
// `accountStatus`: the account's status as the server names it;
// `described`: the text. Two failures are equal when they read the same in
// the base table.
class IptvFailure : public Error
{
public:
    explicit IptvFailure(IptvFailureCode code, QStringList details = {});
    // A text made before: kept as it is.
    explicit IptvFailure(const QString &message);
    ZORVAN_ERROR_KIND(IptvFailure)
    QString toString() const override;
    IptvFailureCode code() const { return m_code; }
    const QStringList &details() const { return m_details; }
    // The failure in the words of `texts` (the message is in the base table's).
    QString text(const i18n::TranslationsIptv &texts) const;
    bool operator==(const IptvFailure &other) const { return message() == other.message(); }

private:
    IptvFailureCode m_code;
    QStringList m_details;
};

// The base of the classified faults. Two faults are equal when they are of
// one kind with equal fields.
class IptvError : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(IptvError)
};

// An HTTP answer whose status is outside 200..299.
class IptvHttpError : public IptvError
{
public:
    explicit IptvHttpError(int status);
    ZORVAN_ERROR_KIND(IptvHttpError)
    int status() const { return m_status; }
    bool operator==(const IptvHttpError &other) const { return m_status == other.m_status; }

private:
    int m_status;
};

// A connection that failed or broke off.
class IptvNetworkError : public IptvError
{
public:
    explicit IptvNetworkError(IptvNetworkProblem problem);
    ZORVAN_ERROR_KIND(IptvNetworkError)
    IptvNetworkProblem problem() const { return m_problem; }
    bool operator==(const IptvNetworkError &other) const { return m_problem == other.m_problem; }

private:
    IptvNetworkProblem m_problem;
};

// A transfer still running when its overall time limit ran out: a server
// that keeps sending, slowly, past it.
class IptvTimeLimit : public IptvError
{
public:
    explicit IptvTimeLimit(qint64 limitMs);
    ZORVAN_ERROR_KIND(IptvTimeLimit)
    qint64 limitMs() const { return m_limitMs; }
    bool operator==(const IptvTimeLimit &other) const { return m_limitMs == other.m_limitMs; }

private:
    qint64 m_limitMs;
};

// A database or file operation that failed.
class IptvStorageError : public IptvError
{
public:
    explicit IptvStorageError(IptvStorageProblem problem);
    ZORVAN_ERROR_KIND(IptvStorageError)
    IptvStorageProblem problem() const { return m_problem; }
    bool operator==(const IptvStorageError &other) const { return m_problem == other.m_problem; }

private:
    IptvStorageProblem m_problem;
};

// A download or answer past its size cap.
class IptvTooLarge : public IptvError
{
public:
    IptvTooLarge() : IptvError(QStringLiteral("IptvTooLarge")) {}
    ZORVAN_ERROR_KIND(IptvTooLarge)
    bool operator==(const IptvTooLarge &) const { return true; }
};

// A guide file in a form the reader does not take (UTF-16, a DOCTYPE with an
// internal subset).
class IptvUnsupportedGuide : public IptvError
{
public:
    IptvUnsupportedGuide() : IptvError(QStringLiteral("IptvUnsupportedGuide")) {}
    ZORVAN_ERROR_KIND(IptvUnsupportedGuide)
    bool operator==(const IptvUnsupportedGuide &) const { return true; }
};

// A guide file that is not well-formed XMLTV.
class IptvInvalidXmltv : public IptvError
{
public:
    IptvInvalidXmltv() : IptvError(QStringLiteral("IptvInvalidXmltv")) {}
    ZORVAN_ERROR_KIND(IptvInvalidXmltv)
    bool operator==(const IptvInvalidXmltv &) const { return true; }
};

// A server answer that cannot be read as expected.
class IptvUnexpectedResponse : public IptvError
{
public:
    IptvUnexpectedResponse() : IptvError(QStringLiteral("IptvUnexpectedResponse")) {}
    ZORVAN_ERROR_KIND(IptvUnexpectedResponse)
    bool operator==(const IptvUnexpectedResponse &) const { return true; }
};

// The engine's texts for its errors, named apart from the application-wide
// `zorvan::describeError`, which names any error for logs.
namespace iptv {

// The base table's "iptv" group: the words the engine describes its errors
// in on its own thread, away from the screens' locale, and stores. Made once,
// only read after.
const i18n::TranslationsIptv &baseTexts();

// A failure's words in `texts`.
QString failureText(const i18n::TranslationsIptv &texts, IptvFailureCode code, const QStringList &details);

// The user text of a caught error in the base table: an `IptvFailure`'s
// message, the text of a classified fault, "Not enough memory to load this
// playlist" when memory ran out and "Something went wrong loading this
// playlist" for anything else.
QString describeError(const std::exception_ptr &error);

// An `IptvFailure` as it is; any other error as the failure of its kind
// (the `describeError` cases).
IptvFailure failureFor(const std::exception_ptr &error);

// What a screen shows for a failed engine request, in `texts`: the
// `IptvFailure`'s text, "Something went wrong with Live TV" for any other
// error.
QString requestFailureText(const i18n::TranslationsIptv &texts, const std::exception_ptr &error);

} // namespace iptv

} // namespace zorvan
