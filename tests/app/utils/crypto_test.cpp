/*
 * Checks the key derivation against fixed digests and the byte comparison on equal, differing and
 * shorter inputs.
 */
#include "app/utils/crypto.h"

#include "app/utils/errors.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

TEST(Crypto, Pbkdf2HmacSha256MatchesPublishedVectors)
{
    const struct
    {
        QByteArray password, salt;
        int iterations, length;
        // Hex doubles the length: 32 bytes give 64 digits. The 64-byte case needs two SHA-256
        // blocks of 32 bytes, so it also covers how blocks are joined.
        QByteArray hex;
    } cases[] = {
            {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
            {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
            {"passwd", "salt", 1, 64,
             "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
             "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pbkdf2HmacSha256(c.password, c.salt, c.iterations, c.length).toHex(), c.hex) << c.iterations;
    // Zero iterations and a zero length are refused with an error, not answered with an empty key.
    EXPECT_THROW(pbkdf2HmacSha256("p", "s", 0, 32), ArgumentError);
    EXPECT_THROW(pbkdf2HmacSha256("p", "s", 1, 0), ArgumentError);
}

TEST(Crypto, ConstantTimeEqualsComparesWholeStrings)
{
    EXPECT_TRUE(constantTimeEquals(QByteArray(), QByteArray()));
    EXPECT_TRUE(constantTimeEquals("abc", "abc"));
    EXPECT_FALSE(constantTimeEquals("abc", "abd"));
    // A strict prefix is unequal in both argument orders, so the length counts too.
    EXPECT_FALSE(constantTimeEquals("abc", "ab"));
    EXPECT_FALSE(constantTimeEquals("ab", "abc"));
}

} // namespace
} // namespace zorvan
