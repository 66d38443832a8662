#pragma once
// A few threads that help the frame thread through work made of independent pieces (the lines'
// own updates). Each piece runs whole on one thread, so what it computes does not depend on
// which thread took it or how many there are; the caller returns once every piece is done.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace core {

class FrameWorkers {
 public:
  // `helpers` threads besides the caller's (0: the caller does everything).
  explicit FrameWorkers(int helpers);
  ~FrameWorkers();
  FrameWorkers(const FrameWorkers&) = delete;
  FrameWorkers& operator=(const FrameWorkers&) = delete;

  // Calls piece(begin, end) over [0, count) in runs of `grain`, on the caller's thread and on
  // any helper that is awake for it. Not reentrant; one caller at a time. Allocates nothing.
  template <typename Piece>
  void run(std::size_t count, std::size_t grain, Piece&& piece) {
    run_pieces(
        count, grain,
        [](void* p, std::size_t b, std::size_t e) {
          (*static_cast<std::remove_reference_t<Piece>*>(p))(b, e);
        },
        &piece);
  }
  int helpers() const { return static_cast<int>(threads_.size()); }

  // How many helpers a frame of the whole model uses on this machine.
  static int helpers_for_frames();

 private:
  // state_ packs the round (high 32 bits), the next piece to take and the number of pieces
  // (16 bits each): a helper that wakes late for a round that is over can take nothing.
  static constexpr std::uint64_t round_of(std::uint64_t s) { return s >> 32; }
  static constexpr std::uint64_t next_of(std::uint64_t s) { return (s >> 16) & 0xffff; }
  static constexpr std::uint64_t pieces_of(std::uint64_t s) { return s & 0xffff; }
  using PieceFn = void (*)(void*, std::size_t, std::size_t);
  void run_pieces(std::size_t count, std::size_t grain, PieceFn fn, void* piece);
  void take_pieces(std::uint32_t round);
  void helper();

  std::atomic<std::uint64_t> state_{0};
  std::atomic<std::size_t> done_{0};  // pieces finished this round
  std::uint32_t rounds_ = 0;          // the caller's count
  // What helpers sleep on.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::uint32_t round_ = 0;
  bool stopping_ = false;
  // Set before a round is published, read only by whoever took one of its pieces.
  PieceFn fn_ = nullptr;
  void* piece_ = nullptr;
  std::size_t count_ = 0, grain_ = 1;
  std::vector<std::jthread> threads_;
};

}  // namespace core
