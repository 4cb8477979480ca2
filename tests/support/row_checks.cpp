// Every test checks each kept row figure against a fresh count, so a tree
// change that forgets to drop the kept figures fails the test that makes it.
#include "tree/tree.h"

namespace {

const bool gRowChecksOn = [] {
    SetRowCacheChecks(true);
    return true;
}();

}  // namespace
