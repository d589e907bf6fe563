#include "app/iptv/store/secrets/dpapi_secret_store.h"
#include "app/iptv/store/secrets/iptv_secrets.h"
#include "app/iptv/store/secrets/sealed_stream_addresses.h"
#include "app/services/profiles/data_protection.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "tests/support/temp_data_root.h"
#include "tests/support/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zorvan {
namespace {

using test::q;

QByteArray secretsFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void plantFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The message of the StateError `change` threw, or none.
template <typename Change>
std::optional<QString> stateError(Change change)
{
    try {
        change();
    } catch (const StateError &error) {
        return error.message();
    }
    return std::nullopt;
}

// A protection whose key file cannot be read.
class BrokenProtection final : public DataProtection
{
public:
    QByteArray protect(const QByteArray &, const QByteArray &) override
    {
        throw FileSystemError(QStringLiteral("key file unreadable"));
    }
    std::optional<QByteArray> unprotect(const QByteArray &, const QByteArray &) override
    {
        throw FileSystemError(QStringLiteral("key file unreadable"));
    }
};

// The engine's folder below a temporary root, with two users' keys.
class SecretStoreTest : public ::testing::Test
{
protected:
    QString dbPath() const { return m_root.path() + QStringLiteral("/support/iptv/iptv.db"); }
    QString secretsPath() const { return m_root.path() + QStringLiteral("/support/iptv/secrets.json"); }
    std::unique_ptr<SecretStore> store() { return platformSecretStore(dbPath(), m_protection); }
    std::unique_ptr<SecretStore> otherUsersStore() { return platformSecretStore(dbPath(), m_otherProtection); }

    test::TempDataRoot m_root;
    LocalKeyDataProtection m_protection{m_root.path() + QStringLiteral("/keys/a.key")};
    LocalKeyDataProtection m_otherProtection{m_root.path() + QStringLiteral("/keys/b.key")};
};

TEST_F(SecretStoreTest, KeepsSecretsProtectedInTheirFileForm)
{
    const std::unique_ptr<SecretStore> secretStore = store();
    IptvSecrets secrets(*secretStore);
    SealedStreamAddresses addresses(*secretStore);
    EXPECT_EQ(secrets.secret(q("p1")), std::nullopt);
    EXPECT_EQ(addresses.open(q("v1:AAAA")), std::nullopt);
    secrets.remove(q("p1"));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(secretsPath()).absolutePath()));

    secrets.setSecret(q("p1"), q("hunter2"));
    const QByteArray first = secretsFileBytes(secretsPath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{\"iptv_secret_p1\":\"[A-Za-z0-9+/]+={0,2}\"\\}$"))
                        .match(QString::fromLatin1(first))
                        .hasMatch())
            << first.toStdString();
    EXPECT_FALSE(first.contains("hunter2"));
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(secretsPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    secrets.setSecret(q("p2"), QString());
    secrets.setProviderEpg(q("p2"), {q("http://a/x.xml"), q("http://b/y.xml")});
    secrets.setSecret(q("p1"), q("pässwörd"));
    EXPECT_EQ(secretStore->keys(), (QStringList{q("iptv_secret_p1"), q("iptv_secret_p2"), q("iptv_epg_p2")}));

    // A later start reads the file again.
    const std::unique_ptr<SecretStore> again = store();
    IptvSecrets reread(*again);
    EXPECT_EQ(reread.secret(q("p1")), q("pässwörd"));
    EXPECT_EQ(reread.secret(q("p2")), QString());
    EXPECT_EQ(reread.providerEpg(q("p2")), (QStringList{q("http://a/x.xml"), q("http://b/y.xml")}));
    EXPECT_EQ(reread.providerEpg(q("p1")), QStringList());
    EXPECT_FALSE(secretsFileBytes(secretsPath()).contains("http://"));

    reread.setProviderEpg(q("p2"), {});
    EXPECT_EQ(again->keys(), (QStringList{q("iptv_secret_p1"), q("iptv_secret_p2")}));
    reread.remove(q("p1"));
    EXPECT_EQ(again->keys(), QStringList{q("iptv_secret_p2")});
    EXPECT_EQ(store()->keys(), QStringList{q("iptv_secret_p2")});
}

TEST_F(SecretStoreTest, ReadsTheGuideListWithoutBlankLines)
{
    const std::unique_ptr<SecretStore> secretStore = store();
    secretStore->write(IptvSecrets::epgKey(q("p1")), q("\nhttp://a/x.xml\n\n\nhttp://b/y.xml\n"));
    secretStore->write(IptvSecrets::epgKey(q("p2")), QString());
    IptvSecrets secrets(*secretStore);
    EXPECT_EQ(secrets.providerEpg(q("p1")), (QStringList{q("http://a/x.xml"), q("http://b/y.xml")}));
    EXPECT_EQ(secrets.providerEpg(q("p2")), QStringList());
}

