// Physical links: construction, destruction and their rendering for people.
#include "physical_link.h"

#include <cstdio>
#include <new>

#include "optional_text.h"
#include "quenza.h"

namespace {

// Process-wide and never reset; links read from a file carry the file's
// numbers in place of it.
int32_t cur_uid = 0;

const char *type_text(const quenza_node_t *node) {
  const char *decoded = node ? quenza_node_type_decode(node->type) : nullptr;
  return decoded ? decoded : "??";
}

const char *id_text(const quenza_node_t *node) { return node ? node->physical_id.c_str() : ""; }

}  // namespace

quenza_physical_link_t::quenza_physical_link_t() : id(cur_uid++) {}

extern "C" {

const char *quenza_node_type_decode(int type) {
  switch (type) {
    case QUENZA_NODE_HOST:
      return "CA";
    case QUENZA_NODE_SWITCH:
      return "SW";
    default:
      return nullptr;
  }
}

quenza_physical_link_t *quenza_physical_link_construct(void) {
  return new (std::nothrow) quenza_physical_link_t;
}

int quenza_physical_link_destruct(quenza_physical_link_t *link) {
  delete link;
  return 0;
}

char *quenza_link_pretty_print(quenza_physical_link_t *link) {
  char *text = nullptr;
  if (asprintf(&text, "%3d (%s) [%23s] %d [<- %s / %s (%f) ->] (%s) [%23s] %d", link->id,
               type_text(link->src), id_text(link->src), link->ports[0],
               quenza::text_or_null(link->speed), quenza::text_or_null(link->width),
               static_cast<double>(link->gbits), type_text(link->dest), id_text(link->dest),
               link->ports[1]) < 0)
    return nullptr;
  return text;
}

}  // extern "C"
