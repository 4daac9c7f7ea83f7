// A shared library that contains the object exports none of its functions.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(VisibilityTest, SharedLibraryWithTheObjectDoesNotExportIt) {
  void *library = dlopen(PROCINFO_EXPORT_PROBE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  EXPECT_NE(dlsym(library, "procinfo_export_probe"), nullptr);
  for (const char *name : {"hwloc_ps_read_process", "hwloc_ps_pidcmd", "hwloc_ps_free_process",
                           "hwloc_ps_foreach_process"})
    EXPECT_EQ(dlsym(library, name), nullptr) << name;
  dlclose(library);
}

}  // namespace
