#pragma once
// The ShipX points client: reads the whole list of points page by page into the ShipX points
// table and loads it under "SHIPX" once the last page has been read; the same object carries the
// apaczka import into a second table loaded under "APACZKA". Both operations report through
// IloscPobranych and Blad and never fail outward: a failure shows one plain message box, leaves
// its text in Blad and loads nothing.
#include <cstdint>
#include <exception>
#include <memory>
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

// One page of the service as the client reads it: its "total_pages", and each element of its
// "items" handed to jp.AddRow. `status` (0: no answer came) and `miejsce` (the page and address)
// go into the failure's text. Throws BladDanychPunktow: an empty body, no JSON object, no whole
// number as total_pages, no items, items that are an object or hold anything but objects, a point
// that AddRow refuses.
std::int32_t CzytajStrone(std::string body, int status, const std::string& miejsce, JsonParser& jp);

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

  // Reads pages 1..total_pages and loads their points under "SHIPX".
  void CallApi();
  // Imports one carrier's apaczka points text into the shared apaczka table and loads the whole
  // table under "APACZKA"; an empty or missing text imports nothing.
  void PunktyApaczka(const std::string& punkty);

 private:
  RestRequester(std::int32_t perPage, std::unique_ptr<db::PolaczeniaWywolania> wlasnePolaczenia);

  // Sends the request for the current page; `response` holds the answer (an empty body when
  // none came).
  void CreateRequest();
  // The message box and Blad of a failed operation; `operacja` is where a failure that names no
  // place of its own arose.
  void Zglos(const std::exception_ptr& failure, const char* operacja);

  std::string url;
  std::int32_t page = 1;
  std::int32_t limit = 1;
  std::int32_t perPage;
  bool trybTestowy_ = false;
  std::int32_t iloscPobranych_ = 0;
  std::string blad_;
  // Each request makes its own client inside platform::HttpGet, on the connections the pages of
  // one CallApi pass on; the latest response stays here until its body is handed to the page's
  // parse.
  std::unique_ptr<platform::HttpPolaczenia> polaczenia_;
  platform::HttpResponse response;
  std::unique_ptr<db::PolaczeniaWywolania> wlasnePolaczenia_;  // only when made from a text
  JsonParser jp;
  JsonParser jpApaczka;
};

}  // namespace paczki::points
