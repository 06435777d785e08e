/*
 * Looks up an export for the command line and builds the Polish texts that explain how to call it.
 * The lookup and the help both walk kExports, so a new table entry appears in them without further
 * work, while the range "#1 do #4" is literal text in two messages and has to be edited with the
 * table.
 */
#include "usage.h"

#include <optional>

#include "common/number.h"

namespace paczki_host {
namespace {

std::string Joined(std::span<const std::string_view> words) {
  std::string out;
  for (std::string_view w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

}  // namespace

std::variant<const ExportInfo*, std::string> PickExport(std::string_view nameOrOrdinal) {
  if (nameOrOrdinal.starts_with('#')) {
    const std::string_view digits = nameOrOrdinal.substr(1);
    // Only digits: the number reader alone would also take blanks and a sign around them.
    const bool allDigits =
        !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    const std::optional<std::int32_t> n = allDigits ? paczki::ParseInt32(digits) : std::nullopt;
    // "#", "#+1" and "#1x" end here; "#5" is a number, so it gets past this and fails the table
    // search below.
    if (!n) return "„" + std::string(nameOrOrdinal) + "” nie jest numerem funkcji: podaj #1 do #4";
    for (const ExportInfo& e : kExports) {
      // The pointer leads into the constant table, so it stays valid for the whole run and the
      // caller frees nothing.
      if (e.ordinal == *n) return &e;
    }
    return "biblioteka nie ma funkcji " + std::string(nameOrOrdinal) + ": są #1 do #4";
  }
  for (const ExportInfo& e : kExports) {
    if (e.name == nameOrOrdinal) return &e;
  }
  return "biblioteka nie ma funkcji " + std::string(nameOrOrdinal) + " (paczki-host --help je wymienia)";
}

std::string ArgumentCount(std::size_t n) {
  const std::size_t units = n % 10, tens = n % 100;
  const char* word = "argumentów";
  if (n == 1) {
    word = "argument";
  } else if (units >= 2 && units <= 4 && !(tens >= 12 && tens <= 14)) {
    word = "argumenty";
  }
  return std::to_string(n) + " " + word;
}

std::string WrongArgumentCount(const ExportInfo& e, std::size_t given) {
  return "funkcja " + std::string(e.name) + " (#" + std::to_string(e.ordinal) + ") przyjmuje " +
         ArgumentCount(e.arguments.size()) + " (" + Joined(e.arguments) + "), podano " + ArgumentCount(given);
}

std::string Usage() {
  std::string out =
      "użycie: paczki-host [--library PLIK] FUNKCJA ARGUMENT...\n"
      "        paczki-host --help\n"
      "Wywołuje jedną funkcję biblioteki tak, jak robi to program główny, i wypisuje jej wynik\n"
      "(wynik: \"...\"). FUNKCJA to nazwa albo numer #N; argument \"-\" przekazuje pusty wskaźnik.\n"
      "--library PLIK: biblioteka do załadowania (domyślnie ta obok programu).\n"
      "\n"
      "Funkcje i ich argumenty, po kolei:\n";
  for (const ExportInfo& e : kExports) {
    out += "  #" + std::to_string(e.ordinal) + " " + std::string(e.name) + " " + Joined(e.arguments) + "\n";
  }
  return out;
}

}  // namespace paczki_host
