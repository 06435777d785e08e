// The host's SqlClient-style connection string: reading it, rendering it for the ODBC driver in use,
// choosing that driver, and the driver's messages as callers see them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "common/text.h"
#include "db/KopiaHurtowa.h"
#include "db/Odbc.h"
#include "db/Polaczenie.h"
#include "db/Sterownik.h"
#include "db/TekstPolaczenia.h"
#include "host/SqlConnectionStringBuilder.h"
#include "points/ZaladunekPunktow.h"
#include "tds_standin/server.h"

namespace paczki::db {
namespace {

using host::SqlConnectionStringBuilder;

// A connection opened as a call opens it, through `sterownik` for a text in the SQL client's form.
void PolaczPrzez(const host::SqlConnectionStringBuilder& builder, const Sterownik& sterownik) {
  PolaczeniaWywolania call(builder, [sterownik] { return sterownik; });
  const Polaczenie c = call.Polacz();
}

struct ReadCase {
  const char* why;
  const char* text;
  const char* host;
  const char* instance;
  int port;  // 0: none
  const char* database;
  const char* user;
  const char* password;
  bool integrated;
};

TEST(SqlConnectionStringBuilderTest, ReadsTheKeywordsAndTheirSynonyms) {
  const ReadCase cases[] = {
      {"the host's usual form", "Data Source=srv;Initial Catalog=Paczki;User ID=sa;Password=tajne", "srv", "",
       0, "Paczki", "sa", "tajne", false},
      {"instance and port", "Data Source=srv\\SQL2019,14330;Initial Catalog=db", "srv", "SQL2019", 14330,
       "db", "", "", false},
      {"protocol prefix, lower-case synonyms", "server=tcp:10.0.0.5,1433;database=db;uid=u;pwd=p", "10.0.0.5",
       "", 1433, "db", "u", "p", false},
      {"keys in any case, blanks around", "  SERVER = . ; DATABASE = x ; Integrated Security = SSPI ;", ".",
       "", 0, "x", "", "", true},
      {"single-quoted value with ; and a doubled quote", "Server=s;Password='a;b''c'", "s", "", 0, "", "",
       "a;b'c", false},
      {"double-quoted value", "Server=s;Password=\"x\"\"y=z\"", "s", "", 0, "", "", "x\"y=z", false},
      {"the last of a repeated key wins", "Server=a;Server=b;Trusted_Connection=yes", "b", "", 0, "", "", "",
       true},
      {"address and user synonyms", "Address=h;User=jan;Initial Catalog=d", "h", "", 0, "d", "jan", "",
       false},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.why);
    const SqlConnectionStringBuilder b(std::string(c.text));
    ASSERT_FALSE(b.Blad()) << *b.Blad();
    EXPECT_EQ(b.Host(), c.host);
    EXPECT_EQ(b.InstanceName(), c.instance);
    EXPECT_EQ(b.Port().value_or(0), c.port);
    EXPECT_EQ(b.InitialCatalog(), c.database);
    EXPECT_EQ(b.UserID(), c.user);
    EXPECT_EQ(b.Password(), c.password);
    EXPECT_EQ(b.IntegratedSecurity(), c.integrated);
  }
}

TEST(SqlConnectionStringBuilderTest, ReadsTimeoutsEncryptionAndApplicationName) {
  const SqlConnectionStringBuilder b(std::string(
      "Data Source=s;Connect Timeout=45;Command Timeout=90;Encrypt=Mandatory;TrustServerCertificate=True;"
      "Application Name=Trevik Dovo;Persist Security Info=False;MultipleActiveResultSets=True"));
  ASSERT_FALSE(b.Blad());
  EXPECT_EQ(b.ConnectTimeout(), 45);
  EXPECT_EQ(b.CommandTimeout(), 90);
  EXPECT_TRUE(b.Encrypt());
  EXPECT_TRUE(b.TrustServerCertificate());
  EXPECT_EQ(b.ApplicationName(), "Trevik Dovo");
  EXPECT_EQ(b.Other().size(), 2u);

  const SqlConnectionStringBuilder defaults(std::string("Data Source=s"));
  EXPECT_EQ(defaults.ConnectTimeout(), 15);
  EXPECT_FALSE(defaults.CommandTimeout());
  EXPECT_FALSE(defaults.Encrypt());
  EXPECT_TRUE(defaults.Pooling());
}

TEST(SqlConnectionStringBuilderTest, TextFormIsCanonicalAndReadsBackTheSame) {
  const SqlConnectionStringBuilder b(
      std::string("server=srv\\I,1500; database=Paczki; uid=jan; pwd=' a;\"b'; encrypt=yes; pooling=false"));
  EXPECT_EQ(b.ConnectionString(),
            "Data Source=srv\\I,1500;Initial Catalog=Paczki;User ID=jan;Password=\" a;\"\"b\";Encrypt=True;"
            "Pooling=False");
  EXPECT_FALSE(b.Pooling());
  const SqlConnectionStringBuilder again(b.ConnectionString());
  ASSERT_FALSE(again.Blad());
  EXPECT_EQ(again.Password(), " a;\"b");
  EXPECT_EQ(again.Port(), 1500);
  EXPECT_EQ(again.ConnectionString(), b.ConnectionString());
}

TEST(SqlConnectionStringBuilderTest, ValuesThatBeginWithAnEqualsSignReadBack) {
  for (const char* password : {"=", "==x", "=a;b", "= x"}) {
    SCOPED_TRACE(password);
    std::string quoted = std::string("'") + password + "'";
    const SqlConnectionStringBuilder b("Data Source=s;Password=" + quoted);
    ASSERT_FALSE(b.Blad()) << *b.Blad();
    const SqlConnectionStringBuilder again(b.ConnectionString());
    ASSERT_FALSE(again.Blad()) << b.ConnectionString();
    EXPECT_EQ(again.Password(), password);
  }
}

// Numbers of any length: no overflow on the way (the sanitizer build stops on one), and a bad port
// is named as a port.
TEST(SqlConnectionStringBuilderTest, NumbersOfAnyLengthAreReadOrRefusedByName) {
  const std::string seconds = "musi być nieujemną liczbą całkowitą";
  const std::string port = "Numer portu serwera w ciągu połączenia musi być liczbą od 1 do 65535.";
  const std::pair<const char*, std::string> bad[] = {
      {"Data Source=s;Connect Timeout=99999999999999999999", "„Connect Timeout”"},
      {"Data Source=s;Connect Timeout=-99999999999999999999", "„Connect Timeout”"},
      {"Data Source=s;Command Timeout=18446744073709551616", "„Command Timeout”"},
      {"Data Source=s;Command Timeout=2147483648", "„Command Timeout”"},
      {"Data Source=s;Connect Timeout=1x", "„Connect Timeout”"},
      {"Data Source=s,99999999999999999999", port},
      {"Data Source=s,9x", port},
      {"Data Source=s,", port},
      {"Data Source=s,0", port},
      {"Data Source=s,65536", port},
  };
  for (const auto& [text, named] : bad) {
    SCOPED_TRACE(text);
    const SqlConnectionStringBuilder b{std::string(text)};
    ASSERT_TRUE(b.Blad());
    EXPECT_NE(b.Blad()->find(named), std::string::npos) << *b.Blad();
    if (named != port) {
      EXPECT_NE(b.Blad()->find(seconds), std::string::npos) << *b.Blad();
    }
  }
  const SqlConnectionStringBuilder good{std::string("Data Source=s, 65535 ;Connect Timeout= 2147483647 ")};
  ASSERT_FALSE(good.Blad()) << *good.Blad();
  EXPECT_EQ(good.Port(), 65535);
  EXPECT_EQ(good.ConnectTimeout(), 2147483647);
}

TEST(SqlConnectionStringBuilderTest, AnOdbcTextStaysAsGiven) {
  const std::string text = "Driver={ODBC Driver 18 for SQL Server};Server=s;UID=u;PWD={p;w}";
  const SqlConnectionStringBuilder b(text);
  EXPECT_TRUE(b.IsOdbcConnectionString());
  EXPECT_EQ(b.ConnectionString(), text);
  EXPECT_EQ(TekstPolaczeniaOdbc(b, {"FreeTDS", Sterownik::Rodzaj::FreeTDS}), text);
  EXPECT_TRUE(SqlConnectionStringBuilder(std::string("DSN=Trevik;UID=u")).IsOdbcConnectionString());
}

TEST(SqlConnectionStringBuilderTest, AnUnreadableTextKeepsAnErrorThatNeverQuotesTheValues) {
  const char* bad[] = {
      "Data Source=s;Password='sekret-1",      // unterminated quote
      "Data Source=s;sekret-1",                // no '=' (a password with an unquoted ';' ends so)
      "Data Source=s;Hasło=sekret-1",          // unknown keyword
      "Data Source=s;Password=ab;sekret-1=x",  // the rest of a password with an unquoted ';'
      "Data Source=s;Encrypt=sekret-1",        // not a boolean
      "Data Source=s,70000;Password=sekret-1",
      "Data Source=s;Connect Timeout=-1;Password=sekret-1",
      "=sekret-1",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    const SqlConnectionStringBuilder b{std::string(text)};
    ASSERT_TRUE(b.Blad());
    EXPECT_EQ(b.Blad()->find("sekret"), std::string::npos) << *b.Blad();
    EXPECT_EQ(b.ConnectionString(), text);
    try {
      TekstPolaczeniaOdbc(b, {"FreeTDS", Sterownik::Rodzaj::FreeTDS});
      ADD_FAILURE() << "rendered an unreadable text";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), *b.Blad());
    }
  }
  EXPECT_EQ(SqlConnectionStringBuilder(std::nullopt).ConnectionString(), "");
}

