// Qarno.Trevik.Paczki.Core: the operator point list for the host's own C++ screens.
//
// Header-only, over the C interface of PunktyOperatora.h: it compiles with the host's own compiler
// and standard library (C++17 or later), and no C++ type crosses into the library. It keeps only
// the host's side of things (the list's handle, the subscribers); the library relies on none of it.
// Texts are std::string in the system's ANSI code page, as the C interface gives them. Failures of
// the library are std::runtime_error with the library's message. Link with the library (and, on
// Windows, ole32 for CoTaskMemFree). It includes no Windows header, so it leaves the host's code
// as the host's own includes make it (no min or max macros from here).
//
//   using namespace Qarno::Trevik::Paczki::Core;
//   ListaPunktOperatora lista(polaczenie, Enumeratory::OperatorzyPrzesylek::RUCH);  // filled
//   auto s = lista.Subscribe([&](const ListChange& c) { widok.Dodaj(lista[c.newIndex]); });
//   lista.PobierzListePuntkow(Enumeratory::OperatorzyPrzesylek::APACZKA);  // appended, each told
//   lista.RemoveAt(0);                                                      // told as a removal
//   for (const PunktOperatora& p : lista) std::cout << p.IdPunktu << ' ' << p.Kod << '\n';
#ifndef QARNO_TREVIK_PACZKI_PUNKTY_OPERATORA_HPP
#define QARNO_TREVIK_PACZKI_PUNKTY_OPERATORA_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "PunktyOperatora.h"

#ifdef _WIN32
// ole32's, declared as the Windows headers declare it, so that none of them is included here.
extern "C" __declspec(dllimport) void __stdcall CoTaskMemFree(void* pv);
#endif

namespace Qarno::Trevik::Paczki::Core {

namespace detail {

struct ZwolnijWynik {
  void operator()(char* p) const noexcept {
#ifdef _WIN32
    CoTaskMemFree(p);
#else
    std::free(p);
#endif
  }
};

// Takes the outcome of a call of the C interface: frees it, and throws its message when the call
// failed.
inline void Sprawdz(char* wynik) {
  const std::unique_ptr<char, ZwolnijWynik> owned(wynik);
  if (owned && owned.get()[0] != '\0') throw std::runtime_error(owned.get());
}

// An index of the C interface: one past its range stays outside the list.
inline std::uint32_t Indeks32(std::size_t i) {
  return i < PACZKI_BRAK_INDEKSU ? static_cast<std::uint32_t>(i) : PACZKI_BRAK_INDEKSU;
}

}  // namespace detail

class Enumeratory {
 public:
  Enumeratory() = default;

  // The operators whose points a list holds.
  enum class OperatorzyPrzesylek : std::int32_t {
    PACZKOMATY = PACZKI_OPERATOR_PACZKOMATY,
    APACZKA = PACZKI_OPERATOR_APACZKA,
    RUCH = PACZKI_OPERATOR_RUCH,
  };
};

// One point: a plain record, copied out of the list.
class PunktOperatora {
 public:
  explicit PunktOperatora(std::int32_t idPunktu) : IdPunktu(idPunktu) {}
  PunktOperatora(std::int32_t idPunktu, std::string kod, std::string typ, std::string kodPocztowy,
                 std::string wojewodztwo, std::string ulica, std::string nrBudynku, std::string miejscowosc,
                 std::string dostepnePobranie, std::string status, std::string opisLokalizacji1,
                 std::string opisLokalizacji2, std::string godzinyOtwarcia, std::string platnoscOpis,
                 std::int32_t typyPlatnosci, std::string kodOperatora)
      : IdPunktu(idPunktu),
        Kod(std::move(kod)),
        Typ(std::move(typ)),
        KodPocztowy(std::move(kodPocztowy)),
        Wojewodztwo(std::move(wojewodztwo)),
        Ulica(std::move(ulica)),
        NrBudynku(std::move(nrBudynku)),
        Miejscowosc(std::move(miejscowosc)),
        DostepnePobranie(std::move(dostepnePobranie)),
        Status(std::move(status)),
        OpisLokalizacji1(std::move(opisLokalizacji1)),
        OpisLokalizacji2(std::move(opisLokalizacji2)),
        GodzinyOtwarcia(std::move(godzinyOtwarcia)),
        PlatnoscOpis(std::move(platnoscOpis)),
        TypyPlatnosci(typyPlatnosci),
        KodOperatora(std::move(kodOperatora)) {}

