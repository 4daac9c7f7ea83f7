// A process's short name: the kernel's 15-character name of its executable
// (or the name it gave itself), read from "comm", or from "stat" when "comm"
// gives nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quenza::procinfo {

inline constexpr std::size_t kShortNameSize = 16;

// From the first `count` bytes of a "comm" file (at most 15 are used): the
// text without its trailing newline.
void short_name_from_comm(const char *text, std::size_t count, char (&name)[kShortNameSize]);

// From the terminated start of a "stat" line, "1234 (my prog) S ...": the
// text between the first "(" and the first ")" (or the end when there is no
// ")"), at most 15 characters; empty when there is no "(".
void short_name_from_stat(const char *text, char (&name)[kShortNameSize]);

// Reads the short name of process `pid`; empty when neither file reads.
void read_short_name(int64_t pid, char (&name)[kShortNameSize]);

}  // namespace quenza::procinfo