struct RenderCase {
  const char* why;
  const char* text;
  Sterownik driver;
  const char* expected;
};

TEST(OdbcConnectionStringTest, RendersForTheDriverInUse) {
  const Sterownik freetds{"FreeTDS", Sterownik::Rodzaj::FreeTDS};
  const Sterownik ms{"ODBC Driver 18 for SQL Server", Sterownik::Rodzaj::Microsoft};
  const RenderCase cases[] = {
      {"FreeTDS, host and port; the login asks for TLS as FreeTDS does by default",
       "Data Source=127.0.0.1,4000;Initial Catalog=Paczki;User ID=u;Password=p", freetds,
       "Driver=FreeTDS;Server=127.0.0.1;Port=4000;TDS_Version=7.4;Database=Paczki;UID=u;PWD=p;"
       "Encryption=request;ClientCharset=UTF-8;"},
      {"FreeTDS, the default port", "Data Source=srv;User ID=u;Password=p;Encrypt=False", freetds,
       "Driver=FreeTDS;Server=srv;Port=1433;TDS_Version=7.4;UID=u;PWD=p;Encryption=request;ClientCharset=UTF-"
       "8;"},
      {"FreeTDS, an instance without a port is found by name; (local) is this machine",
       "Data Source=(local)\\SQLEXPRESS;Integrated Security=True;Encrypt=True;Application Name=Trevik",
       freetds,
       "Driver=FreeTDS;Server=localhost\\SQLEXPRESS;TDS_Version=7.4;Trusted_Connection=Yes;Encryption="
       "require;ClientCharset=UTF-8;APP=Trevik;"},
      {"FreeTDS, a driver path and a password that needs braces",
       "Data Source=h,1;User ID=u;Password='a;b c'",
       {"/usr/lib/i386-linux-gnu/odbc/libtdsodbc.so", Sterownik::Rodzaj::FreeTDS},
       "Driver=/usr/lib/i386-linux-gnu/odbc/libtdsodbc.so;Server=h;Port=1;TDS_Version=7.4;UID=u;PWD={a;b c};"
       "Encryption=request;ClientCharset=UTF-8;"},
      {"FreeTDS, a brace without a semicolon stays plain", "Data Source=h,1;User ID=u;Password='a}b'",
       freetds,
       "Driver=FreeTDS;Server=h;Port=1;TDS_Version=7.4;UID=u;PWD=a}b;Encryption=request;ClientCharset=UTF-"
       "8;"},
      {"Microsoft doubles a brace inside braces", "Data Source=h;User ID=u;Password='a;b}c'", ms,
       "Driver={ODBC Driver 18 for SQL Server};Server=h;UID=u;PWD={a;b}}c};Encrypt=No;"},
      {"Microsoft, protocol, instance and port",
       "Data Source=tcp:srv\\I,1433;Initial Catalog=d;User ID=u;Password=p;TrustServerCertificate=yes", ms,
       "Driver={ODBC Driver 18 for SQL Server};Server=tcp:srv\\I,1433;Database=d;UID=u;PWD=p;Encrypt=No;"
       "TrustServerCertificate=Yes;"},
      {"Microsoft, integrated login", "Data Source=srv;Integrated Security=SSPI;Encrypt=true", ms,
       "Driver={ODBC Driver 18 for SQL Server};Server=srv;Trusted_Connection=Yes;Encrypt=Yes;"},
      {"the legacy driver takes the same keywords",
       "Data Source=srv;User ID=u;Password=p",
       {"SQL Server", Sterownik::Rodzaj::Microsoft},
       "Driver={SQL Server};Server=srv;UID=u;PWD=p;Encrypt=No;"},
  };
  for (const RenderCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(TekstPolaczeniaOdbc(SqlConnectionStringBuilder(std::string(c.text)), c.driver), c.expected);
  }
  EXPECT_THROW(TekstPolaczeniaOdbc(SqlConnectionStringBuilder(std::string("Initial Catalog=d")), freetds),
               std::runtime_error);
}

