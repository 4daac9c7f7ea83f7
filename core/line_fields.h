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

namespace quenza {

// The integer at the start of `text` as atoi reads it (leading white space, a
// sign, decimal digits up to the first other character; 0 without a digit),
// except that a value beyond the range of int32 is clamped to that range
// instead of wrapping.
int32_t field_to_int(const char *text);

}  // namespace quenza
