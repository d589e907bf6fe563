/*
 * Checks a sheet overlay on two levels: free layout functions are fed tables of sizes with known
 * results, and a host inside a QML scene is driven by keys, mouse, drags and route pops. The
 * fixture loads that scene, ties an open-sheet counter to the host and owns the step that moves
 * the test clock past a slide-out. Pages answer through captured optionals, so a test can follow a
 * sheet from show or push to the moment its result arrives. After a close begins on the host,
 * finishSlide() has to run before the closed state or the last page's result can be expected.
 */
#include "app/widgets/sheets/overlay_sheet.h"

#include "app/widgets/dialogs/dialogs.h"
#include "tests/app/widgets/ui_scene.h"

#include <QSignalSpy>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

// Stands for a missing width cap; infinity compares equal to itself, so it can sit in an expected
// value.
constexpr qreal unbounded = std::numeric_limits<qreal>::infinity();

TEST(SheetLayout, DefaultConstraintsByScreenAndFormFactor)
{
    struct Case
    {
        QSizeF screen;
        bool tv;
        SheetConstraints expected;
    };
    // The heights are three quarters of the screen's: 800 gives 600. For 1200 that is 900, kept on
    // a TV and cut to 720 otherwise. The width cap of 700 starts just above 600, at 601.
    const Case cases[] = {
            {{600, 800}, false, {unbounded, 600}}, // exactly 600 wide: no width cap, no 720 cap
            {{601, 800}, false, {700, 600}},       {{1600, 1200}, false, {700, 720}},
            {{1600, 1200}, true, {700, 900}},      {{400, 800}, true, {unbounded, 600}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(defaultSheetConstraints(c.screen, c.tv), c.expected) << c.screen.width() << " tv " << c.tv;
    }
    // The inset follows the same 600 limit. The widest child is the screen less both insets, 650 -
    // 2 * 16 = 618; on a width of 20 that would be -12, so the whole 20 is given instead.
    EXPECT_EQ(sheetHorizontalInset(600), 0);
    EXPECT_EQ(sheetHorizontalInset(650), 16);
    EXPECT_EQ(sheetMaxChildWidth(650, 16), 618);
    EXPECT_EQ(sheetMaxChildWidth(20, 16), 20);
}

TEST(SheetLayout, PlacementByAnchorAndAlignment)
{
    struct Case
    {
        const char *name;
        QSizeF screen;
        QSizeF child;
        QPointF alignment;
        std::optional<qreal> anchor;
        QPointF expected;
    };
    // An anchor centres the child on itself, then the result is kept between the insets: 100 - 350
    // = -250 becomes 16, and 1590 - 350 = 1240 becomes 1600 - 700 - 16 = 884. Without an anchor
    // the child is centred, (1600 - 700) / 2 = 450. A child that does not fit between the insets,
    // 640 + 32 on 650, starts at 0, and one taller than the screen starts at the top rather than
    // at -100.
    const Case cases[] = {
            {"mouse at 100 on a wide screen", {1600, 1000}, {700, 400}, {0, 1}, 100.0, {16, 600}},
            {"mouse at the far right", {1600, 1000}, {700, 400}, {0, 1}, 1590.0, {884, 600}},
            {"no anchor: centred", {1600, 1000}, {700, 400}, {0, 1}, std::nullopt, {450, 600}},
            {"500 on 1000", {1000, 800}, {500, 300}, {0, 1}, std::nullopt, {250, 500}},
            {"500 on 1000, mouse at 950", {1000, 800}, {500, 300}, {0, 1}, 950.0, {484, 500}},
            {"taller than the screen", {1000, 800}, {500, 900}, {0, 1}, std::nullopt, {250, 0}},
            {"600 wide: from the left edge", {600, 800}, {500, 300}, {0, 1}, std::nullopt, {0, 500}},
            {"full-width content on 650", {650, 800}, {618, 300}, {0, 1}, std::nullopt, {16, 500}},
            {"too wide for the insets", {650, 800}, {640, 300}, {0, 1}, std::nullopt, {0, 500}},
            {"top aligned", {1600, 1000}, {700, 100}, {0, -1}, std::nullopt, {450, 0}},
    };
    for (const Case &c : cases) {
        const qreal inset = sheetHorizontalInset(c.screen.width());
        EXPECT_EQ(sheetPosition(c.screen, c.child, c.alignment, c.anchor, inset), c.expected) << c.name;
    }
}

TEST(SheetLayout, DismissThresholds)
{
    // The larger heights give a quarter, 600 to 150 and 1000 to 250. A quarter of 300 would be 75,
    // but 96 is expected, and at 120 the result is 72, six tenths of the height, so a small sheet
    // can still be dragged far enough.
    const std::pair<qreal, qreal> cases[] = {{300, 96}, {600, 150}, {120, 72}, {1000, 250}};
    for (const auto &[height, threshold] : cases)
        EXPECT_DOUBLE_EQ(sheetDismissThreshold(height), threshold) << height;
}

// The position of the items matters. The root lies outside the host and contentButton inside it,
// which is what separates the two adaptive cases. scrollingPage exposes its list as sheetScroller,
// the hook for pulling the sheet by its content, and hostPage carries a host of its own for the
// route test.
constexpr auto overlaySheetSceneQml = R"(
import QtQuick
import Zorvan

Item {
    property Component firstPage: Component {
        Column {
            objectName: "firstPage"
            bottomPadding: 120
            FocusableWrapper { objectName: "a1"; width: 100; height: 40 }
            FocusableWrapper { objectName: "a2"; width: 100; height: 40 }
        }
    }
    property Component secondPage: Component {
        Column {
            bottomPadding: 80
            FocusableWrapper { objectName: "b1"; width: 100; height: 40 }
        }
    }
    property Component scrollingPage: Component {
        Item {
            property alias sheetScroller: list
            implicitHeight: 300
            Flickable { id: list; objectName: "list"; anchors.fill: parent; contentHeight: 900 }
        }
    }
    property Component hostPage: Component {
        Item { OverlaySheetHost { anchors.fill: parent } }
    }
    OverlaySheetHost {
        objectName: "host"
        anchors.fill: parent
        FocusableWrapper { objectName: "contentButton"; width: 100; height: 40 }
    }
}
)";

