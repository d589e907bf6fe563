/*
 * Checks the rules that decide which mpv commands may pass, by direct function calls with no
 * player behind them. One table of command words has to be refused by admitCommand, the other has
 * to come back word for word. Two further tests pin how loadfile is rewritten for a client API
 * version and how an option list is split into pairs. The tests share the version constants and
 * the folder list.
 */
#include "app/mpv/mpv_command_rules.h"

#include <gtest/gtest.h>

using Words = std::vector<std::string>;

namespace {

// The two versions stand on either side of a change in loadfile: at 2.3 the admitted command
// carries an index word before the options, at 2.0 it does not. LoadfileFitsThisLibmpv depends on
// that difference.
const unsigned long kOldApi = zorvan::mpvClientApiVersion(2, 0);
const unsigned long kNewApi = zorvan::mpvClientApiVersion(2, 3);

// Shader and font paths in the tables are judged against these two folders, so changing them
// changes which entries count as inside.
const zorvan::PlayerFolders kFolders = [] { return std::vector<std::string>{"/data/zorvan", "/tmp/zorvan"}; };

std::string joined(const Words &w)
{
    std::string out;
    for (const auto &s : w)
        out += (out.empty() ? "" : " ") + s;
    return out;
}

TEST(MpvCommandRules, RefusesWhatRunsLoadsOpensOrWrites)
{
    // Several entries differ from an admitted one in a single detail. Prefix words such as no-osd
    // do not hide the command behind them, and a lone prefix or an empty list is no command. One
    // option is refused under its different spellings: options/, --, capitals, no- and -append.
    // Paths are judged once resolved: /data/zorvan/../../etc/x.glsl begins with an allowed folder
    // and ends up at /etc/x.glsl.
    const Words refused[] = {
            // programs, scripts, input and messages to scripts
            {"run", "sh"},
            {"subprocess", "true"},
            {"load-script", "x.lua"},
            {"no-osd", "run", "sh"},
            {"keybind", "a", "run sh"},
            {"keypress", "a"},
            {"load-input-conf", "/tmp/in.conf"},
            {"script-message", "x"},
            {"script-message-to", "ytdl_hook", "x"},
            {"define-section", "s", "a run sh"},
            {"loadlist", "/tmp/list.m3u"},
            {"write-watch-later-config"},
            {"quit"},
            {"af", "add", "ladspa=file=/x.so"},
            {"expand-properties", "seek", "${x}"},
            {},
            {"async"},
            // options that open sockets, run or load programs, or write files, in every spelling
            {"set", "input-ipc-server", "/tmp/s"},
            {"set", "options/input-ipc-server", "/tmp/s"},
            {"set", "file-local-options/input-ipc-server", "/tmp/s"},
            {"set", "--input-ipc-server", "/tmp/s"},
            {"set", "INPUT-IPC-SERVER", "/tmp/s"},
            {"set", "script-opts", "ytdl_hook-ytdl_path=/tmp/p"},
            {"change-list", "script-opts", "append", "ytdl_hook-ytdl_path=/tmp/p"},
            {"set", "ytdl", "yes"},
            {"set", "no-ytdl", ""},
            {"cycle", "ytdl"},
            {"add", "scripts", "x"},
            {"set", "scripts-append", "x.lua"},
            {"change-list", "scripts", "append", "x"},
            {"cycle-values", "!reverse", "input-conf", "a", "b"},
            {"set", "stream-dump", "/tmp/x"},
            {"set", "log-file", "/tmp/x"},
            {"set", "include", "/tmp/x.conf"},
            {"set", "screenshot-template", "../x"},
            {"set", "vo", "image"},
            // filters that load libraries or name files
            {"set", "af", "lavfi=[ladspa=file=/abs/x.so]"},
            {"set", "af-append", "ladspa=file=/abs/x.so"},
            {"change-list", "af", "add", "lv2=plugin=x"},
            {"set", "vf", "frei0r=x"},
            {"set", "vf", "lavfi=[movie=/x]"},
            {"set", "af", "lavfi-ladspa=file=/x.so"},
            {"set", "af", "loudnorm=I=%3%/x"},
            {"set", "af", "loudnorm=file=x"},
            {"set", "af", "@a:ladspa=file=/x.so"},
            {"set", "af", "loudnorm,ladspa=file=/x.so"},
            {"set", "vf", "format=fmt=\"x\""},
            // files by path outside the application's folders, devices that write
            {"change-list", "glsl-shaders", "append", "/home/u/x.glsl"},
            {"change-list", "glsl-shaders", "append", "/data/zorvan/../../etc/x.glsl"},
            {"set", "glsl-shaders", "/data/zorvan/a.glsl:/etc/b.glsl"},
            {"set", "glsl-shaders", "http\\://h/x.glsl"},
            {"set", "sub-fonts-dir", "/usr/share/fonts"},
            {"set", "screenshot-directory", "~/.config/autostart"},
            {"set", "screenshot-directory", "/home/u/../../etc"},
            {"set", "audio-device", "alsa/file:/tmp/x"},
            {"set", "audio-device", "alsa/tee:x"},
            {"set", "audio-device", "pcm/x"},
            {"set", "http-header-fields", "X: a\r\nY: b"},
            {"set", "stream-lavf-o", "protocol_whitelist=file"},
            {"set", "demuxer-lavf-o", "reconnect=1,dump=/tmp/x"},
            // header text only in a pair of its own: in a list an escape or a
            // quote could end it and start another option
            {"set", "demuxer-lavf-o", "user_agent=a\\,protocol_whitelist=file"},
            {"set", "demuxer-lavf-o", "headers=\"a,b\""},
            {"change-list", "demuxer-lavf-o", "add", "referer=http://h/"},
            {"change-list", "demuxer-lavf-o", "append", "protocol_whitelist=file,http"},
            {"change-list", "demuxer-lavf-o", "remove", "protocol_whitelist"},
            // in a list, header text only in fixed-length quoting, which ends
            // where libmpv ends it
            {"set", "demuxer-lavf-o", "user_agent=a:protocol_whitelist=file"},
            {"set", "demuxer-lavf-o", "user_agent=%3%abc:protocol_whitelist=file"},
            {"set", "demuxer-lavf-o", "user_agent=%3%abc,protocol_whitelist=%4%file"},
            {"set", "demuxer-lavf-o", "timeout=%5%1 000"},
            {"set", "demuxer-lavf-o", "user_agent=%9%abc"},
            {"set", "demuxer-lavf-o", "referer=[a,b]"},
            {"set", "demuxer-lavf-o", "user_agent=%3%abc,"},
            {"set", "demuxer-lavf-o", "timeout=1:reconnect=1"},
            {"loadfile", "https://h/a.m3u8", "replace", "-1",
             "demuxer-lavf-o=%51%user_agent=%3%abc:protocol_whitelist=file,timeout=1"},
            {"screenshot", "each-frame"},
            {"screenshot", "subtitles+each-frame"},
            {"change-list", "glsl-shaders", "clr", "/x"},
            // locations of other schemes
            {"loadfile", "av://lavfi:ladspa=file=/abs/x.so"},
            {"loadfile", "lavfi://sine"},
            {"loadfile", "memory://abc"},
            {"loadfile", "edl://a.mkv"},
            {"loadfile", "fd://3"},
            {"loadfile", "ytdl://x"},
            {"loadfile", "slice://0@/a"},
            {"loadfile", "relative.mkv"},
            {"loadfile", "-"},
            {"loadfile", "file://relative"},
            {"sub-add", "av://lavfi:x"},
            {"audio-add", "memory://x"},
            {"sub-add", "/a.srt", "select", "t", "l", "x"},
            // per-file options: each checked, and parsed completely or refused whole
            {"loadfile", "/a.mkv", "replace", "-1", "sub-files=/a:b,scripts=x.lua"},
            {"loadfile", "/a.mkv", "replace", "-1", "start=5,script=%5%x.lua"},
            {"loadfile", "/a.mkv", "append", "scripts-append=x.lua"},
            {"loadfile", "/a.mkv", "replace", "-1", "af=lavfi=[ladspa=file=/abs/x.so]"},
            {"loadfile", "/a.mkv", "replace", "-1", "stream-dump=/tmp/x"},
            {"loadfile", "/a.mkv", "replace", "-1", "log-file=/tmp/x"},
            {"loadfile", "/a.mkv", "replace", "-1", "sub-files=%15%av://lavfi:sine"},
            {"loadfile", "/a.mkv", "replace", "-1", "start=5,bad=%9%x"},
            {"loadfile", "/a.mkv", "replace", "-1", "start"},
            {"loadfile", "/a.mkv", "replace", "-1", "start=5,"},
            {"loadfile", "/a.mkv", "replace", "-1", "start=\"5"},
            {"loadfile", "/a.mkv", "replace", "-1", "start=%010%0123456789"},
            {"loadfile", "/a.mkv", "replace", "-1", "start=5", "extra"},
            {"loadfile", "/a.mkv", "overwrite"},
    };
    // Length quoting decides several of the list entries. In
    // user_agent=%3%abc:protocol_whitelist=file the value ends after the 3 bytes abc, and the ':'
    // that follows is not the ',' needed there. In user_agent=%9%abc the count runs past the end
    // of the text. The loadfile entry with %51% wraps such a list in a value of 51 bytes, so the
    // inner list has to be read as well.
    for (const auto &w : refused) {
        const auto admission = zorvan::admitCommand(w, kFolders, kOldApi);
        EXPECT_FALSE(admission.admitted()) << joined(w);
    }
}

// The counterpart of the refusal table: a rule made stricter must still let these through.
TEST(MpvCommandRules, AdmitsWhatTheApplicationSends)
{
    // Header text with commas and spaces passes as a pair of its own through change-list append,
    // or inside a list as %25%Box/1.0 (Linux, like VLC), where the count of 25 covers the comma.
    // The long loadfile entry nests this: the 101 bytes of its demuxer-lavf-o value are three
    // pairs of 40, 40 and 19 bytes and two commas.
    const Words admittedWords[] = {
            {"loadfile", "/media/a.mkv"},
            {"loadfile", "https://h/v.mkv?X-Plex-Token=t", "replace"},
            {"loadfile", "file:///media/a.mkv", "append-play"},
            {"loadfile", "rtsp://cam/live"},
            {"loadfile", "udp://@239.0.0.1:1234"},
            {"loadfile", "rtmp://h/app"},
            {"loadfile", "RTP://h:5004"},
            {"seek", "10", "absolute"},
            {"seek", "-10.0", "relative+exact"},
            {"sub-seek", "-1"},
            {"stop"},
            {"frame-step"},
            {"frame-back-step"},
            {"playlist-remove", "1"},
            {"playlist-next"},
            {"ao-reload"},
            {"screenshot", "subtitles"},
            {"screenshot"},
            {"no-osd", "set", "pause", "yes"},
            {"async", "stop"},
            {"sub-add", "http://h/a.srt", "select", "English", "en"},
            {"audio-add", "/media/a.mka", "auto"},
            {"sub-remove", "3"},
            {"sub-reload"},
            {"add", "volume", "5"},
            {"cycle", "pause"},
            {"cycle-values", "sub-visibility", "yes", "no"},
            {"multiply", "speed", "1.1"},
            {"change-list", "http-header-fields", "clr", ""},
            {"change-list", "http-header-fields", "append", "Referer: https://h/"},
            {"change-list", "demuxer-lavf-o", "append",
             "user_agent=Mozilla/5.0 (X11; Linux x86_64) (KHTML, like Gecko)"},
            {"change-list", "demuxer-lavf-o", "append", "referer=https://site.example/live/"},
            {"change-list", "demuxer-lavf-o", "append", "headers=Origin: https://site.example"},
            {"change-list", "demuxer-lavf-o", "append", "timeout=60000000"},
            {"change-list", "demuxer-lavf-o", "remove", "headers"},
            {"change-list", "glsl-shaders", "append", "/tmp/zorvan/shaders/ambient_lighting.glsl"},
            {"change-list", "glsl-shaders", "remove", "/data/zorvan/cache/shaders/anime4k/Clamp.glsl"},
            {"change-list", "glsl-shaders", "clr", ""},
            {"set", "glsl-shaders", ""},
            {"set", "af", "loudnorm=I=-14:TP=-3:LRA=4,format=srate=48000:format=floatp"},
            {"set", "af", ""},
            {"set", "af-append", "@norm:scaletempo2"},
            {"set", "vf", "format=colorlevels=full"},
            {"set", "options/pause", "yes"},
            {"set", "file-local-options/start", "5"},
            {"set", "sub-border-style", "background-box"},
            {"set", "sub-ass-video-aspect-override", "1"},
            {"set", "sub-fonts-dir", "/data/zorvan/cache/subtitle_fonts"},
            {"set", "audio-device", "auto"},
            {"set", "audio-device", "pulse/alsa_output.pci-0000_00_1f.3.analog-stereo"},
            {"set", "audio-device", "alsa/hw:CARD=PCH,DEV=0"},
            {"set", "sub-files", "/a.srt:http\\://h/b.srt"},
            {"set", "http-header-fields", "X-Plex-Token: t,Referer: https://h/"},
            {"set", "demuxer-lavf-o", "user_agent=%25%Box/1.0 (Linux, like VLC),timeout=60000000,reconnect=1"},
            {"loadfile", "https://h/a.m3u8", "replace",
             "http-header-fields=%38%User-Agent: Box/1.0 (Linux\\, like VLC),"
             "demuxer-lavf-o=%101%user_agent=%25%Box/1.0 (Linux, like VLC),headers=%28%Origin: https://site.example,"
             "timeout=%8%60000000,demuxer-lavf-hacks=%2%no"},
            {"set", "screenshot-directory", "/home/u/Pictures"},
    };
    for (const auto &w : admittedWords) {
        const auto admission = zorvan::admitCommand(w, kFolders, kOldApi);
        EXPECT_TRUE(admission.admitted()) << joined(w) << ": " << admission.refusal;
        // Admitted words must come back unchanged. The loadfile entry with options meets this
        // because it is already in the form admission writes: no index word for the old API and a
        // length on its values. An entry with start=5 would fail here although it is admitted.
        EXPECT_EQ(admission.words, w);
    }
}

// A caller may write loadfile with or without the index word; the result has the form that the
// given API version reads.
TEST(MpvCommandRules, LoadfileFitsThisLibmpv)
{
    auto admit = [](const Words &w, unsigned long api) {
        const auto a = zorvan::admitCommand(w, kFolders, api);
        EXPECT_TRUE(a.admitted()) << a.refusal;
        return a.words;
    };
    // The "-1" is the index and goes for the old API. The value 5 is written again with its
    // length, as %1%5, so that no character of a value can be taken for a separator.
    EXPECT_EQ(admit({"loadfile", "/u", "replace", "-1", "start=5"}, kOldApi),
              (Words{"loadfile", "/u", "replace", "start=%1%5"}));
    EXPECT_EQ(admit({"loadfile", "/u", "replace", "-1", "start=5"}, kNewApi),
              (Words{"loadfile", "/u", "replace", "-1", "start=%1%5"}));
    // The caller left the index out here. The new API reads a word in that place, so "-1" is put
    // in before the options.
    EXPECT_EQ(admit({"loadfile", "/u", "replace", "start=5"}, kNewApi),
              (Words{"loadfile", "/u", "replace", "-1", "start=%1%5"}));
    EXPECT_EQ(admit({"loadfile", "/u", "append", "-1"}, kOldApi), (Words{"loadfile", "/u", "append"}));
    EXPECT_EQ(admit({"loadfile", "/u"}, kOldApi), (Words{"loadfile", "/u"}));
    // The escaped, ';'-joined subtitle list becomes one entry per file; the
    // gapless entry's own header options go along.
    const std::string list = R"(http://h/a\;b.srt;/subs/c\\d.srt)";
    // The raw string is 32 bytes long with its backslashes, and that is the count the quoting
    // needs.
    const std::string option = "sub-files=%" + std::to_string(list.size()) + "%" + list;
    // The separator is now ':' instead of ';'. The ':' of http: therefore gains a backslash, while
    // the escaped ';' and the doubled backslash lose one each, which turns 32 bytes into 31.
    EXPECT_EQ(admit({"loadfile", "/u", "replace", "-1", option}, kOldApi),
              (Words{"loadfile", "/u", "replace", R"(sub-files=%31%http\://h/a;b.srt:/subs/c\d.srt)"}));
    // The empty value is kept as %0% and the pairs keep their order: the clear has to stay ahead
    // of the append, or it would remove the header just added.
    EXPECT_EQ(admit({"loadfile", "/u", "append", "-1",
                     "start=none,http-header-fields-clr=,http-header-fields-append=%10%Referer: a"},
                    kOldApi),
              (Words{"loadfile", "/u", "append",
                     "start=%4%none,http-header-fields-clr=%0%,http-header-fields-append=%10%Referer: a"}));
}

TEST(MpvCommandRules, OptionListsReadLibmpvQuoting)
{
    std::vector<zorvan::OptionPair> pairs;
    // The pairs are a, b, c, d and g. %3% takes x,y with its comma, and a quoted value may be
    // followed by ':' as well as ','. Brackets nest, so d ends at the second ']' and loses just
    // the outer pair.
    ASSERT_TRUE(zorvan::parseOptionList(R"(a=1,b=%3%x,y,c="q,r":d=[e=[f]],g=/p:q)", pairs));
    ASSERT_EQ(pairs.size(), 5u);
    EXPECT_EQ(pairs[1].value, "x,y");
    EXPECT_EQ(pairs[2].value, "q,r");
    EXPECT_EQ(pairs[3].value, "e=[f]");
    // A plain value runs to the next ',', ':' included, as libmpv reads it.
    EXPECT_EQ(pairs[4].value, "/p:q");
    // In turn: a count longer than the text, an open quote, a name without '=', a trailing comma,
    // an empty name, an open bracket, a space in a name, and counts with a leading zero or a sign.
    // A good first pair does not save the list.
    for (const char *bad : {"a=%9%x", "a=\"open", "flag", "a=1,", "=1", "a=[x", "a b=1", "a=%01%x", "a=%-1%x"})
        EXPECT_FALSE(zorvan::parseOptionList(bad, pairs)) << bad;
}

} // namespace
