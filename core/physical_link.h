// Internal to the physical-link functions.
#pragma once

extern "C" {
// "CA" for a host, "SW" for a switch, NULL for any other type.
const char *quenza_node_type_decode(int type);
}
