// Placeholder until the ODBC gateway lands: every operation gives its failure fallback.
#include "db/ProcedurySkladowane.h"

namespace paczki::db {

void ProcedurySkladowane::PobierzEtykiete(std::int32_t, std::optional<Bytes>& paczka, std::string& format) {
  paczka.reset();
  format.clear();
}
std::optional<Bytes> ProcedurySkladowane::PobierzProtokolOdbioru(std::string& error) {
  error = "Brak połączenia z bazą danych.";
  return std::nullopt;
}
std::int32_t ProcedurySkladowane::SprawdzIleZaznaczonych() { return 0; }
std::optional<TabelaDanych> ProcedurySkladowane::ListaZaznaczonychPaczekDoSynchronizacji() { return std::nullopt; }
std::string ProcedurySkladowane::PobierzParametr(const std::string&) { return ""; }
std::int32_t ProcedurySkladowane::SprawdzTrybTestowy() { return 0; }
std::string ProcedurySkladowane::PodajParametrUzytkownikaDovo(const std::string&) { return ""; }
void ProcedurySkladowane::ZapiszParametrUzytkownikaDovo(const std::string&, const std::string&) {}
std::optional<std::string> ProcedurySkladowane::PobierzDomyslnaDrukarkeDlaRaportu(const std::string&) {
  return std::nullopt;
}
std::int32_t ProcedurySkladowane::SynchronizujListePaczkomatow(const std::string&) { return 0; }
std::string ProcedurySkladowane::SynchronizujListePuntkowApaczka(const std::string&) { return ""; }

}  // namespace paczki::db
