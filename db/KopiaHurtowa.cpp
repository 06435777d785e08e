#include "db/KopiaHurtowaSterownika.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/number.h"
#include "common/text.h"
#include "db/Polaczenie.h"
#include "db/Sterownik.h"
#include "platform/driver_library.h"
#include "platform/trace.h"

namespace paczki::db::bcp {
namespace {

constexpr RETCODE kSucceed = 1, kFail = 0;
constexpr int kDirectionIn = 1;
constexpr SQLINTEGER kVarLenData = -10;  // SQL_VARLEN_DATA: the length comes from the prefix

// FreeTDS's attribute numbers and parameter blocks, as its odbcss.h defines them.
constexpr SQLINTEGER kTdsBcpSendRow = 1503, kTdsBcpDone = 1505, kTdsBcpBind = 1506, kTdsBcpInitW = 1507;
struct TdsInitParams {
  const void* table;
  const void* dataFile;
  const void* errorFile;
  int direction;
};
struct TdsBindParams {
  const unsigned char* data;
  int prefixLength;
  int dataLength;
  const unsigned char* terminator;
  int terminatorLength;
  int type;
  int tableColumn;
};
struct TdsDoneParams {
  int rows;
};

RETCODE SetAttr(SQLHDBC dbc, SQLINTEGER attr, void* params) {
  return SQL_SUCCEEDED(SQLSetConnectAttrW(dbc, attr, params, SQL_IS_POINTER)) ? kSucceed : kFail;
}
RETCODE SQL_API TdsInit(SQLHDBC dbc, const SQLWCHAR* table, const SQLWCHAR* dataFile,
                        const SQLWCHAR* errorFile, int direction) {
  TdsInitParams p{table, dataFile, errorFile, direction};
  return SetAttr(dbc, kTdsBcpInitW, &p);
}
RETCODE SQL_API TdsBind(SQLHDBC dbc, const unsigned char* data, int prefixLength, SQLINTEGER dataLength,
                        const unsigned char* terminator, int terminatorLength, int type, int tableColumn) {
  TdsBindParams p{data, prefixLength, static_cast<int>(dataLength), terminator, terminatorLength,
                  type, tableColumn};
  return SetAttr(dbc, kTdsBcpBind, &p);
}
RETCODE SQL_API TdsSendRow(SQLHDBC dbc) {
  return SetAttr(dbc, kTdsBcpSendRow, nullptr);
}
SQLINTEGER SQL_API TdsDone(SQLHDBC dbc) {
  TdsDoneParams p{-1};
  return SetAttr(dbc, kTdsBcpDone, &p) == kSucceed ? p.rows : -1;
}

template <typename Fn>
Fn FunkcjaBiblioteki(const std::shared_ptr<void>& biblioteka, const std::string& plik, const char* nazwa) {
  void* p = platform::DriverLibrarySymbol(biblioteka, nazwa);
  if (!p)
    throw odbc::Error("Biblioteka " + plik + " nie udostępnia funkcji " + nazwa + " kopiowania hurtowego.",
                      "IM001", 0, nazwa);
  Fn fn = nullptr;
  static_assert(sizeof(fn) == sizeof(p));
  std::memcpy(&fn, &p, sizeof(fn));
  return fn;
}

// A failed bcp step: the driver left its diagnostics on the connection.
[[noreturn]] void ZglosBladKroku(const odbc::Connection& c, const FunkcjeKopiiHurtowej& f, const char* krok,
                                 const std::string& tabela) {
  try {
    odbc::Check(SQL_ERROR, SQL_HANDLE_DBC, c.Dbc(), krok);
  } catch (const odbc::Error& e) {
    if (e.SqlState().empty())  // no diagnostics: say what failed
      throw odbc::Error(
          "Kopiowanie hurtowe do tabeli " + tabela + " nie powiodło się (" + f.nazwa + ", " + krok + ").",
          "HY000", 0, krok);
    throw;
  }
  throw odbc::Error("Kopiowanie hurtowe nie powiodło się.", "HY000", 0, krok);  // not reached
}

// A column of the destination as the load fits texts to it.
struct KolumnaCelu {
  odbc::Statement::ColumnDescription opis;
  int stronaKodowa = 0;
};

// The destination's columns in table order as the bulk copy itself learns them, with the code page of
// each column's collation (the table's definition is the host database's, so its widths and code
// pages are read from it, not assumed). The first statement also carries the load's time-out:
// FreeTDS keeps the query time-out of a connection's last statement for the requests that follow on
// it, its bcp steps included, which have no time-out of their own.
std::vector<KolumnaCelu> KolumnyCelu(odbc::Connection& c, const std::string& tabela,
                                     std::int32_t czasSekund) {
  std::vector<KolumnaCelu> kolumny;
  {
    odbc::Statement st(c, czasSekund);
    st.Execute("SET FMTONLY ON select * from " + tabela + " SET FMTONLY OFF", {});
    if (st.ToResultWithColumns())
      for (int i = 1, n = st.ColumnCount(); i <= n; ++i) kolumny.push_back({st.DescribeColumn(i), 0});
    st.Drain();
  }
  odbc::Statement st(c, czasSekund);
  st.Execute(
      "select name, convert(int, collationproperty(collation_name, 'CodePage')) from sys.columns where "
      "object_id = object_id(@tabela)",
      {odbc::Param::VarChar("@tabela", 256, tabela)});
  if (st.ToResultWithColumns())
    while (st.Fetch()) {
      const std::optional<std::string> nazwa = st.Text(1), tekstStrony = st.Text(2);
      const std::optional<std::int32_t> strona = tekstStrony ? ParseInt32(*tekstStrony) : std::nullopt;
      for (KolumnaCelu& k : kolumny)
        if (nazwa && strona && text::EqualsIgnoreCaseAscii(k.opis.name, *nazwa)) k.stronaKodowa = *strona;
    }
  st.Drain();
  return kolumny;
}

// A text of ASCII bytes alone that the column holds whole: the fit keeps it as it is, one byte a
// character in UTF-8 and one unit in UTF-16, whatever the code page. Most texts of a load are.
bool CalyAscii(std::string_view s, const Dopasowanie& d) {
  if (s.size() > d.jednostek) return false;
  unsigned char bity = 0;
  for (const char c : s) bity = static_cast<unsigned char>(bity | static_cast<unsigned char>(c));
  return bity < 0x80;
}

// Each code point of the text fitted to `d`, in order, to `ujscie`: the text cut between whole
// characters to the column's width, then each character as the code page stores it.
template <typename Ujscie>
void Dopasuj(std::string_view s, const Dopasowanie& d, Ujscie&& ujscie) {
  if (d.jednostek != SIZE_MAX) s = s.substr(0, text::WholeCharactersPrefixBytes(s, d.jednostek));
  for (std::size_t i = 0; i < s.size();) {
    const auto bajt = static_cast<unsigned char>(s[i]);
    if (bajt < 0x80) {  // most of a text: no decoding
      ujscie(bajt);
      ++i;
      continue;
    }
    const char32_t cp = text::NextCodePoint(s, i);
    if (!d.cp1250) {
      ujscie(cp);
    } else if (cp < 0x10000) {
      ujscie(text::FitToCodePage1250(static_cast<char16_t>(cp)));
    } else {  // each unit of the pair
      ujscie(U'?');
      ujscie(U'?');
    }
  }
}

}  // namespace

const FunkcjeKopiiHurtowej& FreeTds() {
  // Type codes of FreeTDS's bcp: SYBINT4 and SYBVARCHAR.
  static const FunkcjeKopiiHurtowej f{"FreeTDS", TdsInit, TdsBind, TdsSendRow, TdsDone,
                                      56,        39,      false,   nullptr};
  return f;
}

FunkcjeKopiiHurtowej Microsoft(const odbc::Connection& c) {
  const std::string plik = BibliotekaKopiiHurtowej(c.DriverFile());
  std::shared_ptr<void> biblioteka = platform::OpenDriverLibrary(plik);
  if (!biblioteka)
    throw odbc::Error("Nie można załadować biblioteki kopiowania hurtowego " + plik + ".", "IM003", 0,
                      "bcp_init");
  // Type codes of Microsoft's bcp: SQLINT4 and SQLNVARCHAR (UTF-16, whatever the code page).
  return FunkcjeKopiiHurtowej{
      "Microsoft",
      FunkcjaBiblioteki<FunkcjeKopiiHurtowej::Init>(biblioteka, plik, "bcp_initW"),
      FunkcjaBiblioteki<FunkcjeKopiiHurtowej::Bind>(biblioteka, plik, "bcp_bind"),
      FunkcjaBiblioteki<FunkcjeKopiiHurtowej::SendRow>(biblioteka, plik, "bcp_sendrow"),
      FunkcjaBiblioteki<FunkcjeKopiiHurtowej::Done>(biblioteka, plik, "bcp_done"),
      0x38,
      0xE7,
      true,
      biblioteka};
}

Dopasowanie DopasowanieKolumny(const odbc::Statement::ColumnDescription& kolumna, int stronaKodowa) {
  using Kind = odbc::Statement::ColumnDescription::Kind;
  Dopasowanie d;
  if (kolumna.kind == Kind::Other) return d;
  if (kolumna.size > 0) d.jednostek = kolumna.size;
  d.cp1250 = kolumna.kind == Kind::Text && stronaKodowa == 1250;
  return d;
}

std::size_t BajtyTekstu(std::string_view s, const Dopasowanie& d, bool utf16) {
  if (CalyAscii(s, d)) return utf16 ? 2 * s.size() : s.size();
  std::size_t n = 0;
  Dopasuj(s, d, [&](char32_t cp) { n += utf16 ? (cp >= 0x10000 ? 4 : 2) : text::Utf8Length(cp); });
  return n;
}

std::size_t ZapiszTekst(std::string_view s, const Dopasowanie& d, bool utf16, unsigned char* out) {
  if (CalyAscii(s, d)) {
    if (!utf16) {
      if (!s.empty()) std::memcpy(out, s.data(), s.size());
      return s.size();
    }
    for (std::size_t i = 0; i < s.size(); ++i) {  // little-endian
      out[2 * i] = static_cast<unsigned char>(s[i]);
      out[2 * i + 1] = 0;
    }
    return 2 * s.size();
  }
  unsigned char* p = out;
  Dopasuj(s, d, [&](char32_t cp) {
    if (!utf16) {
      if (cp < 0x80)
        *p++ = static_cast<unsigned char>(cp);
      else
        p += text::EncodeUtf8(cp, reinterpret_cast<char*>(p));
      return;
    }
    char16_t jednostki[2];
    for (std::size_t k = 0, n = text::EncodeUtf16(cp, jednostki); k < n; ++k) {  // little-endian
      *p++ = static_cast<unsigned char>(jednostki[k] & 0xFF);
      *p++ = static_cast<unsigned char>(jednostki[k] >> 8);
    }
  });
  return static_cast<std::size_t>(p - out);
}

bool MiesciSie(std::string_view s, const Dopasowanie& d) {
  return d.jednostek == SIZE_MAX || s.size() <= d.jednostek || text::Utf16Length(s) <= d.jednostek;
}

std::string Dopasowany(std::string_view s, const Dopasowanie& d) {
  std::string out;
  Dopasuj(s, d, [&out](char32_t cp) { text::AppendUtf8(cp, out); });
  return out;
}

bool BezZmian(std::string_view s, const Dopasowanie& d) {
  if (!MiesciSie(s, d)) return false;
  // Without a copy: every character must be one the column holds as it stands (the Polish letters
  // in code page 1250, any in a Unicode column).
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    const char32_t cp = text::NextCodePoint(s, i);
    // Malformed UTF-8 reads as U+FFFD too, and the fit replaces it with a real one.
    if (cp == 0xFFFD && text::WellFormedLength(s.substr(start)) == 0) return false;
    if (d.cp1250 && (cp >= 0x10000 || text::FitToCodePage1250(static_cast<char16_t>(cp)) != cp)) return false;
  }
  return true;
}

