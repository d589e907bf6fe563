#include "runner/window/window_placement.h"

#include <gtest/gtest.h>

using zorvan::runner::placeInside;

namespace {

TEST(WindowPlaceInside, KeepsTheWindowWithinTheScreensFreeArea)
{
    struct Case
    {
        const char *name;
        QRect wanted;
        QRect available;
        QMargins frame;
        QRect expected;
    };
    const QRect first(10, 10, 1280, 720);
    const Case cases[] = {
            {"fits as asked", first, QRect(0, 0, 1920, 1080), {}, first},
            {"screen of the window's own size", first, QRect(0, 0, 1280, 720), {}, QRect(0, 0, 1280, 720)},
            {"panel at the top", first, QRect(0, 32, 1280, 688), {}, QRect(0, 32, 1280, 688)},
            {"title bar fits too", first, QRect(0, 0, 1280, 720), QMargins(0, 30, 0, 0), QRect(0, 30, 1280, 690)},
            {"smaller screen", first, QRect(0, 0, 1024, 600), {}, QRect(0, 0, 1024, 600)},
            {"screen to the right", first, QRect(1920, 0, 1280, 1024), {}, QRect(1920, 10, 1280, 720)},
            {"past the right edge", QRect(1800, 10, 400, 300), QRect(0, 0, 1920, 1080), {}, QRect(1520, 10, 400, 300)},
            {"no free area known", first, QRect(), {}, first},
    };
    for (const Case &c : cases) {
        const QRect placed = placeInside(c.wanted, c.available, c.frame);
        EXPECT_EQ(placed, c.expected) << c.name;
        if (!c.available.isEmpty()) {
            EXPECT_TRUE(c.available.marginsRemoved(c.frame).contains(placed)) << c.name;
        }
    }
}

} // namespace
