#pragma once
// Connection strings with a password planted in each form that the host's grammar and the drivers'
// readers allow, and the check that a trace (or any text) shows none of it. Written once for the
// native and the Wine tests: every place where a connection string passes (the export boundary, a
// login, a message) runs each of them and hands what it wrote to ExpectNoPassword.
//
//   for (const PlantedPassword& p : PlantedPasswords()) {
//     SCOPED_TRACE(p.why);
//     ... call with p.connectionString (UTF-8; the exports take it in the ANSI code page) ...
//     ExpectNoPassword(trace, p);
//   }
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace paczki::testing_support {

struct PlantedPassword {
  const char* why;
  std::string connectionString;  // UTF-8
  std::string password;          // as the readers take it, UTF-8
};

// Every piece of these passwords is a letter-and-digit run that no message, keyword or number of
// the library holds, so that a piece of one found anywhere is a piece of the password.
inline std::vector<PlantedPassword> PlantedPasswords() {
  const std::string server = "Data Source=127.0.0.1,1;User ID=u";
  return {
      {"the SQL client's keyword", server + ";Password=Qz7kWp3", "Qz7kWp3"},
      {"its synonym, in lower case", "server=127.0.0.1,1;uid=u;pwd=Qz7kWp3", "Qz7kWp3"},
      {"upper case, blanks around the keyword and the value",
       server + "; PASSWORD =  Qz7k Wp3  ;Connect Timeout=2", "Qz7k Wp3"},
      {"double quotes around ';' and '='", server + ";Password=\"Qz7k;Wp3=Rt5\"", "Qz7k;Wp3=Rt5"},
      {"single quotes around a double quote", server + ";Password='Qz7k\"Wp3'", "Qz7k\"Wp3"},
      {"a doubled single quote inside single quotes", server + ";Password='Qz7k''Wp3'", "Qz7k'Wp3"},
      {"a doubled double quote and a single quote", server + ";Password=\"Qz7k\"\"Wp3'Rt5\"",
       "Qz7k\"Wp3'Rt5"},
      {"the keyword twice: the last one counts, both are passwords",
       server + ";Password=Qz7kOld;Password=Wp3New", "Qz7kOld Wp3New"},
      {"Polish letters (the ANSI code page at the boundary)", server + ";Password=Zażółć7Qz", "Zażółć7Qz"},
      {"an ODBC string, braces with ';' and a doubled '}'",
       "Driver={FreeTDS};Server=127.0.0.1;Port=1;UID=u;PWD={Qz7k;Wp3}}Rt5}", "Qz7k;Wp3}Rt5"},
      {"an ODBC data source named like its password", "DSN=Qz7kWp3;UID=u;PWD=Qz7kWp3", "Qz7kWp3"},
      {"a PWD inside a braced driver path, which the driver manager echoes",
       "Driver={/nonexistent/libqz.so;PWD=Qz7kWp3};Server=h", "Qz7kWp3"},
      {"unreadable: a quote that never closes", server + ";Password=\"Qz7k;Wp3", "Qz7k;Wp3"},
      {"unreadable: an unquoted ';' inside the password", server + ";Password=Qz7k;Wp3;Connect Timeout=2",
       "Qz7k;Wp3"},
  };
}

// The password's pieces between blanks, quotes, braces, ';' and '=' of three bytes or more: what a
// mask that left a quoted value half done would still show.
inline std::vector<std::string> PasswordPieces(std::string_view password) {
  std::vector<std::string> pieces;
  std::string piece;
  for (std::size_t i = 0; i <= password.size(); ++i) {
    const char c = i < password.size() ? password[i] : ' ';
    if (c == ' ' || c == '\'' || c == '"' || c == '{' || c == '}' || c == ';' || c == '=') {
      if (piece.size() >= 3) pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  return pieces;
}

inline void ExpectNoPassword(std::string_view text, const PlantedPassword& planted) {
  for (const std::string& piece : PasswordPieces(planted.password))
    EXPECT_EQ(text.find(piece), std::string_view::npos) << "\"" << piece << "\" of the password shows in:\n"
                                                        << text;
}

}  // namespace paczki::testing_support
