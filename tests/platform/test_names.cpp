// DOS names of host names, aliases and name patterns.
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/temp_drive.h"

namespace {

// Accepts the prefix, then a tilde, then exactly four upper-case hex digits. With SCREENS the
// length must be 7 + 5 = 12, as in SCREENS~9FC6. An empty prefix leaves just the tilde and digits,
// five characters.
bool IsAlias(const std::string& dos, const std::string& prefix) {
    if (dos.size() != prefix.size() + 5 || dos.compare(0, prefix.size(), prefix) != 0) return false;
    if (dos[prefix.size()] != '~') return false;
    // isxdigit also takes a to f, so islower is needed to turn down lower-case digits.
    for (size_t i = prefix.size() + 1; i < dos.size(); ++i)
        if (!isxdigit(static_cast<unsigned char>(dos[i])) || islower(static_cast<unsigned char>(dos[i])))
            return false;
    return true;
}

// Reads the last four characters as hex, so SCREENS~B213 gives 0xB213, or 45587. The name must end
// in an alias: under four characters substr throws, and without a leading hex digit stoul does.
unsigned AliasValue(const std::string& dos) { return std::stoul(dos.substr(dos.size() - 4), nullptr, 16); }

TEST(NamesTest, PlainNames) {
    struct Row {
        std::string host;
        std::optional<std::string> dos;
    };
    // nullopt means the host name cannot serve as a DOS name, so MakeDosNames has to give it an
    // alias. The tilde rows mark the edges of the alias form: three digits, five digits, a G among
    // them or an extension behind them leave a name plain.
    const Row rows[] = {
        {"readme.txt", "README.TXT"},
        {"A", "A"},
        {"x.tar.gz", "X.TAR.GZ"},
        {"abcdefghijkl", "ABCDEFGHIJKL"},
        {".bashrc", ".BASHRC"},
        {"{a}~1-@^_`", "{A}~1-@^_`"},
        {"a~123", "A~123"},
        {"a~12345", "A~12345"},
        {"a~12g4", "A~12G4"},
        {"x~1234.txt", "X~1234.TXT"},
        {"screens~b213", std::nullopt},  // the form of an alias
        {"SCREENS~B213", std::nullopt},
        {"~0000", std::nullopt},
        {"!#$%&'()", "!#$%&'()"},
        {"caf\xC3\xA9", "CAF\x82"},         // é is CP437 130, not upper-cased
        {"\xC3\x91o\xC3\xB1o", "\xA5O\xA4O"},  // Ñ, ñ
        {"abcdefghijklm", std::nullopt},    // 13 characters
        {"my file", std::nullopt},
        {"a+b", std::nullopt},
        {"a,b", std::nullopt},
        {"a\\b", std::nullopt},
        {"a:b", std::nullopt},
        {"a*", std::nullopt},
        {"a\xC2\xA0" "b", std::nullopt},  // no-break space is a blank
        {"\xE6\x97\xA5", std::nullopt},   // CP437 has no 日
        {"bad\xFF", std::nullopt},          // not UTF-8
        {".", std::nullopt},
        {"..", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(PlainDosName(row.host), row.dos) << row.host;
}

TEST(NamesTest, PlainNamesOfADirectoryAreUpperCased) {
    // Results stand in the order of the input, one for each host name; the other tests index into
    // them on that ground.
    EXPECT_EQ(MakeDosNames({"src", "Makefile", "README.md", "a.b"}),
              (std::vector<std::string>{"SRC", "MAKEFILE", "README.MD", "A.B"}));
    EXPECT_TRUE(MakeDosNames({}).empty());
}

TEST(NamesTest, AliasesOfNamesThatAreNotPlain) {
    struct Row {
        std::string host;
        std::string prefix;
    };
    // A prefix holds at most seven characters, which with the tilde and four digits fills the 12
    // allowed. They are counted in CP437, so each é takes one place: the last row keeps R, é, S,
    // U, M, é and D.
    const Row rows[] = {
        {"screenshots from 2024", "SCREENS"},
        {"my docs", "MYDOCS"},          // blanks are left out
        {"a.very.long.name", "AVERYLO"},  // so are dots
        {"x y", "XY"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", ""},  // nothing CP437 has
        {"r\xC3\xA9sum\xC3\xA9 draft", "R\x82SUM\x82" "D"},
    };
    for (const Row& row : rows) {
        std::string dos = MakeDosNames({row.host})[0];
        EXPECT_TRUE(IsAlias(dos, row.prefix)) << row.host << " -> " << dos;
        EXPECT_LE(dos.size(), 12u);
    }
    // The alias is made from the name alone: the same in any directory, and
    // fixed for good, since stored trees hold it.
    std::string alone = MakeDosNames({"Screenshots 2024"})[0];
    EXPECT_EQ(alone, MakeDosNames({"b", "Screenshots 2024", "zz", "other long name"})[1]);
    EXPECT_TRUE(IsAlias(alone, "SCREENS"));
    // The checks above compare results with each other and would still pass if every alias changed
    // alike. Only a literal value catches a change that would orphan stored names.
    EXPECT_EQ(alone, "SCREENS~9FC6");
}

// Three of these names would become MAKEFILE. None of them keeps it, not even the one already in
// upper case, so the outcome does not hang on which came first. The name outside the clash stays
// plain.
TEST(NamesTest, CaseClashesAliasEveryNameOfTheClash) {
    std::vector<std::string> dos = MakeDosNames({"Makefile", "other", "makefile", "MAKEFILE"});
    EXPECT_EQ(dos[1], "OTHER");
    for (size_t i : {0u, 2u, 3u}) EXPECT_TRUE(IsAlias(dos[i], "MAKEFIL")) << dos[i];
    EXPECT_EQ(std::set<std::string>(dos.begin(), dos.end()).size(), dos.size());
}

TEST(NamesTest, ARealNameInTheAliasFormTakesNoAliasesPlace) {
    const std::string alias = MakeDosNames({"screenshotsfolder"})[0];
    // The names below are spelled to collide with this exact alias, so the rest proves nothing
    // unless it holds.
    ASSERT_EQ(alias, "SCREENS~B213");
    for (const std::string& real : {std::string("screens~b213"), std::string("SCREENS~B213")}) {
        // Whatever the order in the directory, the long name keeps the
        // alias it has alone, and the real one is aliased like any other.
        for (const auto& input : {std::vector<std::string>{"screenshotsfolder", real},
                                  std::vector<std::string>{real, "screenshotsfolder"}}) {
            std::vector<std::string> dos = MakeDosNames(input);
            const bool longFirst = input[0] == "screenshotsfolder";
            EXPECT_EQ(longFirst ? dos[0] : dos[1], alias) << real;
            const std::string& ofReal = longFirst ? dos[1] : dos[0];
            EXPECT_TRUE(IsAlias(ofReal, "SCREENS")) << ofReal;
            // The real name's alias is also the one it gets alone, so neither name shifts the
            // other.
            EXPECT_EQ(ofReal, MakeDosNames({real})[0]);
        }
    }
}

// On a drive: the stored alias still names its own directory when a real
// directory of that name appears beside it, and each is reached by its name.
TEST(NamesTest, AnAliasResolvesToItsOwnDirectoryBesideARealOneOfItsName) {
    TempDrive drive({"screenshotsfolder/", "screens~b213/"});
    std::string host;
    ASSERT_EQ(HostPath("C:\\SCREENS~B213", host), kDosOk);
    EXPECT_EQ(host, drive.Host("screenshotsfolder"));
    // The real directory is reached by its alias, as its own spelling already belongs to the long
    // name.
    const std::string real = MakeDosNames({"screens~b213"})[0];
    ASSERT_EQ(HostPath("C:\\" + real, host), kDosOk);
    EXPECT_EQ(host, drive.Host("screens~b213"));
    std::set<std::string> listed;
    SearchRec rec;
    for (int rc = FindFirst("C:\\*.*", kAttrDirectory, rec, false); rc == kDosOk; rc = FindNext(rec))
        listed.insert(rec.name);
    EXPECT_EQ(listed, (std::set<std::string>{"SCREENS~B213", real}));
}

TEST(NamesTest, AliasClashesProbeInByteOrderOfHostNames) {
    // Find two names whose aliases collide.
    std::string first, second;
    // One slot for each 16-bit alias value, holding the last host name that gave it. Empty means
    // not seen yet, which works because no name tried is empty.
    std::vector<std::string> seen(65536);
    // With 65536 values, 65537 different names must contain a clash, so the limit of 100000 is
    // enough.
    for (int n = 0; first.empty() && n < 100000; ++n) {
        std::string host = "collide " + std::to_string(n);
        // Each name is alone in its directory here, so this is its own value, not one moved on by
        // a clash.
        unsigned value = AliasValue(MakeDosNames({host})[0]);
        if (!seen[value].empty()) {
            first = seen[value];
            second = host;
        }
        seen[value] = host;
    }
    ASSERT_FALSE(first.empty());
    // The names were found in number order, which is not byte order: "collide 10" sorts before
    // "collide 9".
    if (second < first) std::swap(first, second);
    std::string base = MakeDosNames({first})[0];
    // Equal values mean equal aliases here, since every name tried starts with the same seven
    // letters, COLLIDE.
    ASSERT_EQ(base, MakeDosNames({second})[0]);
    // Whatever the order in the directory, the name first in byte order
    // keeps the value and the other takes the next one.
    for (const auto& input : {std::vector<std::string>{first, second}, std::vector<std::string>{second, first}}) {
        std::vector<std::string> dos = MakeDosNames(input);
        const std::string& ofFirst = input[0] == first ? dos[0] : dos[1];
        const std::string& ofSecond = input[0] == first ? dos[1] : dos[0];
        EXPECT_EQ(ofFirst, base);
        // The mask wraps the next value, so FFFF is followed by 0000.
        EXPECT_EQ(AliasValue(ofSecond), (AliasValue(base) + 1) & 0xFFFF);
    }
}

TEST(NamesTest, NamesOfAMixedDirectoryAreDistinct) {
    // Mixes the ways names can meet: case pairs, long names with the same first seven letters, a
    // real name in the alias form, and names differing only in blanks. The last two clash because
    // é keeps its case and the other letters do not.
    std::vector<std::string> hosts = {"a", "A", "b.txt", "B.TXT", "long file name.txt", "long file name.doc",
                                      "LONGFIL~0000", "x y", "x  y", "caf\xC3\xA9", "CAF\xC3\xA9"};
    std::vector<std::string> dos = MakeDosNames(hosts);
    ASSERT_EQ(dos.size(), hosts.size());
    EXPECT_EQ(std::set<std::string>(dos.begin(), dos.end()).size(), dos.size());
    for (const std::string& d : dos) {
        EXPECT_LE(d.size(), 12u);
        EXPECT_EQ(d, UpperCase(d));
    }
}

TEST(NamesTest, Patterns) {
    struct Row {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Row rows[] = {
        {"*.*", "README", true},
        {"*.*", "A.B", true},
        {"*.*", "..", true},
        {"*", "X.Y", true},
        {"*.TXT", "A.TXT", true},
        {"*.txt", "A.TXT", true},
        {"*.TXT", "A.TX", false},
        {"*.TXT", "A.TXT.GZ", false},
        {"TREE*.ZTR", "TREE12.ZTR", true},
        {"TREE*.ZTR", "TREE.ZTR", true},
        {"TREE*.ZTR", "XTREE1.ZTR", false},
        {"DESCRIPT.ION", "DESCRIPT.ION", true},
        {"descript.ion", "DESCRIPT.ION", true},
        {"DESCRIPT.ION", "DESCRIPT.IO", false},
        {"A?C", "ABC", true},
        {"A?C", "AC", false},
        {"A?C", "A.C", false},
        {"FOO???", "FOO", true},
        {"FOO???.*", "FOO.BAR", true},
        {"?.?", "A.B", true},
        {"FOO.*", "FOO", true},
        {"FOO.*", "FOOBAR", false},
        {"*.", "README", true},
        {"*.", "A.B", false},
        {"SCREENS~*", "SCREENS~9FC6", true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(MatchPattern(row.pattern, row.name), row.match) << row.pattern << " vs " << row.name;
}

}  // namespace