class OverlaySheets : public test::UiScene
{
protected:
    void SetUp() override
    {
        loadHome(overlaySheetSceneQml);
        host = qobject_cast<OverlaySheetHostState *>(item("host"));
        ASSERT_TRUE(host);
        // The host is given the address of the fixture's counter, so what the tests read is the
        // number the host itself changes.
        host->setProperty("openSheetCount", QVariant::fromValue(&count));
    }
    // Looks the component up on the scene's root, so home must still exist and name must be one of
    // the Component properties declared there; the pointer is dereferenced directly.
    QQmlComponent &page(const char *name) { return *home->property(name).value<QQmlComponent *>(); }
    // Moves the test clock by the full animation length in one step, which completes a slide-out
    // without waiting in real time.
    void finishSlide() { clock.advance(OverlaySheetHostState::animationMs); }

    OpenSheetCount count;
    OverlaySheetHostState *host = nullptr;
};

TEST_F(OverlaySheets, KeysFocusTheInitialNodeAndBackPopsThenCloses)
{
    manager->inputMode().setMode(InputMode::keyboard);
    QSignalSpy openChanged(host, &OverlaySheetHostState::openChanged);
    // Stays empty until the page answers, so has_value() tells a page that is still open from one
    // that answered null.
    std::optional<QVariant> first;
    auto shown = test::captureInto(host->show(page("firstPage"), {.initialFocusNode = u"a2"_s}), &first);
    EXPECT_EQ(count.value(), 1);
    frame();
    EXPECT_NE(focusedName(), u"a2"_s) << "the node is focused after the second frame";
    frame();
    EXPECT_EQ(focusedName(), u"a2"_s);

    std::optional<QVariant> second;
    auto pushed = test::captureInto(host->push(page("secondPage")), &second);
    frame(2);
    EXPECT_EQ(focusedName(), u"b1"_s) << "a pushed page: its first control";

    // Press and release are sent apart so that the page count can be read between them.
    send(Qt::Key_Escape, QEvent::KeyPress);
    EXPECT_EQ(host->pageCount(), 2) << "Back acts on its key-up";
    send(Qt::Key_Escape, QEvent::KeyRelease);
    EXPECT_EQ(host->pageCount(), 1);
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(second->isNull());
    frame(2);
    EXPECT_EQ(focusedName(), u"a2"_s) << "back to the lower page's node";

    press(Qt::Key_Escape);
    EXPECT_TRUE(host->isClosing());
    EXPECT_FALSE(first.has_value()) << "completed once the slide-out has run";
    finishSlide();
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->isNull());
    EXPECT_FALSE(host->isOpen());
    EXPECT_EQ(count.value(), 0);
    // One signal for opening and one for closing: the push and the pop in between changed pages,
    // not the open state. Each entry holds the arguments of one emission.
    ASSERT_EQ(openChanged.size(), 2);
    EXPECT_EQ(openChanged[0][0].toBool(), true);
    EXPECT_EQ(openChanged[1][0].toBool(), false);
}

