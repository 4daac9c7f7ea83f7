// Running out of memory ends the process with exit(-1), as it always has for
// this library's callers; no C++ exception may cross a C-linkage function.
#pragma once

#include <cstdlib>
#include <new>

namespace quenza {

template <typename Fn>
auto exit_on_oom(Fn &&fn) noexcept -> decltype(fn()) {
  try {
    return fn();
  } catch (const std::bad_alloc &) {
    std::exit(-1);
  }
}

}  // namespace quenza
