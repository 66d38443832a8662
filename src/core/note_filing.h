#pragma once
// Sorted note lists: the place a note files at, and inserts and erases that move the list's
// pointers as plain bytes. A shared_ptr is two plain pointers with nothing pointing back at it,
// so sliding it in memory is sound; done element by element, sliding 100,000 of them costs
// five times as much, and a chart of that size pays it on every edit.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/note.h"

namespace core::filing {

static_assert(sizeof(NotePtr) == 2 * sizeof(void*));

// At or before the first goes first, at or after the last goes last, otherwise before the first
// strictly later one (the order a chart's notes are filed in on load).
template <typename Key>
std::size_t insert_place(const std::vector<NotePtr>& list, double s, Key key) {
  if (list.empty() || s <= key(*list.front())) return 0;
  if (s >= key(*list.back())) return list.size();
  std::size_t lo = 0, hi = list.size();
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (s < key(*list[mid]))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

// Where `n` sits in a list sorted by key, found by its key; -1 when it is not there.
template <typename Key>
long find(const std::vector<NotePtr>& list, const Note* n, double s, Key key) {
  std::size_t lo = 0, hi = list.size();
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (key(*list[mid]) < s)
      lo = mid + 1;
    else
      hi = mid;
  }
  for (std::size_t i = lo; i < list.size() && !(s < key(*list[i])); ++i)
    if (list[i].get() == n) return static_cast<long>(i);
  // Not where its key says (a list sorted by hand): look everywhere.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == n) return static_cast<long>(i);
  return -1;
}

inline void insert_at(std::vector<NotePtr>& list, std::size_t at, NotePtr n) {
  list.emplace_back();
  NotePtr* d = list.data();
  std::size_t tail = list.size() - 1 - at;
  if (tail) {
    std::memmove(static_cast<void*>(d + at + 1), static_cast<const void*>(d + at),
                 tail * sizeof(NotePtr));
    // The slot's old bytes now live one place on: construct over them without destroying.
    ::new (static_cast<void*>(d + at)) NotePtr(std::move(n));
  } else {
    d[at] = std::move(n);
  }
}

inline NotePtr erase_at(std::vector<NotePtr>& list, std::size_t at) {
  NotePtr out = std::move(list[at]);
  NotePtr* d = list.data();
  std::size_t tail = list.size() - 1 - at;
  if (tail) {
    std::memmove(static_cast<void*>(d + at), static_cast<const void*>(d + at + 1),
                 tail * sizeof(NotePtr));
    // The last slot's bytes were moved down: make it empty without releasing them.
    ::new (static_cast<void*>(d + list.size() - 1)) NotePtr();
  }
  list.pop_back();
  return out;
}

inline double by_filed(const Note& n) { return n.filed_start; }

// Files `incoming` (in the order given) into `list` by filed_start in one merge, in exactly the
// order filing them one by one with insert_place would give: within equal starts, the ones that
// went to the front (reversed), then those there before, then the rest in order. Merged in place
// from the back; returns where the incoming notes landed.
inline std::vector<std::size_t> merge(std::vector<NotePtr>& list,
                                      const std::vector<NotePtr>& incoming) {
  std::vector<std::size_t> at;
  if (incoming.empty()) return at;
  struct Key {
    double s;
    long sub;
    const NotePtr* n;
  };
  std::vector<Key> keys;
  keys.reserve(incoming.size());
  bool any = !list.empty();
  double lo = any ? list.front()->filed_start : 0.0;
  long j = 0;
  for (const auto& n : incoming) {
    ++j;
    double s = n->filed_start;
    bool front = any && s <= lo;
    keys.push_back({s, front ? -j : j, &n});
    lo = any ? std::min(lo, s) : s;
    any = true;
  }
  std::sort(keys.begin(), keys.end(),
            [](const Key& a, const Key& b) { return a.s < b.s || (a.s == b.s && a.sub < b.sub); });
  const std::size_t old = list.size();
  list.resize(old + keys.size());
  at.resize(keys.size());
  std::size_t i = old, w = list.size();
  for (std::size_t k = keys.size(); k-- > 0;) {
    const Key& x = keys[k];
    // Existing notes that go after this one move to the back first.
    while (i > 0 &&
           (x.s < list[i - 1]->filed_start || (x.s == list[i - 1]->filed_start && x.sub < 0))) {
      --w;
      --i;
      list[w] = std::move(list[i]);
    }
    list[--w] = *x.n;
    at[k] = w;
  }
  return at;
}

// Drops every note carrying `mark` in one pass; returns the places in the shortened list where
// something was taken out (each before the note now at that place).
inline std::vector<std::size_t> compact_marked(std::vector<NotePtr>& list, std::uint32_t mark) {
  std::vector<std::size_t> gaps;
  std::size_t w = 0;
  for (std::size_t r = 0; r < list.size(); ++r) {
    if (list[r]->batch_mark == mark) {
      if (gaps.empty() || gaps.back() != w) gaps.push_back(w);
      continue;
    }
    if (w != r) list[w] = std::move(list[r]);
    ++w;
  }
  list.resize(w);
  return gaps;
}

}  // namespace core::filing
