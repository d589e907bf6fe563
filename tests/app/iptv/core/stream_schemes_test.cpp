#include "app/iptv/core/playback/stream_schemes.h"

#include <QString>

#include <gtest/gtest.h>

namespace zorvan {
namespace {

TEST(StreamSchemes, OnlyTheStreamingSchemesPass)
{
    struct Case
    {
        const char *address;
        bool allowed;
    };
    const Case cases[] = {
            {"http://a/live.ts", true},
            {"HTTPS://a/x.m3u8", true},
            {"rtmp://a/app", true},
            {"RtMpS://a/app", true},
            {"rtsp://cam/1", true},
            {"rtp://239.0.0.1:5000", true},
            {"udp://@239.0.0.1:1234", true},
            {"file:///etc/passwd", false},
            {"javascript://x", false},
            {"ftp://a/x.ts", false},
            {"://a/x", false},
            {"a/x.ts", false},
            {"", false},
            {"http:/a", false},
            {" http://a", false},
            {"data://text", false},
            {"https+x://a", false},
            {"udp", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StreamSchemes::isAllowed(QString::fromLatin1(c.address)), c.allowed) << c.address;
}

} // namespace
} // namespace zorvan
