#pragma once
// A SQL Server connection string in the keyword form the host uses ("Data Source=...;Initial
// Catalog=...;User ID=...;Password=..."). Keys are case-insensitive; values may be quoted.
#include <optional>
#include <string>

namespace paczki::host {

class SqlConnectionStringBuilder {
 public:
  SqlConnectionStringBuilder() = default;
  // A missing text gives an empty builder.
  explicit SqlConnectionStringBuilder(std::optional<std::string> connectionString);

  // The whole connection string, which callers use to open their own connections.
  const std::string& ConnectionString() const { return text_; }

 private:
  std::string text_;
};

}  // namespace paczki::host
