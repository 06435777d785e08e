#include "db/Polaczenie.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "common/text.h"

namespace paczki::db {
namespace {

constexpr const char* kUkryte = "***";

bool IsPasswordKey(const std::string& key) {
  const std::string k = text::ToLowerAscii(text::Trim(key));
  return k == "pwd" || k == "password";
}

// Every place any of `secrets` occurs in `s`, each run of such places read as one kUkryte. Marked
// on the text as given, so that no secret is looked for inside what replaced another.
std::string Hide(const std::string& s, const std::vector<std::string>& secrets) {
  std::vector<bool> hidden(s.size(), false);
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    for (std::size_t at = s.find(secret); at != std::string::npos; at = s.find(secret, at + 1))
      std::fill(hidden.begin() + static_cast<std::ptrdiff_t>(at),
                hidden.begin() + static_cast<std::ptrdiff_t>(at + secret.size()), true);
  }
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!hidden[i])
      out += s[i];
    else if (i == 0 || !hidden[i - 1])
      out += kUkryte;
  }
  return out;
}

// "PWD=" and "Password=" in any case, and what follows each up to a ";", a quote or a line end.
void HideAfterKeys(std::string& s) {
  const std::string lower = text::ToLowerAscii(s);
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t keyLength = 0;
    for (const char* key : {"password=", "pwd="})
      if (lower.compare(i, std::char_traits<char>::length(key), key) == 0)
        keyLength = std::char_traits<char>::length(key);
    if (!keyLength) {
      out += s[i++];
      continue;
    }
    out.append(s, i, keyLength);
    i += keyLength;
    const std::size_t end = std::min(s.find_first_of(";'\"\r\n", i), s.size());
    if (end > i) out += kUkryte;
    i = end;
  }
  s = std::move(out);
}

}  // namespace

std::string BezHasla(std::string tekst, const host::SqlConnectionStringBuilder& builder) {
  std::vector<std::string> secrets{builder.Password()};
  for (CzytnikOdbc reader : {CzytnikOdbc::UnixOdbc, CzytnikOdbc::FreeTds, CzytnikOdbc::Microsoft})
    if (const auto pairs = CzytajTekstOdbc(builder.ConnectionString(), reader))
      for (const ParaOdbc& p : *pairs)
        if (IsPasswordKey(p.klucz)) secrets.push_back(p.wartosc);
  std::sort(secrets.begin(), secrets.end());
  secrets.erase(std::unique(secrets.begin(), secrets.end()), secrets.end());
  std::string out = Hide(tekst, secrets);
  HideAfterKeys(out);
  return out;
}

std::unique_ptr<odbc::Connection> Polacz(const host::SqlConnectionStringBuilder& builder,
                                         const Sterownik& sterownik, bool bulkCopy) {
  try {
    const std::string text = TekstPolaczeniaOdbc(builder, sterownik);
    return std::make_unique<odbc::Connection>(text,
                                              odbc::Connection::Options{builder.ConnectTimeout(), bulkCopy});
  } catch (const odbc::Error& e) {
    throw odbc::Error(BezHasla(e.what(), builder), e.SqlState(), e.NativeError(), e.Call());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    throw std::runtime_error(BezHasla(e.what(), builder));
  }
}

std::unique_ptr<odbc::Connection> Polacz(const host::SqlConnectionStringBuilder& builder, bool bulkCopy) {
  return Polacz(builder, SterownikSystemu(), bulkCopy);
}

std::unique_ptr<odbc::Connection> PolaczeniaWywolania::Polacz(bool bulkCopy) {
  return db::Polacz(builder_, Wybrany(), bulkCopy);
}

const Sterownik& PolaczeniaWywolania::Wybrany() {
  if (!wybrany_) wybrany_ = wybor_();
  return *wybrany_;
}

std::int32_t DomyslnyCzasPolecenia(const host::SqlConnectionStringBuilder& builder) {
  return builder.CommandTimeout().value_or(30);
}

}  // namespace paczki::db