  // A plain system message box "test"; returns when it is closed.
  void TestMsg() { detail::Sprawdz(PaczkiPunktOperatoraTestMsg()); }

  std::int32_t IdPunktu = 0;
  std::string Kod;
  std::string Typ;
  std::string KodPocztowy;
  std::string Wojewodztwo;
  std::string Ulica;
  std::string NrBudynku;
  std::string Miejscowosc;
  std::string DostepnePobranie;
  std::string Status;
  std::string OpisLokalizacji1;
  std::string OpisLokalizacji2;
  std::string GodzinyOtwarcia;
  std::string PlatnoscOpis;
  std::int32_t TypyPlatnosci = 0;
  std::string KodOperatora;
};

enum class ListChangeKind : std::int32_t {
  Add = PACZKI_ZMIANA_DODANIE,
  Remove = PACZKI_ZMIANA_USUNIECIE,
  Replace = PACZKI_ZMIANA_ZASTAPIENIE,
  Move = PACZKI_ZMIANA_PRZENIESIENIE,
  Reset = PACZKI_ZMIANA_RESET,
};

// A change as a subscriber is told of it, after it is made; the list can be read meanwhile.
struct ListChange {
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  ListChangeKind kind;
  std::size_t newIndex = npos;  // Add, Replace, Move: where the item is now
  std::size_t oldIndex = npos;  // Remove, Replace, Move: where it was
};

using Subscriber = std::function<void(const ListChange&)>;

namespace detail {

// The point as the C interface takes it: its texts stay this object's.
inline PaczkiPunktOperatora PunktC(const PunktOperatora& p) {
  return PaczkiPunktOperatora{p.IdPunktu,
                              p.Kod.c_str(),
                              p.Typ.c_str(),
                              p.KodPocztowy.c_str(),
                              p.Wojewodztwo.c_str(),
                              p.Ulica.c_str(),
                              p.NrBudynku.c_str(),
                              p.Miejscowosc.c_str(),
                              p.DostepnePobranie.c_str(),
                              p.Status.c_str(),
                              p.OpisLokalizacji1.c_str(),
                              p.OpisLokalizacji2.c_str(),
                              p.GodzinyOtwarcia.c_str(),
                              p.PlatnoscOpis.c_str(),
                              p.TypyPlatnosci,
                              p.KodOperatora.c_str()};
}

// The host's side of one list: its handle and its subscribers. Subscriptions reach it weakly, so
// that one outliving its list does nothing.
struct StanListy {
  struct Rekord {
    Subscriber subscriber;
    StanListy* stan = nullptr;
    std::uint32_t numer = 0;
    bool zakonczony = false;
  };

  StanListy() = default;
  StanListy(const StanListy&) = delete;
  StanListy& operator=(const StanListy&) = delete;
  ~StanListy() { PaczkiListaPunktowZwolnij(lista); }

  // The library's callback: the host's subscriber runs here, in the host's own code, and nothing it
  // throws reaches the library.
  static void PACZKI_CALL Powiadom(void* kontekst, std::int32_t rodzaj, std::uint32_t nowy,
                                   std::uint32_t stary) noexcept {
    Rekord& r = *static_cast<Rekord*>(kontekst);
    if (r.zakonczony) return;
    try {
      r.subscriber(ListChange{static_cast<ListChangeKind>(rodzaj), Indeks(nowy), Indeks(stary)});
    } catch (...) {
      if (!r.stan->blad) r.stan->blad = std::current_exception();
    }
  }

  static std::size_t Indeks(std::uint32_t i) { return i == PACZKI_BRAK_INDEKSU ? ListChange::npos : i; }

  // Ended subscribers go once no call is telling anything: one that ends itself inside its own call
  // must not be destroyed while it runs.
  void Uprzatnij() {
    if (zmiany == 0)
      rekordy.erase(
          std::remove_if(rekordy.begin(), rekordy.end(), [](const auto& r) { return r->zakonczony; }),
          rekordy.end());
  }

