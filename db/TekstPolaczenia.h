#pragma once
// The host's SqlClient-style connection string as ODBC texts: how the parties it passes through
// read a text keyword by keyword, the text rendered for a driver so that the driver manager and the
// driver both read exactly the keys and values meant, and messages with the password left out
// (docs/architecture.md, "Connection strings").
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/Sterownik.h"
#include "host/SqlConnectionStringBuilder.h"

namespace paczki::db {

// How a connection string is read, keyword by keyword, by the parties it passes through.
enum class CzytnikOdbc {
  UnixOdbc,   // unixODBC's driver manager (natively, and under Wine behind odbc32)
  FreeTds,    // FreeTDS's own reading in its SQLDriverConnect
  Microsoft,  // Microsoft's drivers and the Windows driver manager (braces, "}}" for "}")
};

struct ParaOdbc {
  std::string klucz;
  std::string wartosc;
  bool operator==(const ParaOdbc&) const = default;
};

// The pairs in the order the reader meets them, repeated keys included (the driver manager keeps
// the last). Nothing when the reader rejects the text (only the Microsoft reader rejects).
std::optional<std::vector<ParaOdbc>> CzytajTekstOdbc(std::string_view tekst, CzytnikOdbc czytnik);

// The connection string for the driver. A text that names Driver= or DSN= goes as it stands; one
// that could not be read throws std::runtime_error with the builder's message, and so does a value
// that the driver manager and the driver would not both read as it is (the message names the
// keyword, never the value).
std::string TekstPolaczeniaOdbc(const host::SqlConnectionStringBuilder& builder, const Sterownik& sterownik);

// The text with the connection string's password left out where a message can echo it: whatever
// follows "PWD=" or "Password=" up to the next ";", quote, brace or line end, and, inside a quoted
// or braced part of the text (where drivers and driver managers quote what they were given), a
// piece that is one of the string's passwords as any of the readings (the host's, the driver
// manager's, the drivers') takes it. Each becomes "***". The password is never looked for inside
// ordinary words, which would both mangle the message and tell the password by its stars.
std::string BezHasla(std::string_view tekst, const host::SqlConnectionStringBuilder& builder);

// A password as it is and in each quoted form a connection string may write it: '' for ', "" for "
// and }} for }.
std::vector<std::string> ZapisyHasla(const std::string& haslo);

// The host's connection string itself as a trace line shows it (platform/trace.h): in double quotes,
// the builder's form of it (the text as given for one that names Driver= or DSN=) under BezHasla.
// Where a password would still show (one the mask cannot take out of its quotes), the server,
// database and user alone; a text that cannot be read is not shown at all, only, in parentheses, its
// length and why it cannot be read (its password could be anywhere in it).
std::string TekstPolaczeniaDoSladu(std::string_view tekst);

}  // namespace paczki::db
