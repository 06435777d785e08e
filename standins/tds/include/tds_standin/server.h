// A TDS 7.4 server over SQLite that serves the host database's procedures, functions, tables and
// queries, for tests and the demo. It answers only the statements it knows (see catalogue.cpp);
// anything else is a syntax error, so a wrong query text fails a test instead of passing by luck.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tds_standin {

struct ServerOptions {
  std::string listen = "127.0.0.1";
  std::uint16_t port = 0;  // 0 picks a free port
  std::string db_path;     // SQLite file; created from the schema when it does not exist
  std::string login;       // the one SQL login accepted
  std::string password;
  std::string database = "Paczki";
  std::string seed_file;  // SQL run on a newly created database after the schema
};

// One parameter of a received call as the server understood it.
struct ReceivedParam {
  std::string name;           // "@id_firmy"; "" for a positional RPC parameter
  std::string declared_type;  // "int", "varchar(30)", "varbinary(max)": the declaration the server checked
  bool output = false;
  std::optional<std::string> value;  // UTF-8 text, decimal digits, or raw bytes; nullopt for NULL
};

struct ReceivedCall {
  std::string kind;       // "batch", "rpc", "bulk", "transaction"
  std::string rpc;        // the RPC as named or numbered: "sp_executesql", "sp_prepexec", "sp_execute",
                          // "sp_unprepare" or the procedure; "" for batches
  std::string procedure;  // the procedure called ("AUK_PobierzEtykiete"), "" for text statements
  std::string statement;  // statement text with white space folded; the table for "bulk";
                          // "begin"/"commit"/"rollback" for "transaction"
  std::vector<ReceivedParam> params;
  std::int64_t rows = 0;  // rows loaded, for "bulk"
};

enum class DropPoint {
  BeforeAnswer,  // the request is read, then the socket closes without an answer
  MidBulk,       // the socket closes once the rows of the first packet of a bulk load are inserted
};

class Server {
 public:
  explicit Server(ServerOptions options);  // listens and serves at once; throws on failure
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t port() const;
  const ServerOptions& options() const;
  void stop();

  // Faults. A target names a procedure ("AUK_PobierzEtykiete"), a function, a table for bulk loads,
  // or any piece of a statement's text (case-insensitive).
  void fail(const std::string& target, int number, const std::string& text);
  // The rows of a bulk load into `table` are answered with the error once they have all arrived:
  // the load's end step fails on a live connection, nothing of the load stays, and the
  // connection's transaction goes on.
  void fail_bulk_rows(const std::string& table, int number, const std::string& text);
  void null_outputs(const std::string& procedure);
  void delay(const std::string& target, std::chrono::milliseconds how_long);
  void drop_connection(const std::string& target, DropPoint point);
  // The procedure begins a transaction before its work and returns with it open (@@TRANCOUNT one
  // more than at the call), answered as SQL Server answers it: error 266 after its results, the
  // rest of the request served, the transaction left open. With a fail() fault on the procedure too,
  // it fails inside its transaction: the error ends the request, the transaction stays open.
  void leave_transaction_open(const std::string& procedure);
  void clear_faults();

