#include "exports/RamaWywolania.h"

#include <exception>

#include "common/failure.h"
#include "common/text.h"
#include "db/TekstPolaczenia.h"
#include "exports/ArgumentLiczbowy.h"
#include "host/SqlConnectionStringBuilder.h"
#include "platform/codepage.h"
#include "platform/result.h"
#include "platform/trace.h"

namespace paczki::exports {
namespace {

namespace trace = platform::trace;
using rama::ArgumentHosta;
using rama::Eksport;

// The export table's ordinals and names (exports/Qarno.Trevik.Paczki.Core.def).
constexpr Eksport kEksporty[] = {
    {1, "PaczkiPobierzPunktyOdbioru"},   {2, "PaczkiPobierzEtykiete"},
    {3, "PaczkiPobierzProtokolOdbioru"}, {4, "PaczkiPobierzEtykieteIDrukuj"},
    {5, "PaczkiListaPunktowUtworz"},     {6, "PaczkiListaPunktowPobierz"},
    {7, "PaczkiListaPunktowIlosc"},      {8, "PaczkiListaPunktowPunkt"},
    {9, "PaczkiListaPunktowSubskrybuj"}, {10, "PaczkiListaPunktowOdsubskrybuj"},
    {11, "PaczkiListaPunktowZwolnij"},   {12, "PaczkiPunktOperatoraTestMsg"},
    {13, "PaczkiListaPunktowWstaw"},     {14, "PaczkiListaPunktowUsun"},
    {15, "PaczkiListaPunktowZastap"},    {16, "PaczkiListaPunktowPrzenies"},
    {17, "PaczkiListaPunktowWyczysc"},
};

// Needs no memory: what can still be handed back when building any other text failed.
constexpr std::string_view kWystapilBrakPamieci = "Wystąpił błąd:\r\nBrak pamięci.";
static_assert(kWystapilBrakPamieci.starts_with(kFailurePrefix) &&
              kWystapilBrakPamieci.ends_with(kOutOfMemory));

// The workflow's text, or the text of the failure that stopped it. Only building a failure's text
// can still throw (out of memory).
std::string WykonajWejscie(std::string (*wejscie)(const void*), const void* kontekst) {
  try {
    return wejscie(kontekst);
  } catch (const BladArgumentu& e) {
    return e.what();
  } catch (...) {
    // The result shows the failure's first message; the trace has it with the failures nested in it.
    PACZKI_TRACE(Error, "the call failed: ", trace::Reason(std::current_exception()));
    return PrefixedFailureText(std::current_exception());
  }
}

char ZnakAscii(unsigned kod) {
  switch (kod) {
    case 0x105:
      return 'a';
    case 0x107:
      return 'c';
    case 0x119:
      return 'e';
    case 0x142:
      return 'l';
    case 0x144:
      return 'n';
    case 0xF3:
      return 'o';
    case 0x15B:
      return 's';
    case 0x17A:
    case 0x17C:
      return 'z';
    case 0x104:
      return 'A';
    case 0x106:
      return 'C';
    case 0x118:
      return 'E';
    case 0x141:
      return 'L';
    case 0x143:
      return 'N';
    case 0xD3:
      return 'O';
    case 0x15A:
      return 'S';
    case 0x179:
    case 0x17B:
      return 'Z';
    default:
      return '?';
  }
}

// Rewrites a NUL-terminated UTF-8 text in place as ASCII: Polish letters without their marks, any
// other character as '?'. Needs no memory, so it serves when the code page conversion cannot.
void NaAsciiWMiejscu(char* s) noexcept {
  const std::string_view zrodlo(s);
  char* cel = s;
  // Each character takes at least the one byte it is written as, so the writing never passes the reading.
  for (std::size_t i = 0; i < zrodlo.size();) {
    const char32_t kod = text::NextCodePoint(zrodlo, i);
    *cel++ = kod < 0x80 ? static_cast<char>(kod) : ZnakAscii(static_cast<unsigned>(kod));
  }
  *cel = '\0';
}

// The text in the ANSI code page in a buffer the host frees; when the conversion fails, its ASCII
// form, so that the host still gets the message and never an empty "nothing to report".
char* Oddaj(std::string_view utf8) noexcept {
  try {
    return platform::AllocateResult(platform::Utf8ToAnsi(utf8));
  } catch (...) {
  }
  char* wynik = platform::AllocateResult(utf8);
  NaAsciiWMiejscu(wynik);
  return wynik;
}

bool ZnakNazwy(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The trace of one call: its entry line when it is made, its exit line with the result and the
// duration at Koniec. The result is masked with the call's own connection string, as the messages are.
class SladWywolania {
 public:
  SladWywolania(std::string_view wywolujacy, std::span<const ArgumentHosta> argumenty) noexcept
      : eksport_(rama::NazwanyEksport(wywolujacy)) {
    try {
      // A call whose frame was given no arguments (the operator list's) shows none, not "()".
      std::string linia = Nazwa();
      for (const ArgumentHosta& a : argumenty) {
        linia += &a == argumenty.data() ? "(" : ", ";
        linia += a.nazwa;
        linia += '=';
        linia += Wartosc(a);
      }
      if (!argumenty.empty()) linia += ')';
      trace::Write(trace::Level::Info, linia);
    } catch (...) {
    }
    stoper_ = trace::Stopwatch();
  }

  void Koniec(std::string_view wynik) noexcept {
    PACZKI_TRACE(Info, Nazwa(), " returned after ", stoper_, ": ",
                 trace::Quoted{db::BezHasla(wynik, ConnectionBuilder_)});
  }

 private:
  std::string Nazwa() const {
    if (!eksport_.numer) return trace::Text("#? ", eksport_.nazwa);
    return trace::Text("#", eksport_.numer, " ", eksport_.nazwa);
  }

  std::string Wartosc(const ArgumentHosta& a) {
    if (!a.ansi) return "null";
    std::string tekst;
    try {
      tekst = *rama::TekstZAnsi(a.ansi);
    } catch (const std::exception&) {
      // Its bytes could be anything, a password among them.
      return "(not shown: the ANSI code page does not convert it)";
    }
    if (std::string_view(a.nazwa) != ConnectionString::kNazwa) return trace::Text(trace::Quoted{tekst});
    ConnectionBuilder_ = host::SqlConnectionStringBuilder(tekst);
    return db::TekstPolaczeniaDoSladu(tekst);
  }

  Eksport eksport_;
  host::SqlConnectionStringBuilder ConnectionBuilder_;
  trace::Stopwatch stoper_;
};

}  // namespace

namespace rama {

std::optional<std::string> TekstZAnsi(const char* ansi) {
  if (!ansi) return std::nullopt;
  return platform::AnsiToUtf8(ansi);
}

std::span<const Eksport> Eksporty() {
  return kEksporty;
}

Eksport NazwanyEksport(std::string_view funkcja) {
  Eksport znaleziony{0, funkcja};
  std::size_t najwczesniej = std::string_view::npos;
  for (const Eksport& e : kEksporty)
    for (std::size_t i = funkcja.find(e.nazwa); i != std::string_view::npos && i < najwczesniej;
         i = funkcja.find(e.nazwa, i + 1)) {
      const std::size_t koniec = i + e.nazwa.size();
      if ((i == 0 || !ZnakNazwy(funkcja[i - 1])) &&
          (koniec == funkcja.size() || !ZnakNazwy(funkcja[koniec]))) {
        najwczesniej = i;
        znaleziony = e;
      }
    }
  return znaleziony;
}

char* WykonajBezSladu(std::string (*wejscie)(const void* kontekst), const void* kontekst) noexcept {
  try {
    return Oddaj(WykonajWejscie(wejscie, kontekst));
  } catch (...) {
    return Oddaj(kWystapilBrakPamieci);
  }
}

char* Wykonaj(std::string (*wejscie)(const void* kontekst), const void* kontekst,
              std::span<const ArgumentHosta> argumenty, std::string_view wywolujacy) noexcept {
  const trace::Call wywolanie;
  if (!wywolanie.On()) return WykonajBezSladu(wejscie, kontekst);
  SladWywolania slad(wywolujacy, argumenty);
  try {
    const std::string tekst = WykonajWejscie(wejscie, kontekst);
    char* wynik = Oddaj(tekst);
    slad.Koniec(tekst);
    return wynik;
  } catch (...) {
    slad.Koniec(kWystapilBrakPamieci);
    return Oddaj(kWystapilBrakPamieci);
  }
}

}  // namespace rama

}  // namespace paczki::exports
