#include "db/ProcedurySkladowane.h"

#include <exception>
#include <string>
#include <utility>

#include "common/failure.h"
#include "common/number.h"
#include "db/Polaczenie.h"
#include "host/desktop.h"
#include "platform/trace.h"

namespace paczki::db {
namespace {

using host::desktop::Icon;
using odbc::Param;
using odbc::SqlType;

// An operation's fixed failure policy: what it makes of a failure's text, and what that is in the
// trace's words.
template <typename F>
struct Zasada {
  F wynik;
  const char* opis;
};
template <typename F>
Zasada(F, const char*) -> Zasada<F>;  // clang 14 (the fuzz build) deduces no aggregate's arguments

// An operation as the trace names it: what it runs and, for the point operations, the operator, for a
// label, its parcel.
struct Operacja {
  Operacja(const char* n, std::string_view kod = {}) : nazwa(n), kodOperatora(kod) {}
  Operacja(const char* n, std::int32_t paczka) : nazwa(n), idPaczki(paczka) {}
  const char* nazwa;
  std::string_view kodOperatora;
  std::optional<std::int32_t> idPaczki;
};
void AppendPart(std::string& out, const Operacja& o) {
  out += o.nazwa;
  if (!o.kodOperatora.empty()) out.append(" for ").append(o.kodOperatora);
  if (o.idPaczki) out.append(" for parcel ").append(std::to_string(*o.idPaczki));
}

// The frame of every operation: a connection of the call for `praca`, given back on every path (which
// ends what the operation left open); any failure, from reading the connection string to converting
// a value, goes to the operation's fixed failure policy with the failure's text, and the policy's
// value is the result. The trace has each operation with its time, and a failure in full (the
// server's text and number) before the policy drops or shows it.
template <typename Policy, typename Praca>
auto Wykonaj(PolaczeniaWywolania& polaczenia, const Operacja& operacja, const Policy& policy, Praca&& praca) {
  const platform::trace::Stopwatch watch;
  try {
    const Polaczenie c = polaczenia.Polacz();
    auto wynik = praca(*c);
    PACZKI_TRACE(Info, operacja, " took ", watch);
    return wynik;
  } catch (...) {
    PACZKI_TRACE(Error, operacja, " failed after ", watch, ": ",
                 odbc::ReasonForTrace(std::current_exception()), " (", policy.opis, ")");
    return policy.wynik(FailureText(std::current_exception()));
  }
}

// Failure policies. Quiet: the fallback value, nothing shown.
template <typename T>
auto Cicho(T wartosc) {
  return Zasada{[wartosc](const std::string&) { return wartosc; },
                "the host's design drops it: the caller gets its fallback value"};
}
// A plain system message box with `przedrostek` and the failure's text, then no result.
template <typename T>
auto Okno(std::string przedrostek, std::string tytul, Icon ikona) {
  const auto wynik = [=](const std::string& tekst) {
    host::desktop::SystemMessageBox(przedrostek + tekst, tytul, ikona);
    return std::optional<T>();
  };
  return Zasada{wynik, "shown in a system message box, the caller gets nothing"};
}

// A NULL output and an empty one both become "". Bytes are copied one for one, with no change of
// encoding.
std::string TekstLubPusty(const odbc::OutputValue& v) {
  if (!v) return "";
  if (const auto* s = std::get_if<std::string>(&*v)) return *s;
  const Bytes& b = std::get<Bytes>(*v);
  return std::string(b.begin(), b.end());
}

// Unlike TekstLubPusty, this keeps NULL apart from empty: NULL gives no value, a zero-length
// output gives a present but empty Bytes.
std::optional<Bytes> Bajty(const odbc::OutputValue& v) {
  if (!v) return std::nullopt;
  if (const auto* b = std::get_if<Bytes>(&*v)) return *b;
  const std::string& s = std::get<std::string>(*v);
  return Bytes(s.begin(), s.end());
}

// No value counts as 0 and "12" gives 12. The throw for other text happens inside a `work`, so
// Wykonaj catches it and the operation's policy decides the result.
std::int32_t DoInt32(const std::optional<std::string>& v) {
  if (!v) return 0;
  if (auto n = ParseInt32(*v)) return *n;
  throw std::runtime_error("Wartość „" + *v + "” zwrócona przez bazę danych nie jest liczbą całkowitą.");
}

// Joins the two outputs of PobierzEtykiete, so that one return value, and one fallback, covers
// both.
struct Etykieta {
  std::optional<Bytes> paczka;
  std::string format;
};

}  // namespace

void ProcedurySkladowane::PobierzEtykiete(std::int32_t idPaczki, std::optional<Bytes>& paczka,
                                          std::string& format) {
  paczka.reset();
  format.clear();
  // A failure is reported by the missing label alone.
  Etykieta e = Wykonaj(Polaczenia_, Operacja("procedure AUK_PobierzEtykiete", idPaczki), Cicho(Etykieta{}),
                       [&](odbc::Connection& c) {
                         const auto out = odbc::CallProcedure(
                             c, kCzasPolecenia, "AUK_PobierzEtykiete",
                             {Param::Int("@id_paczki", idPaczki), Param::Int("@id_firmy", Context_.IdFirmy()),
                              Param::Int("@id_uzytkownika", Context_.IdUzytkownika()),
                              Param::Output("@paczka", SqlType::VarBinaryMax),
                              Param::Output("@formatEtykiety", SqlType::VarChar, 10)});
                         return Etykieta{Bajty(out[0]), TekstLubPusty(out[1])};
                       });
  paczka = std::move(e.paczka);
  format = std::move(e.format);
}

std::optional<Bytes> ProcedurySkladowane::PobierzProtokolOdbioru(std::string& error) {
  error.clear();
  const auto doBledu = Zasada{[&error](const std::string& tekst) {
                                error = tekst;
                                return std::optional<Bytes>();
                              },
                              "handed to the caller as its error text"};
  return Wykonaj(Polaczenia_, "procedure AUK_PobierzProtokolOdbioru", doBledu, [&](odbc::Connection& c) {
    const auto out = odbc::CallProcedure(
        c, kCzasPolecenia, "AUK_PobierzProtokolOdbioru",
        {Param::VarChar("@kod_operatora", 30, ""), Param::Int("@id_obiektu", Context_.IdObiektu()),
         Param::Int("@id_firmy", Context_.IdFirmy()), Param::Int("@id_uzytkownika", Context_.IdUzytkownika()),
         Param::Int("@kod_uzycia", Context_.KodUzycia()), Param::Output("@protokol", SqlType::VarBinaryMax)});
    return Bajty(out[0]);
  });
}

std::int32_t ProcedurySkladowane::SprawdzIleZaznaczonych() {
  return Wykonaj(
      Polaczenia_, "the count of the selected parcels", Cicho(std::int32_t{0}), [&](odbc::Connection& c) {
        return DoInt32(
            odbc::Scalar(c, kCzasPolecenia,
                         "select count(*) from AUK_PACZKA p with (nolock) inner join ZAZNACZONE z on z.ID = "
                         "p.ID_PACZKI and z.ID_SESJI = @id_uzytkownika",
                         {Param::Int("@id_uzytkownika", Context_.IdUzytkownika())}));
      });
}

std::optional<TabelaDanych> ProcedurySkladowane::ListaZaznaczonychPaczekDoSynchronizacji() {
  return Wykonaj(Polaczenia_, "procedure KS_ListaPaczekDoPobraniaEtykiety",
                 Okno<TabelaDanych>("", "", Icon::None), [&](odbc::Connection& c) {
                   odbc::Statement st(c, kCzasPolecenia);
                   st.ExecuteProcedure(
                       "EXEC KS_ListaPaczekDoPobraniaEtykiety @id_uzytkownika = @id_uzytkownika, @id_obiektu "
                       "= @id_obiektu",
                       {Param::Int("@id_uzytkownika", Context_.IdUzytkownika()),
                        Param::Int("@id_obiektu", Context_.IdObiektu())});
                   return std::optional<TabelaDanych>(WczytajTabele(st));
                 });
}

std::string ProcedurySkladowane::PobierzParametr(const std::string& kodParametru) {
  return Wykonaj(Polaczenia_, "function KS_PodajWartoscParamPaczek", Cicho(std::string()),
                 [&](odbc::Connection& c) {
                   return odbc::Scalar(c, kCzasPolecenia,
                                       "select dbo.KS_PodajWartoscParamPaczek(@id_firmy, @kod_parametru)",
                                       {Param::Int("@id_firmy", Context_.IdFirmy()),
                                        Param::VarChar("@kod_parametru", 30, kodParametru)})
                       .value_or("");
                 });
}

std::int32_t ProcedurySkladowane::SprawdzTrybTestowy() {
  return Wykonaj(Polaczenia_, "the ShipX test-mode flag", Cicho(std::int32_t{0}), [&](odbc::Connection& c) {
    return DoInt32(odbc::Scalar(c, kCzasPolecenia,
                                "select ISNULL(tryb_testowy,0) from auk_paczka_operatorzy with (nolock) "
                                "where kod_operatora = 'SHIPX'",
                                {}));
  });
}

std::string ProcedurySkladowane::PodajParametrUzytkownikaDovo(const std::string& kodParametru) {
  return Wykonaj(
      Polaczenia_, "function AP_Func_PobierzParamKonf", Cicho(std::string()), [&](odbc::Connection& c) {
        return odbc::Scalar(c, kCzasPolecenia,
                            "select isnull(dbo.AP_Func_PobierzParamKonf('u',@id_uzytkownika, @kod_parametru "
                            ",@id_firmy),'')",
                            {Param::Int("@id_uzytkownika", Context_.IdUzytkownika()),
                             Param::VarChar("@kod_parametru", 20, kodParametru),
                             Param::Int("@id_firmy", Context_.IdFirmy())})
            .value_or("");
      });
}

void ProcedurySkladowane::ZapiszParametrUzytkownikaDovo(const std::string& kodParametru,
                                                        const std::string& wartosc) {
  // The caller is not told of a failure; the value may not have been stored.
  Wykonaj(Polaczenia_, "procedure RM_ZapiszParamKonf", Cicho(false), [&](odbc::Connection& c) {
    odbc::CallProcedure(c, kCzasPolecenia, "RM_ZapiszParamKonf",
                        {Param::Char("@typ", 1, "u"), Param::Int("@idobiektu", Context_.IdUzytkownika()),
                         Param::VarChar("@kod", 20, kodParametru), Param::VarChar("@wartosc", 200, wartosc),
                         Param::Int("@id_firmy", Context_.IdFirmy())});
    return true;
  });
}

std::optional<std::string> ProcedurySkladowane::PobierzDomyslnaDrukarkeDlaRaportu(
    const std::string& IDRaportu) {
  const auto policy = Okno<std::string>("Błąd pobrania danych z bazy:\r\n", "Błąd", Icon::Error);
  // A report id that is no number fails before any login.
  const std::optional<std::int32_t> idRaportu = ParseInt32(IDRaportu);
  if (!idRaportu) {
    PACZKI_TRACE(Error, "report id ", platform::trace::Quoted{IDRaportu}, " is no number (", policy.opis,
                 ")");
    return policy.wynik("Identyfikator raportu „" + IDRaportu + "” nie jest liczbą całkowitą.");
  }
  return Wykonaj(
      Polaczenia_, "the report's printer from INTER_RAPORT_UZYTKOWNIK", policy, [&](odbc::Connection& c) {
        // The one command under the SQL client's default time-out.
        odbc::Statement st(c, Polaczenia_.DomyslnyCzasPolecenia());
        st.Execute(
            "select top 1 DRUKARKA from INTER_RAPORT_UZYTKOWNIK with(nolock) where ID_UZYTKOWNIKA = "
            "@id_uzytkownika and "
            "ID_RAPORTU = @id_raportu",
            {Param::Int("@id_uzytkownika", Context_.IdUzytkownika()), Param::Int("@id_raportu", *idRaportu)});
        const TabelaDanych t = WczytajTabele(st);
        // The last row read (there is at most one) gives the printer; a NULL printer or no row is "".
        const std::size_t n = t.IloscWierszy();
        return std::optional<std::string>(n ? t.Tekst(n - 1, "DRUKARKA") : "");
      });
}

std::int32_t ProcedurySkladowane::SynchronizujListePaczkomatow(const std::string& kodOperatora) {
  return Wykonaj(
      Polaczenia_, Operacja{"procedure AUK_SynchronizujListePaczkomatow", kodOperatora},
      Cicho(std::int32_t{0}), [&](odbc::Connection& c) {
        odbc::CallProcedure(c, kCzasPolecenia, "AUK_SynchronizujListePaczkomatow",
                            {Param::Int("@id_firmy", Context_.IdFirmy()),
                             Param::VarChar("@kod_operatora", 30, kodOperatora)});
        return DoInt32(odbc::Scalar(
            c, kCzasPolecenia,
            "select count(*) from auk_paczkomaty with (nolock) where kod_operatora = @kod_operatora",
            {Param::VarChar("@kod_operatora", 30, kodOperatora)}));
      });
}

std::string ProcedurySkladowane::SynchronizujListePuntkowApaczka(const std::string& kodOperatora) {
  // The failure's text is shown and then handed on in place of the points.
  const auto oknoITekst = Zasada{[](const std::string& tekst) {
                                   host::desktop::SystemMessageBox(tekst, "", Icon::None);
                                   return tekst;
                                 },
                                 "shown in a system message box and handed on in place of the points"};
  return Wykonaj(Polaczenia_, Operacja{"procedure AUK_aPaczka_points", kodOperatora}, oknoITekst,
                 [&](odbc::Connection& c) {
                   const auto out = odbc::CallProcedure(c, kCzasPolecenia, "AUK_aPaczka_points",
                                                        {Param::Int("@id_firmy", Context_.IdFirmy()),
                                                         Param::VarChar("@kod_operatora", 30, kodOperatora),
                                                         Param::Output("@punkty", SqlType::VarCharMax)});
                   return TekstLubPusty(out[0]);
                 });
}

}  // namespace paczki::db