TEST_F(OverlaySheets, TheFocusGoesBackAsTheSlideOutStartsAndAgainAfterASheetShownDuringIt)
{
    manager->inputMode().setMode(InputMode::keyboard);
    // The button must hold the focus before the sheet opens, or there would be nothing definite
    // for the sheet to give it back to.
    ASSERT_TRUE(FocusNode::of(item("contentButton"))->requestFocus());
    auto first = host->show(page("firstPage"));
    frame(2);
    EXPECT_EQ(focusedName(), u"a1"_s);

    // A key pressed while the sheet slides out reaches the screen, not the
    // row the sheet still draws.
    host->close();
    EXPECT_TRUE(host->isClosing());
    EXPECT_EQ(focusedName(), u"contentButton"_s);

    // Shown again before the slide-out ended: closed, the focus still goes back.
    auto second = host->show(page("firstPage"));
    frame(2);
    EXPECT_EQ(focusedName(), u"a1"_s);
    host->close();
    // No slide was finished between the two shows, so this is the first time the host gets to the
    // closed state.
    finishSlide();
    frame(2);
    EXPECT_FALSE(host->isOpen());
    EXPECT_EQ(focusedName(), u"contentButton"_s);
}

TEST_F(OverlaySheets, WhenWhatOpenedTheSheetHidMeanwhileTheScreenAroundItTakesTheSlideOutsKeys)
{
    manager->inputMode().setMode(InputMode::keyboard);
    ASSERT_TRUE(FocusNode::of(item("contentButton"))->requestFocus());
    auto first = host->show(page("firstPage"));
    frame(2);
    ASSERT_EQ(focusedName(), u"a1"_s);
    // The opener hides while the sheet is up (a player's controls).
    item("contentButton")->setVisible(false);
    host->close();
    ASSERT_TRUE(host->isClosing());
    // With the opener hidden, the focus has to land on some node outside the host that is not a
    // control, so that a key pressed during the slide-out is received but triggers nothing.
    FocusNode *focused = manager->primaryFocus();
    ASSERT_NE(focused, nullptr) << "keys must reach something";
    EXPECT_FALSE(host->isAncestorOf(focused->item())) << "not the rows the sheet still draws";
    EXPECT_FALSE(focused->isFocusTarget()) << "held unseen: no control of the screen is pressed by it";
    finishSlide();
    frame(2);
    EXPECT_FALSE(host->isOpen());
    EXPECT_NE(manager->primaryFocus(), nullptr);
}

TEST_F(OverlaySheets, EveryPageResultCompletesOnceWhateverEndsTheStack)
{
    QSignalSpy openChanged(host, &OverlaySheetHostState::openChanged);
    // A new show replaces an open stack: the old pages answer null, the host stays open.
    std::optional<QVariant> replaced;
    std::optional<QVariant> replacedTop;
    auto a = test::captureInto(host->show(page("firstPage")), &replaced);
    auto b = test::captureInto(host->push(page("secondPage")), &replacedTop);
    // Read after the push, so the later difference of one comes from the second show alone.
    const int generation = host->generation();
    std::optional<QVariant> current;
    auto c = test::captureInto(host->show(page("secondPage")), &current);
    EXPECT_TRUE(replaced.has_value() && replaced->isNull());
    EXPECT_TRUE(replacedTop.has_value() && replacedTop->isNull());
    EXPECT_EQ(host->generation(), generation + 1) << "slides in again";
    EXPECT_EQ(openChanged.size(), 1);
    // The count follows open hosts, not pages: two pages and then a replacement still make one.
    EXPECT_EQ(count.value(), 1);

    // pop with a result on the only page closes with it after the slide.
    host->pop(7);
    EXPECT_FALSE(current.has_value());
    std::optional<QVariant> refused;
    // A closing host takes no new page, and the caller is answered straight away instead of
    // waiting for the slide. The result 7 of the page that is closing is not disturbed by it.
    auto d = test::captureInto(host->push(page("firstPage")), &refused);
    EXPECT_TRUE(refused.has_value() && refused->isNull()) << "push while closing answers null at once";
    finishSlide();
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(current->toInt(), 7);

    // A barrier tap on three pages answers all three with null.
    std::vector<std::optional<QVariant>> three(3);
    auto p0 = test::captureInto(host->show(page("firstPage")), &three[0]);
    auto p1 = test::captureInto(host->push(page("secondPage")), &three[1]);
    auto p2 = test::captureInto(host->push(page("secondPage")), &three[2]);
    frame(2);
    // A point 5 below the window's top edge is above the short sheet at the bottom, so the click
    // lands on the barrier.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(400, 5));
    finishSlide();
    for (const auto &result : three)
        EXPECT_TRUE(result.has_value() && result->isNull());
    EXPECT_EQ(count.value(), 0);

    // Disposed while open: null for every page and the count given back.
    std::optional<QVariant> orphaned;
    auto e = test::captureInto(host->show(page("firstPage")), &orphaned);
    EXPECT_EQ(count.value(), 1);
    delete home;
    // The root takes the host with it, so host and page() are unusable from here on; only the
    // local result and the counter, which live outside the scene, are read below.
    home = nullptr;
    EXPECT_TRUE(orphaned.has_value() && orphaned->isNull());
    EXPECT_EQ(count.value(), 0);
}

