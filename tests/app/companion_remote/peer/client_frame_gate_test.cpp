/*
 * Checks a scanner that reads a client's WebSocket byte stream and reports whether a frame arrives
 * without a mask. Streams are built frame by frame, fed whole and then in slices, and both ways
 * must reach the same verdict. The scanner therefore has to carry its position in a header or
 * payload from one feed to the next.
 */
#include "app/companion_remote/peer/client_frame_gate.h"

#include <gtest/gtest.h>

#include <QByteArray>

using namespace zorvan;

namespace {

// One client frame: FIN and `opcode`, `payload` bytes long, masked or not.
QByteArray frame(quint8 opcode, quint64 payload, bool masked)
{
    QByteArray bytes;
    bytes.append(char(0x80 | opcode));
    const char mask = masked ? char(0x80) : char(0);
    // WebSocket lengths up to 125 sit in the second byte itself; 126 announces a 16-bit length and
    // 127 a 64-bit one. The top bit of that byte is the mask flag.
    if (payload < 126) {
        bytes.append(char(mask | char(payload)));
    } else if (payload <= 0xffff) {
        bytes.append(char(mask | 126));
        // Lengths go out high byte first: 300 becomes 0x01 0x2c.
        for (int shift = 8; shift >= 0; shift -= 8)
            bytes.append(char((payload >> shift) & 0xff));
    } else {
        bytes.append(char(mask | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.append(char((payload >> shift) & 0xff));
    }
    if (masked)
        bytes.append("\x11\x22\x33\x44", 4);
    // A payload that looks like frame headers, unmasked ones among them: the
    // scanner must skip it, not read it.
    bytes.append(QByteArray(qsizetype(payload), '\x01'));
    return bytes;
}

} // namespace

TEST(ClientFrameScanner, FindsTheFirstUnmaskedFrameHoweverTheBytesAreSliced)
{
    struct Case
    {
        const char *name;
        QByteArray stream;
        ClientFrameScanner::Verdict verdict;
    };
    const Case cases[] = {
            {"masked text, ping and close", frame(0x1, 5, true) + frame(0x9, 0, true) + frame(0x8, 2, true),
             ClientFrameScanner::Verdict::sound},
            {"16- and 64-bit lengths", frame(0x2, 300, true) + frame(0x2, 70'000, true) + frame(0x1, 1, true),
             ClientFrameScanner::Verdict::sound},
            {"an unmasked first frame", frame(0x1, 5, false), ClientFrameScanner::Verdict::unmasked},
            {"an unmasked ping after a long masked frame", frame(0x2, 70'000, true) + frame(0x9, 0, false),
             ClientFrameScanner::Verdict::unmasked},
            {"an unmasked frame after masked ones of 16-bit length", frame(0x1, 200, true) + frame(0x1, 3, false),
             ClientFrameScanner::Verdict::unmasked},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClientFrameScanner whole;
        EXPECT_EQ(whole.feed(c.stream), c.verdict);
        // A cut of 1 splits each header across calls, while 301 ends inside the first 300-byte
        // payload, whose whole frame takes 308 bytes (4 header, 4 mask key, 300 payload).
        for (const qsizetype cut : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7), qsizetype(301)}) {
            SCOPED_TRACE(cut);
            ClientFrameScanner sliced;
            for (qsizetype at = 0; at < c.stream.size(); at += cut)
                sliced.feed(c.stream.mid(at, cut));
            EXPECT_EQ(sliced.verdict(), c.verdict);
        }
    }
}

TEST(ClientFrameScanner, AVerdictOfUnmaskedStays)
{
    ClientFrameScanner scanner;
    EXPECT_EQ(scanner.feed(frame(0x1, 2, true)), ClientFrameScanner::Verdict::sound);
    // Two bytes suffice, since the second one holds the mask flag; the scanner must not wait for
    // the payload.
    EXPECT_EQ(scanner.feed(frame(0x1, 2, false).left(2)), ClientFrameScanner::Verdict::unmasked);
    EXPECT_EQ(scanner.feed(frame(0x1, 2, true)), ClientFrameScanner::Verdict::unmasked);
}
