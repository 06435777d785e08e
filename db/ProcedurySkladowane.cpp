#include "db/ProcedurySkladowane.h"

#include <exception>
#include <string>

#include "common/number.h"
#include "db/Polaczenie.h"
#include "host/desktop.h"

namespace paczki::db {
namespace {

using odbc::Param;
using odbc::SqlType;

// The text a failure reports: the client's or the server's own words.
std::string Komunikat(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "Nieznany błąd bazy danych.";
  }
}

std::string TekstLubPusty(const odbc::OutputValue& v) {
  if (!v) return "";
  if (const auto* s = std::get_if<std::string>(&*v)) return *s;
  const Bytes& b = std::get<Bytes>(*v);
  return std::string(b.begin(), b.end());
}

std::optional<Bytes> Bajty(const odbc::OutputValue& v) {
  if (!v) return std::nullopt;
  if (const auto* b = std::get_if<Bytes>(&*v)) return *b;
  const std::string& s = std::get<std::string>(*v);
  return Bytes(s.begin(), s.end());
}

std::int32_t DoInt32(const std::optional<std::string>& v) {
  if (!v) return 0;
  if (auto n = ParseInt32(*v)) return *n;
  throw std::runtime_error("Wartość „" + *v + "” zwrócona przez bazę danych nie jest liczbą całkowitą.");
}

}  // namespace

void ProcedurySkladowane::PobierzEtykiete(std::int32_t idPaczki, std::optional<Bytes>& paczka,
                                          std::string& format) {
  paczka.reset();
  format.clear();
  try {
    auto c = Polacz(Context.ConnectionBuilder());
    const auto out =
        odbc::CallProcedure(*c, kCzasPolecenia, "AUK_PobierzEtykiete",
                            {Param::Int("@id_paczki", idPaczki), Param::Int("@id_firmy", Context.IdFirmy()),
                             Param::Int("@id_uzytkownika", Context.IdUzytkownika()),
                             Param::Output("@paczka", SqlType::VarBinaryMax),
                             Param::Output("@formatEtykiety", SqlType::VarChar, 10)});
    std::optional<Bytes> p = Bajty(out[0]);
    std::string f = out[1] ? TekstLubPusty(out[1]) : std::string();
    paczka = std::move(p);
    format = std::move(f);
  } catch (...) {
    // Reported by the missing label alone; nothing of a half-read answer stays behind.
    paczka.reset();
    format.clear();
  }
}

std::optional<Bytes> ProcedurySkladowane::PobierzProtokolOdbioru(std::string& error) {
  error.clear();
  try {
    auto c = Polacz(Context.ConnectionBuilder());
    const auto out = odbc::CallProcedure(
        *c, kCzasPolecenia, "AUK_PobierzProtokolOdbioru",
        {Param::VarChar("@kod_operatora", 30, ""), Param::Int("@id_obiektu", Context.IdObiektu()),
         Param::Int("@id_firmy", Context.IdFirmy()), Param::Int("@id_uzytkownika", Context.IdUzytkownika()),
         Param::Int("@kod_uzycia", Context.KodUzycia()), Param::Output("@protokol", SqlType::VarBinaryMax)});
    return Bajty(out[0]);
  } catch (...) {
    error = Komunikat(std::current_exception());
    return std::nullopt;
  }
}

std::int32_t ProcedurySkladowane::SprawdzIleZaznaczonych() {
  try {
    auto c = Polacz(Context.ConnectionBuilder());
    return DoInt32(
        odbc::Scalar(*c, kCzasPolecenia,
                     "select count(*) from AUK_PACZKA p with (nolock) inner join ZAZNACZONE z on z.ID = "
                     "p.ID_PACZKI and z.ID_SESJI = @id_uzytkownika",
                     {Param::Int("@id_uzytkownika", Context.IdUzytkownika())}));
  } catch (...) {
    return 0;
  }
}

std::optional<TabelaDanych> ProcedurySkladowane::ListaZaznaczonychPaczekDoSynchronizacji() {
  try {
    auto c = Polacz(Context.ConnectionBuilder());
    odbc::Statement st(*c, kCzasPolecenia);
    st.Execute(
        "EXEC KS_ListaPaczekDoPobraniaEtykiety @id_uzytkownika = @id_uzytkownika, @id_obiektu = @id_obiektu",
        {Param::Int("@id_uzytkownika", Context.IdUzytkownika()),
         Param::Int("@id_obiektu", Context.IdObiektu())});
    // The first result set with columns is the list; row counts before it carry none.
    std::optional<TabelaDanych> tabela;
    do {
      const SQLSMALLINT n = st.ColumnCount();
      if (tabela || n == 0) continue;
      std::vector<std::string> kolumny;
      for (SQLSMALLINT i = 1; i <= n; ++i) kolumny.push_back(st.ColumnName(static_cast<SQLUSMALLINT>(i)));
      tabela.emplace(std::move(kolumny));
      while (st.Fetch()) {
        std::vector<TabelaDanych::Komorka> wiersz;
        for (SQLSMALLINT i = 1; i <= n; ++i) wiersz.push_back(st.Text(static_cast<SQLUSMALLINT>(i)));
        tabela->DodajWiersz(std::move(wiersz));
      }
    } while (st.NextResult());
    if (!tabela) tabela.emplace();
    return tabela;
  } catch (...) {
    host::desktop::SystemMessageBox(Komunikat(std::current_exception()), "", host::desktop::Icon::None);
    return std::nullopt;
  }
}

