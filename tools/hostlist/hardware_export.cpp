#include "hardware_export.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "hardware_directory.h"
#include "new_file.h"

namespace quenza::hostlist {

namespace {

constexpr ExportOutcome kFinished{0, true};

// Whatever stands at `path` counts, even what this user cannot read and a
// symbolic link that leads nowhere: a site may have put it there on purpose.
bool exists(const std::string &path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

// Result 0 when the file was written or a name `path` appeared meanwhile
// (left as it is), else an error number. The document is made in memory
// first, so that the file can be created only where nothing stands.
int export_new_file(hwloc_topology_t live, const std::string &path) {
  char *document = nullptr;
  int length = 0;
  if (hwloc_topology_export_xmlbuffer(live, &document, &length, 0) == -1)
    return errno != 0 ? errno : EIO;  // a failure must not read as success
  // The length counts the terminating NUL, which the file does not hold.
  const std::size_t size = length > 0 ? static_cast<std::size_t>(length) - 1 : 0;
  const int error = write_new_file(path, std::string_view(document, size));
  hwloc_free_xmlbuffer(live, document);
  return error == EEXIST ? 0 : error;
}

}  // namespace

ExportOutcome export_hardware(hwloc_topology_t live, const std::string &host) {
  const char *topofile = std::getenv("QUENZA_TOPOFILE");
  if (!topofile) {
    std::fprintf(stderr, "Error: you need to set QUENZA_TOPOFILE in your environment.\n");
    return kFinished;
  }
  quenza::TopologyPtr topology = quenza::construct_topology(topofile);
  if (!topology) return {-1, false};
  // Without a directory there is nowhere to put the file, and no program of
  // the library would look for one.
  if (!topology->hwloc_path) {
    std::fprintf(stderr, "No hwloc directory recorded in the topology\n");
    return kFinished;
  }

  const std::string stem = quenza::resolve_hardware_directory(*topology) + "/" + host;
  const std::string xml = stem + ".xml";
  if (exists(stem + ".diff.xml") || exists(xml)) return kFinished;
  if (const int error = export_new_file(live, xml); error != 0) {
    std::fprintf(stderr, "Error: cannot export the hardware topology to %s: %s\n", xml.c_str(),
                 std::strerror(error));
    return {-1, false};
  }
  return kFinished;
}

}  // namespace quenza::hostlist
