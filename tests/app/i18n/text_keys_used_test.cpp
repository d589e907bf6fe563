// Every text that code names by key exists in the base table: QML reads texts as
// `Texts.current.<group>[.<sub-group>].<key>`, C++ names a key as a string only
// for the key lookup (`lookup("group.key")`); C++'s typed accessors are checked
// by the compiler.

#include "app/i18n/text_data.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <set>

using namespace zorvan::i18n;
using namespace Qt::StringLiterals;

namespace {

bool isTypedGroupPath(const QString &path)
{
    for (const KeyInfo &info : keyInfos()) {
        const QString key = viewOf(info.path).toString();
        if (info.typed && key.startsWith(path + u'.'))
            return true;
    }
    return false;
}

// The key references in one source text that the base table lacks.
QStringList unknownKeys(const QString &source, bool qml)
{
    QStringList unknown;
    if (qml) {
        static const QRegularExpression access(u"\\bTexts\\.current((?:\\s*\\.\\s*[A-Za-z_]\\w*)+)"_s);
        for (const auto &m : access.globalMatch(source)) {
            QStringList parts = m.captured(1).split(u'.', Qt::SkipEmptyParts);
            for (auto &p : parts)
                p = p.trimmed();
            // The longest prefix that is a key decides; a bare group or sub-group is fine.
            bool ok = false;
            for (qsizetype n = std::min<qsizetype>(parts.size(), 3); n >= 1 && !ok; --n) {
                const QString path = parts.first(n).join(u'.');
                const auto key = textKeyFromPath(path);
                ok = (key && keyInfo(*key).typed) || (n == parts.size() && isTypedGroupPath(path));
            }
            if (!ok)
                unknown << parts.join(u'.');
        }
    }
    static const QRegularExpression lookup(u"\\blookup\\(\\s*u?\"([^\"]*)\""_s);
    for (const auto &m : lookup.globalMatch(source))
        if (!textKeyFromPath(m.captured(1)))
            unknown << m.captured(1);
    return unknown;
}

} // namespace

TEST(TextKeysUsed, ScannerFindsUnknownKeys)
{
    const QString qml =
            u"Text { text: Texts.current.common.cancel }\n"
            "Text { text: Texts.current.music.trackCount({n: 2}) + Texts.current.common.ratingSource.imdb }\n"
            "Text { text: Texts.current.common.cancle }\n"
            "Text { text: Texts.current.dialog.confirmAction }\n" // no typed accessor
            "property var rail: Texts.current.explore.rows\n"
            "Text { text: Texts.current.common.cancel.length }\n"_s;
    EXPECT_EQ(unknownKeys(qml, true), (QStringList{u"common.cancle"_s, u"dialog.confirmAction"_s}));
    const QString cpp = u"t.lookup(u\"dialog.confirmAction\"_s); t.lookup(\"dialog.confirm\");"_s;
    EXPECT_EQ(unknownKeys(cpp, false), QStringList{u"dialog.confirm"_s});
}

TEST(TextKeysUsed, EveryKeyNamedInTheSourcesExists)
{
    const QString root = QStringLiteral(ZORVAN_SOURCE_DIR) + u"/app"_s;
    QDirIterator it(root, {u"*.qml"_s, u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QStringList unknown = unknownKeys(QString::fromUtf8(file.readAll()), path.endsWith(u".qml"));
        EXPECT_TRUE(unknown.isEmpty()) << path.toStdString() << ": " << unknown.join(u", "_s).toStdString();
        ++files;
    }
    EXPECT_GT(files, 0);
}