TEST_F(OverlaySheets, DraggingPastTheThresholdOrFlingingDismissesElseItSnapsBack)
{
    struct Case
    {
        qreal sheetHeight;
        qreal drag;
        qreal velocity;
        bool dismissed;
    };
    // With thresholds of 96, 150 and 72 for these heights, a drag of 100 dismisses at 300 but not
    // at 600, unless a velocity of 600 is added. The pair 73 and 72 shows that the threshold
    // itself is not enough: the drag has to exceed it.
    const Case cases[] = {
            {300, 100, 0, true}, {600, 100, 0, false}, {600, 100, 600, true}, {120, 73, 0, true}, {120, 72, 0, false},
    };
    for (const Case &c : cases) {
        auto shown = host->show(page("firstPage"), {.showDragHandle = true});
        // Set by hand so that the threshold depends on the case and not on the laid-out height of
        // the page.
        host->setProperty("sheetHeight", c.sheetHeight);
        host->dragStarted();
        host->dragUpdated(c.drag);
        host->dragEnded(c.velocity);
        EXPECT_EQ(host->isClosing(), c.dismissed) << c.sheetHeight << " dragged " << c.drag;
        if (!c.dismissed)
            EXPECT_EQ(host->dragOffset(), 0) << "snapped back";
        // Needed for the sheets that snapped back; every case then starts on a closed host.
        host->close();
        finishSlide();
    }

    // Pulling a page's list down past its top drags the sheet; letting go past the threshold dismisses it.
    auto scrolling = host->show(page("scrollingPage"), {.showDragHandle = true});
    host->setProperty("sheetHeight", 300);
    QQuickItem *list = host->currentPage()->findChild<QQuickItem *>(u"list"_s);
    ASSERT_TRUE(list);
    // A negative contentY means the list is pulled below its top, and the sheet follows by the
    // same distance: -120 gives an offset of 120, above the threshold of 96 for a height of 300.
    list->setProperty("contentY", -120);
    EXPECT_EQ(host->dragOffset(), 120);
    list->setProperty("contentY", 10);
    EXPECT_EQ(host->dragOffset(), 0) << "scrolling back resets the drag";
    list->setProperty("contentY", -120);
    // Ends the pull; true reports that it dismissed the sheet.
    EXPECT_TRUE(host->pageScrollEnded());
    EXPECT_TRUE(host->isClosing());
    finishSlide();

    // Top-aligned sheets and sheets without a handle cannot be dragged.
    auto top = host->show(page("firstPage"), {.alignment = {0, -1}, .showDragHandle = true});
    EXPECT_TRUE(host->isTopAligned());
    EXPECT_FALSE(host->isDragEnabled());
    host->dragStarted();
    host->dragUpdated(500);
    host->dragEnded(0);
    EXPECT_FALSE(host->isClosing());
    EXPECT_EQ(host->dragOffset(), 0);
}

TEST_F(OverlaySheets, AMouseOpenedSheetSitsAtThePointerAndAKeyboardOrTvOneIsCentred)
{
    // The navigator is resized along with the window so that both agree on the 1600 x 1000 the
    // positions are worked out from.
    window.resize(1600, 1000);
    navigator->setSize(QSizeF(1600, 1000));
    QTest::mouseMove(&window, QPoint(100, 500));
    auto byMouse = host->show(page("firstPage"));
    EXPECT_EQ(host->sheetPosition(700, 400).x(), 16);
    host->close();
    finishSlide();

    manager->inputMode().setMode(InputMode::keyboard);
    auto byKeys = host->show(page("firstPage"));
    // The pointer has not moved from 100, yet x is the centred 450: the input mode decides whether
    // the pointer counts.
    EXPECT_EQ(host->sheetPosition(700, 400).x(), 450);
    host->close();
    finishSlide();

    // On a TV: never at the mouse, and no handle to drag.
    host->setProperty("tvMode", true);
    // At the pointer this would give 120 - 350, held at the inset of 16, so 450 can only be the
    // centred position.
    QTest::mouseMove(&window, QPoint(120, 500));
    auto onTv = host->show(page("firstPage"), {.showDragHandle = true});
    EXPECT_EQ(host->sheetPosition(700, 400).x(), 450);
    EXPECT_FALSE(host->isDragEnabled());
}

