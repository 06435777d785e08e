// The label download: the user's selection read from the database, each label fetched, saved or
// printed, and the user offered the folder or the file.
#include "documents/PobieranieEtykiet.h"

#include <cstddef>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/text.h"
#include "db/ProcedurySkladowane.h"
#include "db/TabelaDanych.h"
#include "documents/DrukTermiczny.h"
#include "documents/PlikiEtykiet.h"
#include "host/AppContext.h"
#include "host/Komunikaty.h"
#include "host/Utils.h"
#include "host/desktop.h"
#include "platform/files.h"
#include "platform/trace.h"

namespace paczki::documents {
namespace {

// One label as the database gave it.
struct Etykieta {
  std::optional<Bytes> bajty;
  std::string format;

  bool Jest() const { return JestEtykieta(bajty); }
  // For the trace: what a label that is none holds.
  const char* CzegoBrak() const { return bajty ? "an empty document" : "no bytes"; }
};

void Otworz(const std::string& sciezka, const char* co) {
  // A failed open is a failure of the call like any other: the outer handler reports it.
  if (!host::desktop::ShellOpen(sciezka))
    throw std::runtime_error(std::string("Nie można otworzyć ") + co + sciezka);
}

class Pobieranie {
 public:
  Pobieranie(const host::AppContext& context, const std::string& idUzytkownika, host::Komunikaty& kom)
      : idUzytkownika_(idUzytkownika), kom_(kom), proc_(context) {}

  std::string Uruchom() {
    folder_ = proc_.PodajParametrUzytkownikaDovo("PdfKatalog");
    // No table: the gateway has shown the database's failure already.
    const std::optional<db::TabelaDanych> paczki = proc_.ListaZaznaczonychPaczekDoSynchronizacji();
    if (!paczki) return "";
    std::string zbiorcze = "Nie";
    if (paczki->IloscWierszy() > 0 && text::Trim(paczki->Tekst(0, "KOD_OPERATORA")) == "SHIPX")
      zbiorcze = proc_.PobierzParametr("SHIPXZbiorczeEtykiety");
    switch (paczki->IloscWierszy()) {
      case 0:
        return "";
      case 1:
        return JednaPaczka(*paczki);
      default:
        return WielePaczek(*paczki, zbiorcze == "Tak");
    }
  }

 private:
  Etykieta Pobierz(std::int32_t idPaczki) {
    Etykieta e;
    proc_.PobierzEtykiete(idPaczki, e.bajty, e.format);
    return e;
  }

  // The temporary label folder of this call, made when first needed.
  const std::string& FolderTymczasowy() {
    if (tymczasowy_.empty()) tymczasowy_ = UtworzFolderTymczasowyEtykiet(idUzytkownika_);
    return tymczasowy_;
  }

  // Where a ZPL label is written. The label folder is asked for and kept for PDF files; a ZPL
  // label only passes through its file on the way to the printer, so without a usable label folder
  // it goes to the call's temporary folder instead of being lost unprinted.
  const std::string& FolderZpl() {
    return !folder_.empty() && platform::FolderExists(folder_) ? folder_ : FolderTymczasowy();
  }

  std::string WielePaczek(const db::TabelaDanych& paczki, bool zbiorcze) {
    if (!kom_.Pytanie("Czy chcesz grupowo pobrać etykiety dla zaznaczonych paczek?")) return "";
    bool zapisano = false;
    std::vector<std::string> doDruku;
    if (zbiorcze) {
      folder_ = SprawdzDostepnoscFolderu(kom_, proc_, folder_);
      if (folder_.empty()) return "";
      // The database assembles one document for the whole selection under the parcel id 0.
      const Etykieta e = Pobierz(0);
      if (!e.Jest()) {
        PACZKI_TRACE(Warning, "the combined ShipX label (parcel id 0) is missing (", e.CzegoBrak(),
                     "): nothing is saved, the host is told nothing");
        return "";
      }
      const std::optional<std::string> nazwa = ZapiszPlikEtykiety2(
          NazwyEtykietyZbiorczejDoPobrania(folder_, e.format, platform::LocalNow()), *e.bajty);
      zapisano = nazwa.has_value();
      if (!JestFormatemPdf(e.format) && nazwa && platform::FileExists(*nazwa)) {
        doDruku.push_back(*nazwa);
        return SprawdzDrukarkeTermicznaIDrukuj(doDruku, proc_);
      }
    } else {
      for (std::size_t i = 0; i < paczki.IloscWierszy(); ++i) {
        const Etykieta e = Pobierz(paczki.Int32(i, "ID_PACZKI"));
        const bool pdf = JestFormatemPdf(e.format);
        if (pdf && folder_.empty()) {
          // Files written so far stay; nothing collected for the printer is printed.
          folder_ = SprawdzDostepnoscFolderu(kom_, proc_, folder_);
          if (folder_.empty()) return "";
        } else if (pdf && !platform::FolderExists(folder_)) {
          // A folder that was deleted since it was set: the labels still get saved, without asking.
          folder_ = FolderTymczasowy();
        }
        // A missing label ends the loop; what came before it is kept and used.
        if (!e.Jest()) {
          PACZKI_TRACE(Warning, "parcel ", paczki.Tekst(i, "ID_PACZKI"), " has no label (", e.CzegoBrak(),
                       "): the download stops at it, ", i, " of ", paczki.IloscWierszy(), " parcels done");
          break;
        }
        const std::string kontrahent = paczki.Tekst(i, "KONTRAHENT");
        const std::string nrPaczki = paczki.Tekst(i, "NR_PACZKI");
        const std::string idPaczki = paczki.Tekst(i, "ID_PACZKI");
        if (pdf) {
          zapisano =
              ZapiszPlikEtykiety2(NazwyEtykiety(folder_, kontrahent, nrPaczki, idPaczki, e.format), *e.bajty)
                  .has_value();
        } else {
          DodajDoDruku(NazwyEtykiety(FolderZpl(), kontrahent, nrPaczki, idPaczki, e.format), *e.bajty, ".zpl",
                       doDruku);
        }
      }
      // Printing decides the result; the folder is not offered, even when PDF labels were saved.
      if (!doDruku.empty()) return SprawdzDrukarkeTermicznaIDrukuj(doDruku, proc_);
    }
    if (zapisano && kom_.Pytanie("Czy otworzyć folder z pobranymi etykietami?")) Otworz(folder_, "folderu ");
    return "";
  }

