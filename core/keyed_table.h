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
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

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
  // Text keys are indexed by a view into the entry's own copy of the key, so
  // each key is stored once.
  using IndexKey = std::conditional_t<std::is_same_v<Key, std::string>, std::string_view, Key>;

  struct Entry {
    Key key;
    Value value;
    uint64_t seq;  // order of addition; breaks ties between equal keys in `find`
  };
  using List = std::list<Entry>;

 public:
  using Pointer = typename TableValueTraits<Value>::Pointer;

  class const_iterator {
   public:
    explicit const_iterator(typename List::const_iterator it) : it_(it) {}
    Pointer operator*() const { return TableValueTraits<Value>::get(it_->value); }
    const Key &key() const { return it_->key; }
    const_iterator &operator++() {
      ++it_;
      return *this;
    }
    bool operator==(const const_iterator &o) const { return it_ == o.it_; }
    bool operator!=(const const_iterator &o) const { return it_ != o.it_; }

   private:
    typename List::const_iterator it_;
  };

  KeyedTable() = default;
  KeyedTable(const KeyedTable &) = delete;
  KeyedTable &operator=(const KeyedTable &) = delete;

  // Adds at the end; an entry with the same key is kept, not replaced.
  Pointer append(Key key, Value value) {
    entries_.push_back(Entry{std::move(key), std::move(value), next_seq_++});
    auto it = std::prev(entries_.end());
    index_.emplace(IndexKey(it->key), it);
    return TableValueTraits<Value>::get(it->value);
  }

  // The earliest-added entry with this key, or null.
  Pointer find(const Key &key) const {
    auto [lo, hi] = index_.equal_range(IndexKey(key));
    const Entry *best = nullptr;
    for (auto i = lo; i != hi; ++i)
      if (!best || i->second->seq < best->seq) best = &*i->second;
    return best ? TableValueTraits<Value>::get(best->value) : Pointer{};
  }

  // Takes the entry holding `record` under `key` out of the table and hands
  // its value back (for an owning table: the ownership). Empty when absent.
  Value take(const Key &key, Pointer record) {
    auto [lo, hi] = index_.equal_range(IndexKey(key));
    for (auto i = lo; i != hi; ++i) {
      if (TableValueTraits<Value>::get(i->second->value) != record) continue;
      auto pos = i->second;
      index_.erase(i);
      Value v = std::move(pos->value);
      entries_.erase(pos);
      return v;
    }
    return Value{};
  }

  // Takes the first entry in table order out; empty when the table is.
  Value take_front() {
    if (entries_.empty()) return Value{};
    return take(entries_.front().key, TableValueTraits<Value>::get(entries_.front().value));
  }

  // Stable: entries that compare equal keep their order.
  template <typename Less>
  void stable_sort(Less less) {
    entries_.sort([&](const Entry &a, const Entry &b) {
      return less(TableValueTraits<Value>::get(a.value), TableValueTraits<Value>::get(b.value));
    });
  }

  void clear() {
    index_.clear();
    entries_.clear();
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  Pointer front() const { return TableValueTraits<Value>::get(entries_.front().value); }
  const_iterator begin() const { return const_iterator(entries_.cbegin()); }
  const_iterator end() const { return const_iterator(entries_.cend()); }

 private:
  List entries_;
  std::unordered_multimap<IndexKey, typename List::iterator> index_;
  uint64_t next_seq_ = 0;
};

}  // namespace quenza