  std::vector<ReceivedCall> calls() const;
  void clear_calls();
  // Successful logins since the server started: one per connection a client opened.
  std::int64_t logins() const;
  // Sessions open now (logged in, their connection not yet closed), and those of them inside a
  // transaction (@@TRANCOUNT above 0). A client's disconnect reaches the server a moment after
  // the client returns from it.
  std::int64_t open_sessions() const;
  std::int64_t open_transactions() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

using SqlArg = std::variant<std::nullptr_t, std::int64_t, std::string, std::vector<std::uint8_t>>;
using SqlRow = std::vector<std::optional<std::string>>;

// Direct access to the SQLite file behind a server, for seeding and reading in tests.
std::vector<SqlRow> sqlite_exec(const std::string& db_path, const std::string& sql,
                                const std::vector<SqlArg>& args = {});

// A KONTRAHENT row, as the operator point list reads it; nullopt is NULL.
struct Kontrahent {
  std::optional<std::int64_t> id_kontrahenta = std::nullopt;
  std::optional<std::string> nip = std::nullopt;
  std::optional<std::string> kod_pocztowy = std::nullopt;
  std::optional<std::string> wojewodztwo = std::nullopt;
  std::optional<std::string> ulica_lokal = std::nullopt;
  std::optional<std::string> miejscowosc = std::nullopt;
  std::optional<std::string> uwagi = std::nullopt;
  std::optional<std::string> wyroznik = std::nullopt;  // the operator code
};

struct TestServerOptions {
  std::string login = "paczki";
  std::string password;  // empty: a random one for each server
  std::string database = "Paczki";
};

// A seeded server on an ephemeral port of 127.0.0.1 over a temporary SQLite file, for the length of
// a test.
class TestServer {
 public:
  TestServer();
  explicit TestServer(TestServerOptions options);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  std::uint16_t port() const { return server_->port(); }
  Server& server() { return *server_; }
  const std::string& db_path() const { return db_path_; }
  const TestServerOptions& options() const { return options_; }

  // "Server=127.0.0.1,PORT;Database=...;User Id=...;Password=...;"
  std::string connection_string() const;
  // A FreeTDS ODBC connection string for the native driver.
  std::string odbc_connection_string() const;

  // SQLite statements on the server's database (not through TDS).
  std::vector<SqlRow> exec_sql(const std::string& sql, const std::vector<SqlArg>& args = {});

  // Typed seeding helpers over the schema's tables.
  void set_label(int id_paczki, std::optional<std::vector<std::uint8_t>> label,
                 std::optional<std::string> format);
  void set_protocol(int id_uzytkownika, int id_obiektu, std::optional<std::vector<std::uint8_t>> protocol);
  void add_parcel(int id_paczki, const std::string& kod_operatora, const std::string& kontrahent = "",
                  const std::string& nr_paczki = "", int id_wyslane = 0,
                  const std::string& data_nadania = "");
  void select_parcel(int id_uzytkownika, int id_paczki);
  void set_user_setting(int id_uzytkownika, const std::string& kod, const std::string& wartosc, int id_firmy);
  void set_company_parameter(int id_firmy, const std::string& kod, const std::string& wartosc);
  void set_report_printer(int id_uzytkownika, int id_raportu, std::optional<std::string> drukarka);
  void set_operator(const std::string& kod_operatora, std::optional<int> tryb_testowy);
  void set_apaczka_points(const std::string& kod_operatora, std::optional<std::string> punkty);
  // Rows come back in the order added.
  void add_kontrahent(const Kontrahent& k);
  std::int64_t count(const std::string& table);

  // Shortcuts to the server's faults and inspection.
  void fail(const std::string& target, int number, const std::string& text) {
    server_->fail(target, number, text);
  }
  void fail_bulk_rows(const std::string& table, int number, const std::string& text) {
    server_->fail_bulk_rows(table, number, text);
  }
  void null_outputs(const std::string& procedure) { server_->null_outputs(procedure); }
  void delay(const std::string& target, std::chrono::milliseconds how_long) {
    server_->delay(target, how_long);
  }
  void drop_connection(const std::string& target, DropPoint point) {
    server_->drop_connection(target, point);
  }
  void leave_transaction_open(const std::string& procedure) { server_->leave_transaction_open(procedure); }
  std::vector<ReceivedCall> calls() const { return server_->calls(); }
  void clear_calls() { server_->clear_calls(); }
  void clear_faults() { server_->clear_faults(); }
  std::int64_t logins() const { return server_->logins(); }
  std::int64_t open_sessions() const { return server_->open_sessions(); }
  std::int64_t open_transactions() const { return server_->open_transactions(); }
  // Stops the server, dropping every connection, and starts it again on the same port over the same
  // database, as a restarted server would be; faults, calls and the login count start anew.
  void restart();

 private:
  TestServerOptions options_;
  std::string dir_;
  std::string db_path_;
  std::unique_ptr<Server> server_;
};

}  // namespace tds_standin
