// Every array this library hands to SCOTCH is one of 32-bit integers.
#pragma once

// True when the SCOTCH that the loading program supplies counts in 32 bits;
// otherwise false after a line on standard error.
bool quenzascotch_scotch_num_fits();
