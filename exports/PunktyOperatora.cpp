// The operator point list's C interface (exports/PunktyOperatora.h) over points::ListaPunktOperatora.
// Every call runs in the export frame: a failure, an allocation failure included, becomes the
// outcome text and nothing unwinds into the host.
#include "exports/PunktyOperatora.h"

#include <cstdint>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/failure.h"
#include "exports/RamaWywolania.h"
#include "host/AppContext.h"
#include "platform/codepage.h"
#include "platform/thread.h"
#include "points/Enumeratory.h"
#include "points/ListaPunktOperatora.h"

using paczki::ListChange;
using paczki::ListChangeKind;
using paczki::points::Enumeratory;
using paczki::points::ListaPunktOperatora;
using paczki::points::PunktOperatora;

struct PaczkiListaPunktow {
  PaczkiListaPunktow(paczki::host::AppContext context, Enumeratory::OperatorzyPrzesylek kod)
      : watek(paczki::platform::CurrentThreadId()), lista(std::move(context), kod) {}

  // The thread that made the list: the only one whose calls it takes.
  const std::uint64_t watek;
  ListaPunktOperatora lista;
  // The ANSI texts of the point read last, each ended by a NUL; the host's pointers point into it.
  std::string teksty;
  // Calls on this list in progress: more than one while a callback calls back in.
  int wywolania = 0;
  // Freed by a callback: freed when the outermost call returns; nobody is told anything more.
  bool zwolniona = false;
};

namespace {

static_assert(static_cast<int>(ListChangeKind::Add) == PACZKI_ZMIANA_DODANIE &&
              static_cast<int>(ListChangeKind::Remove) == PACZKI_ZMIANA_USUNIECIE &&
              static_cast<int>(ListChangeKind::Replace) == PACZKI_ZMIANA_ZASTAPIENIE &&
              static_cast<int>(ListChangeKind::Move) == PACZKI_ZMIANA_PRZENIESIENIE &&
              static_cast<int>(ListChangeKind::Reset) == PACZKI_ZMIANA_RESET);

// The fourteen texts of a point, in the column order of the points table: the list's record and
// the host's structure.
struct PoleTekstu {
  std::string PunktOperatora::*punkt;
  const char* PaczkiPunktOperatora::*host;
};
constexpr PoleTekstu kTeksty[] = {
    {&PunktOperatora::Kod, &PaczkiPunktOperatora::Kod},
    {&PunktOperatora::Typ, &PaczkiPunktOperatora::Typ},
    {&PunktOperatora::KodPocztowy, &PaczkiPunktOperatora::KodPocztowy},
    {&PunktOperatora::Wojewodztwo, &PaczkiPunktOperatora::Wojewodztwo},
    {&PunktOperatora::Ulica, &PaczkiPunktOperatora::Ulica},
    {&PunktOperatora::NrBudynku, &PaczkiPunktOperatora::NrBudynku},
    {&PunktOperatora::Miejscowosc, &PaczkiPunktOperatora::Miejscowosc},
    {&PunktOperatora::DostepnePobranie, &PaczkiPunktOperatora::DostepnePobranie},
    {&PunktOperatora::Status, &PaczkiPunktOperatora::Status},
    {&PunktOperatora::OpisLokalizacji1, &PaczkiPunktOperatora::OpisLokalizacji1},
    {&PunktOperatora::OpisLokalizacji2, &PaczkiPunktOperatora::OpisLokalizacji2},
    {&PunktOperatora::GodzinyOtwarcia, &PaczkiPunktOperatora::GodzinyOtwarcia},
    {&PunktOperatora::PlatnoscOpis, &PaczkiPunktOperatora::PlatnoscOpis},
    {&PunktOperatora::KodOperatora, &PaczkiPunktOperatora::KodOperatora},
};

// Runs `praca` in the export frame: "" when it returns, the plain message of the failure that
// stopped it otherwise, in the ANSI code page in a buffer the host frees.
template <class Praca>
char* Wywolaj(Praca& praca) noexcept {
  return paczki::exports::rama::Wykonaj(
      [](const void* kontekst) -> std::string {
        try {
          (*static_cast<Praca*>(const_cast<void*>(kontekst)))();
          return {};
        } catch (...) {
          return paczki::FailureText(std::current_exception());
        }
      },
      &praca);
}

template <class T>
T& Wymagany(T* p, const char* komunikat) {
  if (!p) throw std::invalid_argument(komunikat);
  return *p;
}

PaczkiListaPunktow& Lista(PaczkiListaPunktow* lista) {
  return Wymagany(lista, "Nie podano listy punktów.");
}

template <class T>
T& Wynik(T* p) {
  return Wymagany(p, "Nie podano miejsca na wynik.");
}

// One call on the list: counted, so that a list freed by a callback inside it is freed when the
// outermost call is done with it. Another thread's call is refused before it touches anything, its
// count included: the list is no thread's but its maker's, and a read racing a read would append
// some rows, lose others and vary from run to run.
template <class Praca>
char* NaLiscie(PaczkiListaPunktow* lista, Praca&& praca) noexcept {
  if (lista && lista->watek != paczki::platform::CurrentThreadId()) {
    auto odmowa = [] {
      throw std::logic_error("Listy punktów można używać tylko w wątku, który ją utworzył.");
    };
    return Wywolaj(odmowa);
  }
  if (lista) ++lista->wywolania;
  auto w = [&] { praca(Lista(lista)); };
  char* wynik = Wywolaj(w);
  if (lista && --lista->wywolania == 0 && lista->zwolniona) delete lista;
  return wynik;
}

// One change of the list. Refused inside a callback (another call on the list is in progress then):
// the change would reach the subscribers not yet told of the current one before it.
template <class Praca>
char* Zmien(PaczkiListaPunktow* lista, Praca&& praca) noexcept {
  return NaLiscie(lista, [&](PaczkiListaPunktow& l) {
    if (l.wywolania > 1)
      throw std::logic_error("Listy punktów nie można zmieniać w trakcie powiadamiania o jej zmianie.");
    praca(l.lista);
  });
}

// `indeks` names a point of the list.
void SprawdzIndeks(const ListaPunktOperatora& l, std::uint32_t indeks) {
  if (indeks >= l.Count())
    throw std::out_of_range("Lista nie ma punktu o indeksie " + std::to_string(indeks) +
                            " (punktów: " + std::to_string(l.Count()) + ").");
}

// The host's point, copied whole: its ANSI texts in UTF-8, a NULL text as "".
PunktOperatora Punkt(const PaczkiPunktOperatora* punkt) {
  const PaczkiPunktOperatora& p = Wymagany(punkt, "Nie podano punktu.");
  PunktOperatora wynik(p.IdPunktu);
  wynik.TypyPlatnosci = p.TypyPlatnosci;
  for (const PoleTekstu& pole : kTeksty)
    if (const char* tekst = p.*pole.host) wynik.*pole.punkt = paczki::platform::AnsiToUtf8(tekst);
  return wynik;
}

std::uint32_t Indeks(std::size_t i) {
  return i == ListChange<PunktOperatora>::npos ? PACZKI_BRAK_INDEKSU : static_cast<std::uint32_t>(i);
}

}  // namespace

