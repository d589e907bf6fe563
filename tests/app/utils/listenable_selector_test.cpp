/*
 * Follows one selector through its life: it reads a value when built, reads again at a
 * notification and reports only a difference, then is moved to another notifier and finally
 * destroyed.
 */
#include "app/utils/listenable_selector.h"

#include "app/mixins/disposable_change_notifier.h"

#include <gtest/gtest.h>

using namespace zorvan;

TEST(ListenableSelector, ReportsOnlyWhenTheSelectedValueChanges)
{
    DisposableChangeNotifier first;
    DisposableChangeNotifier second;
    int count = 3;
    QList<int> reported;
    // Both lambdas refer to locals, so count and reported must outlive the selector. Integer
    // halving lets count go from 3 to 2 while the selected value stays 1.
    auto selector = std::make_unique<ListenableSelector<int>>(
            &first, &DisposableChangeNotifier::changed, [&count] { return count / 2; },
            [&reported](const int &value) { reported << value; });
    EXPECT_EQ(selector->value(), 1);

    count = 2; // 2 / 2 is still 1: no change
    first.safeNotifyListeners();
    EXPECT_TRUE(reported.isEmpty());
    count = 4;
    first.safeNotifyListeners();
    EXPECT_EQ(reported, QList<int>{2});

    // Another notifier: the old one is no longer heard.
    selector->setListenable(&second, &DisposableChangeNotifier::changed);
    count = 6;
    first.safeNotifyListeners();
    EXPECT_EQ(reported, QList<int>{2});
    second.safeNotifyListeners();
    EXPECT_EQ(reported, (QList<int>{2, 3}));

    selector.reset();
    count = 10;
    second.safeNotifyListeners(); // nothing after destruction
    EXPECT_EQ(reported, (QList<int>{2, 3}));
}