std::size_t NajwiecejBajtow(const Dopasowanie& d, bool utf16) {
  if (d.jednostek == SIZE_MAX) return SIZE_MAX;
  // A unit is at most 3 bytes of UTF-8 (two units of one character 4).
  return d.jednostek <= SIZE_MAX / 3 ? d.jednostek * (utf16 ? 2 : 3) : SIZE_MAX;
}

FunkcjeKopiiHurtowej FunkcjeKopiiSterownika(const odbc::Connection& c, Sterownik::Rodzaj rodzaj) {
  return rodzaj == Sterownik::Rodzaj::Microsoft ? Microsoft(c) : FreeTds();
}

Cel PoznajCel(odbc::Connection& c, const std::string& tabela, const std::vector<Kolumna>& kolumny,
              std::int32_t czasSekund) {
  const std::vector<KolumnaCelu> cele = KolumnyCelu(c, tabela, czasSekund);
  Cel cel;
  for (const Kolumna& k : kolumny) {
    auto it = std::find_if(cele.begin(), cele.end(), [&](const KolumnaCelu& kolumna) {
      return text::EqualsIgnoreCaseAscii(kolumna.opis.name, k.nazwa);
    });
    if (it == cele.end())
      throw odbc::Error("Tabela " + tabela + " nie ma kolumny " + k.nazwa + ".", "42S22", 0, "bcp_bind");
    cel.kolumny.push_back(static_cast<int>(it - cele.begin()) + 1);
    cel.dopasowania.push_back(DopasowanieKolumny(it->opis, it->stronaKodowa));
  }
  return cel;
}