  PaczkiListaPunktow* lista = nullptr;
  std::vector<std::unique_ptr<Rekord>> rekordy;
  std::exception_ptr blad;  // the first exception of a subscriber during the current change
  int zmiany = 0;           // calls that tell in progress (more than one when a subscriber calls)
};

}  // namespace detail

// A subscription to a list's changes; ends when it is destroyed or Reset, or with the list.
class Subscription {
 public:
  Subscription() = default;
  Subscription(Subscription&& o) noexcept : stan_(std::move(o.stan_)), numer_(std::exchange(o.numer_, 0)) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      Reset();
      stan_ = std::move(o.stan_);
      numer_ = std::exchange(o.numer_, 0);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { Reset(); }

  // Ends the subscription now: the subscriber is not told of any later change, nor of the current
  // one if its turn has not come. Safe from inside any subscriber, this one included.
  void Reset() noexcept {
    const std::shared_ptr<detail::StanListy> stan = stan_.lock();
    stan_.reset();
    if (!stan || numer_ == 0) return;
    for (const auto& r : stan->rekordy)
      if (r->numer == numer_) r->zakonczony = true;
    detail::ZwolnijWynik()(PaczkiListaPunktowOdsubskrybuj(stan->lista, std::exchange(numer_, 0)));
    stan->Uprzatnij();
  }

 private:
  friend class ListaPunktOperatora;
  Subscription(std::weak_ptr<detail::StanListy> stan, std::uint32_t numer)
      : stan_(std::move(stan)), numer_(numer) {}

  std::weak_ptr<detail::StanListy> stan_;
  std::uint32_t numer_ = 0;
};

// The pickup points of one operator, read from the host's database when the list is made; further
// reads append to it, and the host may insert, remove, replace, move and clear. Each change is told
// to every subscriber, in the order of subscription. The list belongs to the thread that made it:
// another thread's call throws the library's message and changes nothing.
class ListaPunktOperatora {
 public:
  // Makes the list and reads the operator's points; a failed read is a failed construction
  // (std::runtime_error with the failure's message).
  ListaPunktOperatora(const std::string& connectionString, Enumeratory::OperatorzyPrzesylek kodOperatora)
      : stan_(std::make_shared<detail::StanListy>()) {
    detail::Sprawdz(PaczkiListaPunktowUtworz(connectionString.c_str(),
                                             static_cast<std::int32_t>(kodOperatora), &stan_->lista));
  }
  ListaPunktOperatora(ListaPunktOperatora&&) noexcept = default;
  ListaPunktOperatora& operator=(ListaPunktOperatora&&) noexcept = default;
  ListaPunktOperatora(const ListaPunktOperatora&) = delete;
  ListaPunktOperatora& operator=(const ListaPunktOperatora&) = delete;
  ~ListaPunktOperatora() = default;

  // Appends the points of `kodOperatora` (not necessarily the list's own operator), each told as one
  // addition at the end. A failure ends the read with std::runtime_error; the points appended
  // before it stay. A subscriber's exception does not stop the read: every point is still read and
  // every other subscriber told, and then the first such exception is thrown from here (before a
  // failure of the read itself).
  void PobierzListePuntkow(Enumeratory::OperatorzyPrzesylek kodOperatora) {
    const std::int32_t kod = static_cast<std::int32_t>(kodOperatora);
    Powiadamiajac([kod](PaczkiListaPunktow* l) { return PaczkiListaPunktowPobierz(l, kod); });
  }

  // The host's changes, as an observable collection takes them: each is made in the library's list
  // and told to every subscriber as one change of its kind (Add, Remove, Replace, Move, Reset). A
  // failure (an index outside the list; a change from inside a subscriber, which would reach the
  // others out of order) is std::runtime_error and changes nothing. A subscriber's exception comes
  // out of the call as in PobierzListePuntkow.
  void Insert(std::size_t i, const PunktOperatora& p) {
    const PaczkiPunktOperatora c = detail::PunktC(p);
    Powiadamiajac([&](PaczkiListaPunktow* l) { return PaczkiListaPunktowWstaw(l, detail::Indeks32(i), &c); });
  }
  void Add(const PunktOperatora& p) { Insert(Count(), p); }
  void RemoveAt(std::size_t i) {
    Powiadamiajac([&](PaczkiListaPunktow* l) { return PaczkiListaPunktowUsun(l, detail::Indeks32(i)); });
  }
  void Replace(std::size_t i, const PunktOperatora& p) {
    const PaczkiPunktOperatora c = detail::PunktC(p);
    Powiadamiajac(
        [&](PaczkiListaPunktow* l) { return PaczkiListaPunktowZastap(l, detail::Indeks32(i), &c); });
  }
  // The point at `from` taken out and put back so that it stands at `to`.
  void Move(std::size_t from, std::size_t to) {
    Powiadamiajac([&](PaczkiListaPunktow* l) {
      return PaczkiListaPunktowPrzenies(l, detail::Indeks32(from), detail::Indeks32(to));
    });
  }
  void Clear() {
    Powiadamiajac([](PaczkiListaPunktow* l) { return PaczkiListaPunktowWyczysc(l); });
  }

