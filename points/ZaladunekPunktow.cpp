#include "points/ZaladunekPunktow.h"

#include <deque>
#include <optional>
#include <string_view>
#include <variant>

#include "common/text.h"
#include "db/KopiaHurtowa.h"
#include "platform/trace.h"
#include "points/IndeksPunktow.h"

namespace paczki::points {
namespace {

namespace bcp = db::bcp;

constexpr std::size_t kKodPunktu = Numer(Kolumna::KOD_PUNKTU), kUlica = Numer(Kolumna::ULICA);

std::string_view TekstKomorki(const bcp::KomorkaLadunku& cell) {
  const auto* s = std::get_if<std::string_view>(&cell);
  return s ? *s : std::string_view();
}

// The rows of the table a load sends, in their order, as the load reads them in place: each row
// whose texts that name its point fit their columns whole, and of those the first of each
// (KOD_PUNKTU, ULICA) as the columns store them. The row builders kept the first of each pair as
// they built it; the fit can make more pairs equal (a street cut shorter by a narrower column, a
// letter the code page lacks), so the rule runs again on the stored texts whenever the fit changes a
// key.
class Wybor final : public bcp::ZrodloWierszy {
 public:
  Wybor(const TabelaPunktow& wiersze, const std::vector<bcp::Dopasowanie>& dopasowania) : wiersze_(wiersze) {
    const std::size_t n = wiersze.size();
    bool zmienione = false;
    wybrane_.reserve(n);
    for (std::size_t r = 0; r < n; ++r) {
      if (Pomin(dopasowania, r)) continue;
      const auto [kod, ulica] = wiersze.Klucz(r);
      zmienione = zmienione || !bcp::BezZmian(kod, dopasowania[kKodPunktu]) ||
                  !bcp::BezZmian(ulica, dopasowania[kUlica]);
      wybrane_.push_back(static_cast<std::uint32_t>(r));
    }
    if (zmienione) ZostawPierwsze(dopasowania);
  }

  std::size_t LiczbaWierszy() const override { return wybrane_.size(); }
  bcp::KomorkaLadunku CzytajKomorke(std::size_t wiersz, std::size_t kolumna) const override {
    return wiersze_.CzytajKomorke(wybrane_[wiersz], kolumna);
  }
  std::vector<PominietyWiersz>& Pominiete() { return pominiete_; }

  // For the trace: the rows the load sends whose texts the fit changes (cut or, in code page 1250,
  // letters replaced), counted, and each with its code and columns at Debug. Only asked while the
  // trace is on.
  void SladDopasowania(const std::string& kodOperatora,
                       const std::vector<bcp::Dopasowanie>& dopasowania) const {
    std::size_t zmienione = 0;
    for (const std::uint32_t r : wybrane_) {
      std::string kolumny;
      for (std::size_t k = 0; k < kKolumnyPunktow; ++k) {
        const bcp::KomorkaLadunku komorka = wiersze_.CzytajKomorke(r, k);
        const auto* s = std::get_if<std::string_view>(&komorka);
        if (s && !bcp::BezZmian(*s, dopasowania[k]))
          kolumny += (kolumny.empty() ? "" : ", ") + std::string(Opis(k).nazwa);
      }
      if (kolumny.empty()) continue;
      ++zmienione;
      PACZKI_TRACE(Debug, kodOperatora, " row ", r, " (", platform::trace::Quoted{wiersze_.Klucz(r).first},
                   "): the fit to the columns changes ", kolumny);
    }
    if (zmienione)
      PACZKI_TRACE(Info, kodOperatora, ": the fit to the destination's columns changes texts of ", zmienione,
                   " of ", wybrane_.size(),
                   " rows loaded (cut to the width, or letters code page 1250 lacks); the trace at "
                   "Debug lists them");
  }

 private:
  // Whether a text of the row that names its point does not fit whole; told in pominiete_.
  bool Pomin(const std::vector<bcp::Dopasowanie>& dopasowania, std::size_t r) {
    const KolumnyCale cale = wiersze_.Cale(r);
    for (std::size_t k = 0; k < kKolumnyPunktow; ++k) {
      if (!(cale & (1u << k))) continue;
      const std::string_view tekst = TekstKomorki(wiersze_.CzytajKomorke(r, k));
      if (bcp::MiesciSie(tekst, dopasowania[k])) continue;
      pominiete_.push_back({r, std::string(wiersze_.Klucz(r).first),
                            "Tekst kolumny " + std::string(Opis(k).nazwa) + " ma " +
                                std::to_string(text::Utf16Length(tekst)) + " znaków, a kolumna mieści " +
                                std::to_string(dopasowania[k].jednostek) + "."});
      return true;
    }
    return false;
  }

  // The keys as stored: the table's own texts where the fit keeps them, fitted copies elsewhere.
  struct Klucze {
    const std::vector<IndeksPunktow::Klucz>& klucze;
    IndeksPunktow::Klucz Klucz(std::uint32_t i) const { return klucze[i]; }
  };
  void ZostawPierwsze(const std::vector<bcp::Dopasowanie>& dopasowania) {
    std::deque<std::string> dopasowane;  // stays where it is as it grows
    const auto zapisany = [&](std::size_t r, std::size_t k) {
      const std::string_view s = TekstKomorki(wiersze_.CzytajKomorke(r, k));
      if (bcp::BezZmian(s, dopasowania[k])) return s;
      return std::string_view(dopasowane.emplace_back(bcp::Dopasowany(s, dopasowania[k])));
    };
    std::vector<IndeksPunktow::Klucz> klucze;
    klucze.reserve(wybrane_.size());
    for (const std::uint32_t r : wybrane_) klucze.emplace_back(zapisany(r, kKodPunktu), zapisany(r, kUlica));
    IndeksPunktow indeks;
    std::size_t zostaje = 0;
    for (std::uint32_t i = 0; i < wybrane_.size(); ++i)
      if (indeks.DodajJesliPierwszy(Klucze{klucze}, i)) wybrane_[zostaje++] = wybrane_[i];
    wybrane_.resize(zostaje);
  }

  const TabelaPunktow& wiersze_;
  std::vector<std::uint32_t> wybrane_;
  std::vector<PominietyWiersz> pominiete_;
};

}  // namespace

WynikZaladunku ZaladujPunktyOperatora(db::PolaczeniaWywolania& polaczenia, const std::string& kodOperatora,
                                      const TabelaPunktow& wiersze) {
  WynikZaladunku wynik;
  if (wiersze.empty()) {
    PACZKI_TRACE(Info, "no points of ", kodOperatora, " to load: nothing is deleted");
    return wynik;
  }
  std::optional<Wybor> wybor;
  const std::int64_t zaladowane = db::ZastapPunktyOperatora(
      polaczenia, kodOperatora, KolumnyLadunku(),
      [&](const std::vector<bcp::Dopasowanie>& dopasowania) -> const bcp::ZrodloWierszy& {
        wybor.emplace(wiersze, dopasowania);
        // Told before the load, so that a load that fails still shows what it would have left out.
        for (const PominietyWiersz& p : wybor->Pominiete())
          PACZKI_TRACE(Warning, kodOperatora, " row ", p.wiersz, " (", platform::trace::Quoted{p.kod},
                       ") left out of the load: ", p.powod);
        if (platform::trace::On()) wybor->SladDopasowania(kodOperatora, dopasowania);
        return *wybor;
      });
  if (wybor) wynik.pominiete = std::move(wybor->Pominiete());
  wynik.zaladowane = static_cast<std::int32_t>(zaladowane);
  return wynik;
}

}  // namespace paczki::points
