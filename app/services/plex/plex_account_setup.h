#pragma once

#include "app/connection/plex_account_connection.h"
#include "app/utils/json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class ConnectionRegistry;
class PlexAuthService;
class PlexHomeService;
class ProfileConnectionRegistry;
class StorageService;

// Makes a ready client of the Plex account services (the caller disposes it).
using PlexAuthServiceMaker = std::function<QCoro::Task<std::unique_ptr<PlexAuthService>>()>;
// The account's user information ("username", "email", "uuid", ...) for a token.
using PlexUserInfoFetcher = std::function<QCoro::Task<Json>(QString token)>;
// The account's server resources for a token.
using PlexServersFetcher = std::function<QCoro::Task<QList<PlexServer>>(QString token)>;

// How `buildPlexAccountConnection` reaches the account. A caller that gives a
// client identifier gives both fetchers too; without one a client is made
// through `makeClient` and its own requests and identifier are used.
struct PlexAccountBuildOptions
{
    std::optional<QString> clientIdentifier;
    PlexServersFetcher fetchServers;
    PlexUserInfoFetcher fetchUserInfo;
    PlexAuthServiceMaker makeClient;
    // Key the connection by the account's uuid when there is one.
    bool keyByAccountUuid = true;
    // A failed user-information request falls back to the client identifier.
    bool tolerateUserInfoFailure = true;
};

// A Plex account connection made from a token, not stored yet.
struct PlexAccountBuild
{
    QString accountUuid; // trimmed "uuid" of the user information; empty when unknown
    PlexAccountConnection connection;
    QString email;
    QString username;
};

// Builds the connection of the account that `token` signs in: its id
// ("plex." + account uuid, else + client identifier), label, servers and now
// as creation and authentication time. A client it made is disposed on every
// path; a failed server request is passed on.
QCoro::Task<PlexAccountBuild> buildPlexAccountConnection(QString token, PlexAccountBuildOptions options);

// What registering an account token did.
struct PlexAccountRegistration
{
    PlexAccountConnection connection; // as stored
    QString email;
    // The account was stored before (under its id or its client-identifier id).
    bool existedBefore = false;
    // Its Plex Home users were fetched and cached by this registration.
    bool homeUsersFetched = false;
    QString username;
};

// Stores the account a PIN sign-in produced: builds it (made client, keyed by
// uuid, tolerant of a failed user-information request), upserts it, moves
// the links of an older row keyed by the client identifier onto it, and waits
// for a refresh of its Plex Home users. Nothing is written when the build
// fails; every failure after that is passed on.
QCoro::Task<PlexAccountRegistration> registerPlexAccountFromToken(ConnectionRegistry &connections,
                                                                  PlexHomeService &plexHome,
                                                                  ProfileConnectionRegistry &links,
                                                                  StorageService &storage,
                                                                  PlexAuthServiceMaker makeClient, QString token);

// Moves what the row "plex." + `clientIdentifier` owned onto `connection`
// (its links) and removes that row and its Home users cache. Nothing happens
// when that id is the connection's own or no Plex account is stored under it.
QCoro::Task<void> migrateLegacyClientIdRow(QString clientIdentifier, ConnectionRegistry &connections,
                                           ProfileConnectionRegistry &links, PlexAccountConnection connection,
                                           StorageService &storage);

} // namespace zorvan
