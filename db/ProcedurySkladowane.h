#pragma once
// The database gateway: every stored procedure, function and query of the workflows. The gateway
// is one call's: its operations take the call's connections (db/Polaczenie.h), each gives its
// connection back before it returns, and the connections close when the gateway goes; no failure
// leaves an operation (each reports its failures in its own fixed way, see the .cpp).
#include <cstdint>
#include <optional>
#include <string>

#include "common/bytes.h"
#include "db/Polaczenie.h"
#include "db/TabelaDanych.h"
#include "host/AppContext.h"

namespace paczki::db {

class ProcedurySkladowane {
 public:
  // Stores the context; opens nothing. The context must outlive the gateway, and the gateway lives
  // for one call of the host.
  explicit ProcedurySkladowane(const host::AppContext& context)
      : Context_(context), Polaczenia_(context.ConnectionBuilder()) {}

  // Labels, protocols and the parcel selection.
  void PobierzEtykiete(std::int32_t idPaczki, std::optional<Bytes>& paczka, std::string& format);
  std::optional<Bytes> PobierzProtokolOdbioru(std::string& error);
  std::int32_t SprawdzIleZaznaczonych();
  std::optional<TabelaDanych> ListaZaznaczonychPaczekDoSynchronizacji();

  // Settings and parameters.
  std::string PobierzParametr(const std::string& kodParametru);
  std::int32_t SprawdzTrybTestowy();
  std::string PodajParametrUzytkownikaDovo(const std::string& kodParametru);
  void ZapiszParametrUzytkownikaDovo(const std::string& kodParametru, const std::string& wartosc);
  std::optional<std::string> PobierzDomyslnaDrukarkeDlaRaportu(const std::string& IDRaportu);  // _IDRaportu

  // Point synchronisation.
  std::int32_t SynchronizujListePaczkomatow(const std::string& kodOperatora);
  std::string SynchronizujListePuntkowApaczka(const std::string& kodOperatora);

  // The call's connections, for the work of the call that is not a gateway operation (the points'
  // bulk load): the same driver and connection string.
  PolaczeniaWywolania& Polaczenia() { return Polaczenia_; }

 private:
  const host::AppContext& Context_;
  // Every operation connects through it: the driver is chosen once and the connections are kept for
  // the gateway's call.
  PolaczeniaWywolania Polaczenia_;
};

}  // namespace paczki::db
