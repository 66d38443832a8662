// Random edits on random small charts: the scene always equals a fresh load of its save, and the
// history takes it back to the first save and forward to the last, byte for byte.
#include <gtest/gtest.h>

#include "edit_sequence.h"

namespace {

TEST(EditSequences, SceneMatchesItsSaveAndTheHistoryRestoresTheBytes) {
  for (unsigned seed = 1; seed <= 80; ++seed) {
    seq::RngSource src(seed, 4000);
    std::string why = seq::run_sequence(src, 60);
    EXPECT_EQ(why, "") << "seed " << seed;
    if (!why.empty()) break;
  }
  Game.reset();
  DebugLayer.reset();
}

}  // namespace
