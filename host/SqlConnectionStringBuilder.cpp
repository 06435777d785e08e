/*
 * Turns a connection string into typed settings and writes it back in one normalised form. The
 * constructor splits the text into pairs, looks each key up in a static keyword table and lets the
 * entry's function store the value; Build then walks the names seen and asks the same table, or
 * the kept extras, for each value. Split must be able to read whatever Quote writes. A text naming
 * an ODBC driver or data source bypasses the table. The constructor catches a ReadError from this
 * path, resets the builder and keeps only the message and the original text.
 */
#include "host/SqlConnectionStringBuilder.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string_view>

#include "common/number.h"
#include "common/text.h"

namespace paczki::host {
namespace {

// Raised while reading; never leaves this file (the builder keeps its message).
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text form has one spelling per flag, so "yes" on input is written back as "True".
std::string Flaga(bool b) {
  return b ? "True" : "False";
}

std::string TrimmedLower(std::string_view s) {
  return text::ToLowerAscii(text::TrimAsciiSpace(s));
}

// The position is a zero-based byte offset. The message carries nothing else of the text, which
// may hold a password.
[[noreturn]] void FormatError(std::size_t at) {
  throw ReadError("Ciąg połączenia z bazą danych ma błędny format od pozycji " + std::to_string(at) + ".");
}

// One key=value pair at a time, the SQL client's way: "==" in a key is a literal "=", a value may
// be quoted with ' or " (a doubled quote inside is one quote) or, for ODBC texts, braced.
struct Pair {
  std::string key;  // lower case, trimmed
  std::string value;
  std::size_t at;  // where the key starts, for messages
};

// Keeps the pairs in text order, duplicates included, so the callers decide which one wins. Stray
// separators are skipped: ";; a=1;" gives one pair.
std::vector<Pair> Split(const std::string& s) {
  std::vector<Pair> pairs;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    while (i < n && (text::IsAsciiSpace(s[i]) || s[i] == ';')) ++i;
    if (i >= n) break;
    const std::size_t keyStart = i;
    std::string key;
    for (;;) {
      // A key must reach its "=" before the next ";" or the end. "abc;x=1" fails at 0, the start
      // of the key, not where the scan stopped.
      if (i >= n || s[i] == ';') FormatError(keyStart);
      if (s[i] == '=') {
        // "a==b=c" is read as key "a=b" with value "c".
        if (i + 1 < n && s[i + 1] == '=') {
          key += '=';
          i += 2;
          continue;
        }
        break;
      }
      key += s[i++];
    }
    ++i;  // '='
    key = TrimmedLower(key);
    if (key.empty()) FormatError(keyStart);
    while (i < n && text::IsAsciiSpace(s[i])) ++i;
    std::string value;
    // A quote or brace opens a quoted value only as its first character; a'b is taken literally.
    if (i < n && (s[i] == '\'' || s[i] == '"' || s[i] == '{')) {
      const char open = s[i];
      const char close = open == '{' ? '}' : open;
      const std::size_t valueStart = i++;
      for (;;) {
        if (i >= n) FormatError(valueStart);
        if (s[i] == close) {
          // Must be tested before the value is ended, or "a""b" would stop after the a instead of
          // giving a"b.
          if (i + 1 < n && s[i + 1] == close) {
            value += close;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += s[i++];
      }
      while (i < n && text::IsAsciiSpace(s[i])) ++i;
      // After the closing quote only blanks may precede the ";" or the end: 'a'b fails at the b.
      if (i < n && s[i] != ';') FormatError(i);
    } else {
      const std::size_t start = i;
      while (i < n && s[i] != ';') ++i;
      // An unquoted value loses its trailing blanks, and an all-blank one becomes empty. Blanks
      // that matter have to be quoted.
      std::size_t end = i;
      while (end > start && text::IsAsciiSpace(s[end - 1])) --end;
      value = s.substr(start, end - start);
    }
    pairs.push_back({std::move(key), std::move(value), keyStart});
  }
  return pairs;
}

// Case and outer blanks are ignored. "sspi" counts as true only where the caller allows it, and
// the three extra words only for Encrypt. The error names the keyword but not the value.
bool ParseBool(std::string_view canonical, const std::string& value, bool sspi = false) {
  const std::string v = TrimmedLower(value);
  if (v == "true" || v == "yes" || (sspi && v == "sspi")) return true;
  if (v == "false" || v == "no") return false;
  if (canonical == "Encrypt") {
    if (v == "mandatory" || v == "strict") return true;
    if (v == "optional") return false;
  }
  throw ReadError("Nieprawidłowa wartość słowa kluczowego „" + std::string(canonical) +
                  "” w ciągu połączenia.");
}

// Zero is accepted; a negative number or a text that is no 32-bit integer is refused.
std::int32_t ParseSeconds(std::string_view canonical, const std::string& value) {
  const auto n = ParseInt32(value);
  if (!n || *n < 0)
    throw ReadError("Wartość słowa kluczowego „" + std::string(canonical) +
                    "” w ciągu połączenia musi być nieujemną liczbą całkowitą.");
  return *n;
}

// Leaves a value bare only if Split would read it back unchanged; otherwise wraps it in double
// quotes and doubles those inside, so a"b;c becomes "a""b;c". An empty value is written as "".
std::string Quote(const std::string& value) {
  const bool plain = !value.empty() && value.find_first_of(";'\"") == std::string::npos &&
                     !text::IsAsciiSpace(value.front()) && !text::IsAsciiSpace(value.back()) &&
                     value.front() != '{' &&
                     value.front() != '=';  // after "key=", a second "=" would make "==" of the key
  if (plain) return value;
  std::string q = "\"";
  for (char c : value) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + '"';
}

}  // namespace

// Each keyword the builder reads: its canonical name, its names in lower case (the canonical one
// first) and, for those with a meaning for the library, how a value is read into the builder and
// written back. The others are kept as given (Other()).
struct SqlConnectionStringBuilder::Slowo {
  using Ustaw = void (*)(SqlConnectionStringBuilder&, std::string_view canonical, const std::string& value);
  using Podaj = std::string (*)(const SqlConnectionStringBuilder&);
  std::string_view canonical;
  std::vector<std::string_view> names;
  // Both functions are set or both are null. Null sends the keyword to other_ in Set and in Build,
  // so an entry with only one of them would lose its value from the text form.
  Ustaw ustaw = nullptr;
  Podaj podaj = nullptr;

