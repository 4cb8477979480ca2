// Every command that changes the tree in memory, followed by a speed search
// for the name it changed and a walk of the cursor over the whole tree.
// The row and name-index self-checks are on in every test, so a change that
// leaves a kept figure or the first-letter index behind aborts here.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "describe/describe.h"
#include "dirops/dirops.h"
#include "screen/screen.h"
#include "support/app_fixture.h"
#include "support/tree_builder.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

class TreeChangeTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
    }
    void Fresh() {
        FreshDrive({"alpha", "alpha/a1", "alpha/a2", "bravo", "bravo/b1", "charlie"});
        ScanDrive();
        SaveTree();
        gView = ViewState{TreeRoot, 1, 1, 1, 1};
        SetMark(nullptr);
        SearchBuffer.clear();
        DrawMainScreen();
    }
    // Types text as a speed search from the root; the path the cursor ends on.
    std::string SearchFromRoot(const std::string& text) {
        EmptySearchText();
        gView = ViewState{TreeRoot, 1, 1, 1, 1};
        for (char c : text) TypeSearchCharacter(static_cast<uint8_t>(c));
        ExpectCursorWhereTheTreeHasIt("search " + text);
        return NodePath(gView.current);
    }
    void ExpectCursorWhereTheTreeHasIt(const std::string& what) {
        int32_t level = 0, row = 0;
        NodePosition(gView.current, level, row);
        EXPECT_EQ(gView.level, level) << what;
        EXPECT_EQ(gView.row, row) << what;
    }
    // Along every level down to its last node and back up, then End, Home
    // and a page each way; every step where the tree has it.
    void WalkTheCursor(const std::string& what) {
        EmptySearchText();
        for (int32_t level = 2;; ++level) {
            DirNode* first = PreorderSuccessor(TreeRoot);
            while (first != TreeRoot && NodeLevel(first) != level) first = PreorderSuccessor(first);
            if (first == TreeRoot) break;
            gView.current = first;
            NodePosition(first, gView.level, gView.row);
            for (void (*step)() : {MoveDown, MoveUp}) {
                for (;;) {
                    const DirNode* before = gView.current;
                    step();
                    ExpectCursorWhereTheTreeHasIt(what);
                    if (gView.current == before) break;
                }
            }
        }
        for (void (*step)() : {MoveEnd, PageUp, MoveHome, PageDown}) {
            step();
            ExpectCursorWhereTheTreeHasIt(what);
        }
    }
};

TEST_F(TreeChangeTest, EverySearchAndWalkSeesTheChange) {
    // Delete presses that clear an offered name of n characters.
    auto deletes = [](size_t n) {
        std::vector<int> keys;
        for (size_t i = 0; i < n; ++i) keys.insert(keys.end(), {0, key::kDel});
        return keys;
    };
    struct Row {
        const char* what;
        std::function<void()> run;
        std::string search;
        std::string found;  // the path the search ends on
    };
    const std::vector<Row> rows = {
        {"create",
         [&] {
             PlaceCursor("C:\\CHARLIE");
             PushKeys(TypedKeys("delta"));
             CreateDirectory();
         },
         "DELTA", "C:\\CHARLIE\\DELTA"},
        {"rename",
         [&] {
             PlaceCursor("C:\\BRAVO");
             PushKeys(JoinKeys({deletes(5), TypedKeys("zulu")}));
             RenameDirectory();
         },
         "ZULU", "C:\\ZULU"},
        {"delete",
         [&] {
             PlaceCursor("C:\\BRAVO\\B1");
             DeleteDirectory();
         },
         "B1", "C:\\BRAVO"},
        {"remove tree",
         [&] {
             PlaceCursor("C:\\ALPHA");
             PushKeys({'y'});
             RemoveTree();
         },
         "A2", "C:\\"},
        {"move",
         [&] {
             MarkedNode = NodeAt("C:\\ALPHA\\A2");
             PlaceCursor("C:\\CHARLIE");
             MoveDirectory();
         },
         "A2", "C:\\CHARLIE\\A2"},
        {"hide",
         [&] {
             PlaceCursor("C:\\BRAVO");
             HideDirectory();
         },
         "B1", "C:\\"},
        {"hide subdirectories",
         [&] {
             PlaceCursor("C:\\ALPHA");
             HideSubdirectories();
         },
         "A2", "C:\\ALPHA"},
        {"reorder down",
         [&] {
             PlaceCursor("C:\\ALPHA");
             MoveDirectoryDown();
         },
         "A2", "C:\\ALPHA\\A2"},
        {"reorder up",
         [&] {
             PlaceCursor("C:\\CHARLIE");
             MoveDirectoryUp();
         },
         "CHARLIE", "C:\\CHARLIE"},
        {"rescan subtree",
         [&] {
             MakeDirs({"alpha/a0"});
             PlaceCursor("C:\\ALPHA");
             PushKeys({13});
             RescanDirectory();
         },
         "A0", "C:\\ALPHA\\A0"},
        {"automatic check drops a vanished directory",
         [&] {
             PlaceCursor("C:\\BRAVO\\B1");
             RemoveHostTree(Host("bravo/b1"));
             CheckCursorDirectory();
         },
         "B1", "C:\\BRAVO"},
    };
    for (const Row& r : rows) {
        Fresh();
        // The index and the kept row counts are built before the change.
        SearchFromRoot(r.search);
        WalkTheCursor(std::string(r.what) + ", before");
        r.run();
        EXPECT_EQ(PendingKeys(), 0u) << r.what;
        EXPECT_EQ(SearchFromRoot(r.search), r.found) << r.what;
        WalkTheCursor(r.what);
        EXPECT_EQ(ReadHostFile("treeinfo.ztr"), WriteNodeRecords(TreeRoot)) << r.what;
    }
}

}  // namespace
