// A private scratch directory per process for the fuzz targets: each input is
// written to a file in it, since the readers take paths, not bytes. Every
// process makes its own, so concurrent runs and parallel replays never share
// a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quenza::fuzz {

// The directory, made on first use and removed with everything in it when the
// process exits.
const std::string &scratch_dir();

// Replaces the file `name` of the scratch directory by `data` and returns its
// path.
std::string write_scratch_file(const char *name, const uint8_t *data, std::size_t size);

}  // namespace quenza::fuzz
