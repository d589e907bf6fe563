#include "app/widgets/qml_file_picker.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using namespace Qt::StringLiterals;

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QString codeOf(const QString &path, qint64 maxBytes)
{
    try {
        QmlFilePickerBackend::readPickedFile(path, maxBytes);
    } catch (const FilePickerPlatformError &error) {
        return error.code() + u": "_s + error.message();
    }
    return u"read"_s;
}

// A picked file's data is read up to the bound; one byte more fails with a
// clear message, as does a file that cannot be opened.
TEST(QmlFilePickerBackend, ReadsAPickedFileOnlyUpToTheBound)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qint64 mib = 1024 * 1024;
    const QByteArray exact(2 * mib, 'x');
    EXPECT_EQ(QmlFilePickerBackend::readPickedFile(writeFile(dir, u"exact.png"_s, exact), 2 * mib), exact);
    EXPECT_EQ(codeOf(writeFile(dir, u"big.png"_s, exact + "y"), 2 * mib),
              u"file_too_large: The picked file is larger than 2 MB"_s);
    EXPECT_EQ(codeOf(dir.filePath(u"missing.png"_s), 2 * mib), u"read_failed: The picked file could not be read"_s);
    EXPECT_EQ(QmlFilePickerBackend::kMaxDataBytes, 20 * mib);
    EXPECT_EQ(QmlFilePickerBackend::readPickedFile(writeFile(dir, u"empty.png"_s, {})), QByteArray());
}

} // namespace
} // namespace zorvan
