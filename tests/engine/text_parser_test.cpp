#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"

namespace {

struct Captured {
    std::vector<int32_t> ints;
    std::vector<float> floats;
    std::vector<std::string> strings;
};

Captured captured(const TextParser& parser) {
    Captured c;
    for (int i = 0; i < parser.num_ints; i++) c.ints.push_back(parser.ints[i]);
    for (int i = 0; i < parser.num_floats; i++) c.floats.push_back(parser.floats[i]);
    for (int i = 0; i < parser.num_strings; i++) c.strings.push_back(parser.strings[i]);
    return c;
}

// A parser whose counts show whether a call reset them.
TextParser used_parser() {
    TextParser parser = {};
    parser.num_ints = 3;
    parser.num_floats = 2;
    parser.num_strings = 1;
    return parser;
}

std::string words(int count, const char* word) {
    std::string line;
    for (int i = 0; i < count; i++) line += std::string(i ? " " : "") + word;
    return line;
}

std::string numbers(int count) {
    std::string line;
    for (int i = 1; i <= count; i++) line += std::to_string(i) + " ";
    return line;
}

TEST(TextMatchPattern, MatchesAndKeepsWhatEveryAttemptCaptured) {
    struct Case {
        const char* pattern;
        const char* line;
        int result;
        std::vector<int32_t> ints;
        std::vector<float> floats;
        std::vector<std::string> strings;
    };
    const Case cases[] = {
        {"[i] [f]", "  12   3.5e2 rest", 1, {12}, {350.0f}, {}},
        // fails on x, starts again one word on
        {"['v'] [f] [f] [f]", "x v 1 2 3", 1, {}, {1, 2, 3}, {"v"}},
        // the first attempt's 1 stays beside the second attempt's 2
        {"[i] ['x']", "1 2 x", 1, {1, 2}, {}, {"x"}},
        {"[i] ['x']", "1 2 3", 0, {1, 2, 3}, {}, {}},
        {"[i] [i] [i]", "1 2", 0, {1, 2}, {}, {}},
        {"[i] [i]", "1 2   ", 1, {1, 2}, {}, {}},
        {"[i] [i] [i]", "1 2   ", 0, {1, 2}, {}, {}},
        {"[s>3]", "four", 1, {}, {}, {"four"}},
        {"[s>3]", "two", 0, {}, {}, {}},
        {"[s<3]", "abcd ab", 1, {}, {}, {"ab"}},
        {"[s=4] [i]", "word 7", 1, {7}, {}, {"word"}},
        {"[s=0]", "a b c", 0, {}, {}, {}},
        {"[s=]", "a b c", 0, {}, {}, {}},
        {"[s<99999999999]", "long", 1, {}, {}, {"long"}},
        {"['']", "a b", 0, {}, {}, {}},
        {"['V']", "v", 0, {}, {}, {}},
        {"['a]b']", "x a]b", 1, {}, {}, {"a]b"}},
        {"[f]", "12", 1, {}, {12}, {}},
        {"[f]", "1.5D3", 1, {}, {1500}, {}},
        {"[i]", "1.5", 0, {}, {}, {}},
        {"[i][i]", "\t1\n\v2\r", 1, {1, 2}, {}, {}},
        {"  [i]  ", "5", 1, {5}, {}, {}},
        // a word equal to its test's marker does not match
        {"[i]", "-2147483648 7", 1, {7}, {}, {}},
        {"[f]", "1.17549435e-38", 0, {}, {}, {}},
        // Cyrillic bytes are word characters
        {"['\xcf\xf0\xe8']", "\xcf\xf0\xe8", 1, {}, {}, {"\xcf\xf0\xe8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on \"" + c.line + "\"");
        TextParser parser = used_parser();
        EXPECT_EQ(text_match_pattern(&parser, c.line, c.pattern), c.result);
        Captured got = captured(parser);
        EXPECT_EQ(got.ints, c.ints);
        EXPECT_EQ(got.floats, c.floats);
        EXPECT_EQ(got.strings, c.strings);
    }
}

TEST(TextMatchPattern, RefusesMalformedPatternsBeforeMatching) {
    const std::string literal80 = "['" + std::string(80, 'a') + "']";
    const std::string tokens17 = words(17, "[i]");
    const std::string line256(256, '1');
    const char* const cases[][2] = {
        // pattern, line
        {nullptr, "1"},
        {"[i]", nullptr},
        {"", "1"},
        {"[i]", ""},
        {"[i", "1"},
        {"[i)", "1"},
        {"[ix]", "1"},
        {"[f", "1"},
        {"['abc", "abc"},
        {"['abc'", "abc"},
        {"['abc'x]", "abc"},
        {"[s3]", "abc"},
        {"[s", "abc"},
        {"[s=3", "abc"},
        {"[s=3x]", "abc"},
        {"[x]", "1"},
        {"[", "1"},
        {"x [i]", "1"},
        {"[i] x", "1"},
        {"[i]x", "1"},
        {literal80.c_str(), "a"},
        {tokens17.c_str(), "1"},
        {"[i]", line256.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0] ? c[0] : "(null)");
        TextParser parser = used_parser();
        EXPECT_EQ(text_match_pattern(&parser, c[1], c[0]), 0);
        EXPECT_EQ(parser.num_ints, 3);
        EXPECT_EQ(parser.num_floats, 2);
        EXPECT_EQ(parser.num_strings, 1);
    }
    EXPECT_EQ(text_match_pattern(nullptr, "1", "[i]"), 0);
}

// Each limit: the largest input that fits matches, one more is refused.
TEST(TextMatchPattern, LimitsOfPatternLineWordAndCaptures) {
    struct Case {
        const char* what;
        std::string pattern, line;
        int result;
    };
    const std::string word79(79, 'w'), word80(80, 'w');
    const Case cases[] = {
        {"16 tokens", words(16, "[i]"), words(16, "1"), 1},
        {"literal of 79", "['" + word79 + "']", word79, 1},
        {"line of 255", "[i]", std::string(254, ' ') + "1", 1},
        {"word of 79", "[s=79]", word79, 1},
        {"word of 80", "[s>0]", word80, 0},
        {"word of 80 left over", "[i]", "1 " + word80, 1},
        // every failed attempt captures one value: 16 fit, the 17th is refused
        {"16 ints", "[i] ['x']", numbers(16) + "x", 1},
        {"17 ints", "[i] ['x']", numbers(17) + "x", 0},
        {"16 floats", "[f] ['x']", numbers(16) + "x", 1},
        {"17 floats", "[f] ['x']", numbers(17) + "x", 0},
        {"16 strings", "[s=1] [i]", words(16, "a") + " 5", 1},
        {"17 strings", "[s=1] [i]", words(17, "a") + " 5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextParser parser = {};
        EXPECT_EQ(text_match_pattern(&parser, c.line.c_str(), c.pattern.c_str()), c.result);
        EXPECT_LE(parser.num_ints, TEXT_PARSER_MAX_VALUES);
        EXPECT_LE(parser.num_floats, TEXT_PARSER_MAX_VALUES);
        EXPECT_LE(parser.num_strings, TEXT_PARSER_MAX_VALUES);
    }
    TextParser parser = {};
    ASSERT_EQ(text_match_pattern(&parser, (numbers(16) + "x").c_str(), "[i] ['x']"), 1);
    EXPECT_EQ(parser.num_ints, 16);
    EXPECT_EQ(parser.ints[15], 16);
    ASSERT_EQ(text_match_pattern(&parser, word79.c_str(), "[s=79]"), 1);
    EXPECT_EQ(std::string(parser.strings[0]), word79);
}

TEST(TextNumberTests, IntegerSyntax) {
    struct Case {
        const char* text;
        int32_t value;
    };
    const Case cases[] = {
        {"-17", -17},
        {"+17", 17},
        {"  42", 42},
        {"\t-0", 0},
        {"17a", TEXT_NOT_INTEGER},
        {"42 ", TEXT_NOT_INTEGER},
        {"1.0", TEXT_NOT_INTEGER},
        {"0x10", TEXT_NOT_INTEGER},
        {"--1", TEXT_NOT_INTEGER},
        {"+", 0},
        {"-", 0},
        {"", 0},
        {"   ", 0},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        // beyond 32 bits the nearer end
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(text_is_integer(c.text), c.value) << '"' << c.text << '"';
}

TEST(TextNumberTests, RealSyntax) {
    struct Case {
        const char* text;
        float value;
    };
    const Case cases[] = {
        {"3.5e2", 350.0f},
        {"1.5D3", 1500.0f},
        {"1d+2", 100.0f},
        {"-2.5E-1", -0.25f},
        {"  25e-1", 2.5f},
        {"1e", 1.0f},
        {"1.5e", 1.5f},
        {".5", 0.5f},
        {"7.", 7.0f},
        {"12", 12.0f},
        {"+", 0.0f},
        {"", 0.0f},
        {"1.2.3", TEXT_NOT_REAL},
        {"1e5x", TEXT_NOT_REAL},
        {"1e2.5", TEXT_NOT_REAL},
        {"abc", TEXT_NOT_REAL},
        {"inf", TEXT_NOT_REAL},
        {"nan", TEXT_NOT_REAL},
        {"0x1p3", TEXT_NOT_REAL},
        {"1.5 ", TEXT_NOT_REAL},
    };
    for (const Case& c : cases) EXPECT_EQ(text_is_real(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
