/* A shared library that contains the process-inspection object, for the test
 * that its functions stay unexported. */
#include "procinfo.h"

__attribute__((visibility("default"))) void procinfo_export_probe(
    struct hwloc_ps_process_info *proc) {
  hwloc_ps_free_process(proc);
}
