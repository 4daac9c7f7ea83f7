// Internal field helpers of the topology reader.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
// quenza_line_get_next_token at ','.
char *quenza_line_get_next_field(char **cursor);
}

// Appends the ':'-separated numbers of `text` (atoi each) to `list`; nothing
// for the empty text. `text` is cut in place.
void quenza_partitions_parse(char *text, std::vector<int32_t> &list);
