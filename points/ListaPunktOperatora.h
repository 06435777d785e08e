#pragma once
// The pickup points of one operator for the host's screens: an observable list that fills itself
// from the host's database when it is made (KONTRAHENT rows whose WYROZNIK names the operator).
// It belongs to the thread that made it.
#include <cstdint>
#include <string>

#include "common/observable_list.h"
#include "db/Polaczenie.h"
#include "host/AppContext.h"
#include "points/Enumeratory.h"

namespace paczki::points {

// The list's read: one parameter, @kod_operatora (varchar, the operator's name).
extern const char* const kZapytanieListyPunktow;

// One point as the list shows it; a plain record in the column order of the points table.
class PunktOperatora {
 public:
  explicit PunktOperatora(std::int32_t idPunktu) : IdPunktu(idPunktu) {}
  PunktOperatora(std::int32_t idPunktu, std::string kod, std::string typ, std::string kodPocztowy,
                 std::string wojewodztwo, std::string ulica, std::string nrBudynku, std::string miejscowosc,
                 std::string dostepnePobranie, std::string status, std::string opisLokalizacji1,
                 std::string opisLokalizacji2, std::string godzinyOtwarcia, std::string platnoscOpis,
                 std::int32_t typyPlatnosci, std::string kodOperatora);

  // A plain system message box "test"; returns when it is closed.
  void TestMsg();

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

class ListaPunktOperatora : public ObservableList<PunktOperatora> {
 public:
  // Stores both and reads the operator's points; a failed read is a failed construction (the
  // read's failure).
  ListaPunktOperatora(host::AppContext appContext, Enumeratory::OperatorzyPrzesylek kodOperatora);

  // Appends the points of `kodOperatora` (not necessarily the list's own operator) to what is there,
  // each announced as one addition at the end. A failure ends the read with std::runtime_error
  // carrying only the failure's message (running out of memory: std::bad_alloc as it came); the
  // points appended before it stay.
  void PobierzListePuntkow(Enumeratory::OperatorzyPrzesylek kodOperatora);

 private:
  host::AppContext AppContext_;
  Enumeratory::OperatorzyPrzesylek KodOperatora_;
  // Every read of the list connects through them: the driver is chosen once for the list, and each
  // read closes the connections it opened.
  db::PolaczeniaWywolania polaczenia_;
};

}  // namespace paczki::points