  std::size_t Count() const {
    std::uint32_t n = 0;
    detail::Sprawdz(PaczkiListaPunktowIlosc(Handle(), &n));
    return n;
  }
  bool Empty() const { return Count() == 0; }

  // A copy of the point at `i`; std::runtime_error when there is none.
  PunktOperatora operator[](std::size_t i) const {
    PaczkiPunktOperatora p{};
    detail::Sprawdz(PaczkiListaPunktowPunkt(Handle(), detail::Indeks32(i), &p));
    return PunktOperatora(p.IdPunktu, p.Kod, p.Typ, p.KodPocztowy, p.Wojewodztwo, p.Ulica, p.NrBudynku,
                          p.Miejscowosc, p.DostepnePobranie, p.Status, p.OpisLokalizacji1, p.OpisLokalizacji2,
                          p.GodzinyOtwarcia, p.PlatnoscOpis, p.TypyPlatnosci, p.KodOperatora);
  }

  // Iterates over copies of the points; end() stands for the count at the time of each comparison.
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = PunktOperatora;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = PunktOperatora;

    const_iterator() = default;
    PunktOperatora operator*() const { return (*lista_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++index_;
      return old;
    }
    bool operator==(const const_iterator& o) const { return Index() == o.Index(); }
    bool operator!=(const const_iterator& o) const { return !(*this == o); }

   private:
    friend class ListaPunktOperatora;
    const_iterator(const ListaPunktOperatora* lista, std::size_t i) : lista_(lista), index_(i) {}
    std::size_t Index() const { return index_ == ListChange::npos && lista_ ? lista_->Count() : index_; }

    const ListaPunktOperatora* lista_ = nullptr;
    std::size_t index_ = 0;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, ListChange::npos); }

  // Tells `subscriber` of every change from now on, until the subscription ends.
  [[nodiscard]] Subscription Subscribe(Subscriber subscriber) {
    auto rekord = std::make_unique<detail::StanListy::Rekord>();
    rekord->subscriber = std::move(subscriber);
    rekord->stan = stan_.get();
    // Room first: once the library holds the subscriber, keeping it must not fail.
    if (stan_) stan_->rekordy.reserve(stan_->rekordy.size() + 1);
    detail::Sprawdz(
        PaczkiListaPunktowSubskrybuj(Handle(), &detail::StanListy::Powiadom, rekord.get(), &rekord->numer));
    const std::uint32_t numer = rekord->numer;
    stan_->rekordy.push_back(std::move(rekord));
    return Subscription(stan_, numer);
  }

  // The C interface's handle, owned by this object.
  PaczkiListaPunktow* Handle() const { return stan_ ? stan_->lista : nullptr; }

 private:
  // Runs one call of the C interface that tells the subscribers. A subscriber's exception waits
  // until the outermost such call is done and comes out of it then, before the call's own failure.
  template <class Call>
  void Powiadamiajac(Call&& call) {
    // Held here, so that a subscriber that destroys this list does not destroy what is telling it.
    const std::shared_ptr<detail::StanListy> stan = stan_;
    if (!stan) return detail::Sprawdz(call(nullptr));
    ++stan->zmiany;
    char* wynik = call(stan->lista);
    --stan->zmiany;
    stan->Uprzatnij();
    if (stan->zmiany == 0) {
      if (std::exception_ptr blad = std::exchange(stan->blad, nullptr)) {
        detail::ZwolnijWynik()(wynik);
        std::rethrow_exception(blad);
      }
    }
    detail::Sprawdz(wynik);
  }

  std::shared_ptr<detail::StanListy> stan_;
};

}  // namespace Qarno::Trevik::Paczki::Core

#endif  // QARNO_TREVIK_PACZKI_PUNKTY_OPERATORA_HPP
