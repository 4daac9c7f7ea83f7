// The process file system as the process readers use it: short files read in
// one bounded gulp, long ones read whole, numeric directory entries, and the
// bridge from the 64-bit process numbers of /proc to the 32-bit ids that hwloc
// takes.
#pragma once

#include <hwloc.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quenza::procinfo {

// Enough for "/proc/<any 64-bit number>/<any file name used here>" and for a
// task's "<task directory>/<tid>/comm".
inline constexpr std::size_t kPathSize = 64;

// Formats "/proc/<pid>/<file>" into `path`.
void proc_path(char (&path)[kPathSize], int64_t pid, const char *file);

// Reads at most `max` bytes of `path` into `buffer` and closes it again.
// Returns the count read; 0 when the file does not open or gives nothing.
// The bytes are not terminated: the caller decides where the text ends.
std::size_t read_file(const char *path, char *buffer, std::size_t max);

// Reads all of `path`, however long, and closes it again. Empty when the file
// does not open or gives nothing. Throws std::bad_alloc when the text does
// not fit in memory.
std::vector<char> read_whole_file(const char *path);

// True when the whole of `name` is a decimal number (no sign, no space, no
// other base), which it stores in `number`.
bool parse_decimal_name(const char *name, int64_t &number);

// Stores `number` as the process id that hwloc calls take. The two flags are
// not read. Always returns 0.
int hwloc_pid_from_number(hwloc_pid_t *pid, unsigned number, int tid_is_valid, int verbose);

}  // namespace quenza::procinfo