std::int64_t Zaladuj(odbc::Connection& c, const FunkcjeKopiiHurtowej& f, const std::string& tabela,
                     const std::vector<Kolumna>& kolumny, const Cel& cel, const ZrodloWierszy& wiersze) {
  const std::vector<int>& numeryKolumn = cel.kolumny;
  const std::vector<Dopasowanie>& dopasowania = cel.dopasowania;

  // Each column has one buffer, bound once: a 4-byte length prefix (-1 for NULL), then the data, as
  // long as the column's longest fitted text can be; a column without a width is measured over the
  // rows.
  const std::size_t n = wiersze.LiczbaWierszy();
  std::vector<std::size_t> najdluzszy(kolumny.size(), 4);
  for (std::size_t k = 0; k < kolumny.size(); ++k) {
    if (kolumny[k].liczba) continue;
    const std::size_t granica = NajwiecejBajtow(dopasowania[k], f.tekstUtf16);
    if (granica != SIZE_MAX) {
      najdluzszy[k] = std::max(najdluzszy[k], granica);
      continue;
    }
    for (std::size_t r = 0; r < n; ++r) {
      const KomorkaLadunku komorka = wiersze.CzytajKomorke(r, k);
      if (const auto* s = std::get_if<std::string_view>(&komorka))
        najdluzszy[k] = std::max(najdluzszy[k], BajtyTekstu(*s, dopasowania[k], f.tekstUtf16));
    }
  }
  std::vector<std::vector<unsigned char>> bufory(kolumny.size());
  for (std::size_t k = 0; k < kolumny.size(); ++k) bufory[k].assign(4 + najdluzszy[k], 0);

  std::u16string tabelaUtf16 = text::Utf8ToUtf16(tabela);
  if (f.init(c.Dbc(), reinterpret_cast<const SQLWCHAR*>(tabelaUtf16.c_str()), nullptr, nullptr,
             kDirectionIn) != kSucceed)
    ZglosBladKroku(c, f, "bcp_init", tabela);
  for (std::size_t k = 0; k < kolumny.size(); ++k)
    if (f.bind(c.Dbc(), bufory[k].data(), 4, kVarLenData, nullptr, 0,
               kolumny[k].liczba ? f.typInt : f.typTekstu, numeryKolumn[k]) != kSucceed)
      ZglosBladKroku(c, f, "bcp_bind", tabela);

  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t k = 0; k < kolumny.size(); ++k) {
      unsigned char* b = bufory[k].data();
      std::int32_t dlugosc = -1;
      const KomorkaLadunku komorka = wiersze.CzytajKomorke(r, k);
      if (const auto* i = std::get_if<std::int32_t>(&komorka)) {
        dlugosc = 4;
        std::memcpy(b + 4, i, 4);
      } else if (const auto* s = std::get_if<std::string_view>(&komorka)) {
        dlugosc = static_cast<std::int32_t>(ZapiszTekst(*s, dopasowania[k], f.tekstUtf16, b + 4));
      }
      std::memcpy(b, &dlugosc, 4);
    }
    if (f.sendrow(c.Dbc()) != kSucceed) ZglosBladKroku(c, f, "bcp_sendrow", tabela);
  }
  const SQLINTEGER zaladowane = f.done(c.Dbc());
  if (zaladowane < 0) ZglosBladKroku(c, f, "bcp_done", tabela);
  return zaladowane;
}

}  // namespace paczki::db::bcp

