#include "runner/player/mpv_command_rules.h"

#include <gtest/gtest.h>
#include <mpv/client.h>

using Words = std::vector<std::string>;

namespace {

TEST(MpvCommandRules, RefusesWhatRunsProgramsOrLoadsCode)
{
    const Words refused[] = {
        {"run", "sh"}, {"subprocess"}, {"load-script", "x.lua"}, {"no-osd", "run", "sh"},
        {"set", "script", "x"}, {"add", "scripts", "x"}, {"change-list", "scripts-append", "set", "x"},
        {"cycle-values", "!reverse", "input-conf", "a", "b"}, {"set", "file-local-options/include", "x"},
        {"loadfile", "a.mkv", "replace", "-1", "start=5,script=%5%x.lua"},
        {"loadfile", "a.mkv", "append", "scripts-append=x.lua"}, {"keybind", "a", "run sh"},
    };
    for (const auto &w : refused)
        EXPECT_TRUE(mpv::isRefusedCommand(w)) << w[0];
    const Words allowed[] = {
        {"loadfile", "a.mkv", "replace", "-1", "sub-files=%5%a.srt"}, {"set", "pause", "yes"},
        {"script-message", "x"}, {"seek", "10", "absolute"}, {}, {"loadfile", "run.mkv"},
        {"set", "script-opts", "a=b"},
    };
    for (const auto &w : allowed)
        EXPECT_FALSE(mpv::isRefusedCommand(w)) << (w.empty() ? "" : w[0]);
}

TEST(MpvCommandRules, LoadfileFitsThisLibmpv)
{
    const unsigned long old = MPV_MAKE_VERSION(2, 0);
    const unsigned long current = MPV_MAKE_VERSION(2, 3);
    EXPECT_EQ(mpv::adaptCommand({"loadfile", "u", "replace", "-1", "start=5"}, old),
              (Words{"loadfile", "u", "replace", "start=5"}));
    EXPECT_EQ(mpv::adaptCommand({"loadfile", "u", "replace", "-1", "start=5"}, current),
              (Words{"loadfile", "u", "replace", "-1", "start=5"}));
    EXPECT_EQ(mpv::adaptCommand({"loadfile", "u", "append", "-1"}, old), (Words{"loadfile", "u", "append"}));
    EXPECT_EQ(mpv::adaptCommand({"loadfile", "u"}, old), (Words{"loadfile", "u"}));
    // The escaped, ';'-joined subtitle list becomes one entry per file.
    const std::string list = R"(http://h/a\;b.srt;C:\\subs\\c.srt)";
    const std::string option = "sub-files=%" + std::to_string(list.size()) + "%" + list;
    EXPECT_EQ(mpv::adaptCommand({"loadfile", "u", "replace", "-1", option}, old),
              (Words{"loadfile", "u", "replace", R"(sub-files=%32%http\://h/a;b.srt:C\:\subs\c.srt)"}));
    EXPECT_EQ(mpv::adaptCommand({"seek", "1"}, old), (Words{"seek", "1"}));
}

TEST(MpvCommandRules, OptionListsReadLibmpvQuoting)
{
    std::vector<mpv::OptionPair> pairs;
    ASSERT_TRUE(mpv::parseOptionList(R"(a=1,b=%3%x,y,c="q,r",d=[e=[f]],flag)", pairs));
    ASSERT_EQ(pairs.size(), 5u);
    EXPECT_EQ(pairs[1].value, "x,y");
    EXPECT_EQ(pairs[2].value, "q,r");
    EXPECT_EQ(pairs[3].value, "e=[f]");
    EXPECT_EQ(pairs[4].name, "flag");
    EXPECT_FALSE(mpv::parseOptionList("a=%9%x", pairs));
    EXPECT_FALSE(mpv::parseOptionList("a=\"open", pairs));
}

} // namespace
