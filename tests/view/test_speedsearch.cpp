// Speed search: typed beginnings of names move the cursor.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "config/config.h"
#include "core/core.h"
#include "screen/screen.h"
#include "support/app_fixture.h"
#include "support/tree_builder.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

// Checks the typed name search on trees built in memory, where each leading blank in an outline
// puts a name one level deeper. Use installs a tree with the cursor on its root; Place comes after
// it, because it looks names up in that tree. Type feeds keys singly, so each character searches
// from where the one before left the cursor. Results are read from the shared SearchBuffer and
// gView, and from the screen through Shown. Neither Use nor Place empties SearchBuffer itself, so
// a test wanting a fresh search clears it.
class SpeedSearchTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The expected topRow figures, a row minus 17, belong to this 25-line screen.
        SetTextMode(25);
    }
    void Use(const std::vector<std::string>& outline) {
        TreeRoot = TreeFromOutline(outline);
        gView = ViewState{TreeRoot, 1, 1, 1, 1};
        DrawMainScreen();
    }
    void Place(const std::string& name, int32_t topRow = 1, int32_t leftLevel = 1) {
        gView.current = FindNode(TreeRoot, name);
        // ASSERT_NE leaves only this helper, before a null node reaches NodePosition; the macro
        // also requires the function to return void.
        ASSERT_NE(gView.current, nullptr) << name;
        NodePosition(gView.current, gView.level, gView.row);
        gView.topRow = topRow;
        gView.leftLevel = leftLevel;
    }
    void Type(const std::string& text) {
        for (char c : text) TypeSearchCharacter(static_cast<uint8_t>(c));
    }
    std::string Current() const { return std::string(NodeName(gView.current)); }
    // The search line as shown, columns 16 to 27.
    std::string Shown() const {
        std::string s = RowText(ScreenLines() - 1, 16, 27);
        // On a blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
        // an empty string.
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
};

TEST_F(SpeedSearchTest, SearchCharacters) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int c = 0; c < 256; ++c) {
        bool expected = c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9') ||
                        (c >= 'A' && c <= 'Z') || c == '\\' || c == '_' ||
                        (c >= 'a' && c <= 'z') || c == '~';
        EXPECT_EQ(IsSearchCharacter(uint8_t(c)), expected) << c;
    }
    EXPECT_FALSE(IsSearchCharacter(','));
}

TEST_F(SpeedSearchTest, TypingRefinesAndDropsWhatNothingContinues) {
    Use({"DOS", "X", " DOCS", "GAMES"});
    struct Step {
        char key;
        std::string text;
        std::string current;
        int32_t row;
    };
    const Step steps[] = {
        {'d', "D", "DOS", 1},     // lower case is upper-cased
        {'O', "DO", "DOS", 1},
        {'C', "DOC", "DOCS", 2},  // DOCS continues DOC
        {'W', "DOC", "DOCS", 2},  // nothing continues DOCW
    };
    // Text and cursor carry over from step to step, so each row holds the outcome of all keys so
    // far.
    for (const Step& s : steps) {
        TypeSearchCharacter(uint8_t(s.key));
        EXPECT_EQ(SearchBuffer, s.text) << s.key;
        EXPECT_EQ(Current(), s.current) << s.key;
        EXPECT_EQ(gView.row, s.row) << s.key;
        EXPECT_EQ(Shown(), s.text) << s.key;
    }
    // The root is level 1 and X level 2, which puts its child DOCS on level 3.
    EXPECT_EQ(gView.level, 3);
    // The tree was redrawn with the cursor on DOCS (row 2, level 3).
    EXPECT_EQ(RowText(5, 21, 25), " DOCS");
    EXPECT_EQ(AttrAt(22, 5), ColorAttr(gSettings.selectedTextColor, gSettings.selectedBackgroundColor));
}

TEST_F(SpeedSearchTest, ExtraCharacterAfterAFullMatchIsDropped) {
    Use({"DOS", "DOCS"});
    Type("DOS");
    EXPECT_EQ(Current(), "DOS");
    Type("S");
    EXPECT_EQ(SearchBuffer, "DOS");
    EXPECT_EQ(Current(), "DOS");
}

