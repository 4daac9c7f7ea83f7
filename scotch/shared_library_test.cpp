// libquenzascotch as the dynamic loader sees it: SCOTCH is the loading
// program's business, everything else comes from the libraries it names.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string output_of(const std::string &command) {
  // pclose as the deleter closes the pipe and waits for the command; a null popen leaves the
  // output empty through the loop's pipe check.
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
  EXPECT_NE(pipe, nullptr) << command;
  std::string out;
  char buf[4096];
  for (size_t got; pipe && (got = fread(buf, 1, sizeof buf, pipe.get())) > 0;) out.append(buf, got);
  return out;
}

// The DT_NEEDED entries, as readelf prints them: "... (NEEDED) ... [name]".
std::vector<std::string> needed_libraries(const std::string &library) {
  std::vector<std::string> names;
  // Each NEEDED line carries the library name in square brackets, and only that bracketed text is
  // kept.
  std::istringstream lines(output_of("readelf -d " + library));
  for (std::string line; std::getline(lines, line);) {
    if (line.find("(NEEDED)") == std::string::npos) continue;
    size_t open = line.find('['), close = line.rfind(']');
    if (open != std::string::npos && close > open)
      names.push_back(line.substr(open + 1, close - open - 1));
  }
  return names;
}

// Strong undefined dynamic symbols, without their version suffixes.
std::vector<std::string> undefined_symbols(const std::string &library) {
  std::vector<std::string> names;
  // Undefined entries have no address, so the first field is the kind; weak ones ("w") are skipped
  // because only "U" is kept.
  std::istringstream lines(output_of("nm -D --undefined-only " + library));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string kind, name;
    if (!(fields >> kind >> name) || kind != "U") continue;
    // nm prints versioned names as name@VERSION; the plain name is what dlsym looks up.
    names.push_back(name.substr(0, name.find('@')));
  }
  return names;
}

// A name of the form libquenza.so... must be present (rfind at position 0 is a prefix test), and
// no needed name may contain "scotch".
TEST(SharedLibrary, NamesQuenzaButNoScotchAmongItsNeeds) {
  std::vector<std::string> needed = needed_libraries(QUENZASCOTCH_LIBRARY);
  ASSERT_FALSE(needed.empty()) << "readelf gave no NEEDED entry";
  bool quenza = false;
  for (const std::string &name : needed) {
    EXPECT_EQ(name.find("scotch"), std::string::npos) << name;
    quenza = quenza || name.rfind("libquenza.so", 0) == 0;
  }
  EXPECT_TRUE(quenza) << "libquenza is not among the needed libraries";
}

TEST(SharedLibrary, LeavesOnlySCOTCHSymbolsToTheLoadingProgram) {
  // Loading the library loads what it needs, from wherever its run path says.
  void *library = dlopen(QUENZASCOTCH_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  std::vector<void *> handles;
  for (const std::string &name : needed_libraries(QUENZASCOTCH_LIBRARY)) {
    // RTLD_NOLOAD returns a handle only for a library already in the process, here pulled in by
    // loading the library above; each handle adds a reference, dropped before the library is
    // closed.
    void *handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr) << name << " is needed but not loaded: " << dlerror();
    if (handle) handles.push_back(handle);
  }
  int scotch_symbols = 0;
  for (const std::string &symbol : undefined_symbols(QUENZASCOTCH_LIBRARY)) {
    // SCOTCH_ names are counted but not looked up: they must come from the loading program, and at
    // least one must be left to it.
    if (symbol.rfind("SCOTCH_", 0) == 0) {
      scotch_symbols++;
      continue;
    }
    bool found = false;
    // Every other undefined symbol must resolve through the handle of one of the needed libraries.
    for (void *handle : handles) found = found || dlsym(handle, symbol.c_str());
    EXPECT_TRUE(found) << symbol << " is found in none of the needed libraries";
  }
  EXPECT_GT(scotch_symbols, 0);
  for (void *handle : handles) dlclose(handle);
  dlclose(library);
}

TEST(SharedLibrary, LoadsIntoAProgramThatLinksSCOTCH) {
  // RTLD_NOW resolves every symbol at load, so this succeeds only because the program running the
  // test itself provides the SCOTCH functions.
  void *handle = dlopen(QUENZASCOTCH_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  dlclose(handle);
}

TEST(SharedLibrary, QuenzaExportsTheCommunicationMatrixReader) {
  void *handle = dlopen(QUENZA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  // The core library must export quenza_build_comm_mat under that plain name.
  EXPECT_NE(dlsym(handle, "quenza_build_comm_mat"), nullptr);
  dlclose(handle);
}

}  // namespace
