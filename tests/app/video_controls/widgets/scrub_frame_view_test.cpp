/*
 * Checks a view that takes encoded pictures cheaply and decodes them only when the picture is
 * asked for. Both cases hand bytes to setBytes and then read picture(); the decode counter tells a
 * fresh decode from a remembered one.
 */
#include "app/video_controls/widgets/scrub_frame_view.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

using namespace zorvan;

namespace {

QByteArray jpeg(QColor colour)
{
    QImage picture(320, 180, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 80);
    return bytes;
}

TEST(ScrubFrameBytesView, DecodesOnlyThePictureDrawnAtTheBoxSizeAndKeepsRecentOnes)
{
    ScrubFrameBytesView view;
    view.setSize(QSizeF(160, 90));
    QList<QByteArray> frames;
    for (int i = 0; i < 10; ++i)
        frames << jpeg(QColor(20 * i, 40, 200));

    // Ten different byte arrays arrive with no read between them, so only the last is decoded, at
    // 160 by 90 rather than its own 320 by 180.
    for (const QByteArray &frame : frames)
        view.setBytes(frame); // a sweep between two drawn frames
    EXPECT_EQ(view.decodes(), 0);
    EXPECT_EQ(view.picture().size(), QSize(160, 90)) << "decoded at the size shown";
    EXPECT_EQ(view.decodes(), 1);

    view.setBytes(frames.first());
    EXPECT_EQ(view.picture().size(), QSize(160, 90));
    EXPECT_EQ(view.decodes(), 2);
    view.setBytes(frames.last()); // back to a picture decoded before
    view.picture();
    EXPECT_EQ(view.decodes(), 2);
}

TEST(ScrubFrameBytesView, BytesThatDoNotDecodeDrawNothing)
{
    ScrubFrameBytesView view;
    view.setSize(QSizeF(160, 90));
    view.setBytes(jpeg(Qt::red));
    ASSERT_FALSE(view.picture().isNull());
    // A good picture comes first, so a null result also proves that the old picture is not kept.
    view.setBytes(QByteArray("not a picture"));
    EXPECT_TRUE(view.picture().isNull());
}

} // namespace
