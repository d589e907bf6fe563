#include <gtest/gtest.h>

#include <QGuiApplication>

TEST(TestHarness, RunsWithQtApplication)
{
    ASSERT_NE(QGuiApplication::instance(), nullptr);
}
