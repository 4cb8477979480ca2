// What a flush sends without colours (NO_COLOR), and the mouse reports'
// switch.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <string>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/terminal.h"

namespace {

// How a character was drawn: the SGR state it came in.
struct Look {
    bool bold = false, reverse = false, colour = false;
};

// The look of each ASCII letter the output draws, by following its SGR
// sequences (any CSI ... m); other sequences are skipped.
std::map<char, Look> LooksOf(const std::string& out) {
    std::map<char, Look> looks;
    Look now;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
            // The first character that is no parameter is the final byte. With ? in the set,
            // private sequences such as ESC [ ? 25 l are stepped over whole too.
            size_t end = out.find_first_not_of("0123456789;:?", i + 2);
            if (end == std::string::npos) break;
            if (out[end] == 'm') {
                std::string params = out.substr(i + 2, end - i - 2);
                size_t at = 0;
                // Runs at least once, so ESC [ m without parameters counts as 0, the full reset.
                // For "1;33" the start goes from 0 to 2 and then to 5, past the length of 4, which
                // ends the loop.
                do {
                    size_t semi = params.find(';', at);
                    std::string p = params.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
                    int n = p.empty() ? 0 : std::stoi(p);
                    if (n == 0) now = Look{};
                    else if (n == 1) now.bold = true;
                    else if (n == 7) now.reverse = true;
                    else if (n == 22) now.bold = false;
                    else if (n == 27) now.reverse = false;
                    else if ((n >= 30 && n <= 48) || (n >= 90 && n <= 107)) now.colour = n != 39 && n != 49;
                    at = semi == std::string::npos ? params.size() + 1 : semi + 1;
                } while (at <= params.size());
            }
            // Leaves i on the final byte, so that the loop's own step passes it and the m is not
            // taken for a drawn letter.
            i = end;
            continue;
        }
        if (out[i] == '\x1b') {
            ++i;  // a two-byte escape: ESC ( B and the like
            // ESC ( has a third byte. Left in place, the B of ESC ( B would be recorded as a drawn
            // B, a letter the test below uses.
            if (i < out.size() && (out[i] == '(' || out[i] == ')')) ++i;
            continue;
        }
        if ((out[i] >= 'A' && out[i] <= 'Z') || (out[i] >= 'a' && out[i] <= 'z')) looks[out[i]] = now;
    }
    return looks;
}

class PlainTerminalTest : public ::testing::Test {
protected:
    void Open(const char* type) {
        setenv("NO_COLOR", "1", 1);
        // GTEST_SKIP returns from Open only, so the caller has to check IsSkipped before it draws.
        if (!OpenFlushedTestTerminal(type)) GTEST_SKIP() << "no terminfo entry for " << type;
    }
    void TearDown() override {
        CloseTestTerminal();
        unsetenv("NO_COLOR");
        SetPlainHighlights({});
        StartHeadless();
    }
};

TEST_F(PlainTerminalTest, OnlyTheHighlightsAreReversedAndNoColourIsSent) {
    for (const char* type : {"xterm-256color", "xterm", "linux"}) {
        SCOPED_TRACE(type);
        Open(type);
        if (HasFatalFailure() || IsSkipped()) return;
        SetPlainHighlights({0x0F, 0xB1});
        // The cursor bar, a marked name, bright text, plain text, a bright
        // background that is no highlight.
        PutCell(10, 5, 'S', 0x0F);
        // Bit 3 of the attribute is bright text and becomes bold: 0x0F and 0x1B have it, 0xB1 and
        // 0x17 do not. Reverse depends on the highlight list alone, so 0xF0 stays unreversed.
        PutCell(10, 6, 'M', 0xB1);
        PutCell(10, 7, 'B', 0x1B);
        PutCell(10, 8, 'P', 0x17);
        PutCell(10, 9, 'G', 0xF0);
        FlushScreen();
        const std::string out = TakeTestTerminalOutput();
        std::map<char, Look> looks = LooksOf(out);
        // Checked first because looks[...] adds a default Look for a missing letter, and the
        // EXPECT_FALSE lines would then pass with nothing drawn.
        ASSERT_EQ(looks.count('S') + looks.count('M') + looks.count('B') + looks.count('P') + looks.count('G'), 5u)
            << testing::PrintToString(out);
        EXPECT_TRUE(looks['S'].reverse);
        EXPECT_TRUE(looks['S'].bold);
        EXPECT_TRUE(looks['M'].reverse);
        EXPECT_FALSE(looks['M'].bold);
        EXPECT_FALSE(looks['B'].reverse);
        EXPECT_TRUE(looks['B'].bold);
        EXPECT_FALSE(looks['P'].reverse);
        EXPECT_FALSE(looks['P'].bold);
        EXPECT_FALSE(looks['G'].reverse);
        for (char c : std::string("SMBPG")) EXPECT_FALSE(looks[c].colour) << c;

        // A new set of highlights redraws what changed look.
        SetPlainHighlights({0x17});
        FlushScreen();
        // This map holds the second flush only, so a reversed P shows that its cell was sent again
        // although its character and attribute had not changed.
        looks = LooksOf(TakeTestTerminalOutput());
        EXPECT_TRUE(looks['P'].reverse);
        EXPECT_FALSE(looks['S'].reverse);
        CloseTestTerminal();
    }
}

TEST(MouseReportingTest, OnInTheFullScreenUnlessSwitchedOff) {
    for (const char* value : {"", "1", "0"}) {
        SCOPED_TRACE(value);
        if (*value) setenv("ZTR_MOUSE", value, 1);
        StartHeadless();
        EXPECT_FALSE(MouseReporting()) << "in the line mode";
        SetTextMode(25);
        EXPECT_EQ(MouseReporting(), std::string(value) != "0");
        EndFullScreen();
        EXPECT_FALSE(MouseReporting());
        // Cleared in every pass, so that the value does not reach the next one or a later test.
        unsetenv("ZTR_MOUSE");
    }
    StartHeadless();
}

}  // namespace
