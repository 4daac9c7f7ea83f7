#include "scotch_num.h"

#include <scotch.h>

#include <cstdint>
#include <cstdio>

// The header this library is built with may differ from the SCOTCH that the
// program links; only the running one can tell its integer width.
bool quenzascotch_scotch_num_fits() {
  static_assert(sizeof(SCOTCH_Num) == sizeof(int32_t), "SCOTCH_Num must be 32 bits");
  int width = SCOTCH_numSizeof();
  if (width == int(sizeof(int32_t))) return true;
  std::fprintf(stderr, "Error: SCOTCH counts in %d-bit integers; libquenzascotch needs 32\n",
               width * 8);
  return false;
}