TEST_F(SpeedSearchTest, NoMatchLeavesEverythingAlone) {
    Use({"DOS", "GAMES", " A"});
    Place("A");
    Type("W");
    EXPECT_EQ(SearchBuffer, "");
    EXPECT_EQ(Current(), "A");
    EXPECT_EQ(gView.row, 2);
    EXPECT_EQ(gView.level, 3);
}

TEST_F(SpeedSearchTest, MatchBeforeTheCursorWrapsToTheTop) {
    Use({"DOS", "GAMES", "DATA"});
    Place("GAMES");
    // D first goes forward from GAMES to DATA on row 3. Nothing from there on begins with DO, so
    // the O wraps round to DOS.
    Type("DO");
    EXPECT_EQ(Current(), "DOS");
    EXPECT_EQ(SearchBuffer, "DO");
    // From DOS on, D alone finds DOS itself; the later DATA is not better.
    Place("DOS");
    // Without this the D would extend the old text to DOD, which no name continues, and the key
    // would merely be dropped.
    SearchBuffer.clear();
    Type("D");
    EXPECT_EQ(Current(), "DOS");
}

TEST_F(SpeedSearchTest, ThirteenthCharacterIsIgnored) {
    // The name has 8 + 1 + 3 = 12 characters, the longest text kept. Its second copy below B would
    // catch the cursor if a thirteenth key searched again from there.
    Use({"A", " ABCDEFGH.IJK", "B", " ABCDEFGH.IJK"});
    Type("ABCDEFGH.IJK");
    EXPECT_EQ(SearchBuffer, "ABCDEFGH.IJK");
    EXPECT_EQ(gView.row, 1);
    // The cursor moved on without emptying the text (as PgDn does): a
    // further character neither searches again nor grows the text.
    Place("B");
    Type("X");
    EXPECT_EQ(SearchBuffer, "ABCDEFGH.IJK");
    EXPECT_EQ(Current(), "B");
    EXPECT_EQ(Shown(), "ABCDEFGH.IJK");
}

TEST_F(SpeedSearchTest, SpaceStepsThroughMatchesAndWraps) {
    std::vector<std::string> outline{"N1", "PROA"};
    for (int i = 3; i <= 34; ++i) outline.push_back("N" + std::to_string(i));
    outline.push_back("PROB");  // row 35
    for (int i = 36; i <= 40; ++i) outline.push_back("N" + std::to_string(i));
    Use(outline);

    NextMatch();  // empty text: nothing happens
    EXPECT_EQ(gView.current, TreeRoot);

    Type("PRO");
    EXPECT_EQ(Current(), "PROA");
    // The step looks beyond the cursor's own node; a search including it would stay on PROA.
    NextMatch();
    EXPECT_EQ(Current(), "PROB");
    EXPECT_EQ(gView.row, 35);
    // With topRow 18, row 35 is the eighteenth row counted from the top of the window.
    EXPECT_EQ(gView.topRow, 35 - 17);
    EXPECT_EQ(SearchBuffer, "PRO");
    NextMatch();
    EXPECT_EQ(Current(), "PROA");
    EXPECT_EQ(gView.row, 2);
    EXPECT_EQ(gView.topRow, 1);
    EXPECT_EQ(SearchBuffer, "PRO");
    EXPECT_EQ(Shown(), "PRO");
}

TEST_F(SpeedSearchTest, SpaceFromTheLastNodeWrapsThroughTheRoot) {
    Use({"A", " PROG", "B", " C", "  D"});
    Place("D", 1, 1);
    // Set directly, since typing the text would already move the cursor off D.
    SearchBuffer = "PRO";
    NextMatch();
    EXPECT_EQ(Current(), "PROG");
    EXPECT_EQ(gView.level, 3);
    EXPECT_EQ(gView.row, 1);
}

