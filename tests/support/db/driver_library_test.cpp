// The libraries the bulk copy takes its functions from: the driver's own, which the driver manager
// has loaded, or a companion library of the system, loaded only from the system folder.
#include <gtest/gtest.h>

#include "platform/driver_library.h"

namespace paczki::platform {
namespace {

#ifdef _WIN32
constexpr const char* kLoaded = "odbc32.dll";                       // linked: loaded with the process
constexpr const char* kSystemNotLoaded = "version.dll";             // in the system folder, not loaded yet
constexpr const char* kPathNotLoaded = "C:\\nonexistent\\bcp.dll";  // a path is never loaded
#else
constexpr const char* kLoaded = "libodbc.so.2";
constexpr const char* kSystemNotLoaded = nullptr;  // POSIX loads nothing: the driver is the library
constexpr const char* kPathNotLoaded = "/nonexistent/libbcp.so";
#endif

TEST(DriverLibrary, ALoadedLibraryGivesItsFunctionsAndNoOthers) {
  const auto lib = OpenDriverLibrary(kLoaded);
  ASSERT_TRUE(lib);
  EXPECT_NE(DriverLibrarySymbol(lib, "SQLAllocHandle"), nullptr);
  EXPECT_EQ(DriverLibrarySymbol(lib, "bcp_initW"), nullptr);
  EXPECT_EQ(DriverLibrarySymbol(nullptr, "SQLAllocHandle"), nullptr);
}

TEST(DriverLibrary, OnlyABareNameIsLoadedAndOnlyFromTheSystemFolder) {
  EXPECT_FALSE(OpenDriverLibrary(kPathNotLoaded));
  EXPECT_FALSE(OpenDriverLibrary("paczki-no-such-library"));
  if (kSystemNotLoaded) {
    const auto lib = OpenDriverLibrary(kSystemNotLoaded);
    ASSERT_TRUE(lib);
    EXPECT_NE(DriverLibrarySymbol(lib, "GetFileVersionInfoSizeW"), nullptr);
  }
}

}  // namespace
}  // namespace paczki::platform
