// The connection string through Wine's odbc32 into the i386 unixODBC: a password cannot make the
// driver manager load a library (a 32-bit one that marks its loading, named by PACZKI_MARK_LIBRARY
// as a Linux path; the mark lands in PACZKI_MARK_FILE, also a Linux path).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/Odbc.h"
#include "db/Polaczenie.h"
#include "db/Sterownik.h"
#include "db/TekstPolaczenia.h"
#include "platform/files.h"

namespace paczki::db {
namespace {

// Wine maps the Linux root to drive Z:.
std::string FromLinux(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return "Z:" + path;
}

// A connection opened as a call opens it, through `sterownik` for a text in the SQL client's form.
void PolaczPrzez(const host::SqlConnectionStringBuilder& builder, const Sterownik& sterownik) {
  PolaczeniaWywolania call(builder, [sterownik] { return sterownik; });
  const Polaczenie c = call.Polacz();
}

TEST(WineConnectionString, APasswordCannotMakeTheDriverManagerLoadALibrary) {
  const char* library = std::getenv("PACZKI_MARK_LIBRARY");
  const char* markFile = std::getenv("PACZKI_MARK_FILE");
  ASSERT_TRUE(library && markFile) << "run through the ctest entry";
  const std::string mark = FromLinux(markFile);
  std::remove(mark.c_str());

  // The mark shows a load: the library named as the driver.
  EXPECT_THROW(odbc::Connection(std::string("Driver=") + library + ";", {2, false}), odbc::Error);
  ASSERT_TRUE(platform::FileExists(mark)) << "the driver manager did not load the marking library";
  std::remove(mark.c_str());

  const host::SqlConnectionStringBuilder b(
      std::string("Data Source=127.0.0.1,1;User ID=u;Password=\"x} ;DRIVER=") + library +
      ";y\";Connect Timeout=2");
  ASSERT_FALSE(b.Blad()) << *b.Blad();
  const Sterownik drivers[] = {{"/usr/lib/i386-linux-gnu/odbc/libtdsodbc.so", Sterownik::Rodzaj::FreeTDS},
                               {"ODBC Driver 18 for SQL Server", Sterownik::Rodzaj::Microsoft}};
  for (const Sterownik& d : drivers) {
    SCOPED_TRACE(d.nazwa);
    EXPECT_THROW(PolaczPrzez(b, d), std::runtime_error);
    EXPECT_FALSE(platform::FileExists(mark)) << "the password's library was loaded";
  }
}

}  // namespace
}  // namespace paczki::db
