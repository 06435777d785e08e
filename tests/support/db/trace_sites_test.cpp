// The database's failures in the trace, in both builds (natively through unixODBC + FreeTDS, in the
// DLL's code through Wine's odbc32): each leaves the server's or the driver's own words, and the
// server's error number, in the trace's log file, where the host's design drops them or shows only
// the text; a refresh's failures that its result drops; a login never shows its password, nor the
// ShipX address its token.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "db/Polaczenie.h"
#include "db_fixture.h"
#include "points/SynchronizacjaPunktow.h"
#include "points/ZaladunekPunktow.h"
#include "tests/support/trace_capture.h"

namespace paczki::db::testing {
namespace {

using testing_support::TraceOf;

// The C runtime's environment, which the library's getenv reads in both builds.
void SetVariable(const char* name, const char* value) {
#if defined(_WIN32)
  _putenv_s(name, value ? value : "");
#else
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
#endif
}

points::WierszPunktu Punkt(const std::string& kod) {
  points::WierszPunktu w;
  w.ID_PACZKOMATU = 1;
  w.KOD_PUNKTU = kod;
  w.ULICA = "Świętokrzyska";
  w.MIEJSCOWOSC = "Łódź";
  w.KOD_OPERATORA = "SHIPX";
  return w;
}

TEST_F(GatewayTest, EachDatabaseFailureLeavesTheServersWordsInTheTrace) {
  const auto load = [this](const std::vector<points::WierszPunktu>& rows) {
    try {
      points::ZaladujPunktyOperatora(gateway_->Polaczenia(), "SHIPX", points::TabelaPunktow(rows));
    } catch (const std::exception&) {
    }
  };
  const struct {
    const char* why;
    std::function<void()> run;
    std::vector<std::string> reason;  // each must be in the trace
  } cases[] = {
      {"the database unreachable",
       [this] {
         std::string error;
         Unreachable().PobierzProtokolOdbioru(error);
       },
       {"ERROR login to server \"127.0.0.1,1\", database \"Paczki\", user \"paczki\" failed after ",
        ", SQLDriverConnectW: Unable to connect",
        "ERROR procedure AUK_PobierzProtokolOdbioru failed after "}},
      {"a login with its time",
       [this] { gateway_->SprawdzTrybTestowy(); },
       {"INFO  login to server \"127.0.0.1,", "\", database \"Paczki\", user \"paczki\" through ",
        "INFO  the ShipX test-mode flag took "}},
      {"a procedure failing with its number, a failure the host's design drops",
       [this] {
         server_.fail("AUK_PobierzEtykiete", 50001, "Etykieta paczki 5 jest niedostępna");
         std::optional<Bytes> label;
         std::string format;
         gateway_->PobierzEtykiete(5, label, format);
       },
       {"ERROR procedure AUK_PobierzEtykiete for parcel 5 failed after ", "error 50001",
        "Etykieta paczki 5 jest niedostępna (the host's design drops it: the caller gets its fallback "
        "value)"}},
      {"a bulk load refused",
       [&] {
         server_.fail("AUK_PACZKOMATY", 4815,
                      "Received an invalid column length from the bcp client for colid 4.");
         load({Punkt("WAW1")});
       },
       {"ERROR the delete and bulk load of SHIPX's points into dbo.AUK_PACZKOMATY failed after ",
        "error 4815", "Received an invalid column length from the bcp client for colid 4."}},
      {"the bulk load's rows and time, a row left out with its code",
       [&] {
         load({Punkt("WAW1"), Punkt(std::string(21, 'K'))});
       },
       {"WARN  SHIPX row 1 (\"" + std::string(21, 'K') +
            "\") left out of the load: Tekst kolumny KOD_PUNKTU ma 21 znaków, a kolumna mieści 20.",
        "INFO  bulk load of SHIPX's points into dbo.AUK_PACZKOMATY: 1 rows sent, 1 loaded as the server "
        "reports"}},
      {"a refresh: the service unreachable at an address with a token, a carrier whose text the next "
       "carrier's overwrites, a point left out with its code",
       [this] {
         const std::string code = "APKLONGCODE123456789X";
         server_.set_operator("SHIPX", 0);
         server_.set_apaczka_points("INPOST", "to nie jest JSON");
         server_.set_apaczka_points(
             "DPD", R"({"response":{"points":{")" + code +
                        R"(":{"type":"PUDO","name":"x","address":{"street":"Polna","house_number":"5",)"
                        R"("postal_code":"00-950","city":"W"},"foreign_address_id":")" +
                        code + R"("}}}})");
         SetVariable("PACZKI_SHIPX_URL", "http://klient:Tq9xZk2w@127.0.0.1:1");
         points::SynchronizujPunktyOdbioru(*context_);
         SetVariable("PACZKI_SHIPX_URL", nullptr);
         server_.set_apaczka_points("INPOST", std::nullopt);
         server_.set_apaczka_points("DPD", std::nullopt);
       },
       {"ERROR GET http://***@127.0.0.1:1/v1/points?page=1&per_page=500 ended after ",
        ": no connection: ", "ERROR CallApi failed, nothing loaded: ",
        "WARN  refresh: apaczka carrier INPOST failed (the next carrier's import overwrites its text): ",
        "WARN  APACZKA row 0 (\"APKLONGCODE123456789X\") left out of the load: Tekst kolumny KOD_PUNKTU ma "
        "21 "
        "znaków, a kolumna mieści 20."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    server_.clear_faults();
    const std::string trace = TraceOf(c.run);
    for (const std::string& reason : c.reason)
      EXPECT_NE(trace.find(reason), std::string::npos) << reason << "\n" << trace;
    EXPECT_EQ(trace.find("Test-haslo-1"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("Tq9xZk2w"), std::string::npos) << trace;
  }
}

}  // namespace
}  // namespace paczki::db::testing