namespace paczki::db {
namespace {

// The operator code goes as a parameter, never into the text.
void Usun(odbc::Connection& c, const std::string& kodOperatora) {
  odbc::Statement st(c, kCzasUsunieciaPunktow);
  st.Execute("delete from auk_paczkomaty where kod_operatora = @kod_operatora",
             {odbc::Param::VarChar("@kod_operatora", 30, kodOperatora)});
  st.Drain();
}

// The delete and the load in one transaction on one bulk-copy connection of the call.
std::int64_t ZastapWTransakcji(PolaczeniaWywolania& polaczenia, const std::string& kodOperatora,
                               const std::vector<bcp::Kolumna>& kolumny, const WyborWierszy& wybierz) {
  const Polaczenie c = polaczenia.Polacz(/*bulkCopy=*/true);
  const bcp::FunkcjeKopiiHurtowej funkcje = bcp::FunkcjeKopiiSterownika(*c, c.RodzajSterownika());

  odbc::Transaction t(*c);
  Usun(*c, kodOperatora);
  // The destination is learnt after the delete: its statements carry the load's time-out to the bcp
  // steps that follow, where the delete's own is far longer.
  const bcp::Cel cel = bcp::PoznajCel(*c, kTabelaPunktow, kolumny, polaczenia.DomyslnyCzasPolecenia());
  const bcp::ZrodloWierszy& wiersze = wybierz(cel.dopasowania);
  // Nothing to load: the delete is rolled back with the transaction, as if the table were empty.
  if (wiersze.LiczbaWierszy() == 0) {
    PACZKI_TRACE(Warning, "no row of ", kodOperatora,
                 " to load: the delete is rolled back, the previous points stay");
    return 0;
  }
  const platform::trace::Stopwatch watch;
  const std::int64_t zaladowane = bcp::Zaladuj(*c, funkcje, kTabelaPunktow, kolumny, cel, wiersze);
  t.Commit();
  PACZKI_TRACE(Info, "bulk load of ", kodOperatora, "'s points into ", kTabelaPunktow, ": ",
               wiersze.LiczbaWierszy(), " rows sent, ", zaladowane, " loaded as the server reports, after ",
               watch);
  return zaladowane;
}

}  // namespace

std::int64_t ZastapPunktyOperatora(PolaczeniaWywolania& polaczenia, const std::string& kodOperatora,
                                   const std::vector<bcp::Kolumna>& kolumny, const WyborWierszy& wybierz) {
  const platform::trace::Stopwatch watch;
  try {
    return ZastapWTransakcji(polaczenia, kodOperatora, kolumny, wybierz);
  } catch (...) {
    PACZKI_TRACE(Error, "the delete and bulk load of ", kodOperatora, "'s points into ", kTabelaPunktow,
                 " failed after ", watch, " and was rolled back, the previous points stay: ",
                 odbc::ReasonForTrace(std::current_exception()));
    throw;
  }
}

bool UsunPunktyOperatora(PolaczeniaWywolania& polaczenia, const std::string& kodOperatora) noexcept {
  try {
    const Polaczenie c = polaczenia.Polacz();
    Usun(*c, kodOperatora);
    return true;
  } catch (...) {
    PACZKI_TRACE(Error, "the delete of ", kodOperatora,
                 "'s points failed: ", odbc::ReasonForTrace(std::current_exception()),
                 " (the caller is told false only)");
    return false;
  }
}

}  // namespace paczki::db