TEST_F(OverlaySheets, AdaptiveSheetsFallBackToARouteCountedWhileItIsUp)
{
    std::optional<QVariant> answer;
    // There is no host above the root, so the page goes up as a second route and the counter
    // passed in is raised for it. Popping it completes the answer without finishSlide().
    auto task = test::captureInto(OverlaySheetController::showAdaptive(home, page("secondPage"), {}, &count), &answer);
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_EQ(count.value(), 1);
    OverlaySheetController::popAdaptive(home, 3);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->toInt(), 3);
    EXPECT_EQ(count.value(), 0);
    EXPECT_FALSE(host->isOpen());

    QQuickItem *inside = item("contentButton");
    auto hosted = OverlaySheetController::showAdaptive(inside, page("secondPage"), {}, &count);
    EXPECT_TRUE(host->isOpen()) << "below a host, the host shows it";
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(OverlaySheets, ARoutePopWaitsForTheSheetsToClose)
{
    QSignalSpy blocked(host, &OverlaySheetHostState::popBlocked);
    EXPECT_TRUE(host->handlePopRequest()) << "closed and allowed";
    host->setProperty("canPop", false);
    // Refused although no sheet is open; this is the case that is reported through popBlocked.
    EXPECT_FALSE(host->handlePopRequest());
    EXPECT_EQ(blocked.size(), 1);

    host->setProperty("canPop", true);
    auto first = host->show(page("firstPage"));
    auto second = host->push(page("secondPage"));
    EXPECT_FALSE(host->handlePopRequest()) << "an open sheet blocks the pop and takes the Back";
    EXPECT_EQ(host->pageCount(), 1);
    EXPECT_FALSE(host->handlePopRequest());
    EXPECT_TRUE(host->isClosing());
    EXPECT_FALSE(host->handlePopRequest()) << "still closing";
    // Three requests were refused since the count was 1, but it rose by only one, so a refusal
    // does not always emit the signal.
    EXPECT_EQ(blocked.size(), 2);
    finishSlide();
    EXPECT_TRUE(host->handlePopRequest());

    // The route that holds the host asks it before it is popped.
    Route *pageRoute = navigator->pushComponent(&page("hostPage"));
    ASSERT_TRUE(pageRoute);
    auto *inner = pageRoute->item()->findChild<OverlaySheetHostState *>();
    ASSERT_TRUE(inner);
    auto onPage = inner->show(page("firstPage"));
    // maybePop() reports false because the host used the request to start closing its sheet; the
    // route itself goes only with the next call, after the slide.
    EXPECT_FALSE(navigator->maybePop());
    EXPECT_TRUE(inner->isClosing()) << "the pop went to the sheet";
    finishSlide();
    EXPECT_TRUE(navigator->maybePop());
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(OverlaySheets, ATopAlignedSheetHasRoundedBottomCorners)
{
    auto top = host->show(page("firstPage"), {.alignment = {0, -1}});
    // Waits with events running until the sheet has slid in, since its box and pixels are read at
    // the resting place.
    QTRY_COMPARE(host->property("progress").toReal(), 1.0);
    QQuickItem *sheet = item("sheet");
    ASSERT_TRUE(sheet);
    const QRectF box = sheet->mapRectToScene(QRectF(0, 0, sheet->width(), sheet->height()));
    const QImage image = window.grabWindow();
    const QColor surface = theme.surface();
    // Scene coordinates are used directly as image pixels, cut to whole numbers, which holds at a
    // device pixel ratio of 1.
    const auto at = [&image](qreal x, qreal y) { return QColor::fromRgb(image.pixel(QPoint(int(x), int(y)))); };
    EXPECT_EQ(at(box.left() + 1, box.top() + 1), surface) << "square top corner";
    EXPECT_NE(at(box.left() + 1, box.bottom() - 2), surface) << "rounded bottom corner";
    // Further along the same bottom edge the surface colour is back, so the missing pixel above
    // comes from the rounding and not from a box that ends higher.
    EXPECT_EQ(at(box.left() + 16, box.bottom() - 2), surface);
}

} // namespace
} // namespace zorvan
