#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zorvan {

class JsonParserPool;
class JsonValue;

// An Xtream Codes account's address and login. The password is used as it
// was typed, never trimmed.
struct XtreamCredentials
{
    QString base; // normalised: scheme, host, optional port and path, no trailing slash
    QString username;
    QString password;

    bool operator==(const XtreamCredentials &) const = default;

    // "<base>/player_api.php?username=..&password=..[&action=..]".
    QString apiUrl(const std::optional<QString> &action = std::nullopt) const;
    // "<base>/xmltv.php?username=..&password=..".
    QString epgUrl() const;
    // "<base>/live/<username>/<password>/<streamId>.ts".
    QString streamUrl(const QString &streamId) const;
    // The base by its host; the password as "***".
    QString toString() const;
};

// What the panel says of an account.
struct XtreamAccount
{
    QString status; // "Unknown" when the panel gives none
    std::optional<qint64> expiresAtMs; // none: no expiry
    std::optional<qint64> activeConnections;
    std::optional<qint64> maxConnections;
    bool isTrial = false;

    bool operator==(const XtreamAccount &) const = default;
    QString toString() const;
};

struct XtreamAuth
{
    bool authenticated = false;
    std::optional<XtreamAccount> account; // present exactly when authenticated

    bool operator==(const XtreamAuth &) const = default;
    QString toString() const;
};

struct XtreamCategory
{
    QString id;
    QString name; // never empty

    bool operator==(const XtreamCategory &) const = default;
    QString toString() const;
};

// One live stream of the panel's list. Optional texts are absent rather
// than empty.
struct XtreamStream
{
    QString streamId; // becomes the channel id
    std::optional<qint64> num; // 1..2147483647
    QString name; // never empty
    std::optional<QString> icon;
    std::optional<QString> epgChannelId;
    std::optional<QString> categoryId;

    bool operator==(const XtreamStream &) const = default;
    QString toString() const;
};
size_t qHash(const XtreamStream &value, size_t seed = 0);

// The client side of an Xtream Codes panel's player API: the addresses it is
// asked at and readers of its answers. It performs no transfer; every
// function is pure and may run on any thread.
class Xtream
{
public:
    // The answers read in one piece are refused past this size.
    static constexpr qsizetype kMaxSmallAnswerBytes = 8 * 1024 * 1024;
    // The category list, also read in one piece, may be larger: a panel with
    // tens of thousands of categories sends more than the other answers' cap.
    static constexpr qsizetype kMaxCategoryAnswerBytes = 64 * 1024 * 1024;

    // The server address as typed, as the base the addresses are built on:
    // "http://" added when no scheme is given, host lower-cased, default
    // port, query, fragment, user information and a trailing API script
    // dropped. Throws IptvFailure "Enter a server address" or "That server
    // address isn't valid".
    static QString normalizeBase(const QString &text);

    // The answer of player_api.php without an action. Throws
    // IptvUnexpectedResponse for an answer too large or not UTF-8 JSON.
    static XtreamAuth auth(QByteArrayView bytes);
    // The account of a signed-in, active answer; otherwise throws
    // IptvFailure with the text the user reads.
    static XtreamAccount checkAccount(const XtreamAuth &auth);
    // The answer of "get_live_categories", in answer order; a list of
    // anything else than categories gives none. Throws like `auth`, with
    // kMaxCategoryAnswerBytes as the size cap.
    static QList<XtreamCategory> categories(QByteArrayView bytes);
    // One element of the "get_live_streams" list; none for an element that
    // is malformed, not an object, not a live stream or without an id. Never
    // throws for bad content. `pool` keeps one decoder for a whole list.
    static std::optional<XtreamStream> streamFrom(QByteArrayView bytes,
                                                  const std::shared_ptr<JsonParserPool> &pool = nullptr);

    // A JSON value as text: texts trimmed, booleans "1"/"0", numbers in
    // decimal (a whole real without its fraction); none for null, lists,
    // objects and a missing value.
    static std::optional<QString> str(const JsonValue &value);
    // A JSON value as an integer: the integer `str` spells, else its real
    // number truncated toward zero while within +-9.2e18; none otherwise.
    static std::optional<qint64> toLong(const JsonValue &value);
};

} // namespace zorvan
