/*
 * Checks the text a channel row shows and the change signals sent as the current channel moves,
 * over a list of three channels, with a model tester attached that ends the run on a breach of
 * Qt's item model rules.
 */
#include "app/iptv/ui/player/iptv_channel_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

// The playlist id is always p1, so a key that names another playlist matches no channel built
// here.
Channel namedChannel(const char *id, qint64 number, const char *name)
{
    Channel c;
    c.playlistId = QStringLiteral("p1");
    c.id = QString::fromLatin1(id);
    c.number = number;
    c.name = QString::fromUtf8(name);
    return c;
}

TEST(IptvChannelListModelTest, TitleLinesAndTheCurrentChannel)
{
    IptvChannelListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setChannels({namedChannel("a", 0, "Arte"), namedChannel("b", 12, "BBC One"), namedChannel("c", 1, "CNN")});
    ASSERT_EQ(model.rowCount(), 3);
    const auto title = [&](int row) { return model.index(row).data(IptvChannelListModel::TitleRole).toString(); };
    // A number of 0 counts as no number and leaves the bare name, while 12 is put in front with
    // two spaces.
    EXPECT_EQ(title(0), QStringLiteral("Arte"));
    EXPECT_EQ(title(1), QStringLiteral("12  BBC One"));
    EXPECT_EQ(title(2), QStringLiteral("1  CNN"));
    EXPECT_EQ(model.index(0).data(IptvChannelListModel::NowTitleRole).toString(),
              QStringLiteral("No guide information"));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setCurrent(ChannelKey{QStringLiteral("p1"), QStringLiteral("b")});
    model.setCurrent(ChannelKey{QStringLiteral("p1"), QStringLiteral("c")});
    model.setCurrent(ChannelKey{QStringLiteral("p2"), QStringLiteral("c")}); // another playlist's channel
    // One row lit, then the old and the new row, then only the old one.
    ASSERT_EQ(changed.size(), 4);
    // The first argument of dataChanged is the top-left index, so its row tells which line
    // changed: 1 as b is lit, 2 as c goes dark.
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
    EXPECT_EQ(changed.at(3).at(0).toModelIndex().row(), 2);
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(model.index(row).data(IptvChannelListModel::CurrentRole).toBool()) << row;
}

} // namespace
} // namespace zorvan
