#pragma once
// The ShipX points client: reads the whole list of points page by page into the ShipX points
// table and loads it under "SHIPX" once the last page has been read; the same object carries the
// apaczka import into a second table loaded under "APACZKA". Both operations report through
// IloscPobranych and Blad and never fail outward: a failure shows one plain message box, leaves
// its text in Blad and loads nothing.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/http.h"
#include "points/JsonParser.h"

namespace paczki::points {

// The service's base addresses (scheme and host, no path): the settings of the client. The
// environment variables PACZKI_SHIPX_URL and PACZKI_SHIPX_SANDBOX_URL replace them, for tests and
// for a site that must reach the service through another address (http:// allowed there).
inline constexpr const char* kShipXProdukcja = "https://api-shipx-pl.easypack24.net";
inline constexpr const char* kShipXSandbox = "https://sandbox-api-shipx-pl.easypack24.net";
std::string AdresShipX(bool trybTestowy);

// The bounds of a download, from the real service's figures: a page of 500 points is 1,548,632
// bytes (64,625 gzipped) and the whole list about 70 such pages, read in well under a minute.
// Each bound passed ends the download in its failure path (the box, Blad, the previous points
// kept). The download as a whole has none of its own: a slow link that keeps delivering finishes,
// and the longest it can take is the pages' cap times a page's time.
struct GraniceShipX {
  // One page's request, from its first step to its last byte, 120 s: a plain real page at 100 kbit/s.
  std::chrono::milliseconds strona{120000};
  // Each 30 s of a page's request bring at least 2 KB/s (16 kbit/s) of its body, so a stalled link
  // ends within 30 s.
  std::chrono::milliseconds okno{30000};
  std::uint64_t predkosc = 2048;
  // A page's body once decoded: ten real pages of 500.
  std::size_t strona_bajty = 16u << 20;
  // The total_pages a page may announce: 500,000 points at 500 a page, fourteen times the real list.
  std::int32_t strony = 1000;

  // The bounds in force: these, or tighter ones from PACZKI_SHIPX_GRANICE (for tests: a list such
  // as "strona_ms=1500,okno_ms=300,predkosc=20000,strona_bajty=4000000"; a value is taken only when
  // it tightens its bound, a shorter time, a smaller size or a higher rate, and anything else in the
  // text is ignored).
  static GraniceShipX Biezace();
};

// What one page gave: its "total_pages" and the number of its items.
struct StronaShipX {
  std::int32_t total_pages = 0;
  std::size_t punkty = 0;
};

// One page of the service as the client reads it, as its body arrives in `czesci`: its "total_pages"
// (any number of a whole value, 3.0 as 3), and each element of its "items" handed to jp.AddRow as
// it ends, however many. `calaTresc` is called once the body has been read to its end and throws
// when the transport did not deliver it whole, which comes before anything found in the body.
// `status` and `miejsce` (the page and address) go into the failure's text. Throws
// BladDanychPunktow: a status outside 200-299 (whatever the body), an empty body, no JSON object, a
// total_pages that is no whole number, above `najwiecejStron`, or below 1 on a page with items, no
// items, items that are an object or hold anything but objects, a point that AddRow refuses. A page
// that fails leaves none of its rows in jp. The pages of one download are read in one `bufor`.
StronaShipX CzytajStrone(const CzesciTekstu& czesci, const std::function<void()>& calaTresc, int status,
                         const std::string& miejsce, JsonParser& jp, std::int32_t najwiecejStron,
                         BuforTekstu* bufor = nullptr);
// The same for a body held whole.
StronaShipX CzytajStrone(std::string body, int status, const std::string& miejsce, JsonParser& jp,
                         std::int32_t najwiecejStron = GraniceShipX{}.strony);

class RestRequester {
 public:
  // Nothing is sent or read at construction. The loads go through the call's connections, which
  // must outlive the requester.
  RestRequester(std::int32_t perPage, db::PolaczeniaWywolania& polaczenia);
  // The same on connections of its own, for a caller that holds only the connection string.
  RestRequester(std::int32_t perPage, std::string connection);

  bool TrybTestowy() const { return trybTestowy_; }
  void TrybTestowy(bool value) { trybTestowy_ = value; }
  std::int32_t IloscPobranych() const { return iloscPobranych_; }
  void IloscPobranych(std::int32_t value) { iloscPobranych_ = value; }
  const std::string& Blad() const { return blad_; }
  void Blad(std::string value) { blad_ = std::move(value); }

  // Reads pages 1..total_pages and loads their points under "SHIPX". The latest total_pages
  // governs where the list grew during the download; one smaller than an earlier page's fails it.
  void CallApi();
  // Imports one carrier's apaczka points text into the shared apaczka table and loads the whole
  // table under "APACZKA"; an empty or missing text imports nothing.
  void PunktyApaczka(const std::string& punkty);

 private:
  RestRequester(std::int32_t perPage, std::unique_ptr<db::PolaczeniaWywolania> wlasnePolaczenia);

  // Sends the request for the current page within `granice` and waits for the answer's head;
  // `request_` holds it (its error when none came), its body read as it arrives.
  void CreateRequest(const platform::HttpLimits& granice);
  // The message box and Blad of a failed operation; `operacja` is where a failure that names no
  // place of its own arose.
  void Zglos(const std::exception_ptr& failure, const char* operacja);

  std::string url_;
  std::int32_t page_ = 1;
  std::int32_t limit_ = 1;
  std::int32_t perPage_;
  bool trybTestowy_ = false;
  std::int32_t iloscPobranych_ = 0;
  std::string blad_;
  // Each request is a client of its own, on the connections the pages of one CallApi pass on; the
  // latest stays here while its body is read into the table.
  std::unique_ptr<platform::HttpConnections> polaczenia_;
  std::optional<platform::HttpRequest> request_;
  std::unique_ptr<db::PolaczeniaWywolania> wlasnePolaczenia_;  // only when made from a text
  JsonParser jp_;
  JsonParser jpApaczka_;
};

}  // namespace paczki::points
