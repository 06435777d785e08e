// The host's SqlClient-style connection string: reading it, rendering it for the ODBC driver in use,
// choosing that driver, and the driver's messages as callers see them.
#include <gtest/gtest.h>

#include "db/KopiaHurtowa.h"
#include "db/Odbc.h"
#include "db/Sterownik.h"
#include "host/SqlConnectionStringBuilder.h"
#include "tds_standin/server.h"

namespace paczki::db {
namespace {

using host::SqlConnectionStringBuilder;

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
}

TEST(SqlConnectionStringBuilderTest, TextFormIsCanonicalAndReadsBackTheSame) {
  const SqlConnectionStringBuilder b(
      std::string("server=srv\\I,1500; database=Paczki; uid=jan; pwd=' a;\"b'; encrypt=yes; pooling=false"));
  EXPECT_EQ(b.ConnectionString(),
            "Data Source=srv\\I,1500;Initial Catalog=Paczki;User ID=jan;Password=\" a;\"\"b\";Encrypt=True;"
            "Pooling=false");
  const SqlConnectionStringBuilder again(b.ConnectionString());
  ASSERT_FALSE(again.Blad());
  EXPECT_EQ(again.Password(), " a;\"b");
  EXPECT_EQ(again.Port(), 1500);
  EXPECT_EQ(again.ConnectionString(), b.ConnectionString());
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
      {"FreeTDS, host and port", "Data Source=127.0.0.1,4000;Initial Catalog=Paczki;User ID=u;Password=p",
       freetds,
       "Driver=FreeTDS;Server=127.0.0.1;Port=4000;TDS_Version=7.4;Database=Paczki;UID=u;PWD=p;Encryption=off;"
       "ClientCharset=UTF-8;"},
      {"FreeTDS, the default port", "Data Source=srv;User ID=u;Password=p", freetds,
       "Driver=FreeTDS;Server=srv;Port=1433;TDS_Version=7.4;UID=u;PWD=p;Encryption=off;ClientCharset=UTF-8;"},
      {"FreeTDS, an instance without a port is found by name; (local) is this machine",
       "Data Source=(local)\\SQLEXPRESS;Integrated Security=True;Encrypt=True;Application Name=Trevik",
       freetds,
       "Driver=FreeTDS;Server=localhost\\SQLEXPRESS;TDS_Version=7.4;Trusted_Connection=Yes;Encryption="
       "require;"
       "ClientCharset=UTF-8;APP=Trevik;"},
      {"FreeTDS, a driver path and a password that needs braces",
       "Data Source=h,1;User ID=u;Password='a;b}c'",
       {"/usr/lib/i386-linux-gnu/odbc/libtdsodbc.so", Sterownik::Rodzaj::FreeTDS},
       "Driver=/usr/lib/i386-linux-gnu/odbc/libtdsodbc.so;Server=h;Port=1;TDS_Version=7.4;UID=u;PWD={a;b}c};"
       "Encryption=off;ClientCharset=UTF-8;"},
      {"Microsoft doubles a brace inside braces", "Data Source=h;User ID=u;Password='a;b}c'", ms,
       "Driver={ODBC Driver 18 for SQL Server};Server=h;UID=u;PWD={a;b}}c};Encrypt=No;"},
      {"Microsoft, protocol, instance and port",
       "Data Source=tcp:srv\\I,1433;Initial Catalog=d;User ID=u;Password=p;TrustServerCertificate=yes", ms,
       "Driver={ODBC Driver 18 for SQL Server};Server=tcp:srv\\I,1433;Database=d;UID=u;PWD=p;Encrypt=No;"
       "TrustServerCertificate=Yes;"},
      {"Microsoft, integrated login", "Data Source=srv;Integrated Security=SSPI;Encrypt=true", ms,
       "Driver={ODBC Driver 18 for SQL Server};Server=srv;Trusted_Connection=Yes;Encrypt=Yes;"},
  };
  for (const RenderCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(TekstPolaczeniaOdbc(SqlConnectionStringBuilder(std::string(c.text)), c.driver), c.expected);
  }
  EXPECT_THROW(TekstPolaczeniaOdbc(SqlConnectionStringBuilder(std::string("Initial Catalog=d")), freetds),
               std::runtime_error);
}

