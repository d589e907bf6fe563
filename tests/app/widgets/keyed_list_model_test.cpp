/*
 * Checks that KeyedListModel turns each new list into the row changes that lead to it, without a
 * reset. Each test sets one list and then another, and compares the rows, and in the first test
 * also the signals, with what the step between them calls for. A model tester is attached before
 * the first list is set, so it watches both steps.
 */
#include "app/widgets/keyed_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

QVariantMap row(const QString &id, const QString &name)
{
    return {{u"id"_s, id}, {u"name"_s, name}};
}

QStringList roleValues(const KeyedListModel &model, int role)
{
    QStringList names;
    for (int i = 0; i < model.count(); ++i)
        names.append(model.data(model.index(i), role).toString());
    return names;
}

TEST(KeyedListModel, NamedFieldsAreRolesAndAChangeTouchesOnlyTheRowsItConcerns)
{
    KeyedListModel model(u"id"_s, {u"name"_s});
    // Checks the model's signals against its contents as they arrive and aborts the run on a
    // mismatch, such as a wrong row range.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QHash<int, QByteArray> roles = model.roleNames();
    const int nameRole = roles.key("name");
    // QHash::key gives 0 for a name it doesn't find, so a positive value shows that the role
    // exists.
    ASSERT_GT(nameRole, 0);
    model.setItems({row(u"a"_s, u"Ada"_s), row(u"b"_s, u"Bo"_s), row(u"c"_s, u"Cy"_s)});
    EXPECT_EQ(roleValues(model, nameRole), (QStringList{u"Ada"_s, u"Bo"_s, u"Cy"_s}));
    EXPECT_EQ(roleValues(model, roles.key("key")), (QStringList{u"a"_s, u"b"_s, u"c"_s})) << "the key is the id field";

    // The spies are attached after the first list is set, so they count the second step alone.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // From a, b, c to c, a, d: b leaves, d arrives, c and a swap their order, and a is renamed
    // from Ada to Ann.
    model.setItems({row(u"c"_s, u"Cy"_s), row(u"a"_s, u"Ann"_s), row(u"d"_s, u"Di"_s)});
    EXPECT_EQ(roleValues(model, nameRole), (QStringList{u"Cy"_s, u"Ann"_s, u"Di"_s}));
    EXPECT_EQ(removed.size(), 1) << "b";
    EXPECT_EQ(inserted.size(), 1) << "d";
    EXPECT_EQ(reset.size(), 0) << "the rows that stay keep their delegates";
    ASSERT_EQ(changed.size(), 1) << "only a's name changed";
    // Row 1 is where a stands in the new list; it was row 0 before.
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_TRUE(changed[0][2].value<QList<int>>().contains(nameRole));
    EXPECT_EQ(model.rowOf(u"d"_s), 2);
    EXPECT_EQ(model.rowOf(u"b"_s), -1);
}

// Rows that share a key (two entries for one server) still end as given,
// however many of them come and go.
TEST(KeyedListModel, RowsSharingAKeyEndAsGiven)
{
    struct Case
    {
        const char *name;
        QVariantList before;
        QVariantList after;
    };
    // Keys alone can't tell these rows apart, so the names do. In the second case three rows share
    // "a" and the one left must carry "3", the last name, not the "1" that stood first.
    const QList<Case> cases{
            {"a repeated key given once", {row(u"a"_s, u"1"_s), row(u"a"_s, u"2"_s)}, {row(u"a"_s, u"1"_s)}},
            {"three to one among others",
             {row(u"a"_s, u"1"_s), row(u"b"_s, u"x"_s), row(u"a"_s, u"2"_s), row(u"a"_s, u"3"_s)},
             {row(u"b"_s, u"x"_s), row(u"a"_s, u"3"_s)}},
            {"one to two", {row(u"a"_s, u"1"_s)}, {row(u"a"_s, u"1"_s), row(u"a"_s, u"2"_s)}},
    };
    for (const Case &c : cases) {
        KeyedListModel model(u"id"_s, {u"name"_s});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        const int nameRole = model.roleNames().key("name");
        model.setItems(c.before);
        model.setItems(c.after);
        QStringList expected;
        for (const QVariant &item : c.after)
            expected.append(item.toMap().value(u"name"_s).toString());
        EXPECT_EQ(model.count(), c.after.size()) << c.name;
        EXPECT_EQ(roleValues(model, nameRole), expected) << c.name;
    }
}

} // namespace
} // namespace zorvan
