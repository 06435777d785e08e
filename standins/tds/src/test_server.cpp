/*
 * Runs a Server on a SQLite file in its own temporary folder and lets test code fill and inspect
 * that file directly. The constructor makes the folder, then starts the server on a database path
 * inside it; the destructor goes the other way. The setters and count() bypass the server: they go
 * through exec_sql to sqlite_exec, which opens a separate connection for each call. What links the
 * two sides is therefore the database file alone, and a restart replaces the server while the path
 * stays the same.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "internal.h"

namespace tds_standin {

// Binds args to the placeholders in order and returns each cell as text, with nullopt for NULL.
// The open flags lack SQLITE_OPEN_CREATE, so a missing database file is an error and is not
// silently created empty.
std::vector<SqlRow> sqlite_exec(const std::string& db_path, const std::string& sql,
                                const std::vector<SqlArg>& args) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // A failed open usually still hands back a handle, which has to be closed; closing a null one
    // does nothing.
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + db_path);
  }
  // Another connection may hold a lock on the same file, so a statement waits up to 30 seconds for
  // it before failing as busy.
  sqlite3_busy_timeout(db, 30000);
  std::vector<SqlRow> rows;
  // The statement lives inside this block so that it is finalized before either sqlite3_close
  // below; SQLite refuses to close a connection that still has open statements.
  try {
    Stmt st(db, sql);
    for (std::size_t i = 0; i < args.size(); ++i) {
      int at = static_cast<int>(i + 1);
      std::visit(
          [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
              st.bind(at, Value::null());
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
              st.bind(at, Value::integer(v));
            } else if constexpr (std::is_same_v<T, std::string>) {
              st.bind(at, Value::text(v));
            } else {
              st.bind(at, Value::bytes(std::string(v.begin(), v.end())));
            }
          },
          args[i]);
    }
    // Stepping is what executes the statement, so an INSERT also needs this loop even though it
    // yields no rows.
    while (st.step()) {
      SqlRow row;
      for (int c = 0; c < st.columns(); ++c) row.push_back(st.column(c).as_text());
      rows.push_back(std::move(row));
    }
  } catch (const SqlError& e) {
    sqlite3_close(db);
    throw std::runtime_error(e.what());
  }
  sqlite3_close(db);
  return rows;
}

TestServer::TestServer() : TestServer(TestServerOptions{}) {}

TestServer::TestServer(TestServerOptions options) : options_(std::move(options)) {
  if (options_.password.empty()) {
    std::random_device rd;
    char buf[32];
    // Two 32-bit numbers in hex give "T-" plus 16 digits, 19 bytes with the terminator, which fits
    // the buffer.
    std::snprintf(buf, sizeof buf, "T-%08x%08x", rd(), rd());
    options_.password = buf;
  }
  // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
  // buffer, and base holds the real folder name only afterwards.
  std::string base = (std::filesystem::temp_directory_path() / "paczki-tds-XXXXXX").string();
  if (!::mkdtemp(base.data())) throw std::runtime_error("cannot make a temporary folder");
  dir_ = base;
  db_path_ = dir_ + "/host.db";
  ServerOptions so;
  so.db_path = db_path_;
  so.login = options_.login;
  so.password = options_.password;
  so.database = options_.database;
  server_ = std::make_unique<Server>(so);
}

// Carrying over the port keeps connection strings handed out earlier valid. The old server must be
// gone before the new one starts, or both would want the same port. Data survives because the file
// is not touched.
void TestServer::restart() {
  ServerOptions so = server_->options();
  so.port = server_->port();
  server_.reset();
  server_ = std::make_unique<Server>(so);
}

TestServer::~TestServer() {
  // The server goes first so that it is no longer using the file when the folder is removed. The
  // error_code overload keeps a failed removal from throwing out of the destructor.
  server_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string TestServer::connection_string() const {
  return "Server=127.0.0.1," + std::to_string(port()) + ";Database=" + options_.database +
         ";User Id=" + options_.login + ";Password=" + options_.password + ";";
}

std::string TestServer::odbc_connection_string() const {
  return "Driver=libtdsodbc.so;Server=127.0.0.1;Port=" + std::to_string(port()) +
         ";TDS_Version=7.4;Encryption=off;ClientCharset=UTF-8;Database=" + options_.database +
         ";UID=" + options_.login + ";PWD=" + options_.password + ";";
}

std::vector<SqlRow> TestServer::exec_sql(const std::string& sql, const std::vector<SqlArg>& args) {
  return sqlite_exec(db_path_, sql, args);
}

namespace {
// Turns an absent value into SQL NULL, so callers can store NULL as distinct from an empty string
// or empty bytes.
SqlArg opt(const std::optional<std::string>& v) {
  return v ? SqlArg(*v) : SqlArg(nullptr);
}
SqlArg opt(const std::optional<std::vector<std::uint8_t>>& v) {
  return v ? SqlArg(*v) : SqlArg(nullptr);
}
}  // namespace

// With INSERT OR REPLACE, a row that clashes on a unique key is deleted and written anew. Passing
// nullopt therefore stores NULL and does not keep the earlier value; the other setters using this
// form behave alike.
void TestServer::set_label(int id_paczki, std::optional<std::vector<std::uint8_t>> label,
                           std::optional<std::string> format) {
  exec_sql("INSERT OR REPLACE INTO AUK_ETYKIETA (ID_PACZKI, ETYKIETA, FORMAT) VALUES (?, ?, ?)",
           {std::int64_t{id_paczki}, opt(label), opt(format)});
}

void TestServer::set_protocol(int id_uzytkownika, int id_obiektu,
                              std::optional<std::vector<std::uint8_t>> protocol) {
  exec_sql("INSERT OR REPLACE INTO AUK_PROTOKOL (ID_UZYTKOWNIKA, ID_OBIEKTU, PROTOKOL) VALUES (?, ?, ?)",
           {std::int64_t{id_uzytkownika}, std::int64_t{id_obiektu}, opt(protocol)});
}

void TestServer::add_parcel(int id_paczki, const std::string& kod_operatora, const std::string& kontrahent,
                            const std::string& nr_paczki, int id_wyslane, const std::string& data_nadania) {
  exec_sql(
      "INSERT OR REPLACE INTO AUK_PACZKA (ID_PACZKI, KOD_OPERATORA, KONTRAHENT, NR_PACZKI, ID_WYSLANE, "
      "DATA_NADANIA) VALUES (?, ?, ?, ?, ?, ?)",
      {std::int64_t{id_paczki}, kod_operatora, kontrahent, nr_paczki, std::int64_t{id_wyslane},
       data_nadania});
}

// The user's id is stored in the ID_SESJI column. OR IGNORE leaves a clashing row as it is, so
// repeating a selection raises no error for it.
void TestServer::select_parcel(int id_uzytkownika, int id_paczki) {
  exec_sql("INSERT OR IGNORE INTO ZAZNACZONE (ID_SESJI, ID) VALUES (?, ?)",
           {std::int64_t{id_uzytkownika}, std::int64_t{id_paczki}});
}

void TestServer::set_user_setting(int id_uzytkownika, const std::string& kod, const std::string& wartosc,
                                  int id_firmy) {
  exec_sql(
      "INSERT OR REPLACE INTO PARAM_KONF (TYP, ID_OBIEKTU, KOD, WARTOSC, ID_FIRMY) VALUES ('u', ?, ?, ?, ?)",
      {std::int64_t{id_uzytkownika}, kod, wartosc, std::int64_t{id_firmy}});
}

void TestServer::set_company_parameter(int id_firmy, const std::string& kod, const std::string& wartosc) {
  exec_sql("INSERT OR REPLACE INTO PARAM_PACZEK (ID_FIRMY, KOD, WARTOSC) VALUES (?, ?, ?)",
           {std::int64_t{id_firmy}, kod, wartosc});
}

void TestServer::set_report_printer(int id_uzytkownika, int id_raportu, std::optional<std::string> drukarka) {
  exec_sql(
      "INSERT OR REPLACE INTO INTER_RAPORT_UZYTKOWNIK (ID_UZYTKOWNIKA, ID_RAPORTU, DRUKARKA) VALUES (?, ?, "
      "?)",
      {std::int64_t{id_uzytkownika}, std::int64_t{id_raportu}, opt(drukarka)});
}

// The operator's code is also stored as its name, since the caller supplies no other.
void TestServer::set_operator(const std::string& kod_operatora, std::optional<int> tryb_testowy) {
  exec_sql(
      "INSERT OR REPLACE INTO auk_paczka_operatorzy (kod_operatora, nazwa, tryb_testowy) VALUES (?, ?, ?)",
      {kod_operatora, kod_operatora, tryb_testowy ? SqlArg(std::int64_t{*tryb_testowy}) : SqlArg(nullptr)});
}

void TestServer::set_apaczka_points(const std::string& kod_operatora, std::optional<std::string> punkty) {
  exec_sql("INSERT OR REPLACE INTO AUK_APACZKA_PUNKTY (KOD_OPERATORA, PUNKTY) VALUES (?, ?)",
           {kod_operatora, opt(punkty)});
}

// This is a plain INSERT, unlike the setters above, so a clash with a unique key raises an error
// and replaces nothing.
void TestServer::add_kontrahent(const Kontrahent& k) {
  exec_sql(
      "INSERT INTO KONTRAHENT (ID_KONTRAHENTA, NIP, KOD_POCZTOWY, WOJEWODZTWO, ULICA_LOKAL, MIEJSCOWOSC, "
      "UWAGI, WYROZNIK) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      {k.id_kontrahenta ? SqlArg(*k.id_kontrahenta) : SqlArg(nullptr), opt(k.nip), opt(k.kod_pocztowy),
       opt(k.wojewodztwo), opt(k.ulica_lokal), opt(k.miejscowosc), opt(k.uwagi), opt(k.wyroznik)});
}

std::int64_t TestServer::count(const std::string& table) {
  // A table name cannot be bound as a parameter and has to be pasted into the statement, so only
  // letters, digits and underscores are let through.
  for (char c : table) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
      throw std::invalid_argument("not a table name: " + table);
  }
  auto rows = exec_sql("SELECT count(*) FROM \"" + table + "\"");
  return std::stoll(rows.at(0).at(0).value_or("0"));
}

}  // namespace tds_standin