  static const std::vector<Slowo>& Wszystkie();
  // The comparison is exact, so the key must already be in lower case. The pointer stays valid
  // because the table is static and const.
  static const Slowo* Znajdz(std::string_view lowerKey) {
    for (const Slowo& k : Wszystkie())
      if (std::find(k.names.begin(), k.names.end(), lowerKey) != k.names.end()) return &k;
    return nullptr;
  }
};

const std::vector<SqlConnectionStringBuilder::Slowo>& SqlConnectionStringBuilder::Slowo::Wszystkie() {
  using B = SqlConnectionStringBuilder;
  // Each canonical name in lower case must also stand among its entry's names, because Build finds
  // the entry again that way.
  static const std::vector<Slowo> all = {
      {"Data Source",
       {"data source", "server", "address", "addr", "network address"},
       [](B& b, std::string_view, const std::string& v) { b.SetDataSource(v); },
       [](const B& b) { return b.dataSource_; }},
      {"Initial Catalog",
       {"initial catalog", "database"},
       [](B& b, std::string_view, const std::string& v) { b.initialCatalog_ = v; },
       [](const B& b) { return b.initialCatalog_; }},
      {"Integrated Security",
       {"integrated security", "trusted_connection"},
       [](B& b, std::string_view c, const std::string& v) { b.integratedSecurity_ = ParseBool(c, v, true); },
       [](const B& b) { return Flaga(b.integratedSecurity_); }},
      {"User ID",
       {"user id", "uid", "user"},
       [](B& b, std::string_view, const std::string& v) { b.userId_ = v; },
       [](const B& b) { return b.userId_; }},
      {"Password",
       {"password", "pwd"},
       [](B& b, std::string_view, const std::string& v) { b.password_ = v; },
       [](const B& b) { return b.password_; }},
      {"Connect Timeout",
       {"connect timeout", "connection timeout", "timeout"},
       [](B& b, std::string_view c, const std::string& v) { b.connectTimeout_ = ParseSeconds(c, v); },
       [](const B& b) { return std::to_string(b.connectTimeout_); }},
      {"Command Timeout",
       {"command timeout"},
       [](B& b, std::string_view c, const std::string& v) { b.commandTimeout_ = ParseSeconds(c, v); },
       [](const B& b) { return std::to_string(b.commandTimeout_.value_or(30)); }},
      {"Encrypt",
       {"encrypt"},
       [](B& b, std::string_view c, const std::string& v) { b.encrypt_ = ParseBool(c, v); },
       [](const B& b) { return Flaga(b.encrypt_); }},
      {"Trust Server Certificate",
       {"trust server certificate", "trustservercertificate"},
       [](B& b, std::string_view c, const std::string& v) { b.trustServerCertificate_ = ParseBool(c, v); },
       [](const B& b) { return Flaga(b.trustServerCertificate_); }},
      {"Application Name",
       {"application name", "app"},
       [](B& b, std::string_view, const std::string& v) { b.applicationName_ = v; },
       [](const B& b) { return b.applicationName_; }},
      {"Pooling",
       {"pooling"},
       [](B& b, std::string_view c, const std::string& v) { b.pooling_ = ParseBool(c, v); },
       [](const B& b) { return Flaga(b.pooling_); }},
      // Read and kept, with no meaning for the library.
      {"Persist Security Info", {"persist security info", "persistsecurityinfo"}},
      {"Min Pool Size", {"min pool size"}},
      {"Max Pool Size", {"max pool size"}},
      {"Connection Lifetime", {"connection lifetime", "load balance timeout"}},
      {"MultipleActiveResultSets", {"multipleactiveresultsets"}},
      {"Workstation ID", {"workstation id", "wsid"}},
      {"Packet Size", {"packet size"}},
      {"Current Language", {"current language", "language"}},
      {"Failover Partner", {"failover partner"}},
      {"MultiSubnetFailover", {"multisubnetfailover"}},
      {"Application Intent", {"application intent", "applicationintent"}},
      {"Enlist", {"enlist"}},
      {"Asynchronous Processing", {"asynchronous processing", "async"}},
      {"Network Library", {"network library", "net", "network"}},
      {"Transaction Binding", {"transaction binding"}},
      {"Type System Version", {"type system version"}},
      {"Connect Retry Count", {"connect retry count", "connectretrycount"}},
      {"Connect Retry Interval", {"connect retry interval", "connectretryinterval"}},
      {"Column Encryption Setting", {"column encryption setting"}},
      {"Pool Blocking Period", {"pool blocking period", "poolblockingperiod"}},
  };
  return all;
}

// A missing text leaves the defaults and no error. Only ReadError is caught here; other exceptions
// pass through.
SqlConnectionStringBuilder::SqlConnectionStringBuilder(std::optional<std::string> connectionString) {
  if (!connectionString) return;
  try {
    Parse(*connectionString);
    text_ = odbc_ ? *connectionString : Build();
  } catch (const ReadError& e) {
    *this = SqlConnectionStringBuilder();
    // Set after the reset, which would otherwise wipe it. The reset also drops settings stored
    // from pairs before the failing one.
    blad_ = e.what();
    text_ = *connectionString;
  }
}

void SqlConnectionStringBuilder::Parse(const std::string& text) {
  const std::vector<Pair> pairs = Split(text);
  // The whole list is searched before any pair is stored, since the driver may be named last and
  // its keywords would fail the table lookup.
  for (const Pair& p : pairs)
    if (p.key == "driver" || p.key == "dsn" || p.key == "filedsn") odbc_ = true;
  if (odbc_) {
    // Kept only so that messages can leave it out; the text itself goes on as given.
    for (const Pair& p : pairs)
      if (p.key == "pwd" || p.key == "password") password_ = p.value;
    return;
  }
  for (const Pair& p : pairs) Set(p.key, p.value, p.at);
}

// A repeated keyword overwrites the earlier value, even under a synonym: "Server=a;Address=b"
// leaves b.
void SqlConnectionStringBuilder::Set(const std::string& key, const std::string& value, std::size_t at) {
  const Slowo* k = Slowo::Znajdz(key);
  // Not quoted: after a password with an unquoted ";" the unknown "keyword" is the password's rest.
  if (!k)
    throw ReadError("Nieobsługiwane słowo kluczowe w ciągu połączenia od pozycji " + std::to_string(at) +
                    ".");
  const std::string_view c = k->canonical;
  if (k->ustaw) {
    k->ustaw(*this, c, value);
  } else {
    // Stored under the canonical name, so synonyms share one entry and Build writes the keyword
    // once.
    auto it = std::find_if(other_.begin(), other_.end(), [&](const auto& o) { return o.first == c; });
    if (it != other_.end())
      it->second = value;
    else
      other_.emplace_back(std::string(c), value);
  }
  // A repeated name keeps its first position, though its value is the last one given.
  if (std::find(seen_.begin(), seen_.end(), c) == seen_.end()) seen_.emplace_back(c);
}

// Clears the old parts first, so a second Data Source inherits no port or instance from the first.
// The parts are then peeled off in order: protocol, port, instance, and the remainder is the host.
void SqlConnectionStringBuilder::SetDataSource(const std::string& value) {
  dataSource_ = value;
  protocol_.clear();
  instance_.clear();
  port_.reset();
  std::string rest(text::Trim(value));
  // Only the four known prefixes are cut off. In "::1" the text before the first colon is empty,
  // so the address stays whole.
  if (const std::size_t colon = rest.find(':'); colon != std::string::npos) {
    const std::string prefix = text::ToLowerAscii(text::Trim(std::string_view(rest).substr(0, colon)));
    if (prefix == "tcp" || prefix == "np" || prefix == "lpc" || prefix == "admin") {
      protocol_ = prefix;
      rest = std::string(text::Trim(std::string_view(rest).substr(colon + 1)));
    }
  }
  // The port goes before the instance is split off; otherwise "host\inst,1433" would give the
  // instance "inst,1433". A comma without a valid port after it is an error.
  if (const std::size_t comma = rest.rfind(','); comma != std::string::npos) {
    const std::string digits(text::Trim(std::string_view(rest).substr(comma + 1)));
    const auto port = ParseInt32(digits);
    if (!port || *port < 1 || *port > 65535)
      throw ReadError("Numer portu serwera w ciągu połączenia musi być liczbą od 1 do 65535.");
    port_ = static_cast<std::uint16_t>(*port);
    rest = std::string(text::Trim(std::string_view(rest).substr(0, comma)));
  }
  if (const std::size_t slash = rest.find('\\'); slash != std::string::npos) {
    instance_ = std::string(text::Trim(std::string_view(rest).substr(slash + 1)));
    rest = std::string(text::Trim(std::string_view(rest).substr(0, slash)));
  }
  host_ = rest;
}

// Writes only keywords that the text gave, so defaults are not added: "Server=a;UID=u;Address=b"
// becomes "Data Source=b;User ID=u".
std::string SqlConnectionStringBuilder::Build() const {
  std::string out;
  auto add = [&](std::string_view key, const std::string& value) {
    if (!out.empty()) out += ';';
    out += key;
    out += '=';
    out += Quote(value);
  };
  for (const std::string& c : seen_) {
    if (const Slowo* k = Slowo::Znajdz(text::ToLowerAscii(c)); k && k->podaj) {
      add(c, k->podaj(*this));
      continue;
    }
    for (const auto& [key, v] : other_)
      if (key == c) add(key, v);
  }
  return out;
}

}  // namespace paczki::host