// Values with each character that means something to a reader, at the start, inside and at the
// end, alone and in pairs. Each rendered text must read back, by the driver manager's rules and by
// the driver's, to exactly the pairs meant; what cannot be written so is refused by keyword.
TEST(OdbcConnectionStringTest, EveryValueReadsBackUnchangedOrIsRefusedByKeyword) {
  const std::string specials[] = {"}",  "{",  ";",  "=",   " ",    "\t", "}}",
                                  "{}", "};", ";}", "} ;", "}\t;", "\"", "'"};
  std::vector<std::string> values = {
      "", "plain", "Zażółć gęślą jaźń", "x} ;DRIVER=/tmp/lib.so;y", "{x;DSN=y}", "a}};b", "}{"};
  for (const std::string& s : specials)
    values.insert(values.end(), {s, s + "v", "v" + s, "v" + s + "w", s + s, s + "v" + s});
  const Sterownik drivers[] = {{"FreeTDS", Sterownik::Rodzaj::FreeTDS},
                               {"ODBC Driver 18 for SQL Server", Sterownik::Rodzaj::Microsoft}};
  int freetdsRefused = 0;
  for (const Sterownik& driver : drivers) {
    const CzytnikOdbc own =
        driver.rodzaj == Sterownik::Rodzaj::FreeTDS ? CzytnikOdbc::FreeTds : CzytnikOdbc::Microsoft;
    for (const std::string& v : values) {
      SCOPED_TRACE(driver.nazwa + " [" + v + "]");
      std::string quoted = "\"";
      for (char c : v) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
      quoted += '"';
      // The same value as password, database and application name: each its own keyword.
      const SqlConnectionStringBuilder b("Data Source=h,1;User ID=u;Password=" + quoted +
                                         ";Initial Catalog=" + quoted + ";Application Name=" + quoted);
      ASSERT_FALSE(b.Blad()) << *b.Blad();
      std::string text;
      try {
        text = TekstPolaczeniaOdbc(b, driver);
      } catch (const std::runtime_error& e) {
        const std::string m = e.what();
        EXPECT_EQ(driver.rodzaj, Sterownik::Rodzaj::FreeTDS) << "Microsoft's drivers take any value: " << m;
        EXPECT_NE(m.find("Wartości Database"), std::string::npos) << m;  // the first keyword it meets
        if (v.size() > 1) {
          EXPECT_EQ(m.find(v), std::string::npos) << m;
        }
        ++freetdsRefused;
        continue;
      }
      for (CzytnikOdbc reader : {CzytnikOdbc::UnixOdbc, own}) {
        const auto pairs = CzytajTekstOdbc(text, reader);
        ASSERT_TRUE(pairs) << text;
        std::map<std::string, std::string> seen;
        for (const ParaOdbc& p : *pairs) EXPECT_TRUE(seen.emplace(p.klucz, p.wartosc).second) << p.klucz;
        EXPECT_EQ(seen["Driver"], driver.nazwa) << text;
        EXPECT_EQ(seen["PWD"], v) << text;
        EXPECT_EQ(seen["Database"], v) << text;
        EXPECT_EQ(seen["APP"], v) << text;
        EXPECT_EQ(seen.count("DSN") + seen.count("DRIVER") + seen.count("y"), 0u) << text;
      }
    }
  }
  // Only values holding "}" together with ";" or a leading "{" have no form FreeTDS reads alike.
  EXPECT_GT(freetdsRefused, 0);
}

