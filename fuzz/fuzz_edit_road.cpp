// Edit sequences chosen by the input bytes: every step must leave the scene equal to a fresh load
// of its save, and the history must restore the first and last saves exactly.
#include <cstdint>
#include <cstdio>

#include "../tests/editor/edit_sequence.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  seq::BytesSource src(data, size);
  std::string why = seq::run_sequence(src, 60);
  if (!why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    __builtin_trap();
  }
  Game.reset();
  DebugLayer.reset();
  return 0;
}
