// A process's owner as its "status" file states it: the "Uid:" line, which
// holds the real, effective, saved and file-system user ids in that order.
#pragma once

#include <cstdint>

namespace quenza::procinfo {

// From the terminated text of a "status" file: the real user id, the number
// that follows the first "Uid:" standing at the start of a line (leading
// white space skipped, read as strtol reads base 0). -1 when there is no such
// line or no number follows it.
int64_t uid_from_status(const char *text);

}  // namespace quenza::procinfo
