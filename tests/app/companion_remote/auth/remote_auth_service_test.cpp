/*
 * Checks the derivation of secrets, the tags, the discovery beacons and the frame encryption of
 * the companion remote. The vector cases load a JSON file and compare exact values, so a changed
 * label, field order or encoding shows up there. The service cases need no file: they change one
 * input at a time and expect another result, or damage a value and expect a refusal. Secrets are
 * derived on a service object with a cache for one secret, which lastDerivationWasCached() makes
 * visible; the steps after that are static functions that take the secret, or a key made from it,
 * as an argument.
 */
#include "app/companion_remote/auth/remote_auth_labels.h"
#include "app/companion_remote/auth/remote_auth_service.h"
#include "app/models/plex/plex_account_models.h"
#include "app/utils/crypto.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace zorvan;

namespace {

// Serves the service cases; the vector cases take their codes from the file, so changing this one
// does not disturb them.
const QString kAuthTestCode = QStringLiteral("7K3QW9XTRM2HBCD4NPVY8GJZ5");

QJsonObject authTestVectors()
{
    // The path starts at the source directory fixed at build time, so the working directory does
    // not matter. If the file cannot be opened, the failure is recorded and an empty object is
    // returned.
    QFile file(QStringLiteral(ZORVAN_SOURCE_DIR "/tests/app/companion_remote/auth/remote_auth_vectors.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

QByteArray authTestHex(const QJsonValue &value)
{
    // A missing value gives an empty array and no error, so a misspelt key shows up as a failed
    // comparison later.
    return QByteArray::fromHex(value.toString().toLatin1());
}

QString authTestText(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// Keeps the order of the file; sorting is the business of the function under test.
QStringList authTestTexts(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &entry : value.toArray())
        out.append(entry.toString());
    return out;
}

} // namespace

// The vector file is shared with the Python test client: this side checks
// that the C++ derivations give exactly its values.
TEST(RemoteAuthVectorsTest, LabelsAreTheFilesAndHaveTheFixedLengths)
{
    const QJsonObject labels = authTestVectors().value(QStringLiteral("labels")).toObject();
    namespace l = remote_auth_labels;
    // The lengths are written down here apart from both the file and the header, so a slip made in
    // both places still shows when it changes a length.
    const std::vector<std::tuple<const char *, std::string_view, int>> expected = {
            {"derivationSalt", l::kDerivationSalt, 15},
            {"plexHome", l::kPlexHome, 11},
            {"mediaBrowser", l::kMediaBrowser, 15},
            {"beaconKey", l::kBeaconKey, 9},
            {"publicId", l::kPublicId, 15},
            {"session", l::kSession, 16},
            {"cipherKey", l::kCipherKey, 10},
            {"transcript", l::kTranscript, 14},
            {"discoveryTag", l::kDiscoveryTag, 9},
    };
    // The count catches a label that the file has and this table lacks. The reverse is caught in
    // the loop, where an unknown name reads as an empty string.
    EXPECT_EQ(labels.size(), qsizetype(expected.size()));
    for (const auto &[name, label, length] : expected) {
        EXPECT_EQ(labels.value(QLatin1String(name)).toString().toStdString(), std::string(label)) << name;
        EXPECT_EQ(int(label.size()), length) << name;
    }
    EXPECT_TRUE(authTestVectors().contains(QStringLiteral("_format")));
}

TEST(RemoteAuthVectorsTest, SecretsIdsAndDiscoveryKeysMatchTheFile)
{
    const QJsonObject vectors = authTestVectors();
    RemoteAuthService auth;
    const QJsonArray homes = vectors.value(QStringLiteral("homeSecrets")).toArray();
    const QJsonArray servers = vectors.value(QStringLiteral("mediaBrowserSecrets")).toArray();
    // Loops over empty arrays would pass without checking anything, and servers.at(0) is read at
    // the end, so the sizes are asserted first.
    ASSERT_EQ(homes.size(), 2);
    ASSERT_EQ(servers.size(), 2);
    for (const QJsonValue &entry : homes) {
        const QJsonObject v = entry.toObject();
        // The id passes through a double, which holds whole numbers exactly up to 2^53; ids in the
        // file have to stay within that.
        const QByteArray secret = auth.deriveHomeSecret(qint64(v.value(QStringLiteral("homeId")).toDouble()),
                                                        authTestText(v, "adminUuid"), authTestText(v, "pairingCode"));
        EXPECT_EQ(secret.toHex(), authTestText(v, "secret").toLatin1()) << authTestText(v, "adminUuid").toStdString();
        // The id and the discovery key are made from the secret just derived, not from the file's,
        // so this runs the chain from the account data to the end.
        EXPECT_EQ(RemoteAuthService::computeAuthContextId(secret), authTestText(v, "authContextId"));
        EXPECT_EQ(RemoteAuthService::deriveDiscoveryKey(secret), authTestHex(v.value(QStringLiteral("discoveryKey"))));
    }
    for (const QJsonValue &entry : servers) {
        const QJsonObject v = entry.toObject();
        // With the cache emptied the derivation has to run for this entry, which the check after
        // it confirms.
        auth.clearCache();
        const QByteArray secret = auth.deriveJellyfinSecret(authTestText(v, "serverMachineId"),
                                                            authTestText(v, "userId"), authTestText(v, "pairingCode"));
        EXPECT_FALSE(auth.lastDerivationWasCached());
        EXPECT_EQ(secret.toHex(), authTestText(v, "secret").toLatin1());
        EXPECT_EQ(RemoteAuthService::computeAuthContextId(secret), authTestText(v, "authContextId"));
        EXPECT_EQ(RemoteAuthService::deriveDiscoveryKey(secret), authTestHex(v.value(QStringLiteral("discoveryKey"))));
    }
    // The same secret without the code is another secret altogether.
    const QJsonObject codeless = vectors.value(QStringLiteral("codelessMediaBrowserSecret")).toObject();
    // Both values come from the file, since the service itself throws when it is asked for a
    // secret without a code.
    EXPECT_NE(authTestHex(codeless.value(QStringLiteral("secret"))),
              authTestHex(servers.at(0).toObject().value(QStringLiteral("secret"))));
}

TEST(RemoteAuthVectorsTest, TagsKeysFramesAndBeaconsMatchTheFile)
{
    const QJsonObject vectors = authTestVectors();
    for (const QJsonValue &entry : vectors.value(QStringLiteral("authTags")).toArray()) {
        const QJsonObject v = entry.toObject();
        const QByteArray secret = authTestHex(v.value(QStringLiteral("secret")));
        const QByteArray hostNonce = authTestHex(v.value(QStringLiteral("hostNonce")));
        const QByteArray clientNonce = authTestHex(v.value(QStringLiteral("clientNonce")));
        // Neighbouring arguments share their types, so the compiler does not notice a swap: the
        // client's nonce is the second argument and the host's the sixth.
        const QString tag = RemoteAuthService::computeAuthTag(
                authTestText(v, "clientIdentifier"), clientNonce, authTestText(v, "deviceName"), secret,
                authTestText(v, "hostClientId"), hostNonce, authTestText(v, "platform"), authTestText(v, "userUuid"));
        EXPECT_EQ(tag, authTestText(v, "authTag"));
        // Verifies the tag from the file and not the one computed above, as a host would with a
        // tag it has received.
        EXPECT_TRUE(RemoteAuthService::verifyAuthTag(authTestText(v, "authTag"), authTestText(v, "clientIdentifier"),
                                                     clientNonce, authTestText(v, "deviceName"), secret,
                                                     authTestText(v, "hostClientId"), hostNonce,
                                                     authTestText(v, "platform"), authTestText(v, "userUuid")));
    }
    for (const QJsonValue &entry : vectors.value(QStringLiteral("sessionKeys")).toArray()) {
        const QJsonObject v = entry.toObject();
        // Here the host's nonce comes before the client's, the other way round than in
        // computeAuthTag().
        EXPECT_EQ(RemoteAuthService::deriveSessionEncKey(authTestHex(v.value(QStringLiteral("secret"))),
                                                         authTestHex(v.value(QStringLiteral("hostNonce"))),
                                                         authTestHex(v.value(QStringLiteral("clientNonce")))),
                  authTestHex(v.value(QStringLiteral("encKey"))));
    }
    for (const QJsonValue &entry : vectors.value(QStringLiteral("frames")).toArray()) {
        const QJsonObject v = entry.toObject();
        const QByteArray key = authTestHex(v.value(QStringLiteral("key")));
        const quint64 counter = quint64(v.value(QStringLiteral("counter")).toInteger());
        const bool fromHost = v.value(QStringLiteral("fromHost")).toBool();
        const QByteArray data = authTestHex(v.value(QStringLiteral("data")));
        // The bytes can be compared because the nonce follows from the counter and the direction
        // and is not drawn at random. Mind the argument order: encrypt() takes the key first,
        // decrypt() the data.
        EXPECT_EQ(RemoteAuthService::encrypt(key, authTestText(v, "plainText").toUtf8(), counter, fromHost), data);
        EXPECT_EQ(RemoteAuthService::decrypt(data, key, counter, fromHost), authTestText(v, "plainText").toUtf8());
    }
    for (const QJsonValue &entry : vectors.value(QStringLiteral("discoveryTags")).toArray()) {
        const QJsonObject v = entry.toObject();
        // The time is an argument and no clock is read, so the file can fix the slot a tag belongs
        // to.
        EXPECT_EQ(RemoteAuthService::computeDiscoveryTag(authTestHex(v.value(QStringLiteral("discoveryKey"))),
                                                         v.value(QStringLiteral("nowMs")).toInteger()),
                  authTestText(v, "tag"));
    }
    const QJsonArray beacons = vectors.value(QStringLiteral("beaconHmacs")).toArray();
    ASSERT_EQ(beacons.size(), 2);
    for (const QJsonValue &entry : beacons) {
        const QJsonObject v = entry.toObject();
        EXPECT_EQ(RemoteAuthService::computeBeaconHmac(
                          authTestText(v, "clientId"), authTestHex(v.value(QStringLiteral("discoveryKey"))),
                          authTestText(v, "homeHash"), authTestTexts(v.value(QStringLiteral("ips"))),
                          authTestText(v, "name"), authTestText(v, "platform"), v.value(QStringLiteral("port")).toInt(),
                          v.value(QStringLiteral("version")).toInt()),
                  authTestText(v, "hmac"));
    }
}

TEST(RemoteAuthServiceTest, TheCacheKeepsOneSecretAndIgnoresLetterCase)
{
    RemoteAuthService auth;
    // Starts from mixed case on purpose: the lower-case id further down has to find this very
    // entry in the cache.
    const QByteArray mixed = auth.deriveHomeSecret(12345, QStringLiteral("AbCd-Admin"), kAuthTestCode);
    EXPECT_FALSE(auth.lastDerivationWasCached());
    EXPECT_EQ(mixed.size(), 32);
    EXPECT_EQ(auth.deriveHomeSecret(12345, QStringLiteral("abcd-admin"), kAuthTestCode), mixed);
    EXPECT_TRUE(auth.lastDerivationWasCached());
    // The code's letter case does not count either.
    EXPECT_EQ(auth.deriveHomeSecret(12345, QStringLiteral("abcd-admin"), kAuthTestCode.toLower()), mixed);
    EXPECT_TRUE(auth.lastDerivationWasCached());

    // A media-browser secret evicts the home secret, which is derived again.
    const QByteArray server = auth.deriveJellyfinSecret(QStringLiteral("M1"), QStringLiteral("U1"), kAuthTestCode);
    EXPECT_FALSE(auth.lastDerivationWasCached());
    EXPECT_NE(server, mixed);
    // The cache no longer holds this secret, so it is computed from the lower-case id. That it
    // equals the one made from "AbCd-Admin" shows that the derivation itself ignores the case, and
    // not just the cache lookup.
    EXPECT_EQ(auth.deriveHomeSecret(12345, QStringLiteral("abcd-admin"), kAuthTestCode), mixed);
    EXPECT_FALSE(auth.lastDerivationWasCached());

    auth.clearCache();
    EXPECT_EQ(auth.deriveHomeSecret(12345, QStringLiteral("abcd-admin"), kAuthTestCode), mixed);
    EXPECT_FALSE(auth.lastDerivationWasCached());
}

TEST(RemoteAuthServiceTest, EveryInputSeparatesSecrets)
{
    RemoteAuthService auth;
    // Differs from kAuthTestCode in the last character, so a derivation that dropped the end of
    // the code would be caught.
    const QString otherCode = QStringLiteral("7K3QW9XTRM2HBCD4NPVY8GJZ6");
    // Kept in a variable for the comparisons below, because the next derivation takes the one
    // place in the cache.
    const QByteArray base = auth.deriveHomeSecret(12345, QStringLiteral("admin"), kAuthTestCode);
    EXPECT_NE(auth.deriveHomeSecret(12345, QStringLiteral("admin"), otherCode), base);
    EXPECT_NE(auth.deriveHomeSecret(12346, QStringLiteral("admin"), kAuthTestCode), base);
    EXPECT_NE(auth.deriveHomeSecret(12345, QStringLiteral("admin2"), kAuthTestCode), base);
    // Length prefixes keep field boundaries apart: "1"+"2345" is not "12"+"345".
    EXPECT_NE(auth.deriveJellyfinSecret(QStringLiteral("1"), QStringLiteral("2345"), kAuthTestCode),
              auth.deriveJellyfinSecret(QStringLiteral("12"), QStringLiteral("345"), kAuthTestCode));
    // Same inputs, Plex or media browser: different labels, different secrets.
    EXPECT_NE(auth.deriveJellyfinSecret(QStringLiteral("12345"), QStringLiteral("admin"), kAuthTestCode), base);

    // No secret without a code.
    EXPECT_THROW(auth.deriveHomeSecret(12345, QStringLiteral("admin"), QString()), ArgumentError);
    EXPECT_THROW(auth.deriveJellyfinSecret(QStringLiteral("m"), QStringLiteral("u"), QString()), ArgumentError);
}

TEST(RemoteAuthServiceTest, HomeSecretUsesTheFirstAdminAndNeedsOne)
{
    RemoteAuthService auth;
    PlexHome home;
    home.id = 77;
    PlexHomeUser member;
    member.uuid = QStringLiteral("member");
    PlexHomeUser admin;
    admin.uuid = QStringLiteral("Admin-One");
    admin.admin = true;
    PlexHomeUser secondAdmin;
    secondAdmin.uuid = QStringLiteral("admin-two");
    secondAdmin.admin = true;
    // A plain member stands first and a second admin last, so picking the first user, or the last
    // admin, would give a different secret.
    home.users = {member, admin, secondAdmin};
    EXPECT_EQ(auth.deriveHomeSecretFromHome(home, kAuthTestCode),
              auth.deriveHomeSecret(77, QStringLiteral("admin-one"), kAuthTestCode));

    // The home still has a user, so the refusal is about the missing admin and not about an empty
    // list.
    home.users = {member};
    // EXPECT_THROW would check the type alone; the message counts here too.
    try {
        auth.deriveHomeSecretFromHome(home, kAuthTestCode);
        FAIL() << "a home without an admin derived a secret";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("PlexHome has no admin user"));
    }
}

TEST(RemoteAuthServiceTest, IdsNoncesAndSessionKeys)
{
    RemoteAuthService auth;
    // Two derived secrets and one of 0xff bytes: the shape of the id must not depend on where the
    // secret came from.
    for (const QByteArray &secret :
         {auth.deriveHomeSecret(1, QStringLiteral("a"), kAuthTestCode),
          auth.deriveJellyfinSecret(QStringLiteral("m"), QStringLiteral("u"), kAuthTestCode), QByteArray(32, '\xff')}) {
        const QString id = RemoteAuthService::computeAuthContextId(secret);
        EXPECT_TRUE(id.startsWith(QStringLiteral("v1."))) << id.toStdString();
        // "v1." takes three characters and leaves 22, the length of 16 bytes in Base64 without
        // padding.
        EXPECT_EQ(id.size(), 25);
        // These three characters belong to standard Base64 and are absent from its URL-safe form
        // without padding.
        EXPECT_FALSE(id.contains(QLatin1Char('=')) || id.contains(QLatin1Char('+')) || id.contains(QLatin1Char('/')));
    }

    const QByteArray a = RemoteAuthService::generateNonce();
    const QByteArray b = RemoteAuthService::generateNonce();
    EXPECT_EQ(a.size(), 32);
    // Two random draws of 32 bytes coincide with a chance of 2^-256, so equal ones mean that the
    // source is not random.
    EXPECT_NE(a, b);

    const QByteArray secret(32, '\x11');
    const QByteArray key = RemoteAuthService::deriveSessionEncKey(secret, a, b);
    EXPECT_EQ(key.size(), 32);
    // The nonces have fixed roles: both sides must pass the host's first, or they end up with
    // different keys.
    EXPECT_NE(RemoteAuthService::deriveSessionEncKey(secret, b, a), key);
    EXPECT_NE(RemoteAuthService::deriveSessionEncKey(QByteArray(32, '\x12'), a, b), key);
}

TEST(RemoteAuthServiceTest, AuthTagsBindEveryFieldAndRefuseMalformedText)
{
    // The secret and the two nonces are filled with different bytes, so that mixing them up
    // changes the tag.
    const QByteArray secret(32, '\x21');
    const QByteArray hostNonce(32, '\x01');
    const QByteArray clientNonce(32, '\x02');
    // Holds the secret and the nonces fixed and leaves the five text fields open, so a changed tag
    // can be put down to one of them.
    const auto tagWith = [&](const QString &clientId, const QString &device, const QString &hostId,
                             const QString &platform, const QString &user) {
        return RemoteAuthService::computeAuthTag(clientId, clientNonce, device, secret, hostId, hostNonce, platform,
                                                 user);
    };
    const QString tag = tagWith(QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("h"), QStringLiteral("p"),
                                QStringLiteral("u"));
    // 64 hex digits for 32 bytes, in lower case; verification depends on that form, as the
    // upper-case candidate below shows.
    EXPECT_EQ(tag.size(), 64);
    EXPECT_EQ(tag, tag.toLower());
    // One field changes per entry. The last entry has "cd" and an empty device name: if the fields
    // were simply joined, "c" + "d" and "cd" + "" would give the same bytes and so the same tag.
    for (const QString &other :
         {tagWith(QStringLiteral("x"), QStringLiteral("d"), QStringLiteral("h"), QStringLiteral("p"),
                  QStringLiteral("u")),
          tagWith(QStringLiteral("c"), QStringLiteral("x"), QStringLiteral("h"), QStringLiteral("p"),
                  QStringLiteral("u")),
          tagWith(QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("x"), QStringLiteral("p"),
                  QStringLiteral("u")),
          tagWith(QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("h"), QStringLiteral("x"),
                  QStringLiteral("u")),
          tagWith(QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("h"), QStringLiteral("p"),
                  QStringLiteral("x")),
          // A field's bytes moved into its neighbour.
          tagWith(QStringLiteral("cd"), QString(), QStringLiteral("h"), QStringLiteral("p"), QStringLiteral("u"))})
        EXPECT_NE(other, tag);
    EXPECT_NE(RemoteAuthService::computeAuthTag(QStringLiteral("c"), hostNonce, QStringLiteral("d"), secret,
                                                QStringLiteral("h"), clientNonce, QStringLiteral("p"),
                                                QStringLiteral("u")),
              tag); // nonces swapped

    // The fields are those `tag` was made with, so the candidate text alone decides the result.
    const auto verify = [&](const QString &candidate) {
        return RemoteAuthService::verifyAuthTag(candidate, QStringLiteral("c"), clientNonce, QStringLiteral("d"),
                                                secret, QStringLiteral("h"), hostNonce, QStringLiteral("p"),
                                                QStringLiteral("u"));
    };
    EXPECT_TRUE(verify(tag));
    QString flipped = tag;
    // Picks a digit sure to differ, and in the last place, so a comparison that stops early would
    // let it through.
    flipped[63] = flipped[63] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    // The upper-case tag stands for the same bytes and is still refused, so the text itself is
    // compared and not its hex value. The last two have the right length of 64 characters: one is
    // outside ASCII, the other is ASCII but no hex.
    for (const QString &bad : {QString(), tag.left(63), tag + QLatin1Char('0'), tag.toUpper(), flipped,
                               QString(64, QChar(0x00e9)), QString(64, QLatin1Char('z'))})
        EXPECT_FALSE(verify(bad)) << bad.toStdString();
}

TEST(RemoteAuthServiceTest, DiscoveryTagsMatchTheSlotBeforeTheCurrentAndTheNext)
{
    const QByteArray key(32, '\x33');
    constexpr qint64 slot = RemoteAuthService::kDiscoveryBucketMs;
    // An exact multiple of the slot length, so `start - 1` belongs to the slot before and `start +
    // slot` to the next.
    const qint64 start = 5'890'000 * slot; // the first instant of a slot
    const QString tag = RemoteAuthService::computeDiscoveryTag(key, start + 1234);
    EXPECT_EQ(tag, RemoteAuthService::computeDiscoveryTag(key, start));
    EXPECT_EQ(tag, RemoteAuthService::computeDiscoveryTag(key, start + slot - 1));
    EXPECT_NE(tag, RemoteAuthService::computeDiscoveryTag(key, start + slot));

    struct Case
    {
        qint64 now;
        bool matches;
    };
    // A tag made in slot n is accepted while the clock is in slot n-1, n or n+1, that is from
    // `start - slot` up to and including `start + 2 * slot - 1`. Two devices whose clocks differ
    // by up to one slot therefore still find each other; the last two rows lie one millisecond
    // outside on either side.
    for (const Case c :
         {Case{start - slot, true}, Case{start - 1, true}, Case{start, true}, Case{start + slot, true},
          Case{start + 2 * slot - 1, true}, Case{start + 2 * slot, false}, Case{start - slot - 1, false}}) {
        EXPECT_EQ(RemoteAuthService::matchesDiscoveryTag(tag, key, c.now), c.matches) << (c.now - start);
    }
    EXPECT_FALSE(RemoteAuthService::matchesDiscoveryTag(tag, QByteArray(32, '\x34'), start));
    // The start of a right tag is not enough, and neither is an empty one: a comparison by prefix
    // would accept both.
    EXPECT_FALSE(RemoteAuthService::matchesDiscoveryTag(tag.left(10), key, start));
    EXPECT_FALSE(RemoteAuthService::matchesDiscoveryTag(QString(), key, start));
}

TEST(RemoteAuthServiceTest, BeaconHmacSortsIpsWithoutReorderingTheCallersList)
{
    const QByteArray key(32, '\x44');
    // As text, the address ending in .10 sorts before the one ending in .9, because '1' comes
    // before '9'. This list is therefore not in text order, and sorting it in place would show in
    // ips.first() below.
    const QStringList ips{QStringLiteral("10.0.0.9"), QStringLiteral("10.0.0.10")};
    const QStringList reversed{QStringLiteral("10.0.0.10"), QStringLiteral("10.0.0.9")};
    const auto hmacOf = [&](const QStringList &list, int port, const QString &name) {
        return RemoteAuthService::computeBeaconHmac(QStringLiteral("host"), key, QStringLiteral("hash"), list, name,
                                                    QStringLiteral("linux"), port, 1);
    };
    const QString value = hmacOf(ips, 48632, QStringLiteral("Den"));
    EXPECT_EQ(value, hmacOf(reversed, 48632, QStringLiteral("Den")));
    EXPECT_EQ(ips.first(), QStringLiteral("10.0.0.9"));
    EXPECT_NE(value, hmacOf(ips, 48633, QStringLiteral("Den")));
    EXPECT_NE(value, hmacOf(ips, 48632, QStringLiteral("Den2")));
    // Leaving out an address changes the value, so the list is covered as a whole.
    EXPECT_NE(value, hmacOf({QStringLiteral("10.0.0.9")}, 48632, QStringLiteral("Den")));
}

TEST(RemoteAuthServiceTest, FramesAreBoundToKeyCounterAndDirection)
{
    const QByteArray key(32, '\x55');
    const QByteArray plain = QByteArrayLiteral(R"({"t":9,"d":null})");
    const QByteArray frame = RemoteAuthService::encrypt(key, plain, 0, true);
    // The encrypted text is as long as the plain one; the 16 bytes on top are the tag.
    EXPECT_EQ(frame.size(), plain.size() + 16);
    // The same text gives other bytes under the next counter or in the other direction, since both
    // are part of the nonce. The two sides can thus share one key and both count from 0, as long
    // as neither uses a counter twice.
    EXPECT_NE(RemoteAuthService::encrypt(key, plain, 1, true), frame);
    EXPECT_NE(RemoteAuthService::encrypt(key, plain, 0, false), frame);
    EXPECT_EQ(RemoteAuthService::decrypt(frame, key, 0, true), plain);
    // The nonce has 12 bytes: four for the direction, 00000002 for a frame that is not from the
    // host, then the counter in eight bytes with the highest first, here 01 to 08.
    EXPECT_EQ(RemoteAuthService::frameNonce(0x0102030405060708ULL, false).toHex(),
              QByteArray("000000020102030405060708"));

    QByteArray tampered = frame;
    // Flips the lowest bit of the first encrypted byte. The write detaches the copy, so `frame`
    // stays as it was for the other rows.
    tampered[0] = char(tampered[0] ^ 1);
    struct Case
    {
        const char *what;
        QByteArray data;
        QByteArray key;
        quint64 counter;
        bool fromHost;
    };
    // Each row departs in one thing from the call that succeeded above: `frame`, `key`, counter 0,
    // from the host.
    for (const Case &c : {Case{"counter", frame, key, 1, true}, Case{"direction", frame, key, 0, false},
                          Case{"key", frame, QByteArray(32, '\x56'), 0, true}, Case{"byte", tampered, key, 0, true}})
        EXPECT_THROW(RemoteAuthService::decrypt(c.data, c.key, c.counter, c.fromHost), RemoteDecryptionError) << c.what;

    // Short data: 15 bytes are refused by length; 16 are an empty text and its tag.
    try {
        // Wrong length and failed check are told apart by type: ArgumentError here,
        // RemoteDecryptionError for data that is long enough but does not verify.
        RemoteAuthService::decrypt(QByteArray(15, '\0'), key, 0, true);
        FAIL() << "15 bytes decrypted";
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Encrypted data too short"));
    }
    const QByteArray empty = RemoteAuthService::encrypt(key, QByteArray(), 7, false);
    EXPECT_EQ(empty.size(), 16);
    EXPECT_EQ(RemoteAuthService::decrypt(empty, key, 7, false), QByteArray());
    // Sixteen bytes pass the length check, so this one gets as far as the tag and fails there.
    EXPECT_THROW(RemoteAuthService::decrypt(QByteArray(16, '\0'), key, 7, false), RemoteDecryptionError);
}

// Known answers for the bare function, apart from the labels and field encodings above. The key is
// the first argument and the message the second; swapped, they would give another digest.
TEST(CryptoHmacTest, MatchesTheRfc4231Vectors)
{
    // RFC 4231 test case 2, and the empty key.
    EXPECT_EQ(hmacSha256("Jefe", "what do ya want for nothing?").toHex(),
              QByteArray("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
    EXPECT_EQ(hmacSha256(QByteArray(), QByteArray()).toHex(),
              QByteArray("b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"));
}
