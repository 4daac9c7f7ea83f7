// What a process says when memory runs out, and how it ends.
#include "out_of_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// The pattern that matches `text` and nothing else.
std::string exactly(const std::string &text) {
  // Each character with a special meaning in a regex gets a backslash, so "(2147483647 entries)"
  // matches its parentheses literally.
  std::string pattern = "^";
  for (char c : text) {
    if (std::strchr("\\^$.|?*+()[]{}", c)) pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}

struct OutOfMemoryCase {
  const char *label;
  std::function<void()> fail;
  std::string err;
};

TEST(OutOfMemory, OneLineOnStandardErrorThenStatus255) {
  // The buffer holds 200 bytes, so vsnprintf keeps 199 characters: "host " takes 5 of them, which
  // leaves 194 'n's of the 300.
  const std::string long_name(300, 'n');
  const OutOfMemoryCase cases[] = {
      {"an allocation that says nothing", [] { throw std::bad_alloc(); }, "Error: out of memory\n"},
      {"an allocation that says what it was for",
       [] {
         throw quenza::OutOfMemory("the slot maps of host %s (%zu entries)", "node09",
                                   std::size_t{2147483647});
       },
       "Error: out of memory for the slot maps of host node09 (2147483647 entries)\n"},
      {"a description longer than the room for it",
       [&] { throw quenza::OutOfMemory("host %s", long_name.c_str()); },
       "Error: out of memory for host " + std::string(194, 'n') + "\n"},
  };
  for (const OutOfMemoryCase &c : cases) {
    SCOPED_TRACE(c.label);
    // The failing call runs in a child process: exit(-1) shows up as status 255, and standard
    // error must equal the expected line exactly.
    EXPECT_EXIT(quenza::exit_on_oom(c.fail), testing::ExitedWithCode(255), exactly(c.err));
  }
}

}  // namespace
