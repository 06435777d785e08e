#include "points/RestRequester.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/failure.h"
#include "host/desktop.h"
#include "platform/trace.h"
#include "points/Apaczka.h"
#include "points/json.h"

namespace paczki::points {
namespace {

// The operator codes decide whose rows the load deletes and replaces, so they must match the codes
// stored in the database.
constexpr const char* kOperatorShipX = "SHIPX";
constexpr const char* kOperatorApaczka = "APACZKA";
// These three are failure kinds, passed as the first argument of BladDanychPunktow beside the
// kinds used for JSON faults.
constexpr const char* kBrakOdpowiedzi = "Brak odpowiedzi usługi";
constexpr const char* kBladUslugi = "Błąd usługi";
constexpr const char* kPozaGranicami = "Odpowiedź usługi poza granicami";

// "120 s", "1,5 s", "300 ms": the one form the guide gives the bounds in.
std::string Czas(std::chrono::milliseconds t) {
  const auto ms = t.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  if (ms >= 1000 && ms % 100 == 0)
    return std::to_string(ms / 1000) + "," + std::to_string(ms % 1000 / 100) + " s";
  return std::to_string(ms) + " ms";
}

// "16 MB", "2 KB", "1000 B".
std::string Bajty(std::uint64_t n) {
  // Zero divides evenly by everything, so without the n > 0 test it would read "0 MB" instead of
  // "0 B". A size such as 1536 is no whole number of KB and stays in bytes.
  if (n > 0 && n % (1u << 20) == 0) return std::to_string(n >> 20) + " MB";
  if (n > 0 && n % 1024 == 0) return std::to_string(n >> 10) + " KB";
  return std::to_string(n) + " B";
}

// The user's words for a request that got no complete answer.
std::string BrakOdpowiedzi(platform::HttpError blad, const GraniceShipX& g,
                           std::chrono::milliseconds termin) {
  using platform::HttpError;
  switch (blad) {
    case HttpError::Address:
      return "Adres usługi ShipX jest niepoprawny.";
    case HttpError::Name:
      return "Nie można rozpoznać nazwy serwera usługi ShipX.";
    case HttpError::Connection:
      return "Serwer usługi ShipX nie przyjął połączenia.";
    case HttpError::Tls:
      return "Nie udało się nawiązać bezpiecznego połączenia (TLS) z usługą ShipX.";
    case HttpError::Deadline:
      return "Usługa ShipX nie przysłała strony w ciągu " + Czas(termin) + ".";
    case HttpError::Rate:
      return "Usługa ShipX przysyłała stronę wolniej niż " + Bajty(g.predkosc) + "/s.";
    case HttpError::Size:
      return "Strona usługi ShipX jest większa niż " + Bajty(g.strona_bajty) + ".";
    case HttpError::Encoding:
      return "Skompresowanej strony usługi ShipX nie da się rozpakować.";
    case HttpError::Broken:
      return "Usługa ShipX nie odpowiedziała: połączenie zostało przerwane.";
    case HttpError::Redirect:
      return "Usługa ShipX przekierowała zapytanie pod adres, za którym klient nie idzie.";
    case HttpError::TooManyRedirects:
      return "Usługa ShipX przekierowała zapytanie więcej niż " +
             std::to_string(platform::kHttpMaxRedirects) + " razy.";
    case HttpError::None:
    case HttpError::Other:
      break;
  }
  return "Usługa ShipX nie odpowiedziała.";
}

// One "name=value" of PACZKI_SHIPX_GRANICE, taken when it tightens its bound: a shorter time, a
// smaller size, or (`wyzej`) a higher least rate.
template <typename T>
void Zaostrz(std::string_view tekst, std::string_view nazwa, T& granica, bool wyzej = false) {
  const std::size_t at = tekst.find(std::string(nazwa) + "=");
  // The name has to open the text or follow a comma, so it is not matched as the tail of a longer
  // name.
  if (at == std::string_view::npos || (at > 0 && tekst[at - 1] != ',')) return;
  const std::string_view wartosc = tekst.substr(at + nazwa.size() + 1);
  unsigned long long v = 0;
  const auto r = std::from_chars(wartosc.data(), wartosc.data() + wartosc.size(), v);
  // The number must run to the end or to a comma, so "500x" is ignored, as are zero, a minus sign
  // and a value too large for the type. The bound then keeps its current value.
  if (r.ec != std::errc() || (r.ptr != wartosc.data() + wartosc.size() && *r.ptr != ',') || v == 0) return;
  unsigned long long teraz;
  if constexpr (std::is_same_v<T, std::chrono::milliseconds>)
    teraz = static_cast<unsigned long long>(granica.count());
  else
    teraz = static_cast<unsigned long long>(granica);
  // With a bound of 1000, "okno_ms=500" is taken while 1000 or 2000 is ignored. For a least rate
  // the comparison turns round, and only a larger number is taken.
  if (wyzej ? v <= teraz : v >= teraz) return;
  if constexpr (std::is_same_v<T, std::chrono::milliseconds>)
    granica = std::chrono::milliseconds(static_cast<long long>(v));
  else
    granica = static_cast<T>(v);
}

// An environment variable that is set but empty counts as not set, and the default stays.
std::string Ustawienie(const char* zmienna, const char* domyslny) {
  std::string adres = domyslny;
  if (const char* v = std::getenv(zmienna); v && *v) adres = v;
  // The resource path follows the base address with its own slash.
  while (!adres.empty() && adres.back() == '/') adres.pop_back();
  return adres;
}

// The page's "total_pages" (null when it has none): any number with a whole value (3 or 3.0), a
// value beyond int64 held at its end (the page cap refuses it all the same).
std::int64_t LiczbaStron(const JsonValue* total, const std::string& miejsce) {
  if (!total)
    throw BladDanychPunktow(kBrakCzlonu, "Odpowiedź usługi ShipX nie ma członu total_pages.", miejsce);
  if (total->IsInt64()) return total->GetInt64();
  if (total->IsUint64()) return INT64_MAX;
  const double d = total->IsNumber() ? total->GetDouble() : 0.5;
  if (!total->IsNumber() || std::trunc(d) != d)
    throw BladDanychPunktow(kZlyTypCzlonu,
                            "Człon total_pages odpowiedzi usługi ShipX nie jest liczbą całkowitą.", miejsce);
  if (d >= 9.2e18) return INT64_MAX;
  if (d <= -9.2e18) return INT64_MIN;
  return static_cast<std::int64_t>(d);
}

// The same failure with the page (and item) named before the place it gave itself.
BladDanychPunktow NaMiejscu(const BladDanychPunktow& e, const std::string& gdzie) {
  return BladDanychPunktow(e.Rodzaj(), e.what(), gdzie + (e.Miejsce().empty() ? "" : ", " + e.Miejsce()));
}

}  // namespace

GraniceShipX GraniceShipX::Biezace() {
  GraniceShipX g;
  const char* v = std::getenv("PACZKI_SHIPX_GRANICE");
  if (!v) return g;
  const std::string_view tekst = v;
  Zaostrz(tekst, "strona_ms", g.strona);
  Zaostrz(tekst, "okno_ms", g.okno);
  Zaostrz(tekst, "predkosc", g.predkosc, true);
  Zaostrz(tekst, "strona_bajty", g.strona_bajty);
  return g;
}

std::string AdresShipX(bool trybTestowy) {
  return trybTestowy ? Ustawienie("PACZKI_SHIPX_SANDBOX_URL", kShipXSandbox)
                     : Ustawienie("PACZKI_SHIPX_URL", kShipXProdukcja);
}

RestRequester::RestRequester(std::int32_t perPage, db::PolaczeniaWywolania& polaczenia)
    : url_(kShipXProdukcja), perPage_(perPage), jp_(polaczenia), jpApaczka_(polaczenia) {}

RestRequester::RestRequester(std::int32_t perPage, std::string connection)
    : RestRequester(perPage, std::make_unique<db::PolaczeniaWywolania>(connection)) {}

// The parsers hold a reference to the connections, so wlasnePolaczenia_ has to be declared before
// them: members are initialised in declaration order and destroyed in reverse.
RestRequester::RestRequester(std::int32_t perPage, std::unique_ptr<db::PolaczeniaWywolania> wlasnePolaczenia)
    : url_(kShipXProdukcja),
      perPage_(perPage),
      wlasnePolaczenia_(std::move(wlasnePolaczenia)),
      jp_(*wlasnePolaczenia_),
      jpApaczka_(*wlasnePolaczenia_) {}

void RestRequester::CreateRequest(const platform::HttpLimits& granice) {
  request_.reset();
  request_.emplace(
      *polaczenia_,
      url_ + "/v1/points?page=" + std::to_string(page_) + "&per_page=" + std::to_string(perPage_),
      "Content-Type", "application/json", granice);
  request_->Start();
}

StronaShipX CzytajStrone(const CzesciTekstu& czesci, const std::function<void()>& calaTresc, int status,
                         const std::string& miejsce, JsonParser& jp, std::int32_t najwiecejStron,
                         BuforTekstu* bufor) {
  const std::string http = " (HTTP " + std::to_string(status) + ")";
  const std::size_t przed = jp.Rows().size();
  // What was found in the body is told once the body has been read to its end, and only when the
  // transport delivered it whole: its failure comes first, whatever the body held.
  const auto doKonca = [&] {
    while (!czesci().empty()) {
    }
    calaTresc();
  };
  try {
    // A failure status is no page, whatever its body holds.
    if (status < 200 || status > 299) {
      doKonca();
      const bool przekierowanie = status >= 300 && status < 400;
      throw BladDanychPunktow(kBladUslugi,
                              przekierowanie
                                  ? "Usługa ShipX odpowiedziała przekierowaniem HTTP " +
                                        std::to_string(status) + ", za którym klient nie idzie."
                                  : "Usługa ShipX odpowiedziała błędem HTTP " + std::to_string(status) + ".",
                              miejsce);
    }
    const std::string_view pierwsza = czesci();
    if (pierwsza.empty()) {
      calaTresc();
      throw BladDanychPunktow(kBladSkladniJson, "Pusta odpowiedź usługi ShipX" + http + ".", miejsce);
    }
    bool pierwszaDana = false;
    const CzesciTekstu tresc = [&] { return std::exchange(pierwszaDana, true) ? czesci() : pierwsza; };

    // Each item becomes a row as it ends. After the first that cannot, none is built (the page
    // fails), and the failure waits for the page's own, which come first.
    std::optional<BladDanychPunktow> bladPunktu;
    CzytanieObiektu jak;
    jak.tablica = "items";
    jak.liczba = "total_pages";
    jak.czlonyElementu = kCzlonyPunktuShipX;
    jak.element = [&](const JsonValue& item, std::size_t i, bool mozeNul) {
      const auto gdzie = [&] { return miejsce + ", items[" + std::to_string(i) + "]"; };
      if (!item.IsObject()) {
        bladPunktu.emplace(kZlyTypCzlonu, "Element członu items nie jest obiektem JSON.", gdzie());
        return false;
      }
      try {
        jp.AddRow(item, mozeNul);
      } catch (const BladDanychPunktow& e) {
        bladPunktu.emplace(NaMiejscu(e, gdzie()));
        return false;
      }
      return true;
    };
    jak.odNowa = [&] {
      jp.CofnijDo(przed);
      bladPunktu.reset();
    };
    ObiektPoKawalku strona;
    try {
      strona = CzytajObiektPoKawalku(tresc, jak, bufor);
    } catch (const BladDanychPunktow& e) {
      doKonca();
      throw NaMiejscu(e, miejsce + http);
    }
    calaTresc();

    if (!strona.obiekt)
      throw BladDanychPunktow(kZlyTypCzlonu, "Odpowiedź usługi ShipX nie jest obiektem JSON" + http + ".",
                              miejsce);
    const std::int64_t total = LiczbaStron(strona.maLiczbe ? &strona.liczba : nullptr, miejsce + http);
    if (total > najwiecejStron)
      throw BladDanychPunktow(kPozaGranicami,
                              "Usługa ShipX podała total_pages " + std::to_string(total) +
                                  ", a przyjmowanych jest najwyżej " + std::to_string(najwiecejStron) +
                                  " stron.",
                              miejsce);
    StronaShipX wynik;
    wynik.total_pages = static_cast<std::int32_t>(std::max<std::int64_t>(total, INT32_MIN));
    using Tablica = ObiektPoKawalku::Tablica;
    if (strona.tablica == Tablica::Brak)
      throw BladDanychPunktow(kBrakCzlonu, "Odpowiedź usługi ShipX nie ma członu items.", miejsce);
    if (strona.tablica == Tablica::Obiekt)
      throw BladDanychPunktow(kZlyTypCzlonu, "Człon items odpowiedzi usługi ShipX nie jest tablicą.",
                              miejsce);
    if (strona.tablica == Tablica::Inna) return wynik;  // null or a plain value: no points on this page
    wynik.punkty = strona.elementy;
    // A first page without points may say there are none; a page of points that says so would
    // replace every point with its own.
    if (total < 1 && wynik.punkty > 0)
      throw BladDanychPunktow(
          kPozaGranicami,
          "Usługa ShipX podała total_pages " + std::to_string(total) + " na stronie z punktami.", miejsce);
    // More points than the page size asked for are points all the same: the page's size bound
    // already holds its memory.
    if (bladPunktu) throw *bladPunktu;
    return wynik;
  } catch (...) {
    jp.CofnijDo(przed);
    throw;
  }
}

StronaShipX CzytajStrone(std::string body, int status, const std::string& miejsce, JsonParser& jp,
                         std::int32_t najwiecejStron) {
  bool dana = false;
  return CzytajStrone([&] { return std::exchange(dana, true) ? std::string_view() : std::string_view(body); },
                      [] {}, status, miejsce, jp, najwiecejStron);
}

void RestRequester::CallApi() {
  iloscPobranych_ = 0;
  blad_.clear();
  try {
    const GraniceShipX g = GraniceShipX::Biezace();
    platform::HttpLimits granice;
    granice.deadline = g.strona;
    granice.window = g.okno;
    granice.minRate = g.predkosc;
    granice.maxBody = g.strona_bajty;
    // Each page's request has a client of its own; the connection goes on from page to page and
    // closes once the list has been read. The download as a whole has no bound of its own: each
    // page has its time and least rate, and the pages their cap, so a slow link that keeps
    // delivering finishes and a stalled one ends within a window.
    polaczenia_ = std::make_unique<platform::HttpConnections>();
    auto bufor = std::make_unique<BuforTekstu>();  // goes before the load
    // The address as a failure names it: without the credentials or a token it may be configured with,
    // since the failure's text leaves the library (the host shows it).
    url_ = AdresShipX(trybTestowy_);  // one address for the whole download
    const std::string adres = platform::trace::UrlWithoutSecrets(url_ + "/v1/points");
    while (page_ <= limit_) {
      const std::string miejsce = "strona " + std::to_string(page_) + ", " + adres;
      CreateRequest(granice);
      platform::HttpRequest& odpowiedz = *request_;
      // A request that got no complete answer, before its body or in it.
      const auto cala = [&] {
        if (odpowiedz.error() != platform::HttpError::None)
          throw BladDanychPunktow(kBrakOdpowiedzi, BrakOdpowiedzi(odpowiedz.error(), g, granice.deadline),
                                  miejsce + ", " + odpowiedz.clientWords());
      };
      cala();
      const StronaShipX strona = CzytajStrone([&] { return odpowiedz.Read(); }, cala, odpowiedz.status(),
                                              miejsce, jp_, g.strony, bufor.get());
      request_.reset();
      const std::int32_t total = strona.total_pages;
      if (page_ == 1) {
        // The first page tells how many rows the rest brings.
        if (total > 1 && perPage_ > 0)
          jp_.Zarezerwuj(static_cast<std::size_t>(
              std::min<std::int64_t>(std::int64_t{total - 1} * perPage_, std::int64_t{INT32_MAX})));
      } else if (total < limit_) {
        // The latest value governs where the list grew (the further pages are read); a list that
        // shrank would replace every point with part of the list.
        throw BladDanychPunktow(kPozaGranicami,
                                "Usługa ShipX zmniejszyła total_pages z " + std::to_string(limit_) + " na " +
                                    std::to_string(total) + " w trakcie pobierania.",
                                miejsce);
      }
      limit_ = total;
      page_ = page_ + 1;
    }
    bufor.reset();
    polaczenia_.reset();
    iloscPobranych_ = jp_.InsertIntoDBLubWyjatek(kOperatorShipX);
  } catch (...) {
    request_.reset();
    polaczenia_.reset();
    Zglos(std::current_exception(), "CallApi");
  }
}

void RestRequester::PunktyApaczka(const std::string& punkty) {
  iloscPobranych_ = 0;
  blad_.clear();
  // Empty text is no error: the count stays 0, blad_ stays empty and the database is not touched.
  if (punkty.empty()) return;
  try {
    WczytajPunktyApaczka(punkty, jpApaczka_);
    iloscPobranych_ = jpApaczka_.InsertIntoDBLubWyjatek(kOperatorApaczka);
  } catch (...) {
    Zglos(std::current_exception(), "PunktyApaczka");
  }
}

void RestRequester::Zglos(const std::exception_ptr& wyjatek, const char* operacja) {
  std::string komunikat;
  try {
    std::rethrow_exception(wyjatek);
  } catch (const BladDanychPunktow& e) {
    komunikat = e.what();
    blad_ = e.Diagnostyka();
  } catch (...) {
    komunikat = FailureText(std::current_exception());
    blad_ = "Błąd: " + komunikat + " (" + operacja + ")";
  }
  iloscPobranych_ = 0;
  PACZKI_TRACE(Error, operacja, " failed, nothing loaded: ", blad_, [&] {
    const std::string wCalosci = platform::trace::Reason(wyjatek);  // nested causes, a system error's code
    return blad_.find(wCalosci) == std::string::npos ? "; in full: " + wCalosci : std::string();
  }());
  host::desktop::SystemMessageBox("CallApi błąd - " + komunikat, "", host::desktop::Icon::None);
}

}  // namespace paczki::points
