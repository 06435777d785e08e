// The pickup protocol: fetched from the database, saved in the label folder, offered for opening.
#include <exception>

#include "common/failure.h"
#include "db/ProcedurySkladowane.h"
#include "documents/PlikiEtykiet.h"
#include "documents/ProtokolOdbioru.h"
#include "host/AppContext.h"
#include "host/Komunikaty.h"
#include "host/desktop.h"
#include "platform/files.h"
#include "platform/trace.h"

namespace paczki::documents {

std::string PobierzProtokolOdbioru(const host::AppContext& context) {
  try {
    host::Komunikaty kom(context);
    db::ProcedurySkladowane proc(context);

    // The folder is read before the fetch, also when no protocol follows.
    const std::string folderPdf = proc.PodajParametrUzytkownikaDovo("PdfKatalog");
    std::string error;
    const std::optional<Bytes> protokol = proc.PobierzProtokolOdbioru(error);
    // An empty document is no protocol either: there is nothing to save or open.
    if (!protokol || protokol->empty()) {
      PACZKI_TRACE(Warning,
                   "no pickup protocol to save: ", !protokol ? "the database gave none" : "an empty document",
                   error.empty() ? "" : "; the database's error: ", error);
      return error;
    }

    const std::string folder = SprawdzDostepnoscFolderu(kom, proc, folderPdf);
    const std::string sciezka = NazwaProtokoluOdbioru(folder, platform::LocalNow());
    if (ZapiszPlikEtykiety2(sciezka, *protokol) && platform::FileExists(sciezka) &&
        kom.Pytanie("Czy otworzyć protokół?")) {
      // The protocol is saved; a missing viewer only means the user opens it another way.
      if (!host::desktop::ShellOpen(sciezka)) kom.Informacja("Nie można otworzyć pliku " + sciezka);
    }
    return error;
  } catch (...) {
    PACZKI_TRACE(Error,
                 "the pickup protocol download failed: ", platform::trace::Reason(std::current_exception()));
    return FailureText(std::current_exception());
  }
}

}  // namespace paczki::documents