std::string ProcedurySkladowane::PobierzParametr(const std::string& kodParametru) {
  try {
    auto c = Polacz(Context.ConnectionBuilder());
    return odbc::Scalar(*c, kCzasPolecenia,
                        "select dbo.KS_PodajWartoscParamPaczek(@id_firmy, @kod_parametru)",
                        {Param::Int("@id_firmy", Context.IdFirmy()),
                         Param::VarChar("@kod_parametru", 30, kodParametru)})
        .value_or("");
  } catch (...) {
    return "";
  }
}

std::int32_t ProcedurySkladowane::SprawdzTrybTestowy() {
  try {
    auto c = Polacz(Context.ConnectionBuilder());
    return DoInt32(odbc::Scalar(*c, kCzasPolecenia,
                                "select ISNULL(tryb_testowy,0) from auk_paczka_operatorzy with (nolock) "
                                "where kod_operatora = 'SHIPX'",
                                {}));
  } catch (...) {
    return 0;
  }
}

std::string ProcedurySkladowane::PodajParametrUzytkownikaDovo(const std::string& kodParametru) {
  try {
    auto c = Polacz(Context.ConnectionBuilder());
    return odbc::Scalar(*c, kCzasPolecenia,
                        "select isnull(dbo.AP_Func_PobierzParamKonf('u',@id_uzytkownika, @kod_parametru "
                        ",@id_firmy),'')",
                        {Param::Int("@id_uzytkownika", Context.IdUzytkownika()),
                         Param::VarChar("@kod_parametru", 20, kodParametru),
                         Param::Int("@id_firmy", Context.IdFirmy())})
        .value_or("");
  } catch (...) {
    return "";
  }
}

void ProcedurySkladowane::ZapiszParametrUzytkownikaDovo(const std::string& kodParametru,
                                                        const std::string& wartosc) {
  try {
    auto c = Polacz(Context.ConnectionBuilder());
    odbc::CallProcedure(*c, kCzasPolecenia, "RM_ZapiszParamKonf",
                        {Param::Char("@typ", 1, "u"), Param::Int("@idobiektu", Context.IdUzytkownika()),
                         Param::VarChar("@kod", 20, kodParametru), Param::VarChar("@wartosc", 200, wartosc),
                         Param::Int("@id_firmy", Context.IdFirmy())});
  } catch (...) {
    // The caller is not told; the value may not have been stored.
  }
}

std::optional<std::string> ProcedurySkladowane::PobierzDomyslnaDrukarkeDlaRaportu(
    const std::string& _IDRaportu) {
  try {
    auto c = Polacz(Context.ConnectionBuilder());
    const std::optional<std::int32_t> idRaportu = ParseInt32(_IDRaportu);
    if (!idRaportu)
      throw std::runtime_error("Identyfikator raportu „" + _IDRaportu + "” nie jest liczbą całkowitą.");
    odbc::Statement st(*c, DomyslnyCzasPolecenia(Context.ConnectionBuilder()));
    st.Execute(
        "select top 1 DRUKARKA from INTER_RAPORT_UZYTKOWNIK with(nolock) where ID_UZYTKOWNIKA = "
        "@id_uzytkownika and "
        "ID_RAPORTU = @id_raportu",
        {Param::Int("@id_uzytkownika", Context.IdUzytkownika()), Param::Int("@id_raportu", *idRaportu)});
    std::optional<std::string> drukarka;
    bool read = false;
    do {
      if (read || st.ColumnCount() == 0) continue;
      read = true;
      while (st.Fetch()) drukarka = st.Text(1).value_or("");
    } while (st.NextResult());
    return drukarka.value_or("");
  } catch (...) {
    host::desktop::SystemMessageBox("Błąd pobrania danych z bazy:\r\n" + Komunikat(std::current_exception()),
                                    "Błąd", host::desktop::Icon::Error);
    return std::nullopt;
  }
}

std::int32_t ProcedurySkladowane::SynchronizujListePaczkomatow(const std::string& kodOperatora) {
  try {
    auto c = Polacz(Context.ConnectionBuilder());
    odbc::CallProcedure(
        *c, kCzasPolecenia, "AUK_SynchronizujListePaczkomatow",
        {Param::Int("@id_firmy", Context.IdFirmy()), Param::VarChar("@kod_operatora", 30, kodOperatora)});
    return DoInt32(
        odbc::Scalar(*c, kCzasPolecenia,
                     "select count(*) from auk_paczkomaty with (nolock) where kod_operatora = @kod_operatora",
                     {Param::VarChar("@kod_operatora", 30, kodOperatora)}));
  } catch (...) {
    return 0;
  }
}

std::string ProcedurySkladowane::SynchronizujListePuntkowApaczka(const std::string& kodOperatora) {
  try {
    auto c = Polacz(Context.ConnectionBuilder());
    const auto out = odbc::CallProcedure(
        *c, kCzasPolecenia, "AUK_aPaczka_points",
        {Param::Int("@id_firmy", Context.IdFirmy()), Param::VarChar("@kod_operatora", 30, kodOperatora),
         Param::Output("@punkty", SqlType::VarCharMax)});
    return TekstLubPusty(out[0]);
  } catch (...) {
    const std::string komunikat = Komunikat(std::current_exception());
    host::desktop::SystemMessageBox(komunikat, "", host::desktop::Icon::None);
    return komunikat;
  }
}

}  // namespace paczki::db
