/*
 * Turns a codec identifier into the name shown to users, through one fixed table.
 */
#include "app/utils/codec_utils.h"

#include <QHash>

namespace zorvan {

QString CodecUtils::formatVideoCodec(const QString &codec)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("h264"), QStringLiteral("H.264")},   {QStringLiteral("avc1"), QStringLiteral("H.264")},
        {QStringLiteral("avc"), QStringLiteral("H.264")},    {QStringLiteral("hevc"), QStringLiteral("HEVC")},
        {QStringLiteral("h265"), QStringLiteral("HEVC")},    {QStringLiteral("hev1"), QStringLiteral("HEVC")},
        {QStringLiteral("av1"), QStringLiteral("AV1")},      {QStringLiteral("vp8"), QStringLiteral("VP8")},
        {QStringLiteral("vp9"), QStringLiteral("VP9")},      {QStringLiteral("mpeg2video"), QStringLiteral("MPEG-2")},
        {QStringLiteral("mpeg2"), QStringLiteral("MPEG-2")}, {QStringLiteral("mpeg4"), QStringLiteral("MPEG-4")},
        {QStringLiteral("vc1"), QStringLiteral("VC-1")},
    };
    // The table's keys are lower case, so the input is folded before the lookup: "HEV1" is found
    // as "hev1" and gives "HEVC". An unlisted "prores" comes back as "PRORES", and an empty string
    // stays empty. A new key must be lower case too.
    const auto it = names.constFind(codec.toLower());
    return it != names.cend() ? *it : codec.toUpper();
}

} // namespace zorvan