extern "C" {

PACZKI_EXPORT char* PACZKI_CALL PaczkiListaPunktowUtworz(const char* connectionString, int32_t kodOperatora,
                                                         PaczkiListaPunktow** lista) {
  auto praca = [&] {
    PaczkiListaPunktow*& wynik = Wynik(lista);
    paczki::host::AppContext context(paczki::exports::rama::TekstZAnsi(connectionString), 0);
    wynik = new PaczkiListaPunktow(std::move(context),
                                   static_cast<Enumeratory::OperatorzyPrzesylek>(kodOperatora));
  };
  return Wywolaj(praca);
}

PACZKI_EXPORT char* PACZKI_CALL PaczkiListaPunktowPobierz(PaczkiListaPunktow* lista, int32_t kodOperatora) {
  return Zmien(lista, [&](ListaPunktOperatora& l) {
    l.PobierzListePuntkow(static_cast<Enumeratory::OperatorzyPrzesylek>(kodOperatora));
  });
}

PACZKI_EXPORT char* PACZKI_CALL PaczkiListaPunktowIlosc(PaczkiListaPunktow* lista, uint32_t* ilosc) {
  return NaLiscie(lista,
                  [&](PaczkiListaPunktow& l) { Wynik(ilosc) = static_cast<std::uint32_t>(l.lista.Count()); });
}

PACZKI_EXPORT char* PACZKI_CALL PaczkiListaPunktowPunkt(PaczkiListaPunktow* lista, uint32_t indeks,
                                                        PaczkiPunktOperatora* punkt) {
  return NaLiscie(lista, [&](PaczkiListaPunktow& l) {
    PaczkiPunktOperatora& wynik = Wynik(punkt);
    SprawdzIndeks(l.lista, indeks);
    const PunktOperatora& p = l.lista[indeks];
    constexpr std::size_t n = std::size(kTeksty);
    // All converted before any is handed over, so that a failure leaves the previous point's texts.
    std::string nowe;
    std::size_t poczatek[n];
    for (std::size_t i = 0; i < n; ++i) {
      poczatek[i] = nowe.size();
      nowe += paczki::platform::Utf8ToAnsi(p.*kTeksty[i].punkt);
      nowe += '\0';
    }
    l.teksty = std::move(nowe);
    PaczkiPunktOperatora gotowy{};
    gotowy.IdPunktu = p.IdPunktu;
    gotowy.TypyPlatnosci = p.TypyPlatnosci;
    for (std::size_t i = 0; i < n; ++i) gotowy.*kTeksty[i].host = l.teksty.data() + poczatek[i];
    wynik = gotowy;
  });
}

PACZKI_EXPORT char* PACZKI_CALL PaczkiListaPunktowSubskrybuj(PaczkiListaPunktow* lista,
                                                             PaczkiZmianaListy zmiana, void* kontekst,
                                                             uint32_t* subskrypcja) {
  return NaLiscie(lista, [&](PaczkiListaPunktow& l) {
    std::uint32_t& wynik = Wynik(subskrypcja);
    if (!zmiana) throw std::invalid_argument("Nie podano funkcji powiadamiania o zmianach listy.");
    PaczkiListaPunktow* self = &l;
    const auto token = l.lista.Subscribe([self, zmiana, kontekst](const ListChange<PunktOperatora>& c) {
      if (!self->zwolniona)
        zmiana(kontekst, static_cast<int32_t>(c.kind), Indeks(c.newIndex), Indeks(c.oldIndex));
    });
    if (token > std::numeric_limits<std::uint32_t>::max()) {
      l.lista.Unsubscribe(token);
      throw std::length_error("Wyczerpano numery subskrypcji listy punktów.");
    }
    wynik = static_cast<std::uint32_t>(token);
  });
}

PACZKI_EXPORT char* PACZKI_CALL PaczkiListaPunktowOdsubskrybuj(PaczkiListaPunktow* lista,
                                                               uint32_t subskrypcja) {
  return NaLiscie(lista, [&](PaczkiListaPunktow& l) {
    if (!l.lista.Unsubscribe(subskrypcja))
      throw std::invalid_argument("Lista punktów nie ma subskrypcji " + std::to_string(subskrypcja) + ".");
  });
}

PACZKI_EXPORT char* PACZKI_CALL PaczkiListaPunktowWstaw(PaczkiListaPunktow* lista, uint32_t indeks,
                                                        const PaczkiPunktOperatora* punkt) {
  return Zmien(lista, [&](ListaPunktOperatora& l) {
    PunktOperatora p = Punkt(punkt);
    if (indeks > l.Count())
      throw std::out_of_range("Punktu nie można wstawić na indeks " + std::to_string(indeks) +
                              " (punktów: " + std::to_string(l.Count()) + ").");
    l.Insert(indeks, std::move(p));
  });
}

PACZKI_EXPORT char* PACZKI_CALL PaczkiListaPunktowUsun(PaczkiListaPunktow* lista, uint32_t indeks) {
  return Zmien(lista, [&](ListaPunktOperatora& l) {
    SprawdzIndeks(l, indeks);
    l.RemoveAt(indeks);
  });
}

PACZKI_EXPORT char* PACZKI_CALL PaczkiListaPunktowZastap(PaczkiListaPunktow* lista, uint32_t indeks,
                                                         const PaczkiPunktOperatora* punkt) {
  return Zmien(lista, [&](ListaPunktOperatora& l) {
    PunktOperatora p = Punkt(punkt);
    SprawdzIndeks(l, indeks);
    l.Replace(indeks, std::move(p));
  });
}

PACZKI_EXPORT char* PACZKI_CALL PaczkiListaPunktowPrzenies(PaczkiListaPunktow* lista, uint32_t staryIndeks,
                                                           uint32_t nowyIndeks) {
  return Zmien(lista, [&](ListaPunktOperatora& l) {
    SprawdzIndeks(l, staryIndeks);
    SprawdzIndeks(l, nowyIndeks);
    l.Move(staryIndeks, nowyIndeks);
  });
}

PACZKI_EXPORT char* PACZKI_CALL PaczkiListaPunktowWyczysc(PaczkiListaPunktow* lista) {
  return Zmien(lista, [&](ListaPunktOperatora& l) { l.Clear(); });
}

PACZKI_EXPORT void PACZKI_CALL PaczkiListaPunktowZwolnij(PaczkiListaPunktow* lista) {
  if (!lista) return;
  if (lista->wywolania > 0)
    lista->zwolniona = true;
  else
    delete lista;
}

PACZKI_EXPORT char* PACZKI_CALL PaczkiPunktOperatoraTestMsg(void) {
  auto praca = [] { PunktOperatora(0).TestMsg(); };
  return Wywolaj(praca);
}

}  // extern "C"
