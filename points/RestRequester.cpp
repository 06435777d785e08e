#include "points/RestRequester.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>

#include "common/failure.h"
#include "host/desktop.h"
#include "points/Apaczka.h"
#include "points/json.h"

namespace paczki::points {
namespace {

constexpr const char* kOperatorShipX = "SHIPX";
constexpr const char* kOperatorApaczka = "APACZKA";
constexpr const char* kBrakOdpowiedzi = "Brak odpowiedzi usługi";

std::string Ustawienie(const char* zmienna, const char* domyslny) {
  std::string adres = domyslny;
  if (const char* v = std::getenv(zmienna); v && *v) adres = v;
  // The resource path follows the base address with its own slash.
  while (!adres.empty() && adres.back() == '/') adres.pop_back();
  return adres;
}

// The page's "total_pages" as an int32.
std::int32_t LiczbaStron(const JsonValue& root, const std::string& miejsce) {
  const JsonValue* total = Czlon(root, "total_pages");
  if (!total)
    throw BladDanychPunktow(kBrakCzlonu, "Odpowiedź usługi ShipX nie ma członu total_pages.", miejsce);
  if (!total->IsInt())
    throw BladDanychPunktow(kZlyTypCzlonu,
                            "Człon total_pages odpowiedzi usługi ShipX nie jest liczbą całkowitą.", miejsce);
  return total->GetInt();
}

// The same failure with the page (and item) named before the place it gave itself.
[[noreturn]] void NaMiejscu(const BladDanychPunktow& e, const std::string& gdzie) {
  throw BladDanychPunktow(e.Rodzaj(), e.what(), gdzie + (e.Miejsce().empty() ? "" : ", " + e.Miejsce()));
}

std::unique_ptr<JsonDocument> Parsuj(std::string body, const std::string& gdzie) {
  try {
    return std::make_unique<JsonDocument>(std::move(body));
  } catch (const BladDanychPunktow& e) {
    NaMiejscu(e, gdzie);
  }
}

}  // namespace

std::string AdresShipX(bool trybTestowy) {
  return trybTestowy ? Ustawienie("PACZKI_SHIPX_SANDBOX_URL", kShipXSandbox)
                     : Ustawienie("PACZKI_SHIPX_URL", kShipXProdukcja);
}

RestRequester::RestRequester(std::int32_t perPage_, db::PolaczeniaWywolania& polaczenia)
    : url(kShipXProdukcja), perPage(perPage_), jp(polaczenia), jpApaczka(polaczenia) {}

RestRequester::RestRequester(std::int32_t perPage_, std::string connection)
    : RestRequester(perPage_, std::make_unique<db::PolaczeniaWywolania>(connection)) {}

RestRequester::RestRequester(std::int32_t perPage_, std::unique_ptr<db::PolaczeniaWywolania> wlasnePolaczenia)
    : url(kShipXProdukcja),
      perPage(perPage_),
      wlasnePolaczenia_(std::move(wlasnePolaczenia)),
      jp(*wlasnePolaczenia_),
      jpApaczka(*wlasnePolaczenia_) {}

void RestRequester::CreateRequest() {
  url = AdresShipX(trybTestowy_);
  response = platform::HttpGet(
      *polaczenia_, url + "/v1/points?page=" + std::to_string(page) + "&per_page=" + std::to_string(perPage),
      "Content-Type", "application/json");
}

std::int32_t CzytajStrone(std::string body, int status, const std::string& miejsce, JsonParser& jp) {
  const std::string http = " (HTTP " + std::to_string(status) + ")";
  if (body.empty()) {
    if (status == 0) throw BladDanychPunktow(kBrakOdpowiedzi, "Usługa ShipX nie odpowiedziała.", miejsce);
    throw BladDanychPunktow(kBladSkladniJson, "Pusta odpowiedź usługi ShipX" + http + ".", miejsce);
  }
  // The page is parsed in its own buffer, which goes with the document when the page is done.
  const auto document = Parsuj(std::move(body), miejsce + http);
  const JsonValue& root = document->Root();
  if (!root.IsObject())
    throw BladDanychPunktow(kZlyTypCzlonu, "Odpowiedź usługi ShipX nie jest obiektem JSON" + http + ".",
                            miejsce);
  const std::int32_t total = LiczbaStron(root, miejsce + http);
  const JsonValue* items = Czlon(root, "items");
  if (!items) throw BladDanychPunktow(kBrakCzlonu, "Odpowiedź usługi ShipX nie ma członu items.", miejsce);
  if (items->IsObject())
    throw BladDanychPunktow(kZlyTypCzlonu, "Człon items odpowiedzi usługi ShipX nie jest tablicą.", miejsce);
  if (!items->IsArray()) return total;  // null or a plain value: no points on this page
  std::size_t i = 0;
  for (const JsonValue& item : items->GetArray()) {
    const auto gdzie = [&] { return miejsce + ", items[" + std::to_string(i) + "]"; };
    if (!item.IsObject())
      throw BladDanychPunktow(kZlyTypCzlonu, "Element członu items nie jest obiektem JSON.", gdzie());
    try {
      jp.AddRow(item);
    } catch (const BladDanychPunktow& e) {
      NaMiejscu(e, gdzie());
    }
    ++i;
  }
  return total;
}

void RestRequester::CallApi() {
  iloscPobranych_ = 0;
  blad_.clear();
  try {
    // Each page's request has a client of its own; the connection goes on from page to page and
    // closes once the list has been read.
    polaczenia_ = std::make_unique<platform::HttpPolaczenia>();
    while (page <= limit) {
      CreateRequest();
      const std::string miejsce = "strona " + std::to_string(page) + ", " + url + "/v1/points";
      const std::int32_t total = CzytajStrone(std::move(response.body), response.status, miejsce, jp);
      response = {};
      // The first page tells how many rows the rest brings.
      if (page == 1 && total > 1 && perPage > 0)
        jp.Zarezerwuj(static_cast<std::size_t>(
            std::min<std::int64_t>(std::int64_t{total - 1} * perPage, std::int64_t{INT32_MAX})));
      limit = total;
      page = page + 1;
    }
    polaczenia_.reset();
    iloscPobranych_ = jp.InsertIntoDBLubWyjatek(kOperatorShipX);
  } catch (...) {
    polaczenia_.reset();
    Zglos(std::current_exception(), "CallApi");
  }
}

void RestRequester::PunktyApaczka(const std::string& punkty) {
  iloscPobranych_ = 0;
  blad_.clear();
  if (punkty.empty()) return;
  try {
    WczytajPunktyApaczka(punkty, jpApaczka);
    iloscPobranych_ = jpApaczka.InsertIntoDBLubWyjatek(kOperatorApaczka);
  } catch (...) {
    Zglos(std::current_exception(), "PunktyApaczka");
  }
}

void RestRequester::Zglos(const std::exception_ptr& failure, const char* operacja) {
  std::string komunikat;
  try {
    std::rethrow_exception(failure);
  } catch (const BladDanychPunktow& e) {
    komunikat = e.what();
    blad_ = e.Diagnostyka();
  } catch (const std::bad_alloc&) {
    komunikat = "Brak pamięci.";
    blad_ = "Brak pamięci: " + komunikat + " (" + operacja + ")";
  } catch (...) {
    komunikat = TekstBledu(std::current_exception());
    blad_ = "Błąd: " + komunikat + " (" + operacja + ")";
  }
  iloscPobranych_ = 0;
  host::desktop::SystemMessageBox("CallApi błąd - " + komunikat, "", host::desktop::Icon::None);
}

}  // namespace paczki::points
