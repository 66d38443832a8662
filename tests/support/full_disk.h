#pragma once
// Writes past a size fail with EFBIG while one of these lives, as on a full disk.
#include <signal.h>
#include <sys/resource.h>

struct FullDiskAfter {
  rlimit old{};
  explicit FullDiskAfter(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit lim = old;
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FullDiskAfter() { ::setrlimit(RLIMIT_FSIZE, &old); }
  FullDiskAfter(const FullDiskAfter&) = delete;
  FullDiskAfter& operator=(const FullDiskAfter&) = delete;
};
