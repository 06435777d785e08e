// The operator point list as a C++ host uses it: the header-only layer PunktyOperatora.hpp, built
// as C++17 by the host's compiler (under Wine: clang for i686-w64-mingw32 with the mingw
// libstdc++, linked by lld), against a TDS server seeded with seed.sql. Texts are compared as the
// host gets them, in code page 1250.

// First, before any Windows header of the host's own: the layer must leave no min or max macro
// behind (nor anything else of the Windows headers).
#include "PunktyOperatora.hpp"
#if defined(min) || defined(max)
#error "PunktyOperatora.hpp leaves a min or max macro behind"
#endif

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
// The Windows headers after the layer: their declaration of CoTaskMemFree and the layer's agree.
#include <objbase.h>

#include "answer_box.h"
#endif

#include "list_hosts.h"

namespace {

using namespace Qarno::Trevik::Paczki::Core;
using Operator = Enumeratory::OperatorzyPrzesylek;

int g_bledy = 0;
#define SPRAWDZ(warunek) PACZKI_SPRAWDZ(g_bledy, warunek)

bool Rowne(const std::string& tekst, const std::string& oczekiwany) {
  if (tekst == oczekiwany) return true;
  std::fprintf(stderr, "  \"%s\" zamiast \"%s\"\n", tekst.c_str(), oczekiwany.c_str());
  return false;
}

// The message of the std::runtime_error that `f` throws; "" when it throws none.
template <class F>
std::string Blad(F&& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

std::vector<std::int32_t> Ids(const ListaPunktOperatora& lista) {
  std::vector<std::int32_t> ids;
  for (const PunktOperatora& p : lista) ids.push_back(p.IdPunktu);
  return ids;
}

struct Told {
  int who;
  ListChangeKind kind;
  std::size_t newIndex, oldIndex;
  bool operator==(const Told& o) const {
    return who == o.who && kind == o.kind && newIndex == o.newIndex && oldIndex == o.oldIndex;
  }
};

void ConstructedFilledWithTheOperatorsRowsInOrder(const std::string& polaczenie) {
  const ListaPunktOperatora lista(polaczenie, Operator::RUCH);
  SPRAWDZ(lista.Count() == 3);
  SPRAWDZ(Ids(lista) == (std::vector<std::int32_t>{101, 102, 103}));
  const PunktOperatora p = lista[0];
  SPRAWDZ(p.IdPunktu == 101 && Rowne(p.Kod, "5250001009") && Rowne(p.Typ, "1") &&
          Rowne(p.KodPocztowy, "00-950"));
  SPRAWDZ(Rowne(p.Wojewodztwo, "mazowieckie") && Rowne(p.Ulica, "\x8Cwi\xEAtokrzyska 31/33"));
  SPRAWDZ(Rowne(p.NrBudynku, "2") && Rowne(p.Miejscowosc, "Warszawa") && Rowne(p.DostepnePobranie, "1"));
  SPRAWDZ(Rowne(p.Status, "") && Rowne(p.OpisLokalizacji1, "Przy kasie, obok poczty"));
  SPRAWDZ(Rowne(p.OpisLokalizacji2, "") && Rowne(p.GodzinyOtwarcia, "") && Rowne(p.PlatnoscOpis, ""));
  SPRAWDZ(p.TypyPlatnosci == 2 && Rowne(p.KodOperatora, "RUCH"));
  // NULL columns are "".
  const PunktOperatora q = lista[1];
  SPRAWDZ(q.IdPunktu == 102 && Rowne(q.Kod, "") && Rowne(q.Ulica, "") && Rowne(q.OpisLokalizacji1, ""));
  SPRAWDZ(Rowne(lista[2].Miejscowosc,
                "\xA3\xF3"
                "d\x9F"));
  SPRAWDZ(Rowne(Blad([&] { (void)lista[3]; }), "Lista nie ma punktu o indeksie 3 (punkt\xF3w: 3)."));
}

void FillsAppendAndSubscriptionsEndWithTheirObjects(const std::string& polaczenie) {
  ListaPunktOperatora lista(polaczenie, Operator::RUCH);
  std::vector<Told> told;
  std::vector<std::int32_t> seen;  // the point at newIndex, read while the first is told
  Subscription first = lista.Subscribe([&](const ListChange& c) {
    told.push_back({1, c.kind, c.newIndex, c.oldIndex});
    seen.push_back(lista[c.newIndex].IdPunktu);
  });
  {
    Subscription second = lista.Subscribe([&](const ListChange& c) {
      told.push_back({2, c.kind, c.newIndex, c.oldIndex});
    });
    lista.PobierzListePuntkow(Operator::PACZKOMATY);
    const std::size_t npos = ListChange::npos;
    SPRAWDZ(told ==
            (std::vector<Told>{{1, ListChangeKind::Add, 3, npos}, {2, ListChangeKind::Add, 3, npos}}));
  }
  // The second ended with its object; a subscriber that ends itself is told no more.
  Subscription self;
  self = lista.Subscribe([&](const ListChange& c) {
    told.push_back({3, c.kind, c.newIndex, c.oldIndex});
    self.Reset();
  });
  told.clear();
  lista.PobierzListePuntkow(Operator::RUCH);
  SPRAWDZ(lista.Count() == 7);
  SPRAWDZ(told.size() == 4 && told[0].who == 1 && told[1].who == 3 && told[2].who == 1 && told[3].who == 1);
  SPRAWDZ(told.size() == 4 && told[3].newIndex == 6);
  SPRAWDZ(seen == (std::vector<std::int32_t>{301, 101, 102, 103}));

  // A NULL id ends the read with a plain error; the row before it stays and was told.
  told.clear();
  SPRAWDZ(Rowne(Blad([&] { lista.PobierzListePuntkow(Operator::APACZKA); }),
                "Kolumna ID_PACZKOMATU nie ma warto\x9C"
                "ci (NULL)."));
  SPRAWDZ(lista.Count() == 8 && lista[7].IdPunktu == 201 && told.size() == 1 && told[0].newIndex == 7);
}

// A subscriber's exception stays on the host's side: the read goes on, every other subscriber is
// told, and the exception comes out of PobierzListePuntkow afterwards.
void ASubscribersExceptionComesOutOfTheRead(const std::string& polaczenie) {
  ListaPunktOperatora lista(polaczenie, Operator::PACZKOMATY);
  int thrown = 0, told = 0;
  Subscription a = lista.Subscribe([&](const ListChange&) {
    ++thrown;
    throw std::logic_error("podglad");
  });
  Subscription b = lista.Subscribe([&](const ListChange&) { ++told; });
  try {
    lista.PobierzListePuntkow(Operator::RUCH);
    SPRAWDZ(!"no exception");
  } catch (const std::logic_error& e) {
    SPRAWDZ(Rowne(e.what(), "podglad"));
  }
  SPRAWDZ(thrown == 3 && told == 3 && lista.Count() == 4);
  // The exception was that read's only.
  a.Reset();
  lista.PobierzListePuntkow(Operator::PACZKOMATY);
  SPRAWDZ(told == 4);
}

// The host changes the list as an observable collection: each change is made in the library's list
// and told with its kind; one that cannot be made throws and changes nothing.
void TheHostsChangesAreToldWithTheirKinds(const std::string& polaczenie) {
  ListaPunktOperatora lista(polaczenie, Operator::RUCH);
  std::vector<Told> told;
  Subscription s = lista.Subscribe([&](const ListChange& c) {
    told.push_back({1, c.kind, c.newIndex, c.oldIndex});
  });
  PunktOperatora nowy(900);
  nowy.Ulica = "\xAF\xF3\xB3ta 1";
  lista.Insert(1, nowy);
  lista.Replace(0, PunktOperatora(901));
  lista.Move(0, 3);
  lista.RemoveAt(1);
  SPRAWDZ(Ids(lista) == (std::vector<std::int32_t>{900, 103, 901}));
  SPRAWDZ(Rowne(lista[0].Ulica, "\xAF\xF3\xB3ta 1") && Rowne(lista[0].Kod, ""));
  const std::size_t npos = ListChange::npos;
  SPRAWDZ(told == (std::vector<Told>{{1, ListChangeKind::Add, 1, npos},
                                     {1, ListChangeKind::Replace, 0, 0},
                                     {1, ListChangeKind::Move, 3, 0},
                                     {1, ListChangeKind::Remove, npos, 1}}));
  told.clear();
  SPRAWDZ(Rowne(Blad([&] { lista.RemoveAt(3); }), "Lista nie ma punktu o indeksie 3 (punkt\xF3w: 3)."));
  SPRAWDZ(!Blad([&] { lista.Move(0, npos); }).empty());
  SPRAWDZ(told.empty() && lista.Count() == 3);

  // A subscriber's own change is refused (the others would be told out of order); the refusal
  // comes out of the change it was told of, which stands.
  Subscription zmieniajacy = lista.Subscribe([&](const ListChange& c) {
    if (c.kind == ListChangeKind::Add) lista.RemoveAt(0);
  });
  SPRAWDZ(Rowne(Blad([&] { lista.Add(PunktOperatora(902)); }),
                "Listy punkt\xF3w nie mo\xBF"
                "na zmienia\xE6 w trakcie powiadamiania o jej zmianie."));
  SPRAWDZ(Ids(lista) == (std::vector<std::int32_t>{900, 103, 901, 902}));
  zmieniajacy.Reset();
  lista.Clear();
  SPRAWDZ(lista.Empty() && told.size() == 2 && told[1] == (Told{1, ListChangeKind::Reset, npos, npos}));
}

void FailedConstructionsThrow(const std::string& polaczenie) {
  SPRAWDZ(Rowne(Blad([&] { ListaPunktOperatora l(polaczenie, Operator::APACZKA); }),
                "Kolumna ID_PACZKOMATU nie ma warto\x9C"
                "ci (NULL)."));
  const std::string unreachable = Blad([] { ListaPunktOperatora l(PACZKI_NIEOSIAGALNY, Operator::RUCH); });
  SPRAWDZ(!unreachable.empty() && unreachable.find(PACZKI_HASLO_NIEOSIAGALNEGO) == std::string::npos);
}

void SubscriptionsOutliveTheirListSafely(const std::string& polaczenie) {
  Subscription s;
  {
    ListaPunktOperatora lista(polaczenie, Operator::PACZKOMATY);
    s = lista.Subscribe([](const ListChange&) {});
    // A moved list goes on with its handle; the moved-from one reports a plain error.
    ListaPunktOperatora moved = std::move(lista);
    SPRAWDZ(moved.Count() == 1);
    SPRAWDZ(Rowne(Blad([&] { (void)lista.Count(); }), "Nie podano listy punkt\xF3w."));
  }
  s.Reset();  // after the list: nothing to end
}

void EnumerationAndTestMsg() {
  static_assert(static_cast<std::int32_t>(Operator::PACZKOMATY) == 0 &&
                    static_cast<std::int32_t>(Operator::APACZKA) == 1 &&
                    static_cast<std::int32_t>(Operator::RUCH) == 2,
                "the operators' values");
  const Enumeratory e;
  (void)e;
  PunktOperatora p(5);
  SPRAWDZ(p.IdPunktu == 5 && p.Kod.empty() && p.TypyPlatnosci == 0);
#ifdef _WIN32
  PaczkiOdpowiadajNaOkna();
  g_odpowiedzianeOkna = 0;
#endif
  SPRAWDZ(Rowne(Blad([&] { p.TestMsg(); }), ""));
#ifdef _WIN32
  SPRAWDZ(g_odpowiedzianeOkna == 1 && Rowne(g_tekstOkna, "test"));
#endif
  SPRAWDZ(p.IdPunktu == 5);
}

}  // namespace

extern "C" int PaczkiListaHostCpp(const char* polaczenie) {
  g_bledy = 0;
  const auto run = [](const char* name, auto&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: unexpected exception: %s\n", name, e.what());
      ++g_bledy;
    }
  };
  const std::string c = polaczenie;
  run("ConstructedFilledWithTheOperatorsRowsInOrder",
      [&] { ConstructedFilledWithTheOperatorsRowsInOrder(c); });
  run("FillsAppendAndSubscriptionsEndWithTheirObjects",
      [&] { FillsAppendAndSubscriptionsEndWithTheirObjects(c); });
  run("ASubscribersExceptionComesOutOfTheRead", [&] { ASubscribersExceptionComesOutOfTheRead(c); });
  run("TheHostsChangesAreToldWithTheirKinds", [&] { TheHostsChangesAreToldWithTheirKinds(c); });
  run("FailedConstructionsThrow", [&] { FailedConstructionsThrow(c); });
  run("SubscriptionsOutliveTheirListSafely", [&] { SubscriptionsOutliveTheirListSafely(c); });
  run("EnumerationAndTestMsg", [] { EnumerationAndTestMsg(); });
  return g_bledy;
}

#ifdef PACZKI_LISTA_HOST_MAIN
int main() {
  return PaczkiUruchomHosta(PaczkiListaHostCpp);
}
#endif
