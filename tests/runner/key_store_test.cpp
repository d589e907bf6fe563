/*
 * Checks two stores that keep typed, registry-like values on disk: FileKeyStore in a folder tree
 * with a values file for a key, and SettingsKeyStore in a single settings file. One shared
 * function runs the same readability rules against both through the KeyStore interface. Several
 * tests write through one instance and read through another, so the result has to come from the
 * disk. The rest covers refused key paths, damaged files, the takeover of older files and the
 * choice of the user's store.
 */
#include "runner/key_store.h"
#include "tests/support/temp_data_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace zorvan::runner;

namespace {

// The registry's readability rules, which every store keeps.
void keyStoreKeepsReadabilityRules(KeyStore &store)
{
    const QString k = kRunnerKey;
    // Values are stored with their type and raw bytes, and the typed reads decide what is
    // readable. A number needs four bytes, so three do not read.
    store.setValue(k, QStringLiteral("ShortDword"), RegValue{RegType::dword, QByteArray(3, '\1')});
    // Four bytes are the right size for a number, so here only the type is wrong.
    store.setValue(k, QStringLiteral("BinaryAsDword"), RegValue::binary(QByteArray(4, '\1')));
    store.setValue(k, QStringLiteral("OnlyNuls"), RegValue{RegType::string, QByteArray(6, '\0')});
    // Three bytes are not a whole number of UTF-16 units, so the text is refused as a whole
    // instead of being cut to A.
    store.setValue(k, QStringLiteral("OddString"), RegValue{RegType::string, QByteArray("A\0\0", 3)});
    // Six bytes are the letter A and two NUL units; all trailing NULs are dropped, not just one
    // terminator.
    store.setValue(k, QStringLiteral("TrailingNuls"), RegValue{RegType::string, QByteArray("A\0\0\0\0\0", 6)});
    EXPECT_FALSE(store.readDword(k, QStringLiteral("ShortDword")));
    EXPECT_FALSE(store.readDword(k, QStringLiteral("BinaryAsDword")));
    EXPECT_FALSE(store.readString(k, QStringLiteral("OnlyNuls")));
    EXPECT_FALSE(store.readString(k, QStringLiteral("OddString")));
    EXPECT_EQ(store.readString(k, QStringLiteral("TrailingNuls")), QStringLiteral("A"));
    EXPECT_FALSE(store.readDword(k, QStringLiteral("Missing")));
}

class KeyStoreTest : public ::testing::Test
{
protected:
    // Declared before the store, whose path is built from it, and destroyed after it.
    zorvan::test::TempDataRoot root;
    FileKeyStore store{root.path() + QStringLiteral("/registry")};
};

TEST_F(KeyStoreTest, TypedValuesRoundTripAcrossInstances)
{
    ASSERT_TRUE(store.writeDword(kRunnerKey, QStringLiteral("Number"), 0xDEADBEEF));
    ASSERT_TRUE(store.writeString(kDisplayJournalKey, QStringLiteral("Text"), QStringLiteral("\\\\.\\DISPLAY1 ü")));
    ASSERT_TRUE(store.setValue(kRunnerKey, QStringLiteral("Blob"), RegValue::binary(QByteArray(44, '\7'))));

    // A second instance over the same folder, so these values must have reached the disk.
    FileKeyStore again(store.root());
    EXPECT_EQ(again.readDword(kRunnerKey, QStringLiteral("Number")), 0xDEADBEEFu);
    EXPECT_EQ(again.readString(kDisplayJournalKey, QStringLiteral("Text")), QStringLiteral("\\\\.\\DISPLAY1 ü"));
    EXPECT_EQ(again.value(kRunnerKey, QStringLiteral("Blob"))->data, QByteArray(44, '\7'));
    // A subkey's values are its own.
    EXPECT_FALSE(again.value(kRunnerKey, QStringLiteral("Text")));
    // No temporary files are left behind.
    EXPECT_EQ(QDir(store.root() + QStringLiteral("/Software/Zorvan")).entryList(QDir::Files),
              QStringList{QStringLiteral("values.json")});
}

TEST_F(KeyStoreTest, ReadabilityRulesDependOnKindAndSize)
{
    keyStoreKeepsReadabilityRules(store);
}

TEST_F(KeyStoreTest, DeleteTakesSeveralValuesAtOnceAndToleratesMissingOnes)
{
    store.writeDword(kRunnerKey, QStringLiteral("A"), 1);
    store.writeDword(kRunnerKey, QStringLiteral("B"), 2);
    store.writeDword(kRunnerKey, QStringLiteral("Other"), 3);
    // C was never written. Deleting asks for the names to be gone afterwards, so a missing one is
    // no failure, and neither is the missing key below.
    EXPECT_TRUE(store.deleteValues(kRunnerKey, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_FALSE(store.value(kRunnerKey, QStringLiteral("A")));
    EXPECT_FALSE(store.value(kRunnerKey, QStringLiteral("B")));
    EXPECT_EQ(store.readDword(kRunnerKey, QStringLiteral("Other")), 3u);
    EXPECT_TRUE(store.deleteValues(QStringLiteral("Software\\Nothing"), {QStringLiteral("A")}));
}

TEST_F(KeyStoreTest, KeyPathsCannotLeaveTheRoot)
{
    // The backslash separates the parts of a key and these parts become folders, so a part of two
    // dots would climb out of the root.
    EXPECT_FALSE(store.writeDword(QStringLiteral("Software\\..\\..\\etc"), QStringLiteral("A"), 1));
    // A forward slash is not a separator in key paths, and it is refused instead of being turned
    // into one.
    EXPECT_FALSE(store.writeDword(QStringLiteral("Software/Zorvan"), QStringLiteral("A"), 1));
    EXPECT_FALSE(store.writeDword(QString(), QStringLiteral("A"), 1));
}

TEST_F(KeyStoreTest, UnreadableFileIsKeptAsideOnTheNextWrite)
{
    const QString file = store.fileOfKey(kRunnerKey);
    // Nothing has been written through the store yet, so the folder must be made here; opening a
    // QFile does not create it.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{broken");
    f.close();
    // A file that cannot be parsed reads as having no values; the read reports no error of its
    // own.
    EXPECT_FALSE(store.value(kRunnerKey, QStringLiteral("A")));
    // The write starts a new file instead of failing, and the damaged content stays beside it
    // under the .corrupt name.
    EXPECT_TRUE(store.writeDword(kRunnerKey, QStringLiteral("A"), 7));
    EXPECT_EQ(store.readDword(kRunnerKey, QStringLiteral("A")), 7u);
    EXPECT_TRUE(QFile::exists(file + QStringLiteral(".corrupt")));
}

TEST_F(KeyStoreTest, UserStoreIsTheOneSetElseThePlatformSupportFolders)
{
    setUserKeyStore(&store);
    userKeyStore().writeDword(kRunnerKey, QStringLiteral("A"), 5);
    EXPECT_EQ(store.readDword(kRunnerKey, QStringLiteral("A")), 5u);
    // The setting is global and would outlive the fixture's store, so it is cleared before that
    // store is destroyed. From here on the platform's own place is used.
    setUserKeyStore(nullptr);

    // The platform's config folder, pointed at the test's folder for the write.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", root.path().toUtf8());
    userKeyStore().writeDword(kRunnerKey, QStringLiteral("A"), 6);
    // A null array means that the variable was not set at all. Putting back an empty value instead
    // would change the environment for later tests.
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
    // Reads through a separate store at the expected path, which checks where the value went and
    // not only that it can be read back.
    EXPECT_EQ(SettingsKeyStore(root.path() + QStringLiteral("/zorvan/zorvan.conf"))
                      .readDword(kRunnerKey, QStringLiteral("A")),
              6u);
}

class SettingsKeyStoreTest : public ::testing::Test
{
protected:
    // The paths and the store below are initialised from this folder in the order of declaration.
    zorvan::test::TempDataRoot root;
    QString file = root.path() + QStringLiteral("/zorvan.conf");
    QString legacy = root.path() + QStringLiteral("/registry");
    SettingsKeyStore store{file, legacy};
    QByteArray text()
    {
        // Reads the raw bytes without going through the store, so tests can check the written
        // form. A file that does not open gives empty bytes.
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(SettingsKeyStoreTest, KeysAreGroupsAndValuesReadableKeys)
{
    ASSERT_TRUE(store.writeDword(kRunnerKey, QStringLiteral("Number"), 0xDEADBEEF));
    ASSERT_TRUE(store.writeString(kDisplayJournalKey, QStringLiteral("Device0"), QStringLiteral("HDMI-1 ü")));
    ASSERT_TRUE(store.setValue(kRunnerKey, QStringLiteral("Blob"), RegValue::binary(QByteArray("\1\2", 2))));

    SettingsKeyStore again(file);
    EXPECT_EQ(again.readDword(kRunnerKey, QStringLiteral("Number")), 0xDEADBEEFu);
    // 0xDEADBEEF is 3735928559, above the signed 32-bit range, so this also shows that the number
    // survives as unsigned and comes back typed as a number.
    EXPECT_EQ(again.value(kRunnerKey, QStringLiteral("Number")), RegValue::dword(0xDEADBEEF));
    EXPECT_EQ(again.readString(kDisplayJournalKey, QStringLiteral("Device0")), QStringLiteral("HDMI-1 ü"));
    EXPECT_EQ(again.value(kRunnerKey, QStringLiteral("Blob")), RegValue::binary(QByteArray("\1\2", 2)));
    // A binary value is neither a number nor a text, although its bytes can be read through
    // value().
    EXPECT_FALSE(again.readDword(kRunnerKey, QStringLiteral("Blob")));
    EXPECT_FALSE(again.readString(kRunnerKey, QStringLiteral("Blob")));
    EXPECT_FALSE(again.value(kRunnerKey, QStringLiteral("Device0")));

    const QByteArray ini = text();
    // QSettings makes a key's first part the section and writes the rest with
    // backslashes, in key order.
    EXPECT_TRUE(ini.startsWith("[Software]\nZorvan\\Blob=@ByteArray(\\x1\\x2)\n"
                               "Zorvan\\DisplayModeOverride\\Device0=HDMI-1 \xC3\xBC\n"
                               "Zorvan\\Number=3735928559\n"))
            << ini.toStdString();
    // Digits alone read as a number and as a text.
    ASSERT_TRUE(store.writeString(kRunnerKey, QStringLiteral("Digits"), QStringLiteral("42")));
    EXPECT_EQ(store.readString(kRunnerKey, QStringLiteral("Digits")), QStringLiteral("42"));
    EXPECT_EQ(store.readDword(kRunnerKey, QStringLiteral("Digits")), 42u);
    EXPECT_FALSE(store.readDword(kRunnerKey, QStringLiteral("Device0")));
    // Keeps only the read bits for the group and for others, so the file must not be readable by
    // either, whatever the owner's bits are.
    EXPECT_EQ(QFile::permissions(file) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST_F(SettingsKeyStoreTest, RegistryRulesAndPathsHoldAsInTheFileStore)
{
    // Also leaves its values in the store; the hasAnyValue check on TrailingNuls further down
    // depends on that.
    keyStoreKeepsReadabilityRules(store);
    const QString k = kRunnerKey;
    for (const QString &bad : {QStringLiteral("Software\\..\\..\\etc"), QStringLiteral("Software/Zorvan"), QString()})
        EXPECT_FALSE(store.writeDword(bad, QStringLiteral("A"), 1)) << bad.toStdString();
    // QSettings takes a slash as its group separator, so a value named a/b would land in a group a
    // instead of in this key.
    EXPECT_FALSE(store.writeDword(k, QStringLiteral("a/b"), 1));

    store.writeDword(k, QStringLiteral("A"), 1);
    store.writeDword(k, QStringLiteral("B"), 2);
    EXPECT_TRUE(store.deleteValues(k, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_FALSE(store.value(k, QStringLiteral("A")));
    EXPECT_FALSE(store.hasAnyValue(k, {QStringLiteral("A"), QStringLiteral("B")}));
    // B is already deleted, so one existing name in the list is enough for true.
    EXPECT_TRUE(store.hasAnyValue(k, {QStringLiteral("B"), QStringLiteral("TrailingNuls")}));
    EXPECT_TRUE(store.deleteValues(QStringLiteral("Software\\Nothing"), {QStringLiteral("A")}));
}

TEST_F(SettingsKeyStoreTest, TheOlderFilesAreTakenOverOnce)
{
    {
        FileKeyStore old(legacy);
        ASSERT_TRUE(old.writeDword(kDisplayJournalKey, QStringLiteral("Version"), 1));
        ASSERT_TRUE(old.writeString(kDisplayJournalKey, QStringLiteral("Device0"), QStringLiteral("\\\\.\\DISPLAY1")));
        ASSERT_TRUE(
                old.setValue(kRunnerKey, QStringLiteral("WindowPlacement"), RegValue::binary(QByteArray(44, '\7'))));
        ASSERT_TRUE(old.writeDword(kRunnerKey, QStringLiteral("Kept"), 1));
    }
    // A value the new file already holds is newer than the old one's.
    {
        // Opened without the older folder, so this write puts Kept = 2 into the new file without
        // starting a takeover.
        SettingsKeyStore first(file);
        ASSERT_TRUE(first.writeDword(kRunnerKey, QStringLiteral("Kept"), 2));
    }

    // The fixture built this store before the older files were written, so they have to be found
    // when the store is used and not only when it is constructed.
    EXPECT_EQ(store.readDword(kDisplayJournalKey, QStringLiteral("Version")), 1u);
    EXPECT_EQ(store.readString(kDisplayJournalKey, QStringLiteral("Device0")), QStringLiteral("\\\\.\\DISPLAY1"));
    EXPECT_EQ(store.value(kRunnerKey, QStringLiteral("WindowPlacement"))->data, QByteArray(44, '\7'));
    // The older files say 1 and the new file says 2. The takeover fills in missing values and
    // leaves existing ones alone.
    EXPECT_EQ(store.readDword(kRunnerKey, QStringLiteral("Kept")), 2u);
    // The older folder is set aside under the .imported name, so its data is still there but is
    // not taken over a second time.
    EXPECT_FALSE(QFileInfo::exists(legacy));
    EXPECT_TRUE(QFileInfo::exists(legacy + QStringLiteral(".imported")));

    // Old files that come back (an older version ran again) never overwrite a
    // value the file holds.
    ASSERT_TRUE(store.writeDword(kDisplayJournalKey, QStringLiteral("Version"), 3));
    FileKeyStore(legacy).writeDword(kDisplayJournalKey, QStringLiteral("Version"), 9);
    // A new instance meets the returned folder afresh. It holds Version 9, but the file's 3 must
    // win.
    SettingsKeyStore later(file, legacy);
    EXPECT_EQ(later.readDword(kDisplayJournalKey, QStringLiteral("Version")), 3u);
}

TEST_F(SettingsKeyStoreTest, AnUnreadableFileIsKeptAsideOnTheNextWrite)
{
    {
        // The inner block closes the file, which flushes the bytes to disk before the store reads
        // them.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The section header is never closed, and the bytes FF and FE do not occur in valid UTF-8.
        f.write("[Software\n\xFF\xFE=broken");
    }
    EXPECT_FALSE(store.value(kRunnerKey, QStringLiteral("A")));
    // Same outcome as in the file store: the write succeeds in a new file, and the damaged one is
    // kept for a later look.
    EXPECT_TRUE(store.writeDword(kRunnerKey, QStringLiteral("A"), 7));
    EXPECT_EQ(store.readDword(kRunnerKey, QStringLiteral("A")), 7u);
    EXPECT_TRUE(QFile::exists(file + QStringLiteral(".corrupt")));
}

} // namespace
