/*
 * Gives database tests a new IPTV database in a temporary folder and builds its content in the two
 * steps of a refresh: write rows under the next generation, then commit that generation. The write
 * helpers stop after the first step and return the generation, so a test can look at the state in
 * between; the commit helpers do both. A playlist has to be added before channels or a guide are
 * written for it, since the next generation is worked out from its row.
 */
#pragma once

#include "app/database/sqlite_connection.h"
#include "app/iptv/store/database/iptv_db.h"
#include "app/iptv/store/database/stream_address_cipher.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace zorvan::test {

// Seals an address as "sealed:" and its Base64 form; anything else does not open.
class FakeAddressCipher : public StreamAddressCipher
{
public:
    QString seal(const QString &address) override
    {
        return QStringLiteral("sealed:") + QString::fromLatin1(address.toUtf8().toBase64());
    }
    std::optional<QString> open(const QString &sealed) override
    {
        // Counts every attempt, including those that fail below.
        ++opens;
        if (!sealed.startsWith(QLatin1String("sealed:")))
            return std::nullopt;
        // Skips the 7 characters of "sealed:". Address "a" is sealed as "sealed:YQ==", and "YQ=="
        // decodes to "a" again.
        return QString::fromUtf8(QByteArray::fromBase64(sealed.mid(7).toLatin1()));
    }
    int opens = 0;
};

// An IPTV database in a temporary folder with helpers that write playlists,
// channel generations and guides as a refresh does.
class IptvDbFixture : public ::testing::Test
{
protected:
    // A fixed time, so stored rows do not depend on when the test runs.
    static constexpr qint64 kNow = 1'709'290'800'000;
    inline static const QString kP1 = QStringLiteral("p1");
    inline static const QString kP2 = QStringLiteral("p2");

    QString dbPath() const { return m_dir.filePath(QStringLiteral("iptv.db")); }

    void addPlaylist(const QString &id, qint64 sortOrder = 0)
    {
        PlaylistRow row;
        row.id = id;
        row.name = QStringLiteral("Playlist ") + id;
        row.displayHost = QStringLiteral("example.com");
        row.sortOrder = sortOrder;
        row.createdAt = kNow;
        db->insertPlaylist(row);
    }

    static ChannelRow channelRow(const QString &playlistId, const QString &id, const QString &name, qint64 number,
                                 const QString &categoryId = QStringLiteral("c1"))
    {
        ChannelRow row;
        row.playlistId = playlistId;
        row.id = id;
        row.name = name;
        row.number = number;
        row.categoryId = categoryId;
        // The number doubles as the sort index, so channels sort by number.
        row.sortIndex = number;
        return row;
    }

    static Programme programme(const QString &playlistId, const QString &channelId, qint64 startMs, qint64 endMs,
                               const QString &title = QStringLiteral("Show"))
    {
        return Programme{playlistId, channelId, startMs, endMs, title, std::nullopt, std::nullopt, std::nullopt};
    }

    // Writes the rows, and category "c1" (plus any other category used), as
    // the next channel generation without committing it; returns it.
    qint64 writeChannels(const QString &playlistId, const QList<ChannelRow> &rows)
    {
        // The playlist must exist, as the result is dereferenced unchecked. With generation 4
        // committed, the rows are written as 5.
        const qint64 generation = db->playlist(playlistId)->channelGeneration + 1;
        BulkInserter inserter = db->bulkInserter();
        QStringList categories;
        db->transaction([&] {
            for (const ChannelRow &row : rows) {
                inserter.channel(row, generation);
                // Collects each category once, in order of first use: rows in c1, c2, c1 give c1
                // position 0 and c2 position 1. No rows means no categories.
                if (!categories.contains(row.categoryId))
                    categories.append(row.categoryId);
            }
        });
        db->transaction([&] {
            for (qsizetype i = 0; i < categories.size(); ++i)
                inserter.category(
                        ChannelCategory{playlistId, categories[i], QStringLiteral("Category ") + categories[i]}, i,
                        generation);
        });
        return generation;
    }

    void commitChannels(const QString &playlistId, const QList<ChannelRow> &rows)
    {
        const qint64 generation = writeChannels(playlistId, rows);
        db->commitChannels(playlistId, 1, rows.size(), generation, kNow);
    }

    // Writes (and indexes) the next guide generation without committing it.
    qint64 writeGuide(const QString &playlistId, const QList<Programme> &programmes, bool index = true)
    {
        const qint64 generation = db->playlist(playlistId)->epgGeneration + 1;
        BulkInserter inserter = db->bulkInserter();
        db->transaction([&] {
            for (const Programme &p : programmes)
                inserter.programme(p, generation);
        });
        // Passing false leaves the new programmes without title entries, as if the work had
        // stopped before indexing.
        if (index)
            db->indexTitles(playlistId, generation);
        return generation;
    }

    void commitGuide(const QString &playlistId, const QList<Programme> &programmes)
    {
        const qint64 generation = writeGuide(playlistId, programmes);
        db->commitEpg(playlistId, generation, kNow);
        db->unindexDeletedTitles();
    }

    // A second connection that reads the file as it is.
    qint64 rawCount(const QByteArray &sql)
    {
        // Being a separate connection, it does not see what db has written in a transaction still
        // open.
        db::Connection raw(dbPath());
        return raw.scalarInt(std::string_view(sql.constData(), size_t(sql.size())));
    }

    QTemporaryDir m_dir;
    FakeAddressCipher cipher;
    // Must stay the last member: opening needs the folder and the cipher, and members are
    // destroyed in reverse order, so the database closes before either goes away.
    std::unique_ptr<IptvDb> db = IptvDb::open(dbPath(), cipher);
};

} // namespace zorvan::test
