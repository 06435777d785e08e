#pragma once
// A SQL Server connection string in the keyword form the host uses ("Data Source=...;Initial
// Catalog=...;User ID=...;Password=..."). Keys are case-insensitive and have the synonyms the SQL
// client accepts; values may be quoted with ' or " (a doubled quote inside stands for one).
//
// A text that cannot be read does not throw here: the host context is built before any database
// work, and the spot where reading fails is the first operation that opens a connection. Such a
// builder keeps the error (Blad) and its text form stays the text as given.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace paczki::host {

class SqlConnectionStringBuilder {
 public:
  SqlConnectionStringBuilder() = default;
  // A missing text gives an empty builder.
  explicit SqlConnectionStringBuilder(std::optional<std::string> connectionString);

  // The whole connection string, which callers use to open their own connections: the keywords in
  // their canonical names and order. A text that names an ODBC Driver or DSN, and one that could
  // not be read, stay as given.
  const std::string& ConnectionString() const { return text_; }

  // Why the text could not be read (Polish, never quoting a value); nothing when it was read.
  const std::optional<std::string>& Blad() const { return blad_; }

  // "Data Source": the server as written, and its parts. "tcp:host\inst,1433" gives the protocol
  // "tcp", host "host", instance "inst" and port 1433.
  const std::string& DataSource() const { return dataSource_; }
  const std::string& Protocol() const { return protocol_; }
  const std::string& Host() const { return host_; }
  const std::string& InstanceName() const { return instance_; }
  std::optional<std::uint16_t> Port() const { return port_; }

  const std::string& InitialCatalog() const { return initialCatalog_; }
  const std::string& UserID() const { return userId_; }
  // For a text that names an ODBC Driver or DSN: its PWD (or Password) as read, so that messages
  // can leave it out.
  const std::string& Password() const { return password_; }
  bool IntegratedSecurity() const { return integratedSecurity_; }
  std::int32_t ConnectTimeout() const { return connectTimeout_; }  // seconds, 15 unless set
  std::optional<std::int32_t> CommandTimeout() const { return commandTimeout_; }
  bool Encrypt() const { return encrypt_; }
  bool TrustServerCertificate() const { return trustServerCertificate_; }
  const std::string& ApplicationName() const { return applicationName_; }
  // "Pooling": whether connections may be pooled (the SQL client's default: yes).
  bool Pooling() const { return pooling_; }

  // The text already names an ODBC driver or data source ("Driver=", "DSN=") and goes to the
  // driver manager as it stands.
  bool IsOdbcConnectionString() const { return odbc_; }

  // Keywords that were read and kept in the text form but have no meaning for the library
  // ("Persist Security Info", "Max Pool Size", ...), as (canonical name, value).
  const std::vector<std::pair<std::string, std::string>>& Other() const { return other_; }

 private:
  struct Slowo;  // the table of keywords, in the .cpp

  void Parse(const std::string& text);
  void Set(const std::string& key, const std::string& value, std::size_t at);
  void SetDataSource(const std::string& value);
  std::string Build() const;

  std::string text_;
  std::optional<std::string> blad_;
  std::string dataSource_, protocol_, host_, instance_;
  std::optional<std::uint16_t> port_;
  std::string initialCatalog_, userId_, password_, applicationName_;
  bool integratedSecurity_ = false;
  std::int32_t connectTimeout_ = 15;
  std::optional<std::int32_t> commandTimeout_;
  bool encrypt_ = false;
  bool trustServerCertificate_ = false;
  bool pooling_ = true;
  bool odbc_ = false;
  std::vector<std::pair<std::string, std::string>> other_;
  std::vector<std::string> seen_;  // canonical names set, in the order the text gave them
};

}  // namespace paczki::host