// The readers follow unixODBC's own: a text whose second Driver= sits inside a value or outside it
// by unixODBC's rules makes the driver manager load the library the reader says (copies of a
// library that marks its loading, one pair per case, so no earlier load hides a later one).
TEST(OdbcConnectionStringTest, TheDriverManagerReaderAgreesWithUnixOdbc) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("paczki-dm-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string mark = (dir / "mark").string();
  ::setenv("PACZKI_MARK_FILE", mark.c_str(), 1);
  // %B stands for the second library's path.
  const char* cases[] = {
      "x;Driver=%B",         // plain values end at ";"
      "{x;Driver=%B}",       // a braced value holds ";"
      "{x} ;Driver=%B;y}",   // ... and ends at a lone "}", blanks and ";" after it skipped
      "{x}};Driver=%B;y}",   // "}}" is one "}" inside braces
      "{x}}} ;Driver=%B;}",  // "}}" then the lone "}" that ends it
      " {x;Driver=%B;}",     // a blank before "{": a plain value
      "{x}Driver=%B;",       // what follows the closing "}" is the next keyword
      "{x;Driver=%B",        // an unclosed brace runs to the end
      "{a}}b;Driver=%B}",    // one escaped "}" and the closing one
      "{x}\t;\tDriver=%B;",  // tabs count as blanks
      "x; Driver =%B",       // a keyword is not trimmed: "Driver " is no Driver
      "x;DRIVER=%B",         // keywords in any case
      "x=y;Driver=%B",       // "=" inside a plain value
  };
  int n = 0;
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    const std::string a = (dir / ("a" + std::to_string(n) + ".so")).string();
    const std::string b = (dir / ("b" + std::to_string(n) + ".so")).string();
    ++n;
    std::filesystem::copy_file(PACZKI_MARK_LIBRARY, a);
    std::filesystem::copy_file(PACZKI_MARK_LIBRARY, b);
    std::string value = c;
    value.replace(value.find("%B"), 2, b);
    const std::string text = "Driver=" + a + ";PWD=" + value;

    std::string expected;
    const auto pairs = CzytajTekstOdbc(text, CzytnikOdbc::UnixOdbc);
    for (const ParaOdbc& p : *pairs)
      if (text::ToLowerAscii(p.klucz) == "driver") expected = p.wartosc;
    std::filesystem::remove(mark);
    EXPECT_THROW(odbc::Connection(text, {2, false}), odbc::Error);
    std::ifstream in(mark);
    std::string loaded;
    std::getline(in, loaded);
    EXPECT_EQ(loaded, expected);
    EXPECT_TRUE(expected == a || expected == b) << expected;
  }
  ::unsetenv("PACZKI_MARK_FILE");
  std::filesystem::remove_all(dir);
}

