#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/data.h"

namespace {

TEST(DataTexts, InvitationLinesInOrder) {
    const char* expected[INVITATION_LINE_COUNT] = {
        "Quorla' 2006  29-30 April",
        "in Velmar Ostragon (Russia)",
        "",
        "Platforms:",
        "ZX-Spectrum",
        "Amiga",
        "Pegasos",
        "PC",
        "Mobile platforms",
        "",
        "Demo competitions ",
        "4k Intro",
        "64k Intro",
        "16mb Demo",
        "",
        "Graphics competitions",
        "Gfx Rendered",
        "Gfx Handdrawn",
        "Gfx Freestyle",
        "Gfx Ascii",
        "",
        "Music competitions",
        "Multichannel Traditional Music",
        "Multichannel Alternative Music",
        "MP3/OGG Music",
        "MP3/OGG Song",
        "Chip Tune Music",
        "",
        "ZX-Spectrum competitions",
        "4k Intro",
        "640k Demo",
        "640k Game",
        "",
        "ZX Spectrum Graphics",
        "ZX Spectrum AY/YM-Music",
        "",
        "Other competitions",
        "Animation",
        "Wild",
        "",
        "Flash 4mb demo",
        "",
        "And of course many many...",
        "additional fun-compos! :)",
        "",
        "http://www.quorla.example/",
        "",
        "",
    };
    for (int i = 0; i < INVITATION_LINE_COUNT; ++i) {
        const int32_t s = invitation_line_string[i];
        ASSERT_GE(s, 0);
        ASSERT_LT(s, INVITATION_STRING_COUNT);
        EXPECT_STREQ(invitation_strings[s], expected[i]) << "line " << i;
    }
    // Line 29 is the very string of line 11; line 10 keeps its trailing blank (18 characters).
    EXPECT_EQ(invitation_strings[invitation_line_string[29]], invitation_strings[invitation_line_string[11]]);
    EXPECT_EQ(std::strlen(invitation_strings[invitation_line_string[10]]), 18u);
}

TEST(DataTexts, InvitationStringsAreDistinct) {
    for (int i = 0; i < INVITATION_STRING_COUNT; ++i)
        for (int j = i + 1; j < INVITATION_STRING_COUNT; ++j)
            EXPECT_STRNE(invitation_strings[i], invitation_strings[j]) << i << " and " << j;
    EXPECT_STREQ(invitation_strings[INVITATION_STRING_COUNT - 1], "");
}

TEST(DataTexts, WebSiteUnderReservedDomain) {
    const std::string host = web_host_name;
    EXPECT_EQ(host, "www.quorla.example");
    EXPECT_EQ(std::string(web_address), "http://" + host + "/");
}

TEST(DataTexts, ScrollTextIsTheFivePiecesInCodePage1251) {
    const std::string host = web_host_name;
    const std::string expected =
        std::string(
            "Quorla'2006 - Computer Art Festival will take place the 29th and 30th April in Velmar Ostragon "
            "(Russia).For more information visit ") +
        host +
        " web site... Code: Olm. Music: Torvem. ...it was an ugly and slow software renderer =)... Be Happy and "
        "have Fun at party place at last april weekend!..          And now some information in russian: "
        "Quorla 2006 - \xF4\xE5\xF1\xF2\xE8\xE2\xE0\xEB\xFC \xEA\xEE\xEC\xEF\xFC\xFE\xF2\xE5\xF0\xED\xEE\xE3\xEE "
        "\xE8\xF1\xEA\xF3\xF1\xF1\xF2\xE2\xE0, \xEA\xEE\xF2\xEE\xF0\xFB\xE9 \xF1\xEE\xF1\xF2\xEE\xE8\xF2\xF1\xFF "
        "29-30 \xE0\xEF\xF0\xE5\xEB\xFF \xE2 Velmar Ostragon. \xCF\xF0\xE0\xE2\xE8\xEB\xE0 "
        "\xF3\xF7\xE0\xF1\xF2\xE8\xFF, \xEF\xEE\xE4\xF0\xEE\xE1\xED\xE0\xFF \xE8\xED\xF4\xEE\xF0\xEC\xE0\xF6\xE8\xFF "
        "\xE8 \xE0\xF0\xF5\xE8\xE2 \xEF\xF0\xEE\xF8\xEB\xEE\xE3\xEE\xE4\xED\xE5\xE3\xEE "
        "\xE4\xE5\xEC\xEE\xEF\xE0\xF2\xE8 "
        "\xE4\xEE\xF1\xF2\xF3\xEF\xED\xFB \xED\xE0 \xF1\xE0\xE9\xF2\xE5 " +
        host +
        ". \xCC\xFB \xE1\xF3\xE4\xE5\xEC \xF0\xE0\xE4\xFB \xE2\xE8\xE4\xE5\xF2\xFC \xC2\xE0\xF1 \xED\xE0 Quorla'2006! ";
    EXPECT_EQ(std::string(scroll_text), expected);
    EXPECT_EQ(scroll_text_length, expected.size());
    EXPECT_EQ(scroll_text_length, 558u + 2 * host.size());
    EXPECT_EQ(scroll_text[scroll_text_length], '\0');

    const std::string text = scroll_text;
    EXPECT_NE(text.find("(Russia).For"), std::string::npos);
    EXPECT_NE(text.find("!..          And now"), std::string::npos);  // exactly ten blanks
    EXPECT_EQ(text.find("!..           And now"), std::string::npos);
    EXPECT_EQ(text.back(), ' ');
}

TEST(DataTexts, NamesAndSceneSetUp) {
    EXPECT_STREQ(window_class_name, "DEMOCLASS");
    EXPECT_STREQ(window_title, "Quorla'06 invitro");
    const float position[4] = {-2700, 1600, -2400, 1}, angles[4] = {30, 50, 0, 1}, target[4] = {0, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(camera_setup_position[i], position[i]);
        EXPECT_EQ(camera_setup_angles[i], angles[i]);
        EXPECT_EQ(camera_setup_target[i], target[i]);
    }
    EXPECT_EQ(light_count, 10);
    EXPECT_EQ(scroll_x, 700.0f);
    EXPECT_EQ(first_frame, 1);
    EXPECT_EQ(light_angle, 60.0f);
}

}  // namespace