// FreeTDS takes a braced value as it stands, up to the "}" before ";" or the end: a doubled brace
// would reach the server as two. Each password here logs in only when it arrives unchanged.
TEST(OdbcConnectionStringTest, PasswordsWithBracesAndSemicolonsLogInThroughFreeTds) {
  for (const std::string password : {"a;b}c", "x}", "{y}", "}}", " z = {;", "Zażółć{}"}) {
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
  // What FreeTDS cannot be given is refused without quoting the value.
  try {
    TekstPolaczeniaOdbc(SqlConnectionStringBuilder(std::string("Data Source=h;Password='ta};jne'")),
                        {"FreeTDS", Sterownik::Rodzaj::FreeTDS});
    ADD_FAILURE() << "rendered a value FreeTDS cannot read";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).find("ta}"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("PWD"), std::string::npos) << e.what();
  }
}

TEST(OdbcDriverChoiceTest, NewestMicrosoftDriverElseFreeTdsAndTheSettingOverrides) {
  const std::vector<std::string> windows = {"SQL Server", "ODBC Driver 17 for SQL Server",
                                            "ODBC Driver 9 for SQL Server", "ODBC Driver 18 for SQL Server",
                                            "Microsoft Access Driver (*.mdb)"};
  EXPECT_EQ(WybierzSterownik(windows, std::nullopt).nazwa, "ODBC Driver 18 for SQL Server");
  EXPECT_EQ(WybierzSterownik(windows, std::nullopt).rodzaj, Sterownik::Rodzaj::Microsoft);
  // The old "SQL Server" driver lacks varchar(max) outputs; FreeTDS is the fallback.
  EXPECT_EQ(WybierzSterownik({"SQL Server"}, std::nullopt).nazwa, "FreeTDS");
  EXPECT_EQ(WybierzSterownik({}, std::nullopt).nazwa, "FreeTDS");
  EXPECT_EQ(WybierzSterownik({"ODBC Driver X for SQL Server"}, std::nullopt).nazwa, "FreeTDS");

  const Sterownik path =
      WybierzSterownik(windows, std::string(" /usr/lib/i386-linux-gnu/odbc/libtdsodbc.so "));
  EXPECT_EQ(path.nazwa, "/usr/lib/i386-linux-gnu/odbc/libtdsodbc.so");
  EXPECT_EQ(path.rodzaj, Sterownik::Rodzaj::FreeTDS);
  EXPECT_EQ(WybierzSterownik({}, std::string("ODBC Driver 17 for SQL Server")).rodzaj,
            Sterownik::Rodzaj::Microsoft);
  EXPECT_EQ(WybierzSterownik(windows, std::string("")).nazwa, "ODBC Driver 18 for SQL Server");
}

TEST(OdbcDriverChoiceTest, BulkCopyInterfaceFollowsTheDriverLibrary) {
  EXPECT_TRUE(bcp::JestSterownikiemMicrosoft("msodbcsql18.dll"));
  EXPECT_TRUE(bcp::JestSterownikiemMicrosoft("/opt/microsoft/msodbcsql18/lib64/libmsodbcsql-18.3.so.2.1"));
  EXPECT_TRUE(bcp::JestSterownikiemMicrosoft("SQLNCLI11.DLL"));
  EXPECT_FALSE(bcp::JestSterownikiemMicrosoft("libtdsodbc.so"));
  EXPECT_FALSE(bcp::JestSterownikiemMicrosoft("/usr/lib/i386-linux-gnu/odbc/libtdsodbc.so"));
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