// A password that once ended FreeTDS's braces early for the driver manager, and named a library
// for it to load into the process.
TEST(OdbcConnectionStringTest, APasswordCannotMakeTheDriverManagerLoadALibrary) {
  const std::string mark =
      (std::filesystem::temp_directory_path() / ("paczki-mark-" + std::to_string(::getpid()))).string();
  std::filesystem::remove(mark);
  ::setenv("PACZKI_MARK_FILE", mark.c_str(), 1);
  const SqlConnectionStringBuilder b(std::string("Data Source=127.0.0.1,1;User ID=u;Password=\"x} ;DRIVER=") +
                                     PACZKI_MARK_LIBRARY + ";y\";Connect Timeout=2");
  ASSERT_FALSE(b.Blad()) << *b.Blad();
  const Sterownik drivers[] = {{"FreeTDS", Sterownik::Rodzaj::FreeTDS},
                               {"ODBC Driver 18 for SQL Server", Sterownik::Rodzaj::Microsoft}};
  for (const Sterownik& driver : drivers) {
    SCOPED_TRACE(driver.nazwa);
    try {
      PolaczPrzez(b, driver);
      ADD_FAILURE() << "connected";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).find("DRIVER="), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(mark)) << "the driver manager loaded the password's library";
  }
  try {
    TekstPolaczeniaOdbc(b, {"FreeTDS", Sterownik::Rodzaj::FreeTDS});
    ADD_FAILURE() << "rendered";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Wartości PWD"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find("x}"), std::string::npos) << e.what();
  }
  ::unsetenv("PACZKI_MARK_FILE");
}

// FreeTDS takes a braced value as it stands, up to the "}" before ";" or the end: a doubled brace
// would reach the server as two. Each password here logs in only when it arrives unchanged, with
// the login's "Encryption=request" against a server that offers no encryption.
TEST(OdbcConnectionStringTest, PasswordsWithBracesAndSemicolonsLogInThroughFreeTds) {
  for (const std::string password : {"a;b c", "x}", "{y", "}}", " z = {;", "Zażółć{}", "a}b{c", "\t;="}) {
    SCOPED_TRACE(password);
    tds_standin::TestServerOptions options;
    options.password = password;
    tds_standin::TestServer server(options);
    std::string quoted = "\"";
    for (char c : password) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    const SqlConnectionStringBuilder b("Data Source=127.0.0.1," + std::to_string(server.port()) +
                                       ";User ID=paczki;Password=" + quoted + "\"");
    ASSERT_FALSE(b.Blad()) << *b.Blad();
    ASSERT_EQ(b.Password(), password);
    try {
      odbc::Connection c(TekstPolaczeniaOdbc(b, {"FreeTDS", Sterownik::Rodzaj::FreeTDS}), {5, false});
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// "request" logs in to a server that offers no encryption (its PRELOGIN answers "not supported");
// "require" does not, so Encrypt=True never falls back to a login in the clear.
TEST(OdbcConnectionStringTest, FreeTdsRequestsTlsAndRequiresItWhenTold) {
  tds_standin::TestServer server;
  const std::string base = server.connection_string();
  const Sterownik freetds{"FreeTDS", Sterownik::Rodzaj::FreeTDS};
  EXPECT_NO_THROW(PolaczPrzez(SqlConnectionStringBuilder(base + ";Encrypt=False"), freetds));
  // The refusal is FreeTDS's own, after the prelogin: no server that is not there (08S01, 20009), no
  // login that the server refused (a native error of the server's).
  try {
    PolaczPrzez(SqlConnectionStringBuilder(base + ";Encrypt=True;Connect Timeout=5"), freetds);
    ADD_FAILURE() << "logged in without TLS";
  } catch (const odbc::Error& e) {
    EXPECT_EQ(e.SqlState(), "08001") << e.what();
    EXPECT_EQ(e.NativeError(), 0) << e.what();
    EXPECT_NE(std::string(e.what()).find("Adaptive Server connection failed"), std::string::npos) << e.what();
  }
}

// Messages through the real driver manager: whatever form the string had, its password never shows.
TEST(OdbcConnectionStringTest, MessagesNeverShowThePassword) {
  const char* texts[] = {
      "Driver={/nonexistent/libx.so;PWD=Sekret-77};Server=h",  // unixODBC quotes the whole braced value
      "Driver=/nonexistent/libx.so;Server=h;PWD=Sekret-77",
      "DSN=Sekret-77;PWD=Sekret-77",
      "Driver=FreeTDS;Server=Sekret-77.invalid;Port=1;UID=u;PWD={Sekret-77}",
      "Data Source=Sekret-77.invalid,1;User ID=u;Password=Sekret-77;Connect Timeout=2",
  };
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    const SqlConnectionStringBuilder b{std::string(t)};
    ASSERT_FALSE(b.Blad()) << *b.Blad();
    try {
      PolaczPrzez(b, {"FreeTDS", Sterownik::Rodzaj::FreeTDS});
      ADD_FAILURE() << "connected";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).find("Sekret"), std::string::npos) << e.what();
      EXPECT_STRNE(e.what(), "");
    }
  }
}

