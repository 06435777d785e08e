// The console desktop backend of the native library, for a person running it from a terminal
// through paczki-host: questions are asked on the terminal, windows are printed.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/DovoDialogs.h"
#include "host/Komunikaty.h"
#include "host/PrinterList.h"
#include "host/Utils.h"
#include "host/chooser_texts.h"
#include "host/desktop.h"
#include "platform/shell.h"

namespace paczki::host {
namespace {

// One line from the terminal; nothing at end of input (no terminal, as in scripts).
std::optional<std::string> ReadLine() {
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  return line;
}

std::optional<std::string> Ask(const std::string& prompt) {
  std::cout << prompt << std::flush;
  auto line = ReadLine();
  if (!line) std::cout << "\n";
  return line;
}

// A chooser's explanation, each of its lines after the chooser's tag.
void Explain(const std::string& tag, std::string_view text) {
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::cout << tag << ' ' << text.substr(start, end - start) << '\n';
    start = end + 2;
  }
}

}  // namespace

bool Komunikaty::Pytanie(const std::string& tekst) {
  auto line = Ask("[pytanie] " + tekst + " [t/n] ");
  return line && !line->empty() && (line->front() == 't' || line->front() == 'T');
}

void Komunikaty::Informacja(const std::string& tekst) {
  std::cout << "[informacja] " << tekst << std::endl;
}

// A folder is typed in whole: there is nothing to start from.
std::optional<std::string> Komunikaty::WybierzFolder(const std::string& /*folderStartowy*/) {
  Explain("[wybór folderu]", kTekstWyboruFolderuEtykiet);
  auto line = Ask("[wybór folderu] Podaj folder (puste: anuluj): ");
  if (!line || line->empty()) return std::nullopt;
  return line;
}

std::optional<std::string> Utils::WybierzDrukarke() const {
  const std::optional<std::vector<std::string>> installed = ZainstalowaneDrukarkiLubKomunikat();
  if (!installed) return std::nullopt;
  const std::vector<std::string>& printers = *installed;
  if (printers.empty()) {
    std::cout << "[wybór drukarki] Nie znaleziono zainstalowanych drukarek." << std::endl;
    return std::nullopt;
  }
  Explain("[wybór drukarki]", kTekstWyboruDrukarkiTermicznej);
  std::cout << "[wybór drukarki] Zainstalowane drukarki:\n";
  for (std::size_t i = 0; i < printers.size(); ++i) std::cout << "  " << i + 1 << ". " << printers[i] << "\n";
  auto line = Ask("[wybór drukarki] Podaj numer albo nazwę drukarki (puste: anuluj): ");
  if (!line || line->empty()) return std::nullopt;
  // A name is taken only as the spooler spells it; anything else that is not a listed number is
  // no choice.
  for (const std::string& name : printers) {
    if (*line == name) return name;
  }
  std::size_t number = 0;
  for (char c : *line) {
    if (c < '0' || c > '9' || number > printers.size()) {
      number = 0;
      break;
    }
    number = number * 10 + static_cast<std::size_t>(c - '0');
  }
  if (number >= 1 && number <= printers.size()) return printers[number - 1];
  std::cout << "[wybór drukarki] Nie ma takiej drukarki." << std::endl;
  return std::nullopt;
}

namespace desktop {

void SystemMessageBox(const std::string& text, const std::string& caption, Icon icon) {
  std::cout << (icon == Icon::Error ? "[błąd] " : "[komunikat] ");
  if (!caption.empty()) std::cout << caption << ": ";
  std::cout << text << std::endl;
}

bool ShellOpen(const std::string& path) {
  return platform::ShellOpen(path);
}

}  // namespace desktop

namespace DovoDialogs {

struct fmDovoModal::Impl {
  std::string message;
  std::string caption;
};

fmDovoModal::fmDovoModal() : impl_(std::make_unique<Impl>()) {}
fmDovoModal::~fmDovoModal() = default;
fmDovoModal& fmDovoModal::SetText(const std::string& message, const std::string& caption) {
  impl_->message = message;
  impl_->caption = caption;
  return *this;
}
void fmDovoModal::Show() {
  std::cout << "[okno] " << impl_->message << std::endl;
}
void fmDovoModal::ShowDialog() {
  Ask("[okno] " + (impl_->caption.empty() ? "" : impl_->caption + ": ") + impl_->message +
      " (Enter zamyka) ");
}
void fmDovoModal::Close() {}
void fmDovoModal::Dispose() {}

struct fmProgress::Impl {
  int total = 0;
  int position = 0;
};

fmProgress::fmProgress() : impl_(std::make_unique<Impl>()) {}
fmProgress::~fmProgress() = default;
void fmProgress::Reset(int n) {
  impl_->total = n;
  impl_->position = 0;
}
void fmProgress::Show() {}
void fmProgress::Tick() {
  ++impl_->position;
  std::cout << "[postęp] " << impl_->position << "/" << impl_->total << std::endl;
}
void fmProgress::Close() {}
void fmProgress::Dispose() {}

}  // namespace DovoDialogs
}  // namespace paczki::host
