// Running out of memory ends the process with exit(-1), as it always has for
// this library's callers, after one line on standard error that says so; no
// C++ exception may cross a C-linkage function.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace quenza {

// A failed allocation that knows what it was for. The description is kept in
// the object itself: with memory exhausted, building a string may fail again.
class OutOfMemory : public std::bad_alloc {
 public:
  // The description as printf formats it, cut to fit.
  [[gnu::format(printf, 2, 3)]] explicit OutOfMemory(const char *format, ...) noexcept {
    va_list args;
    va_start(args, format);
    std::vsnprintf(what_for_, sizeof what_for_, format, args);
    va_end(args);
  }

  const char *what_for() const noexcept { return what_for_; }

 private:
  char what_for_[200];
};

// The one way out when memory runs out: "Error: out of memory", then " for"
// and the description when there is one, then exit(-1), seen as status 255.
// Standard error is unbuffered, so the line is written without allocating.
[[noreturn]] inline void exit_out_of_memory(const char *what_for = nullptr) noexcept {
  if (what_for)
    std::fprintf(stderr, "Error: out of memory for %s\n", what_for);
  else
    std::fprintf(stderr, "Error: out of memory\n");
  std::exit(-1);
}

template <typename Fn>
auto exit_on_oom(Fn &&fn) noexcept -> decltype(fn()) {
  try {
    return fn();
  } catch (const OutOfMemory &e) {
    exit_out_of_memory(e.what_for());
  } catch (const std::bad_alloc &) {
    exit_out_of_memory();
  }
}

}  // namespace quenza