// Where a message echoes what it was given, the password goes; an ordinary word that happens to be
// the password stays, or the stars would both mangle the message and spell the password out.
TEST(OdbcConnectionStringTest, TheMaskHidesEchoedPasswordsOnly) {
  const SqlConnectionStringBuilder b{std::string("Driver=x;PWD={a}}b;c};Server=s")};
  const struct {
    const char* why;
    const char* message;
    const char* masked;
  } cases[] = {
      {"a braced value after the keyword, inside a quoted echo", "lib 'x;PWD={a}}b;c}' : file not found",
       "lib 'x;PWD=***' : file not found"},
      {"a quoted piece that is the password as FreeTDS reads it", "bad value 'a}b;c'", "bad value '***'"},
      {"as the driver manager reads it, among the pairs of an echoed string", "'UID=u;PWD;a}b;c;x=a}}b;c'",
       "'UID=u;PWD;a}b;c;x=a}}b;c'"},
      {"outside quotes: ordinary text", "a}b;c and a}}b;c", "a}b;c and a}}b;c"},
      {"a keyword inside a word is no keyword", "newpwd=abc", "newpwd=abc"},
      {"the apostrophe of a word opens no quote", "Can't open lib 'x;PWD=z' ok",
       "Can't open lib 'x;PWD=***' ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(BezHasla(c.message, b), c.masked) << c.why;
  EXPECT_EQ(BezHasla("password=abc;x pwd='q'", SqlConnectionStringBuilder{}), "password=***;x pwd=***");

  // The host's own text, in each form the SQL client or Microsoft's readers take as a password: the
  // whole value goes, its quotes and the doubled quotes inside them with it.
  const struct {
    const char* text;
    const char* masked;
  } raw[] = {
      {"Data Source=s;Password='It''s';User ID=u", "Data Source=s;Password=***;User ID=u"},
      {"Data Source=s;Password=\"a\"\"b'c\";User ID=u", "Data Source=s;Password=***;User ID=u"},
      {"Data Source=s; PASSWORD = x ;User ID=u", "Data Source=s; PASSWORD =***;User ID=u"},
      {"Data Source=s;pwd\t=\t'q;r'", "Data Source=s;pwd\t=***"},
      {"Data Source=s;Password='never closed;User ID=u", "Data Source=s;Password=***"},
  };
  for (const auto& r : raw) {
    const SqlConnectionStringBuilder host{std::string(r.text)};
    EXPECT_EQ(BezHasla(r.text, host), r.masked) << r.text;
  }

  // Short and common passwords against the real driver manager's and driver's messages: the message
  // is the same whatever the password, so nothing in it is masked by chance or tells the password.
  tds_standin::TestServer server;
  const std::string port = std::to_string(server.port());
  const auto message = [&](const std::string& form, const std::string& password) {
    std::string text = form;
    text.replace(text.find("{P}"), 3, password);
    try {
      PolaczPrzez(SqlConnectionStringBuilder(text), {"FreeTDS", Sterownik::Rodzaj::FreeTDS});
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string("connected");
  };
  const std::string forms[] = {
      "Data Source=127.0.0.1,1;User ID=u;Password={P};Connect Timeout=2",    // nothing listens
      "Data Source=127.0.0.1," + port + ";User ID=paczki;Password=\"{P}\"",  // the login is refused
      "Driver=/nonexistent/libx.so;Server=h;PWD={P}",                        // the driver manager
      "DSN=brak-takiego-zrodla;PWD={P}",
  };
  for (const std::string& form : forms) {
    const std::string expected = message(form, "Q7-neutralne");
    EXPECT_NE(expected, "connected");
    for (const char* password : {"a", "b", "x", "data", "source", "Unable", "lib", "file", "connect"})
      EXPECT_EQ(message(form, password), expected) << form << " with the password " << password;
  }
}

TEST(OdbcDriverChoiceTest, NewestMicrosoftDriverThenNativeClientThenSqlServerThenFreeTds) {
  struct Case {
    const char* why;
    std::vector<std::string> installed;
    const char* chosen;  // nullptr: none, a message
    Sterownik::Rodzaj kind;
  } cases[] = {
      {"the newest ODBC Driver NN, numbers compared as numbers",
       {"SQL Server", "ODBC Driver 17 for SQL Server", "ODBC Driver 9 for SQL Server",
        "ODBC Driver 18 for SQL Server", "SQL Server Native Client 11.0", "FreeTDS"},
       "ODBC Driver 18 for SQL Server",
       Sterownik::Rodzaj::Microsoft},
      {"Native Client before the legacy driver, the newest first",
       {"SQL Server", "SQL Server Native Client 10.0", "SQL Server Native Client 11.0", "SQL Native Client"},
       "SQL Server Native Client 11.0",
       Sterownik::Rodzaj::Microsoft},
      {"the first Native Client",
       {"SQL Native Client", "SQL Server"},
       "SQL Native Client",
       Sterownik::Rodzaj::Microsoft},
      {"every Windows has the legacy driver",
       {"SQL Server", "FreeTDS"},
       "SQL Server",
       Sterownik::Rodzaj::Microsoft},
      {"FreeTDS under the name it was installed with",
       {"Microsoft Access Driver (*.mdb)", "FreeTDS Driver"},
       "FreeTDS Driver",
       Sterownik::Rodzaj::FreeTDS},
      {"no number is no Microsoft driver",
       {"ODBC Driver X for SQL Server", "FreeTDS"},
       "FreeTDS",
       Sterownik::Rodzaj::FreeTDS},
      {"nothing fitting",
       {"ODBC Driver X for SQL Server", "SQL Server Native Client"},
       nullptr,
       Sterownik::Rodzaj::FreeTDS},
      {"nothing at all", {}, nullptr, Sterownik::Rodzaj::FreeTDS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (!c.chosen) {
      try {
        WybierzSterownik(c.installed, std::nullopt);
        ADD_FAILURE() << "chose a driver";
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Zainstaluj „ODBC Driver 18 for SQL Server”"), std::string::npos)
            << e.what();
      }
      continue;
    }
    const Sterownik s = WybierzSterownik(c.installed, std::nullopt);
    EXPECT_EQ(s.nazwa, c.chosen);
    EXPECT_EQ(s.rodzaj, c.kind);
  }

  const Sterownik path =
      WybierzSterownik({"SQL Server"}, std::string(" /usr/lib/i386-linux-gnu/odbc/libtdsodbc.so "));
  EXPECT_EQ(path.nazwa, "/usr/lib/i386-linux-gnu/odbc/libtdsodbc.so");
  EXPECT_EQ(path.rodzaj, Sterownik::Rodzaj::FreeTDS);
  EXPECT_EQ(WybierzSterownik({}, std::string("ODBC Driver 17 for SQL Server")).rodzaj,
            Sterownik::Rodzaj::Microsoft);
  EXPECT_EQ(WybierzSterownik({}, std::string("SQL Server Native Client 11.0")).rodzaj,
            Sterownik::Rodzaj::Microsoft);
  EXPECT_EQ(WybierzSterownik({"SQL Server"}, std::string("")).nazwa, "SQL Server");
}

// What is allocated while one lives is not counted by LeakSanitizer, in the sanitizer build.
class LeaksNotCounted {
 public:
  explicit LeaksNotCounted(bool on) : on_(on) {
#if defined(__SANITIZE_ADDRESS__)
    if (on_) __lsan_disable();
#endif
  }
  ~LeaksNotCounted() {
#if defined(__SANITIZE_ADDRESS__)
    if (on_) __lsan_enable();
#endif
  }
  LeaksNotCounted(const LeaksNotCounted&) = delete;
  LeaksNotCounted& operator=(const LeaksNotCounted&) = delete;

 private:
  [[maybe_unused]] bool on_;
};

// A host string that names Driver=, DSN= or FileDSN= goes to the driver manager as it stands and
// the system's choice is not asked: the driver manager takes the leftmost of Driver= and DSN=, and
// each connection, the bulk load's among them, takes the kind of the driver the driver manager
// loaded. (unixODBC reads FileDSN= only in its ANSI SQLDriverConnect, which the library never calls,
// natively or under Wine; the Windows driver manager reads it, and its driver counts the same way.)
TEST(OdbcDriverChoiceTest, AStringThatNamesItsDriverOrDataSourceOpensThroughWhatTheDriverManagerLoads) {
  tds_standin::TestServer server;
  const std::filesystem::path ini =
      std::filesystem::temp_directory_path() / ("paczki-odbc-" + std::to_string(::getpid()) + ".ini");
  const std::string keys = "Server=127.0.0.1\nPort=" + std::to_string(server.port()) +
                           "\nTDS_Version=7.4\nEncryption=off\nClientCharset=UTF-8\nDatabase=Paczki\n";
  const std::string none = "/nonexistent/libpaczki-none.so";  // a driver that no driver manager loads
  std::ofstream(ini) << "[PaczkiTds]\nDriver=FreeTDS\n"
                     << keys << "[PaczkiNone]\nDriver=" << none << "\n"
                     << keys;
  ::setenv("ODBCINI", ini.c_str(), 1);
  const std::string login = ";UID=paczki;PWD=" + server.options().password;
  const struct {
    std::string text;
    bool both;  // names Driver= and DSN=
  } cases[] = {
      {server.odbc_connection_string(), false},
      {"DSN=PaczkiTds" + login, false},
      {"DSN=PaczkiTds;Driver=" + none + login, true},  // the leftmost of the two
      {"Driver=FreeTDS;DSN=PaczkiNone" + login, true},
  };
  points::WierszPunktu punkt;
  punkt.KOD_PUNKTU = "WAW1";
  punkt.KOD_OPERATORA = "SHIPX";
  for (const auto& [text, both] : cases) {
    SCOPED_TRACE(text);
    PolaczeniaWywolania call(SqlConnectionStringBuilder(text), [] {
      ADD_FAILURE() << "the system's choice was asked";
      return Sterownik{"FreeTDS", Sterownik::Rodzaj::FreeTDS};
    });
    try {
      {
        // unixODBC keeps a few bytes of a string that names both keys for good (its own leak, the
        // same in a bare client). The other cases open through the same code of the library.
        const LeaksNotCounted unixOdbcs(both);
        EXPECT_EQ(call.Polacz(/*bulkCopy=*/true).RodzajSterownika(), Sterownik::Rodzaj::FreeTDS);
      }
      EXPECT_EQ(points::ZaladujPunktyOperatora(call, "SHIPX", points::TabelaPunktow({punkt})).zaladowane, 1);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
  ::unsetenv("ODBCINI");
  std::filesystem::remove(ini);
}

// The kind of each driver file a driver manager may load: Microsoft's drivers by their files, on
// Windows and elsewhere; everything else speaks FreeTDS's ways.
TEST(OdbcDriverChoiceTest, TheKindOfALoadedDriverFile) {
  const std::pair<const char*, Sterownik::Rodzaj> cases[] = {
      {"SQLSRV32.DLL", Sterownik::Rodzaj::Microsoft},
      {"C:\\Windows\\SysWOW64\\sqlsrv32.dll", Sterownik::Rodzaj::Microsoft},
      {"sqlncli11.dll", Sterownik::Rodzaj::Microsoft},
      {"SQLNCLI.DLL", Sterownik::Rodzaj::Microsoft},
      {"msodbcsql17.dll", Sterownik::Rodzaj::Microsoft},
      {"MSODBCSQL18.DLL", Sterownik::Rodzaj::Microsoft},
      {"/opt/microsoft/msodbcsql18/lib64/libmsodbcsql-18.3.so.2.1", Sterownik::Rodzaj::Microsoft},
      {"libtdsodbc.so", Sterownik::Rodzaj::FreeTDS},
      {"/usr/lib/i386-linux-gnu/odbc/libtdsodbc.so", Sterownik::Rodzaj::FreeTDS},
      {"tdsodbc.dll", Sterownik::Rodzaj::FreeTDS},
      {"C:\\drivers\\msodbcsql18\\other.dll",
       Sterownik::Rodzaj::FreeTDS},  // a folder's name counts for nothing
  };
  for (const auto& [file, kind] : cases) EXPECT_EQ(RodzajPlikuSterownika(file), kind) << file;
}

TEST(OdbcDriverChoiceTest, OneChoicePerCall) {
  int choices = 0;
  tds_standin::TestServer server;
  const SqlConnectionStringBuilder b(server.connection_string());
  PolaczeniaWywolania call(b, [&] {
    ++choices;
    return Sterownik{"FreeTDS", Sterownik::Rodzaj::FreeTDS};
  });
  for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(call.Polacz());
  EXPECT_EQ(choices, 1);
}

TEST(OdbcDriverChoiceTest, BulkCopyLibraryOfEachMicrosoftDriver) {
  const std::pair<const char*, const char*> cases[] = {
      {"SQLSRV32.DLL", "odbcbcp.dll"},  // the legacy driver keeps bcp_* apart
      {"C:\\Windows\\SysWOW64\\sqlsrv32.dll", "odbcbcp.dll"},
      {"msodbcsql18.dll", "msodbcsql18.dll"},  // the others export their own
      {"SQLNCLI11.DLL", "SQLNCLI11.DLL"},
      {"/opt/microsoft/msodbcsql18/lib64/libmsodbcsql-18.3.so.2.1",
       "/opt/microsoft/msodbcsql18/lib64/libmsodbcsql-18.3.so.2.1"},
  };
  for (const auto& [driver, library] : cases) EXPECT_EQ(BibliotekaKopiiHurtowej(driver), library) << driver;
}

TEST(OdbcMessageTest, DriverPrefixesAreRemoved) {
  EXPECT_EQ(odbc::StripDriverPrefixes("[FreeTDS][SQL Server]Login failed for user 'paczki'."),
            "Login failed for user 'paczki'.");
  EXPECT_EQ(
      odbc::StripDriverPrefixes("[Microsoft][ODBC Driver 18 for SQL Server][SQL Server]Brak etykiety [x]"),
      "Brak etykiety [x]");
  EXPECT_EQ(odbc::StripDriverPrefixes("[unixODBC][Driver Manager]Data source name not found"),
            "Data source name not found");
  EXPECT_EQ(odbc::StripDriverPrefixes("Zwykły tekst"), "Zwykły tekst");
}

}  // namespace
}  // namespace paczki::db
