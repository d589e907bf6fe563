/*
 * Checks that creating the machine key replaces a symbolic link waiting at its temporary path
 * instead of writing through it. The link is set up first, then protect and unprotect make a round
 * trip, and last the files and the folder mode are inspected.
 */
#include "app/services/data_protection.h"
#include "tests/support/temp_data_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zorvan;

namespace {

// A file that cannot be opened reads as empty, so the size check on the key also fails when the
// key is missing.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(LocalKeyDataProtection, TheMachineKeyIsNeverWrittenThroughAPlantedLink)
{
    test::TempDataRoot root;
    const QString keyFile = root.path() + QStringLiteral("/keys/data_protection.key");
    const QString victim = root.path() + QStringLiteral("/victim");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(keyFile).absolutePath()));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    // A link planted where the key's temporary file is made.
    const QString temp = keyFile + QStringLiteral(".tmp-") + QString::number(::getpid());
    ASSERT_TRUE(QFile::link(victim, temp));

    LocalKeyDataProtection protection(keyFile);
    const QByteArray wrapped = protection.protect("secret", "purpose");
    EXPECT_EQ(protection.unprotect(wrapped, "purpose"), QByteArray("secret"));

    EXPECT_EQ(readFile(victim), QByteArray("precious"));
    EXPECT_FALSE(QFileInfo(keyFile).isSymLink());
    EXPECT_EQ(readFile(keyFile).size(), 32);
    // exists follows links and is false for a dangling one, so isSymLink is needed to notice a
    // leftover link.
    EXPECT_FALSE(QFileInfo::exists(temp) || QFileInfo(temp).isSymLink());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(keyFile).absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

} // namespace
