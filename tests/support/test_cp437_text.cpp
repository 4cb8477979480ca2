// Expected screen rows written in UTF-8: the bytes they stand for.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "support/app_fixture.h"

namespace {

TEST(Cp437Text, BoxArrowsAndLettersBecomeTheScreenBytes) {
    // The count repeats the whole text, not each character, so "a─" taken twice alternates. Its
    // expected bytes are written as two literals because \xC4a would be read as one longer escape.
    const struct {
        const char* utf8;
        int times;
        std::string bytes;
    } cases[] = {
        {"╔═╗║╚╝", 1, "\xC9\xCD\xBB\xBA\xC8\xBC"},
        {"┬├└│─", 1, "\xC2\xC3\xC0\xB3\xC4"},
        {"▲▼◄►⌂", 1, "\x1E\x1F\x11\x10\x7F"},  // symbols of control codes
        {"¿ñáóéα█", 1, "\xA8\xA4\xA0\xA2\x82\xE0\xDB"},
        {"C:\\ x ~", 1, "C:\\ x ~"},
        {"═", 3, "\xCD\xCD\xCD"},
        {"a─", 2, "a\xC4" "a\xC4"},
        {"", 5, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Cp437(c.utf8, c.times), c.bytes) << c.utf8;
}

TEST(Cp437Text, ACharacterTheScreenCannotShowFailsTheTest) {
    // Passes only if there is exactly one failure and its message contains this text.
    EXPECT_NONFATAL_FAILURE(Cp437("日"), "no CP437 character for U+65e5");
}

}  // namespace