TEST_F(SpeedSearchTest, HorizontalPlacement) {
    struct Case {
        std::string start;
        int32_t leftLevel;
        std::string typed;
        std::string found;
        int32_t leftAfter;
    };
    // L2 .. L9 on one row; X3 beside L3 on row 2, below it Y4.
    const std::vector<std::string> tree{"L2", " L3", "  L4", "   L5", "    L6", "     L7",
                                        "      L8", "       L9", " X3", "  Y4", "Q2"};
    // A found level beyond the sixth shown pulls the window along: L9 gives 9 - 5 = 4. A level at
    // or left of leftLevel leaves one level before it: X3 gives 3 - 1 = 2. Anything between, like
    // Y4 with the window at 3, leaves it alone.
    const Case cases[] = {
        {"\\", 1, "L9", "L9", 4},  // deep: the window follows
        {"L9", 4, "Q", "Q2", 1},   // back on level 2: from the left edge
        {"L8", 3, "X", "X3", 2},   // level 3 with window at 3: one level back
        {"L8", 3, "Y", "Y4", 3},   // level 4 stays inside the old window
        {"L2", 1, "L5", "L5", 1},
    };
    for (const Case& k : cases) {
        // Use then replaces both TreeRoot and gView, so neither carries a node over from the
        // previous case.
        ReleaseHeap(HeapMark);
        Use(tree);
        Place(k.start, 1, k.leftLevel);
        SearchBuffer.clear();
        Type(k.typed);
        EXPECT_EQ(Current(), k.found) << k.typed;
        EXPECT_EQ(gView.leftLevel, k.leftAfter) << k.typed;
    }
}

TEST_F(SpeedSearchTest, BackspaceShortensWithoutMoving) {
    Use({"DOS", "DOCS"});
    Type("DOS");
    EraseSearchCharacter();
    EXPECT_EQ(SearchBuffer, "DO");
    EXPECT_EQ(Current(), "DOS");
    EXPECT_EQ(Shown(), "DO");
    EraseSearchCharacter();
    EraseSearchCharacter();
    EraseSearchCharacter();  // on an empty text: only the line is drawn
    EXPECT_EQ(SearchBuffer, "");
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(Current(), "DOS");
}

TEST_F(SpeedSearchTest, TextSurvivesPageDownAndContinuesFromThere) {
    std::vector<std::string> outline{"DXA"};
    for (int i = 2; i <= 29; ++i) outline.push_back("N" + std::to_string(i));
    outline.push_back("DXB");  // row 30
    Use(outline);
    Type("D");
    EXPECT_EQ(Current(), "DXA");
    PageDown();
    EXPECT_EQ(Shown(), "D");
    // DX is sought from the cursor's new place, so it reaches DXB on row 30; a search from the
    // root would stop at DXA.
    Type("X");
    EXPECT_EQ(Current(), "DXB");
    EXPECT_EQ(SearchBuffer, "DX");
    EXPECT_EQ(gView.topRow, 30 - 17);
}

TEST_F(SpeedSearchTest, KeysOnAHundredThousandDirectories) {
    TreeRoot = NewNode("\\");
    DirNode* last = nullptr;
    for (int i = 1; i <= 100000; ++i) AppendChild(TreeRoot, NewNode("N" + std::to_string(i)), last);
    gView = ViewState{TreeRoot, 1, 1, 1, 1};
    // The clock starts after the tree is built, so the limit covers the keys and the checks
    // between them, not the 100000 appends.
    auto begin = std::chrono::steady_clock::now();
    Type("N9999");
    EXPECT_EQ(Current(), "N9999");
    NextMatch();
    // Row i holds N followed by i, so the next name after N9999 beginning with that text is
    // N99990, some 90000 rows further down.
    EXPECT_EQ(Current(), "N99990");
    EXPECT_EQ(gView.row, 99990);
    EXPECT_EQ(gView.topRow, 99990 - 17);
    // The text is still N9999, so this key makes it N99999, found nine rows below the cursor.
    Type("9");
    EXPECT_EQ(Current(), "N99999");
    EXPECT_EQ(gView.row, 99999);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
}

}  // namespace