  std::string JednaPaczka(const db::TabelaDanych& paczki) {
    const Etykieta e = Pobierz(paczki.Int32(0, "ID_PACZKI"));
    const bool pdf = JestFormatemPdf(e.format);
    const std::string format = pdf ? "pdf" : "zpl";
    // The folder is checked whatever the label turns out to be; a cancel does not end the call.
    folder_ = SprawdzDostepnoscFolderu(kom_, proc_, folder_);
    if (!e.Jest()) {
      PACZKI_TRACE(Warning, "parcel ", paczki.Tekst(0, "ID_PACZKI"), " has no label (", e.CzegoBrak(),
                   "): nothing is saved, the host is told nothing");
      return "";
    }
    const std::string idPaczki = paczki.Tekst(0, "ID_PACZKI");
    std::string kontrahent = paczki.Tekst(0, "KONTRAHENT");
    std::string nrZew = paczki.Tekst(0, "NR_PACZKI");
    // A Polish Post parcel is named after its dispatch; the bytes are still the parcel's own.
    if (paczki.Tekst(0, "KOD_OPERATORA") == "POCZTAPOL") {
      kontrahent = "etykieta_zbiorcza_" + paczki.Tekst(0, "ID_WYSLANE");
      nrZew = paczki.Tekst(0, "DATA_NADANIA");
    }
    if (pdf) {
      std::string sciezka;
      if (host::Utils().ZapiszPlikEtykietyTemp(NazwyEtykiety(folder_, kontrahent, nrZew, idPaczki, format),
                                               *e.bajty, format, sciezka) &&
          platform::FileExists(sciezka) && kom_.Pytanie("Czy otworzyć plik etykiety?"))
        Otworz(sciezka, "pliku ");
      return "";
    }
    std::vector<std::string> doDruku;
    DodajDoDruku(NazwyEtykiety(FolderZpl(), kontrahent, nrZew, idPaczki, format), *e.bajty, format, doDruku);
    return doDruku.empty() ? "" : SprawdzDrukarkeTermicznaIDrukuj(doDruku, proc_);
  }

  // Writes a ZPL label through the host and lists the file it reports, if it is there.
  static void DodajDoDruku(const NazwyPliku& nazwy, const Bytes& bajty, const std::string& format,
                           std::vector<std::string>& doDruku) {
    std::string sciezka;
    if (host::Utils().ZapiszPlikEtykietyTemp(nazwy, bajty, format, sciezka) && platform::FileExists(sciezka))
      doDruku.push_back(sciezka);
  }

  const std::string& idUzytkownika_;
  host::Komunikaty& kom_;
  db::ProcedurySkladowane proc_;
  std::string folder_;
  std::string tymczasowy_;
};

}  // namespace

std::string PobierzEtykiete(const host::AppContext& context, const std::string& idUzytkownika) {
  host::Komunikaty kom(context);
  std::string komunikat;
  try {
    return Pobieranie(context, idUzytkownika, kom).Uruchom();
  } catch (...) {
    PACZKI_TRACE(Error, "the label download failed (the host shows the first message only): ",
                 platform::trace::Reason(std::current_exception()));
    komunikat = FailureText(std::current_exception());
  }
  kom.Informacja(kFailurePrefix + komunikat);
  return "";
}

}  // namespace paczki::documents
