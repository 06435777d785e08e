#include "db/TekstPolaczenia.h"

#include <algorithm>
#include <stdexcept>

#include "common/text.h"
#include "platform/trace.h"

namespace paczki::db {
namespace {

using text::IsAsciiSpace;
using text::TrimAsciiSpace;

// unixODBC 2.3 (__get_attr): blanks and ";" before a keyword are skipped; the keyword runs to the
// next "=" (a keyword without one ends the reading); a value that starts with "{" runs to the first
// "}" that no second "}" follows, "}}" standing for "}", and whatever follows it up to the next "="
// is the next keyword; any other value runs to ";".
std::vector<ParaOdbc> CzytajUnixOdbc(std::string_view s) {
  std::vector<ParaOdbc> out;
  std::size_t i = 0;
  const std::size_t n = s.size();
  for (;;) {
    while (i < n && (IsAsciiSpace(s[i]) || s[i] == ';')) ++i;
    const std::size_t eq = s.find('=', i);
    if (i >= n || eq == std::string_view::npos) break;
    ParaOdbc p{std::string(s.substr(i, eq - i)), {}};
    i = eq + 1;
    if (i < n && s[i] == '{') {
      ++i;
      while (i < n && (s[i] != '}' || (i + 1 < n && s[i + 1] == '}'))) {
        if (s[i] == '}') ++i;
        p.wartosc += s[i++];
      }
      if (i < n) ++i;  // the closing "}"
    } else {
      const std::size_t end = std::min(s.find(';', i), n);
      p.wartosc = std::string(s.substr(i, end - i));
      i = end;
    }
    out.push_back(std::move(p));
  }
  return out;
}

// FreeTDS 1.3 (odbc_parse_connect_string): ";" before a keyword and blanks before its name are
// skipped; a value that starts with "{" runs to the first "}" that ";" follows (taken as it is, no
// "}}" undone; with no such "}" it runs to the end, the last "}" included); any other value runs
// to ";".
std::vector<ParaOdbc> CzytajFreeTds(std::string_view s) {
  std::vector<ParaOdbc> out;
  std::size_t p = 0;
  const std::size_t n = s.size();
  while (p < n) {
    while (p < n && s[p] == ';') ++p;
    const std::size_t eq = s.find('=', p);
    if (eq == std::string_view::npos) break;
    while (p < eq && s[p] == ' ') ++p;
    ParaOdbc pair{std::string(s.substr(p, eq - p)), {}};
    p = eq + 1;
    std::size_t end = std::string_view::npos;
    if (p < n && s[p] == '{') {
      ++p;
      for (end = s.find('}', p); end != std::string_view::npos; end = s.find('}', end + 1))
        if (end + 1 != n && s[end + 1] == ';') break;
    } else {
      end = s.find(';', p);
    }
    if (end == std::string_view::npos) end = n;
    pair.wartosc = std::string(s.substr(p, end - p));
    out.push_back(std::move(pair));
    p = end;
    if (p >= n) break;
    if (s[p] == '}') ++p;
    ++p;
  }
  return out;
}

// Microsoft's grammar: ASCII blanks around keywords and plain values do not count; a braced value runs
// to the first "}" that no second "}" follows, "}}" standing for "}", and only blanks may stand
// between it and the next ";".
std::optional<std::vector<ParaOdbc>> CzytajMicrosoft(std::string_view s) {
  std::vector<ParaOdbc> out;
  std::size_t i = 0;
  const std::size_t n = s.size();
  for (;;) {
    while (i < n && (IsAsciiSpace(s[i]) || s[i] == ';')) ++i;
    if (i >= n) break;
    const std::size_t eq = s.find('=', i);
    if (eq == std::string_view::npos) return std::nullopt;
    std::string key(TrimAsciiSpace(s.substr(i, eq - i)));
    if (key.empty()) return std::nullopt;
    ParaOdbc p{std::move(key), {}};
    i = eq + 1;
    while (i < n && IsAsciiSpace(s[i])) ++i;
    if (i < n && s[i] == '{') {
      ++i;
      for (;;) {
        if (i >= n) return std::nullopt;
        if (s[i] == '}') {
          if (i + 1 < n && s[i + 1] == '}') {
            p.wartosc += '}';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        p.wartosc += s[i++];
      }
      while (i < n && IsAsciiSpace(s[i])) ++i;
      if (i < n && s[i] != ';') return std::nullopt;
    } else {
      const std::size_t end = std::min(s.find(';', i), n);
      p.wartosc = std::string(TrimAsciiSpace(s.substr(i, end - i)));
      i = end;
    }
    out.push_back(std::move(p));
  }
  return out;
}

[[noreturn]] void Odmow(const std::string& key, const char* driver) {
  throw std::runtime_error("Wartości " + key + " w ciągu połączenia nie można przekazać sterownikowi " +
                           driver +
                           " bez zmiany jej znaczenia: zawiera znak NUL albo średnik lub „{” na początku "
                           "razem ze znakiem „}”.");
}

// A value as the driver manager and the driver both read it back unchanged.
//  - Microsoft: braces with "}}" for "}" hold anything (but NUL), for the driver manager and the
//    driver alike; plain only when nothing in it could be read otherwise.
//  - FreeTDS: its braced value ends at the first "};" and undoes no "}}", while the driver manager
//    ends one at the first lone "}". So braces only without "}"; else plain, which both read to
//    the next ";" as it is, so only without ";" and not starting with "{". A value with "}" and
//    ";" (or a leading "{") has no form both read alike, and is refused.
std::string WartoscOdbc(const std::string& key, const std::string& v, Sterownik::Rodzaj rodzaj) {
  const bool specjalny = v.find_first_of(";{}=") != std::string::npos ||
                         std::any_of(v.begin(), v.end(), [](char c) { return IsAsciiSpace(c); });
  if (rodzaj == Sterownik::Rodzaj::Microsoft) {
    if (v.find('\0') != std::string::npos) Odmow(key, "ODBC firmy Microsoft");
    // A value that begins or ends outside ASCII goes in braces too: a reader that trims Unicode
    // blanks (U+0085, U+00A0) around plain values would otherwise cut it.
    const auto outside = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    if (!specjalny && (v.empty() || (!outside(v.front()) && !outside(v.back())))) return v;
    std::string out = "{";
    for (char c : v) {
      out += c;
      if (c == '}') out += '}';
    }
    return out + "}";
  }
  if (v.find('\0') != std::string::npos) Odmow(key, "FreeTDS");
  if (!specjalny) return v;
  if (v.find('}') == std::string::npos) return "{" + v + "}";
  if (v.find(';') == std::string::npos && v.front() != '{') return v;
  Odmow(key, "FreeTDS");
}

}  // namespace

std::string TekstPolaczeniaOdbc(const host::SqlConnectionStringBuilder& b, const Sterownik& sterownik) {
  if (b.Blad()) throw std::runtime_error(*b.Blad());
  if (b.IsOdbcConnectionString()) return b.ConnectionString();
  if (b.Host().empty())
    throw std::runtime_error("Ciąg połączenia z bazą danych nie podaje serwera (Data Source).");

  std::vector<ParaOdbc> pary;
  auto Dodaj = [&](const char* key, const std::string& value) { pary.push_back({key, value}); };
  // Both drivers take the database and the login under the same keywords.
  auto DodajBazeILogin = [&] {
    if (!b.InitialCatalog().empty()) Dodaj("Database", b.InitialCatalog());
    if (b.IntegratedSecurity()) {
      Dodaj("Trusted_Connection", "Yes");
    } else {
      Dodaj("UID", b.UserID());
      Dodaj("PWD", b.Password());
    }
  };
  Dodaj("Driver", sterownik.nazwa);
  if (sterownik.rodzaj == Sterownik::Rodzaj::Microsoft) {
    std::string server = b.Protocol().empty() ? std::string() : b.Protocol() + ":";
    server += b.Host();
    if (!b.InstanceName().empty()) server.append("\\").append(b.InstanceName());
    if (b.Port()) server.append(",").append(std::to_string(*b.Port()));
    Dodaj("Server", server);
    DodajBazeILogin();
    Dodaj("Encrypt", b.Encrypt() ? "Yes" : "No");
    if (b.TrustServerCertificate()) Dodaj("TrustServerCertificate", "Yes");
  } else {
    const std::string male = text::ToLowerAscii(b.Host());
    const std::string host = male == "." || male == "(local)" ? "localhost" : b.Host();
    if (!b.InstanceName().empty() && !b.Port()) {
      Dodaj("Server", host + "\\" + b.InstanceName());
    } else {
      Dodaj("Server", host);
      Dodaj("Port", std::to_string(b.Port().value_or(1433)));
    }
    Dodaj("TDS_Version", "7.4");
    DodajBazeILogin();
    // "request" is FreeTDS's own default: TLS for the login whenever the server offers it, as a
    // real SQL Server always does; "off" would send the password in the clear.
    Dodaj("Encryption", b.Encrypt() ? "require" : "request");
    // Narrow texts that the library hands the driver (bulk copy) are UTF-8, as inside the library.
    Dodaj("ClientCharset", "UTF-8");
  }
  if (!b.ApplicationName().empty()) Dodaj("APP", b.ApplicationName());

  std::string out;
  for (const ParaOdbc& p : pary)
    out += p.klucz + "=" + WartoscOdbc(p.klucz, p.wartosc, sterownik.rodzaj) + ";";
  // The rules above are what makes each reader see the pairs meant; this keeps a slip in them
  // from ever reaching a driver manager.
  const CzytnikOdbc driver =
      sterownik.rodzaj == Sterownik::Rodzaj::Microsoft ? CzytnikOdbc::Microsoft : CzytnikOdbc::FreeTds;
  for (CzytnikOdbc reader : {CzytnikOdbc::UnixOdbc, driver})
    if (CzytajTekstOdbc(out, reader) != pary)
      throw std::runtime_error("Ciągu połączenia nie można zapisać tak, by sterownik odczytał go bez zmian.");
  return out;
}

std::optional<std::vector<ParaOdbc>> CzytajTekstOdbc(std::string_view tekst, CzytnikOdbc czytnik) {
  switch (czytnik) {
    case CzytnikOdbc::UnixOdbc:
      return CzytajUnixOdbc(tekst);
    case CzytnikOdbc::FreeTds:
      return CzytajFreeTds(tekst);
    case CzytnikOdbc::Microsoft:
      return CzytajMicrosoft(tekst);
  }
  return std::nullopt;
}

namespace {

constexpr std::string_view kUkryte = "***";

bool JestKluczemHasla(std::string_view key) {
  const std::string k = text::ToLowerAscii(text::Trim(key));
  return k == "pwd" || k == "password";
}

bool JestZnakiemSlowa(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// The end of the value that follows a password keyword and its "=" at `i`: blanks first (the
// SQL client and Microsoft's readers skip them); then a braced value to its closing brace ("}}"
// standing for "}"), a quoted one to its closing quote (a doubled quote standing for one, as the
// SQL client reads it; one that never closes to the line's end), any other to the next ";", quote,
// brace or line end.
std::size_t KoniecWartosci(std::string_view s, std::size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i < s.size() && s[i] == '{') {
    for (std::size_t j = i + 1; j < s.size(); ++j)
      if (s[j] == '}') {
        if (j + 1 < s.size() && s[j + 1] == '}') {
          ++j;
          continue;
        }
        return j + 1;
      }
    return s.size();
  }
  if (i < s.size() && (s[i] == '\'' || s[i] == '"')) {
    const char cudzyslow = s[i];
    for (std::size_t j = i + 1; j < s.size(); ++j) {
      if (s[j] == '\r' || s[j] == '\n') return j;
      if (s[j] != cudzyslow) continue;
      if (j + 1 < s.size() && s[j + 1] == cudzyslow) {
        ++j;
        continue;
      }
      return j + 1;
    }
    return s.size();
  }
  return std::min(s.find_first_of(";'\"{}\r\n", i), s.size());
}

// The length of "PWD=" or "Password=" (any case, blanks allowed before the "=", as the SQL client
// and Microsoft's readers allow them) beginning a keyword at `i`, else 0.
std::size_t KluczHaslaOd(std::string_view s, std::size_t i) {
  if (i > 0 && JestZnakiemSlowa(s[i - 1])) return 0;
  for (std::string_view key : {std::string_view("password"), std::string_view("pwd")}) {
    if (s.size() - i < key.size() || !text::EqualsIgnoreCaseAscii(s.substr(i, key.size()), key)) continue;
    std::size_t j = i + key.size();
    while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
    if (j < s.size() && s[j] == '=') return j + 1 - i;
  }
  return 0;
}

// A quoted or braced part beginning at `i`: the index of its closing character, if any. A quote
// opens only outside a word (the apostrophe of "Can't" opens nothing) and closes only before one.
std::optional<std::size_t> CytatOd(std::string_view s, std::size_t i) {
  const char open = s[i];
  if (open == '{') {
    const std::size_t zamkniecie = s.find('}', i + 1);
    return zamkniecie == std::string_view::npos ? std::nullopt : std::optional<std::size_t>(zamkniecie);
  }
  if (open != '\'' && open != '"') return std::nullopt;
  if (i > 0 && JestZnakiemSlowa(s[i - 1])) return std::nullopt;
  for (std::size_t zamkniecie = s.find(open, i + 1); zamkniecie != std::string_view::npos;
       zamkniecie = s.find(open, zamkniecie + 1))
    if (zamkniecie + 1 == s.size() || !JestZnakiemSlowa(s[zamkniecie + 1])) return zamkniecie;
  return std::nullopt;
}

// A quoted part with each piece (between ";" and "=", blanks at its ends not counting) that is one of
// the passwords read "***", or the whole part when it is one.
std::string UkryjWCytacie(std::string_view part, const std::vector<std::string>& sekrety) {
  const auto isSecret = [&](std::string_view piece) {
    piece = text::TrimAsciiSpace(piece);
    return !piece.empty() && std::find(sekrety.begin(), sekrety.end(), piece) != sekrety.end();
  };
  if (isSecret(part)) return std::string(kUkryte);
  std::string out;
  for (std::size_t start = 0; start <= part.size();) {
    const std::size_t end = std::min(part.find_first_of(";=", start), part.size());
    const std::string_view piece = part.substr(start, end - start);
    out += isSecret(piece) ? kUkryte : piece;
    if (end < part.size()) out += part[end];
    start = end + 1;
  }
  return out;
}

// The string's passwords as each of its readers takes them, blank ones left out.
std::vector<std::string> HaslaTekstu(const host::SqlConnectionStringBuilder& connectionBuilder) {
  std::vector<std::string> sekrety{connectionBuilder.Password()};
  for (CzytnikOdbc reader : {CzytnikOdbc::UnixOdbc, CzytnikOdbc::FreeTds, CzytnikOdbc::Microsoft})
    if (const auto pary = CzytajTekstOdbc(connectionBuilder.ConnectionString(), reader))
      for (const ParaOdbc& p : *pary)
        if (JestKluczemHasla(p.klucz)) sekrety.push_back(p.wartosc);
  std::erase_if(sekrety, [](const std::string& s) { return text::TrimAsciiSpace(s).empty(); });
  return sekrety;
}

}  // namespace

std::string BezHasla(std::string_view tekst, const host::SqlConnectionStringBuilder& connectionBuilder) {
  const std::vector<std::string> sekrety = HaslaTekstu(connectionBuilder);

  // One pass: what replaced a password is never looked at again.
  std::string out;
  std::size_t i = 0;
  while (i < tekst.size()) {
    if (const std::size_t key = KluczHaslaOd(tekst, i)) {
      out.append(tekst.substr(i, key));
      i += key;
      const std::size_t end = KoniecWartosci(tekst, i);
      if (end > i) out += kUkryte;
      i = end;
    } else if (const std::optional<std::size_t> zamkniecie = CytatOd(tekst, i)) {
      out += tekst[i];
      // Inside, the keyword rule still holds ("Can't open lib 'x;PWD=...'").
      const std::string_view part = tekst.substr(i + 1, *zamkniecie - i - 1);
      std::string wnetrze;
      for (std::size_t j = 0; j < part.size();) {
        if (const std::size_t k = KluczHaslaOd(part, j)) {
          wnetrze.append(part.substr(j, k));
          const std::size_t end = KoniecWartosci(part, j + k);
          if (end > j + k) wnetrze += kUkryte;
          j = end;
          continue;
        }
        const std::size_t nastepny = [&] {
          for (std::size_t n = j; n < part.size(); ++n)
            if (KluczHaslaOd(part, n)) return n;
          return part.size();
        }();
        wnetrze += UkryjWCytacie(part.substr(j, nastepny - j), sekrety);
        j = nastepny;
      }
      out += wnetrze;
      out += tekst[*zamkniecie];
      i = *zamkniecie + 1;
    } else {
      out += tekst[i++];
    }
  }
  return out;
}

namespace {

// Whether a password shows in the text, as it is or in any of its quoted forms.
bool PokazujeHaslo(std::string_view tekst, const std::vector<std::string>& sekrety) {
  for (const std::string& s : sekrety)
    for (const std::string& form : ZapisyHasla(s))
      if (tekst.find(form) != std::string_view::npos) return true;
  return false;
}

}  // namespace

std::vector<std::string> ZapisyHasla(const std::string& haslo) {
  const auto podwojony = [&](char c) {
    std::string out;
    for (char x : haslo) {
      out += x;
      if (x == c) out += c;
    }
    return out;
  };
  return {haslo, podwojony('\''), podwojony('"'), podwojony('}')};
}

std::string TekstPolaczeniaDoSladu(std::string_view tekst) {
  const host::SqlConnectionStringBuilder connectionBuilder{std::string(tekst)};
  if (connectionBuilder.Blad())
    return "(not shown, " + std::to_string(tekst.size()) +
           " bytes that do not read: " + *connectionBuilder.Blad() + ")";
  // Checked as the mask leaves it and in the line's quotes, whose backslashes could complete one.
  const std::string zamaskowany = BezHasla(connectionBuilder.ConnectionString(), connectionBuilder);
  const std::string pokazany = platform::trace::Text(platform::trace::Quoted{zamaskowany});
  const std::vector<std::string> sekrety = HaslaTekstu(connectionBuilder);
  if (!PokazujeHaslo(zamaskowany, sekrety) && !PokazujeHaslo(pokazany, sekrety)) return pokazany;
  // A password the mask could not take out of its quotes: what a support engineer needs, without it.
  if (connectionBuilder.IsOdbcConnectionString())
    return "(not shown, " + std::to_string(tekst.size()) +
           " bytes of an ODBC string whose password the mask cannot hide)";
  std::string out;
  const auto dodaj = [&](std::string_view key, const std::string& value) {
    if (value.empty()) return;
    if (!out.empty()) out += ';';
    out.append(key).append("=").append(value);
  };
  dodaj("Data Source", connectionBuilder.DataSource());
  dodaj("Initial Catalog", connectionBuilder.InitialCatalog());
  dodaj("User ID", connectionBuilder.UserID());
  dodaj("Password", "***");
  return platform::trace::Text(platform::trace::Quoted{out});
}

}  // namespace paczki::db
