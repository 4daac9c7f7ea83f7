// KeyedTable: the one keyed collection of the core library.
//
// Entries keep the order in which they were added (or the order a stable sort
// gave them); several entries may share a key; erasing one leaves the others'
// order untouched. Lookup by key is a hash lookup. Where keys are shared,
// `find` answers with the earliest-added entry that still holds the key, so a
// lookup never depends on hashing details.
//
// `Value` is either `std::unique_ptr<T>` (the table owns its records) or `T *`
// (it borrows them). `get` hands out plain pointers in both cases.
//
// A fabric's tables run from one entry (a host's edges) to hundreds of
// thousands (its links), so the entries lie side by side in one array and the
// index is one open-addressing array of positions, made only once a table
// outgrows a short scan: no allocation per entry beyond the key's own. An
// entry taken out leaves a gap that iteration skips, until gaps outnumber
// entries and the array is closed up. Iterators and positions are therefore
// invalidated by `append`, `take` and `stable_sort`; records never move.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quenza {

template <typename Value>
struct TableValueTraits {
  using Pointer = Value;
  static Pointer get(const Value &v) { return v; }
};

template <typename T>
struct TableValueTraits<std::unique_ptr<T>> {
  using Pointer = T *;
  static Pointer get(const std::unique_ptr<T> &v) { return v.get(); }
};

template <typename Key, typename Value>
class KeyedTable {
  // Text keys are looked up through a view, so that a lookup by a C string
  // makes no copy.
  using KeyView = std::conditional_t<std::is_same_v<Key, std::string>, std::string_view, Key>;

  struct Entry {
    Key key;
    Value value;
    uint64_t seq;   // order of addition; breaks ties between equal keys in `find`
    uint32_t hash;  // of the key, kept so that the index never hashes a key twice
    bool live;
  };

 public:
  using Pointer = typename TableValueTraits<Value>::Pointer;

  class const_iterator {
   public:
    const_iterator(const Entry *at, const Entry *end) : at_(at), end_(end) { skip(); }
    Pointer operator*() const { return TableValueTraits<Value>::get(at_->value); }
    const Key &key() const { return at_->key; }
    const_iterator &operator++() {
      ++at_;
      skip();
      return *this;
    }
    bool operator==(const const_iterator &o) const { return at_ == o.at_; }
    bool operator!=(const const_iterator &o) const { return at_ != o.at_; }

   private:
    void skip() {
      while (at_ != end_ && !at_->live) ++at_;
    }
    const Entry *at_;
    const Entry *end_;
  };

  KeyedTable() = default;
  KeyedTable(const KeyedTable &) = delete;
  KeyedTable &operator=(const KeyedTable &) = delete;

  // Adds at the end; an entry with the same key is kept, not replaced.
  Pointer append(Key key, Value value) {
    uint32_t hash = hash_of(key);
    entries_.push_back(Entry{std::move(key), std::move(value), next_seq_++, hash, true});
    ++live_;
    if (!slots_.empty()) {
      index_entry(entries_.size() - 1);
    } else if (live_ > kScanLimit) {
      rebuild_index();
    }
    return TableValueTraits<Value>::get(entries_.back().value);
  }

  // The earliest-added entry with this key, or null.
  Pointer find(KeyView key) const {
    const Entry *best = nullptr;
    for_each_match(key, [&](std::size_t at) {
      if (!best || entries_[at].seq < best->seq) best = &entries_[at];
      return false;
    });
    return best ? TableValueTraits<Value>::get(best->value) : Pointer{};
  }

  // How many entries hold this key.
  std::size_t count(KeyView key) const {
    std::size_t n = 0;
    for_each_match(key, [&](std::size_t) {
      ++n;
      return false;
    });
    return n;
  }

  // Takes the entry holding `record` under `key` out of the table and hands
  // its value back (for an owning table: the ownership). Empty when absent.
  Value take(KeyView key, Pointer record) {
    std::size_t found = entries_.size();
    for_each_match(key, [&](std::size_t at) {
      if (TableValueTraits<Value>::get(entries_[at].value) != record) return false;
      found = at;
      return true;
    });
    if (found == entries_.size()) return Value{};
    return take_at(found);
  }

  // Takes the first entry in table order out; empty when the table is.
  Value take_front() {
    for (std::size_t at = 0; at < entries_.size(); ++at)
      if (entries_[at].live) return take_at(at);
    return Value{};
  }

