#include "core/frame_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using core::FrameWorkers;

// Every index is worked on exactly once per run, whatever the count and the grain, and helpers
// made and let go over and over never hold up their owner.
TEST(FrameWorkers, EachIndexOnceAndHelpersGoWhenAsked) {
  struct Case {
    int helpers;
    std::size_t count, grain;
  };
  const Case cases[] = {{0, 100, 16}, {3, 1, 16}, {3, 1000, 16}, {5, 1000, 1}, {2, 70000, 1}};
  for (int round = 0; round < 200; ++round) {
    const Case& c = cases[round % std::size(cases)];
    FrameWorkers w(c.helpers);
    std::vector<std::atomic<int>> seen(c.count);
    for (int frame = 0; frame < 3; ++frame)
      w.run(c.count, c.grain, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) seen[i].fetch_add(1);
      });
    for (std::size_t i = 0; i < c.count; ++i)
      ASSERT_EQ(seen[i].load(), 3) << "index " << i << ", " << c.helpers << " helpers";
  }
}
