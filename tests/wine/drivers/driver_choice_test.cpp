// The DLL's driver choice over what Wine's odbc32 lists through the i386 unixODBC, with an
// odbcinst.ini of each case (ODBCSYSINI): PACZKI_EXPECTED_DRIVER names the driver to be chosen,
// or is empty when none fits and the choice must say what to install.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "db/Sterownik.h"
#include "db/TekstPolaczenia.h"

namespace paczki::db {
namespace {

TEST(WineDriverChoice, TheInstalledDriverThatComesFirst) {
  const char* expected = std::getenv("PACZKI_EXPECTED_DRIVER");
  ASSERT_TRUE(expected) << "run through the ctest entry, which names the expected driver";
  ASSERT_FALSE(std::getenv(kUstawienieSterownika));
  if (!*expected) {
    try {
      SterownikSystemu();
      ADD_FAILURE() << "chose a driver";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("Zainstaluj „ODBC Driver 18 for SQL Server”"), std::string::npos)
          << e.what();
    }
    return;
  }
  const Sterownik s = SterownikSystemu();
  EXPECT_EQ(s.nazwa, expected);
  EXPECT_EQ(s.rodzaj, Sterownik::Rodzaj::Microsoft);
  const host::SqlConnectionStringBuilder b(std::string("Data Source=srv;User ID=u;Password=p"));
  EXPECT_EQ(TekstPolaczeniaOdbc(b, s), "Driver={" + s.nazwa + "};Server=srv;UID=u;PWD=p;Encrypt=No;");
}

}  // namespace
}  // namespace paczki::db
