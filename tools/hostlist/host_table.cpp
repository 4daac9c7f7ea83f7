/*
 * Records each rank under its host's name and writes the table as one line of tokens; enter must
 * see ranks in increasing order, so each host's pairs stay sorted and hosts keep the order in
 * which they first appeared.
 */
#include "host_table.h"

namespace quenza::hostlist {

bool HostTable::enter(const std::string &name, int pu_index, int rank) {
  host_entry_t *entry = hosts_.find(name);
  const bool is_new = entry == nullptr;
  if (is_new) {
    auto fresh = std::make_unique<host_entry_t>();
    fresh->name = name;
    entry = hosts_.append(name, std::move(fresh));
  }
  // Both lists grow together, so index i pairs a PU with its rank, which write_current_slots
  // relies on.
  entry->pu_indexes.push_back(pu_index);
  entry->ranks.push_back(rank);
  return is_new;
}

void HostTable::write_current_slots(std::FILE *out) const {
  std::fprintf(out, "%d", static_cast<int>(hosts_.size()));
  for (const host_entry_t *h : hosts_) std::fprintf(out, " %s", h->name.c_str());
  for (const host_entry_t *h : hosts_) std::fprintf(out, " %d", static_cast<int>(h->ranks.size()));
  for (const host_entry_t *h : hosts_)
    for (std::size_t i = 0; i < h->ranks.size(); ++i)
      std::fprintf(out, " %d %d", h->pu_indexes[i], h->ranks[i]);
}

}  // namespace quenza::hostlist
