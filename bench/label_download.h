#pragma once
// The label download of the benchmarks, natively and under Wine: one download of a 200-parcel
// selection through the export (its two questions answered by the scripted desktop), and the floor
// it is measured against: the same database calls and file writes by a client that keeps one
// connection open.
#include <chrono>
#include <optional>
#include <string>

#include "db/Odbc.h"
#include "db/Polaczenie.h"
#include "documents/PlikiEtykiet.h"
#include "exports/ExportedFunc.h"
#include "host/scripted/script.h"

namespace paczki::bench {

inline constexpr int kIdFirmy = 3, kIdUzytkownika = 7, kIdObiektu = 11, kParcels = 200;

using Clock = std::chrono::steady_clock;

template <typename F>
double Seconds(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The export as the host calls it: yes to the group question, no to opening the folder.
inline std::string DownloadThroughExport(const std::string& connectionString) {
  host::scripted::Reset();
  host::scripted::QueueYes();
  host::scripted::QueueNo();
  return exports::ExportedFunc::PaczkiPobierzEtykiete(connectionString, std::to_string(kIdFirmy),
                                                      std::to_string(kIdUzytkownika),
                                                      std::to_string(kIdObiektu), "5", "0");
}

// The download's calls (the label folder setting, the selection, each parcel's label) and its
// file writes, on one connection opened once.
inline void SameCallsOnOneConnection(const std::string& connectionString, const std::string& folder) {
  using db::odbc::Param;
  db::PolaczeniaWywolania connections(connectionString);
  const db::Polaczenie c = connections.Polacz();
  db::odbc::Scalar(
      *c, db::kCzasPolecenia,
      "select isnull(dbo.AP_Func_PobierzParamKonf('u',@id_uzytkownika, @kod_parametru ,@id_firmy),'')",
      {Param::Int("@id_uzytkownika", kIdUzytkownika), Param::VarChar("@kod_parametru", 20, "PdfKatalog"),
       Param::Int("@id_firmy", kIdFirmy)});
  db::odbc::Statement list(*c, db::kCzasPolecenia);
  list.Execute(
      "EXEC KS_ListaPaczekDoPobraniaEtykiety @id_uzytkownika = @id_uzytkownika, @id_obiektu = @id_obiektu",
      {Param::Int("@id_uzytkownika", kIdUzytkownika), Param::Int("@id_obiektu", kIdObiektu)});
  list.Drain();
  for (int id = 1; id <= kParcels; ++id) {
    const auto out =
        db::odbc::CallProcedure(*c, db::kCzasPolecenia, "AUK_PobierzEtykiete",
                                {Param::Int("@id_paczki", id), Param::Int("@id_firmy", kIdFirmy),
                                 Param::Int("@id_uzytkownika", kIdUzytkownika),
                                 Param::Output("@paczka", db::odbc::SqlType::VarBinaryMax),
                                 Param::Output("@formatEtykiety", db::odbc::SqlType::VarChar, 10)});
    const auto* label = out[0] ? std::get_if<Bytes>(&*out[0]) : nullptr;
    if (label)
      documents::ZapiszPlikEtykiety2(
          documents::UstalNazwePliku(folder, "Kontrahent", "NR" + std::to_string(id), "", "pdf"), *label);
  }
}

}  // namespace paczki::bench