TEST_F(SecretStoreTest, SecretsOfAnotherUsersKeyReadAsAbsentAndStayAsTheyAre)
{
    IptvSecrets(*store()).setSecret(q("p1"), q("hunter2"));
    const QByteArray mine = secretsFileBytes(secretsPath());

    const std::unique_ptr<SecretStore> theirs = otherUsersStore();
    IptvSecrets theirSecrets(*theirs);
    EXPECT_EQ(theirSecrets.secret(q("p1")), std::nullopt);
    theirSecrets.setSecret(q("p2"), q("letmein"));
    const QByteArray both = secretsFileBytes(secretsPath());
    EXPECT_TRUE(both.startsWith(mine.chopped(1) + ",\"iptv_secret_p2\":\"")) << both.toStdString();

    const std::unique_ptr<SecretStore> mineAgainStore = store();
    IptvSecrets mineAgain(*mineAgainStore);
    EXPECT_EQ(mineAgain.secret(q("p1")), q("hunter2"));
    EXPECT_EQ(mineAgain.secret(q("p2")), std::nullopt);
}

TEST_F(SecretStoreTest, KeepsAnUndecodableFileAside)
{
    ManualClock clock;
    const ScopedClock scoped(clock);
    const QByteArray files[] = {"{not json", "[\"iptv_secret_p1\"]", "\"text\"", "{\"iptv_secret_p1\":\"\xFF\"}", ""};
    for (const QByteArray &bad : files) {
        SCOPED_TRACE(bad.toStdString());
        QDir(QFileInfo(secretsPath()).absolutePath()).removeRecursively();
        plantFile(secretsPath(), bad);
        const QString aside = secretsPath() + QStringLiteral(".bad-") + QString::number(clock.nowMs());

        const std::unique_ptr<SecretStore> secretStore = store();
        IptvSecrets secrets(*secretStore);
        EXPECT_EQ(secrets.secret(q("p1")), std::nullopt);
        EXPECT_EQ(secretsFileBytes(aside), bad);
        EXPECT_FALSE(QFileInfo::exists(secretsPath()));

        secrets.setSecret(q("p2"), q("hunter2"));
        EXPECT_EQ(secretStore->keys(), QStringList{q("iptv_secret_p2")});
        EXPECT_EQ(secretsFileBytes(aside), bad);
    }
}

TEST_F(SecretStoreTest, DropsMembersThatAreNotTexts)
{
    const std::unique_ptr<SecretStore> writer = store();
    writer->write(q("iptv_secret_p1"), q("hunter2"));
    const QByteArray kept = secretsFileBytes(secretsPath());
    QByteArray mixed = kept;
    mixed.insert(1, "\"n\":1,\"o\":{\"iptv_secret_p9\":\"x\"},\"l\":[\"a\"],\"z\":null,");
    plantFile(secretsPath(), mixed);

    const std::unique_ptr<SecretStore> reader = store();
    EXPECT_EQ(reader->keys(), QStringList{q("iptv_secret_p1")});
    EXPECT_EQ(reader->read(q("iptv_secret_p1")), q("hunter2"));
    EXPECT_EQ(reader->read(q("n")), std::nullopt);
    reader->write(q("iptv_secret_p1"), q("hunter3"));
    const QByteArray rewritten = secretsFileBytes(secretsPath());
    EXPECT_TRUE(rewritten.startsWith("{\"iptv_secret_p1\":\"")) << rewritten.toStdString();
    EXPECT_EQ(rewritten.count(':'), 1);
}

