// The command line: which words are switches, which are names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/arguments.h"

namespace {

using cli::Form;
using screen::SwitchFlags;

struct Parsed {
    cli::Arguments arguments;
    SwitchFlags flags;
};

Parsed parse(const std::vector<const char*>& words)
{
    Parsed parsed;
    parsed.arguments = cli::parse_arguments(static_cast<int>(words.size()), words.data(), parsed.flags);
    return parsed;
}

std::string name_or_none(const char* name) { return name ? name : "(none)"; }

std::string flag_letters(const SwitchFlags& f)
{
    return std::string(f.inverse ? "i" : "") + (f.black_white ? "w" : "") + (f.bright_on ? "b" : "") +
           (f.bright_off ? "n" : "");
}

TEST(Arguments, Grammar)
{
    struct Case {
        std::vector<const char*> words;
        Form form;
        const char* input;
        const char* output;
        const char* flags;
    };
    const Case cases[] = {
        {{}, Form::usage, nullptr, nullptr, ""},
        {{"screen.scr"}, Form::one_name, "screen.scr", nullptr, ""},
        {{"-b"}, Form::one_name, "-b", nullptr, ""},                       // alone, a name
        {{"-b", "screen.scr"}, Form::one_name, "screen.scr", nullptr, "b"},
        {{"screen.scr", "out.bmp"}, Form::two_names, "screen.scr", "out.bmp", ""},
        {{"screen.scr", "-b"}, Form::two_names, "screen.scr", "-b", ""},     // after a name, a name
        {{"-b", "-i"}, Form::switches_only, nullptr, nullptr, "ib"},
        {{"-i", "-w", "-b", "-n"}, Form::switches_only, nullptr, nullptr, "iwbn"},
        {{"-I", "-W", "-B", "-N", "s"}, Form::one_name, "s", nullptr, "iwbn"},
        {{"-x", "screen.scr"}, Form::one_name, "screen.scr", nullptr, ""},   // unknown letter ignored
        {{"-bb", "screen.scr"}, Form::two_names, "-bb", "screen.scr", ""},   // a switch is two bytes
        {{"-", "screen.scr"}, Form::two_names, "-", "screen.scr", ""},
        {{"--", "screen.scr"}, Form::one_name, "screen.scr", nullptr, ""},   // "--" is switch letter '-'
        {{"", "screen.scr"}, Form::two_names, "", "screen.scr", ""},         // empty word: a name
        {{"-b", "", "x"}, Form::two_names, "", "x", "b"},
        {{"a", "b", "c"}, Form::usage, nullptr, nullptr, ""},
        {{"-i", "a", "b", "c"}, Form::usage, nullptr, nullptr, "i"},
        {{"-i", "a", "-b", "c"}, Form::usage, nullptr, nullptr, "i"},         // switches only before the name
        {{"-b", "-b", "-i", "in", "out"}, Form::two_names, "in", "out", "ib"},
    };
    for (const auto& c : cases) {
        const Parsed parsed = parse(c.words);
        const std::string label = "case with " + std::to_string(c.words.size()) + " words, first " +
                                  (c.words.empty() ? "-" : std::string("'") + c.words[0] + "'");
        EXPECT_EQ(parsed.arguments.form, c.form) << label;
        EXPECT_EQ(name_or_none(parsed.arguments.input), name_or_none(c.input)) << label;
        EXPECT_EQ(name_or_none(parsed.arguments.output), name_or_none(c.output)) << label;
        EXPECT_EQ(flag_letters(parsed.flags), c.flags) << label;
    }
}

TEST(Arguments, EachSwitchLetterSetsOneFlagInEitherCase)
{
    const std::pair<char, const char*> cases[] = {
        {'i', "i"}, {'I', "i"}, {'w', "w"}, {'W', "w"}, {'b', "b"}, {'B', "b"}, {'n', "n"}, {'N', "n"},
        {'x', ""},  {'-', ""},  {'\0', ""}, {'1', ""},
    };
    for (const auto& [letter, flags] : cases) {
        SwitchFlags set;
        cli::apply_switch(letter, set);
        cli::apply_switch(letter, set);
        EXPECT_EQ(flag_letters(set), flags) << "letter " << int(letter);
    }
}

// The derived name, as a string.
std::string derived(const char* input)
{
    const char* const name = cli::derive_output_name(input);
    return name ? name : "(none)";
}

TEST(Arguments, OutputNameIsTheInputNameAsTypedWithBmpAppended)
{
    EXPECT_EQ(derived("screen.scr"), "screen.scr.bmp");
    EXPECT_EQ(derived("a"), "a.bmp");
    EXPECT_EQ(derived(""), ".bmp");
    EXPECT_EQ(derived("../dir.v2/Shot.SCR"), "../dir.v2/Shot.SCR.bmp");
    const std::string long_name(400, 'x');
    EXPECT_EQ(derived(long_name.c_str()), long_name + ".bmp");
    // A shorter name after a longer one: nothing of the first is left over.
    EXPECT_EQ(derived("b"), "b.bmp");
}

// Names up to the longest a system takes are whole; one byte more is none.
TEST(Arguments, OutputNameFillsItsRoomAndNoMore)
{
    const std::string longest(cli::derived_name_capacity - sizeof ".bmp", 'n');
    EXPECT_EQ(derived(longest.c_str()), longest + ".bmp");
    const std::string too_long = longest + "n";
    EXPECT_EQ(derived(too_long.c_str()), "(none)");
}

}  // namespace
