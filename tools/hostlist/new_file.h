// Creating a file only where no name stands yet, so that whatever is there
// already, or appears meanwhile, is never replaced.
#pragma once

#include <string>
#include <string_view>

namespace quenza::hostlist {

// Creates `path` (mode 0666 less the umask) holding exactly `bytes`. When a
// name `path` exists, of any kind (a dangling symbolic link too), nothing is
// done and the result is EEXIST. Result 0 on success, else the error number
// of the call that failed; a file created here that could not be completed
// is removed.
int write_new_file(const std::string &path, std::string_view bytes);

}  // namespace quenza::hostlist
