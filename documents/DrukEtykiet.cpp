// The label download with printing: fetch, write into the call's temporary folder, print.
#include "documents/DrukEtykiet.h"

#include <exception>
#include <map>
#include <optional>
#include <vector>

#include "common/failure.h"
#include "common/scope_exit.h"
#include "common/text.h"
#include "db/ProcedurySkladowane.h"
#include "db/TabelaDanych.h"
#include "documents/DrukTermiczny.h"
#include "documents/PlikiEtykiet.h"
#include "host/AppContext.h"
#include "host/DovoDialogs.h"
#include "platform/path_rules.h"
#include "platform/trace.h"
#include "printing/FileFolderTools.h"
#include "printing/PdfPrinting.h"

namespace paczki::documents {
namespace {

using printing::FileFolderTools;

struct PlikEtykiety {
  std::string sciezka;
  bool pdf;
};

std::string Drukuj(db::ProcedurySkladowane& proc, const std::vector<PlikEtykiety>& zapisane, bool ostatniPdf,
                   const std::string& drukarkaTermiczna) {
  // Each file goes the way of its own format: a PDF sent raw to a thermal printer prints its
  // source text on label stock, a ZPL file is no document for the PDF reader.
  std::vector<std::string> pdf;
  std::vector<std::string> zpl;
  for (const PlikEtykiety& p : zapisane) (p.pdf ? pdf : zpl).push_back(p.sciezka);

  // With no ZPL file the PDF way is taken as the last label's format decides, an empty list too.
  if (!pdf.empty() || (zpl.empty() && ostatniPdf)) {
    const std::optional<std::string> drukarka = proc.PobierzDomyslnaDrukarkeDlaRaportu(kKodRaportu);
    printing::PdfPrinting::PrintPDFs(pdf, drukarka);
  }
  if (!zpl.empty()) return DrukujNaDrukarceTermicznej(zpl, proc, drukarkaTermiczna);
  return "";
}

std::string Pobierz(const host::AppContext& context, const std::string& idUzytkownika,
                    const platform::LocalTime& dzis, host::DovoDialogs::fmDovoModal& okno) {
  db::ProcedurySkladowane proc(context);
  const std::string drukarkaTermiczna = proc.PodajParametrUzytkownikaDovo("DrukTermEtykPaczek");
  const std::optional<db::TabelaDanych> paczki = proc.ListaZaznaczonychPaczekDoSynchronizacji();
  // The gateway has already shown the database's failure.
  if (!paczki) return "";
  if (paczki->IloscWierszy() == 0) {
    okno.SetText("Nie znaleziono etykiet do wydrukowania", "Nie wykonano wydruku").ShowDialog();
    return "";
  }

  // The clearing first, so that the call's own folder, made just now, is never taken for an empty
  // folder of an earlier day (a call run as of a later day, as the tests run it).
  UsunEtykietyZPoprzednichDni(dzis);
  const std::string folder = UtworzFolderTymczasowyEtykiet(idUzytkownika, kCoreTmpFolder);

  const std::string kodOperatora = paczki->Tekst(0, "KOD_OPERATORA");
  std::string zbiorcze = "Nie";
  if (text::Trim(kodOperatora) == "SHIPX") zbiorcze = proc.PobierzParametr("SHIPXZbiorczeEtykiety");

  std::vector<PlikEtykiety> zapisane;
  std::optional<Bytes> etykieta;
  std::string format;
  if (paczki->IloscWierszy() > 1) {
    if (zbiorcze == "Tak") {
      proc.PobierzEtykiete(0, etykieta, format);
      const NazwyPliku nazwy = JestEtykieta(etykieta) ? NazwyEtykietyZbiorczejDoDruku(folder, format, dzis)
                                                      : platform::OnlyName("");
      okno.SetText("Zapisywanie plików tymczasowych...", "").Show();
      // With no combined label the empty name fails to be written, which ends the call.
      zapisane.push_back({ZapiszPlikEtykietyV3(nazwy, etykieta.value_or(Bytes{})), JestFormatemPdf(format)});
    } else {
      for (std::size_t i = 0; i < paczki->IloscWierszy(); ++i) {
        proc.PobierzEtykiete(paczki->Int32(i, "ID_PACZKI"), etykieta, format);
        const NazwyPliku nazwy =
            NazwyEtykiety(folder, paczki->Tekst(i, "KONTRAHENT"), paczki->Tekst(i, "NR_PACZKI"),
                          paczki->Tekst(i, "ID_PACZKI"), format);
        // A missing label ends the loop: it and the rows after it are left out.
        if (!JestEtykieta(etykieta)) break;
        if (const auto nazwa = ZapiszPlikEtykiety2(nazwy, *etykieta))
          zapisane.push_back({*nazwa, JestFormatemPdf(format)});
      }
    }
  } else {
    const std::int32_t idPaczki = paczki->Int32(0, "ID_PACZKI");
    proc.PobierzEtykiete(idPaczki, etykieta, format);
    if (!JestEtykieta(etykieta))
      return "Nie udało się pobrać etykiety do paczki o nr. wewn. " + std::to_string(idPaczki);
    const NazwyPliku nazwy =
        kodOperatora == "POCZTAPOL"
            ? NazwyEtykiety(folder, "Etykieta_zbiorcza_" + paczki->Tekst(0, "ID_WYSLANE"),
                            paczki->Tekst(0, "DATA_NADANIA"), paczki->Tekst(0, "ID_PACZKI"), format)
            : NazwyEtykiety(folder, paczki->Tekst(0, "KONTRAHENT"), paczki->Tekst(0, "NR_PACZKI"),
                            paczki->Tekst(0, "ID_PACZKI"), format);
    okno.SetText("Zapisywanie plików tymczasowych...", "").Show();
    if (const auto nazwa = ZapiszPlikEtykiety2(nazwy, *etykieta))
      zapisane.push_back({*nazwa, JestFormatemPdf(format)});
  }

  okno.SetText("Drukowanie etykiet...", "").Show();
  return Drukuj(proc, zapisane, JestFormatemPdf(format), drukarkaTermiczna);
}

}  // namespace

void UsunEtykietyZPoprzednichDni(const platform::LocalTime& dzis) {
  const std::string korzen = platform::TempFolder() + kCoreTmpFolder;
  // The call's folder is "<guid>\\<user>": once it is gone, its GUID level goes too if nothing else
  // is in it. It is no younger than the folder below it.
  const auto usunNadrzedny = [&](const std::string& folder) {
    const std::string nadrzedny = platform::FolderOf(folder);
    if (nadrzedny.size() > korzen.size() && nadrzedny.starts_with(korzen))
      platform::RemoveEmptyFolder(nadrzedny);
  };
  for (const char* wzor : {"*.pdf", "*.zpl"}) {
    // One removal per call folder, so that each folder goes once its label files are gone; a
    // file still held open by a reader keeps the rest of its folder for a later day.
    std::map<std::string, std::vector<std::string>> wgFolderu;
    for (std::string& plik : FileFolderTools::GetPreviousFiles(korzen, wzor, dzis))
      wgFolderu[platform::FolderOf(plik)].push_back(std::move(plik));
    for (const auto& [folder, pliki] : wgFolderu) {
      FileFolderTools::RemoveFilesAndFolder(pliki, true);
      usunNadrzedny(folder);
    }
  }
  // Call folders of earlier days that were left empty (a call that wrote no label), deepest first;
  // one that holds anything is refused by the system and stays. Today's stay whatever they hold: a
  // call may have made its folder and not yet written into it.
  if (const auto foldery = platform::FindFoldersBelow(korzen)) {
    for (const platform::FoundFile& f : *foldery) {
      if (FileFolderTools::UtworzonyPrzedDniem(f.created, dzis) && platform::RemoveEmptyFolder(f.path))
        usunNadrzedny(f.path);
    }
  }
}

std::string PobierzEtykieteIDrukuj(const host::AppContext& context, const std::string& idUzytkownika) {
  return PobierzEtykieteIDrukuj(context, idUzytkownika, platform::LocalNow());
}

std::string PobierzEtykieteIDrukuj(const host::AppContext& context, const std::string& idUzytkownika,
                                   const platform::LocalTime& dzis) {
  try {
    host::DovoDialogs::fmDovoModal okno;
    // The message window is closed and disposed on every way out of the call.
    const ScopeExit zamknij([&okno] {
      okno.Close();
      okno.Dispose();
    });
    return Pobierz(context, idUzytkownika, dzis, okno);
  } catch (...) {
    PACZKI_TRACE(Error,
                 "the label download and print failed: ", platform::trace::Reason(std::current_exception()));
    return PrefixedFailureText(std::current_exception());
  }
}

}  // namespace paczki::documents