  // Stable: entries that compare equal keep their order. (std::stable_sort
  // would take its buffer from the non-throwing operator new, which the
  // library keeps for its records.)
  template <typename Less>
  void stable_sort(Less less) {
    close_gaps();
    auto get = [&](uint32_t i) { return TableValueTraits<Value>::get(entries_[i].value); };
    // Tables are mostly in order already (a file lists a node's edges once).
    bool in_order = true;
    for (uint32_t i = 1; in_order && i < entries_.size(); ++i) in_order = !less(get(i), get(i - 1));
    if (in_order) return;
    std::vector<uint32_t> order(entries_.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      if (less(get(a), get(b))) return true;
      return !less(get(b), get(a)) && a < b;
    });
    std::vector<Entry> sorted;
    sorted.reserve(entries_.size());
    for (uint32_t i : order) sorted.push_back(std::move(entries_[i]));
    entries_ = std::move(sorted);
    if (!slots_.empty()) rebuild_index();
  }

  void clear() {
    slots_.clear();
    entries_.clear();
    live_ = 0;
  }

  std::size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }
  Pointer front() const { return *begin(); }
  const_iterator begin() const {
    return const_iterator(entries_.data(), entries_.data() + entries_.size());
  }
  const_iterator end() const {
    const Entry *end = entries_.data() + entries_.size();
    return const_iterator(end, end);
  }

 private:
  // Up to this many entries a lookup compares keys one by one.
  static constexpr std::size_t kScanLimit = 8;
  static constexpr uint32_t kEmpty = UINT32_MAX;

  struct Slot {
    uint32_t at = kEmpty;  // position in entries_
    uint32_t hash = 0;     // low bits of the key's hash
  };

  // Index positions are the hash's low bits: tables stay far below 2^32.
  static uint32_t hash_of(KeyView key) {
    uint64_t h = std::hash<KeyView>{}(key);
    // Pointers and small integers hash to themselves; spread their bits.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<uint32_t>(h);
  }

  // Calls `visit(position)` for every live entry whose key equals `key`, in
  // no particular order, until it returns true.
  template <typename Visit>
  void for_each_match(KeyView key, Visit visit) const {
    if (slots_.empty()) {
      for (std::size_t at = 0; at < entries_.size(); ++at)
        if (entries_[at].live && KeyView(entries_[at].key) == key && visit(at)) return;
      return;
    }
    uint32_t h = hash_of(key);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot &slot = slots_[i];
      if (slot.at == kEmpty) return;
      if (slot.hash == h && KeyView(entries_[slot.at].key) == key && visit(slot.at)) return;
    }
  }

  Value take_at(std::size_t at) {
    Entry &entry = entries_[at];
    if (!slots_.empty()) unindex(at, entry.hash);
    Value value = std::move(entry.value);
    entry.live = false;
    entry.value = Value{};
    --live_;
    if (entries_.size() - live_ > std::max(live_, kScanLimit)) close_gaps();
    return value;
  }

  // Keeps the index at most half full.
  void index_entry(std::size_t at) {
    if (2 * (live_ + 1) > slots_.size()) {
      rebuild_index();
      return;
    }
    place(at);
  }

  // Into the first free slot of the key's run; the caller has made room.
  void place(std::size_t at) {
    uint32_t h = entries_[at].hash;
    std::size_t i = h & mask_;
    while (slots_[i].at != kEmpty) i = (i + 1) & mask_;
    slots_[i] = Slot{uint32_t(at), h};
  }

  // Linear probing removes without markers: later slots of the same run that
  // may sit in the freed slot move back into it.
  void unindex(std::size_t at, uint32_t h) {
    std::size_t i = h & mask_;
    while (slots_[i].at != at) i = (i + 1) & mask_;
    for (std::size_t j = (i + 1) & mask_;; j = (j + 1) & mask_) {
      if (slots_[j].at == kEmpty) break;
      std::size_t home = slots_[j].hash & mask_;
      // Moves unless its home lies cyclically in (i, j].
      bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (stays) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i] = Slot{};
  }

  void rebuild_index() {
    if (live_ <= kScanLimit) {
      slots_.clear();
      return;
    }
    std::size_t size = 16;
    while (size < 4 * live_) size *= 2;
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    // Four slots per entry at least, so placing them all needs no check for room.
    for (std::size_t at = 0; at < entries_.size(); ++at)
      if (entries_[at].live) place(at);
  }

  void close_gaps() {
    if (entries_.size() == live_) return;
    std::erase_if(entries_, [](const Entry &e) { return !e.live; });
    rebuild_index();
  }

  std::vector<Entry> entries_;
  std::vector<Slot> slots_;  // empty while the table is small enough to scan
  std::size_t mask_ = 0;
  std::size_t live_ = 0;
  uint64_t next_seq_ = 0;
};

}  // namespace quenza
