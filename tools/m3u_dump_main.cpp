// Reads an M3U playlist as the engine's playlist refresh does and prints
// what it keeps, one JSON object a line: each entry with the channel id it
// gets, then the header.
//
//   zorvan_m3u_dump FILE [--chunk BYTES]
//
//   {"id":"m:…","name":…,"url":…,"tvgId":…,"tvgName":…,"logo":…,"group":…,"chno":…}
//   {"epgUrls":[…],"skippedLines":0}
//
// Absent fields are null. A gzip file is decoded on the way.

#include "app/iptv/core/m3u/m3u_parser.h"
#include "app/utils/errors.h"
#include "tools/file_content.h"
#include "tools/tool_run.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>

namespace {

// The JSON library expects UTF-8, which is what toStdString() gives.
nlohmann::json text(const QString &value)
{
    return value.toStdString();
}

// Keeps an absent value apart from an empty one: nullopt prints null, an empty string prints "".
template <class T>
nlohmann::json optional(const std::optional<T> &value)
{
    if (!value)
        return nullptr;
    // Decided at compile time, because a QString has to go through text() while a number converts
    // to JSON directly.
    if constexpr (std::is_same_v<T, QString>)
        return text(*value);
    else
        return *value;
}

void printLine(const nlohmann::json &object)
{
    // dump() without an indent stays on one line and escapes line breaks inside values, so each
    // object takes exactly one line of output.
    const std::string line = object.dump() + '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(
            QStringLiteral("Prints the entries of an M3U playlist the playlist refresh keeps."));
    options.addHelpOption();
    options.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The playlist file (plain or gzip)"));
    const QCommandLineOption chunk(QStringLiteral("chunk"), QStringLiteral("Bytes per piece fed to the parser"),
                                   QStringLiteral("bytes"), QString::number(zorvan::tools::FileContent::kBlockBytes));
    options.addOption(chunk);
    options.process(app);
    // Wrong usage exits with 2, which keeps it apart from the 1 that runTool gives for a failed
    // run.
    if (options.positionalArguments().size() != 1) {
        std::fprintf(stderr, "usage: zorvan_m3u_dump FILE [--chunk BYTES]\n");
        return 2;
    }

    return zorvan::tools::runTool([&] {
        bool ok = false;
        const qint64 pieceBytes = options.value(chunk).toLongLong(&ok);
        // "64k" fails the conversion and "0" fails the range check; both end as an error text and
        // exit code 1.
        if (!ok || pieceBytes < 1)
            throw zorvan::ArgumentError(QStringLiteral("--chunk must be a whole number of at least 1"));

        // Declared before the parser, whose callback refers to it, and shared by all entries of
        // the run.
        zorvan::M3uChannelIds ids;
        zorvan::M3uParser parser([&ids](const zorvan::M3uEntry &entry) {
            // Entries are printed as the parser reports them, so a failure later in the file
            // leaves the earlier lines on stdout. The library sorts an object's keys, so the order
            // here does not set the printed order.
            printLine({{"id", text(ids.id(entry.group, entry.name, entry.tvgId))},
                       {"name", text(entry.name)},
                       {"url", text(entry.url)},
                       {"tvgId", optional(entry.tvgId)},
                       {"tvgName", optional(entry.tvgName)},
                       {"logo", optional(entry.logo)},
                       {"group", optional(entry.group)},
                       {"chno", optional(entry.chno)}});
        });
        zorvan::tools::FileContent::read(options.positionalArguments().constFirst(), pieceBytes,
                                         [&parser](QByteArrayView piece) { parser.add(piece); });
        // Closed only after the last piece has been fed; a failed read throws past this, and no
        // header line is printed.
        const zorvan::M3uHeader header = parser.close();
        // Made an array explicitly, so a playlist without guide addresses prints [] and not null.
        nlohmann::json epgUrls = nlohmann::json::array();
        for (const QString &address : header.epgUrls)
            epgUrls.push_back(text(address));
        printLine({{"epgUrls", epgUrls}, {"skippedLines", header.skippedLines}});
    });
}