TEST_F(SecretStoreTest, AFailedChangeLeavesFileAndValuesAsTheyWere)
{
    const std::unique_ptr<SecretStore> secretStore = store();
    IptvSecrets secrets(*secretStore);
    secrets.setSecret(q("p1"), q("hunter2"));
    const QByteArray before = secretsFileBytes(secretsPath());

    // The protection fails: nothing is written.
    BrokenProtection broken;
    const std::unique_ptr<SecretStore> brokenStore = platformSecretStore(dbPath(), broken);
    EXPECT_EQ(brokenStore->read(q("iptv_secret_p1")), std::nullopt);
    EXPECT_EQ(stateError([&] { IptvSecrets(*brokenStore).setSecret(q("p2"), q("x")); }),
              q("Live TV could not keep a secret"));
    EXPECT_EQ(secretsFileBytes(secretsPath()), before);

    // The file cannot be replaced: the values read stay those of before.
    ASSERT_TRUE(QFile::remove(secretsPath()));
    ASSERT_TRUE(QDir().mkpath(secretsPath() + QStringLiteral("/in-the-way")));
    EXPECT_EQ(stateError([&] { secrets.setSecret(q("p1"), q("changed")); }), q("Live TV could not keep a secret"));
    EXPECT_EQ(stateError([&] { secrets.remove(q("p1")); }), q("Live TV could not keep a secret"));
    EXPECT_EQ(secrets.secret(q("p1")), q("hunter2"));
    EXPECT_EQ(secretStore->keys(), QStringList{q("iptv_secret_p1")});

    // Nor can it be read: reads give none, writes fail.
    const std::unique_ptr<SecretStore> unreadable = store();
    EXPECT_EQ(unreadable->read(q("iptv_secret_p1")), std::nullopt);
    EXPECT_EQ(unreadable->keys(), QStringList());
    EXPECT_EQ(stateError([&] { unreadable->write(q("iptv_secret_p1"), q("x")); }),
              q("Live TV could not keep a secret"));
}

TEST_F(SecretStoreTest, RetainsOnlyTheSecretsOfPlaylistsThatExist)
{
    const std::unique_ptr<SecretStore> secretStore = store();
    IptvSecrets secrets(*secretStore);
    SealedStreamAddresses addresses(*secretStore);
    secrets.setSecret(q("p1"), q("a"));
    secrets.setSecret(q("gone"), q("b"));
    secrets.setProviderEpg(q("gone"), {q("http://g/x.xml")});
    addresses.seal(q("http://tv.example/u/p/1.ts"));
    secrets.setProviderEpg(q("p1"), {q("http://p/x.xml")});
    secrets.setSecret(q("p10"), q("c"));

    secrets.retainPlaylists({q("p1"), q("p10"), q("never-saved")});
    EXPECT_EQ(secretStore->keys(),
              (QStringList{q("iptv_secret_p1"), SealedStreamAddresses::keyName(), q("iptv_epg_p1"),
                           q("iptv_secret_p10")}));
    secrets.retainPlaylists({});
    EXPECT_EQ(store()->keys(), QStringList{SealedStreamAddresses::keyName()});
}

TEST_F(SecretStoreTest, SealsStreamAddressesUnderAKeyOfItsOwn)
{
    const QString address = q("http://tv.example/live/u/s3cr3tPW/1.ts");
    QString sealed;
    {
        const std::unique_ptr<SecretStore> secretStore = store();
        SealedStreamAddresses addresses(*secretStore);
        sealed = addresses.seal(address);
        EXPECT_TRUE(sealed.startsWith(QStringLiteral("v1:")));
        EXPECT_FALSE(sealed.contains(QStringLiteral("s3cr3tPW")));
        EXPECT_NE(addresses.seal(address), sealed);
        EXPECT_EQ(addresses.open(sealed), address);
        EXPECT_EQ(addresses.open(addresses.seal(QString())), QString());
        EXPECT_EQ(secretStore->keys(), QStringList{SealedStreamAddresses::keyName()});
    }
    EXPECT_FALSE(secretsFileBytes(secretsPath()).contains("s3cr3tPW"));

    // A later start opens what an earlier one sealed.
    const std::unique_ptr<SecretStore> secretStore = store();
    SealedStreamAddresses addresses(*secretStore);
    EXPECT_EQ(addresses.open(sealed), address);
    QString tampered = sealed;
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == u'A' ? u'B' : u'A';
    for (const QString &text : {tampered, sealed.mid(3), q("v1:"), q("v1:not base64!"), address})
        EXPECT_EQ(addresses.open(text), std::nullopt) << text.toStdString();

    // Under another user's key nothing opens; a new seal makes a new key.
    const std::unique_ptr<SecretStore> theirs = otherUsersStore();
    SealedStreamAddresses theirAddresses(*theirs);
    EXPECT_EQ(theirAddresses.open(sealed), std::nullopt);
    const QString theirSealed = theirAddresses.seal(address);
    EXPECT_EQ(theirAddresses.open(theirSealed), address);
    EXPECT_EQ(theirAddresses.open(sealed), std::nullopt);
}

TEST_F(SecretStoreTest, ASealFailsWhenItsKeyCannotBeKept)
{
    BrokenProtection broken;
    const std::unique_ptr<SecretStore> brokenStore = platformSecretStore(dbPath(), broken);
    SealedStreamAddresses addresses(*brokenStore);
    EXPECT_EQ(stateError([&] { addresses.seal(q("http://tv.example/1.ts")); }), q("Live TV could not keep a secret"));
    EXPECT_FALSE(QFileInfo::exists(secretsPath()));
}

} // namespace
} // namespace zorvan
