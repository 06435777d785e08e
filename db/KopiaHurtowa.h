#pragma once
// Bulk copy into a table over the driver's bulk-copy interface: the rows and columns a load takes,
// how a text is fitted to its destination column, and the replacement of one operator's rows of the
// points table by a load. How each driver is reached is db/'s own (KopiaHurtowaSterownika.h); which
// rows go is the caller's (points/ZaladunekPunktow.h).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace paczki::db {
class PolaczeniaWywolania;
}

namespace paczki::db::bcp {

struct Kolumna {
  std::string nazwa;  // the destination column of the same name
  bool liczba;        // int32, else text
};

// One cell as a load reads it: NULL, an int32, or a text (UTF-8) where it lies in the caller's rows.
using KomorkaLadunku = std::variant<std::monostate, std::int32_t, std::string_view>;
// The rows of a load, read cell by cell in place, so that a load copies no table and no text whole:
// each text goes straight from the caller's row into the driver's bound buffer.
class ZrodloWierszy {
 public:
  virtual ~ZrodloWierszy() = default;
  virtual std::size_t LiczbaWierszy() const = 0;
  // The cell of row `wiersz`, column `kolumna` (the columns in the order the load names them); a
  // text stays valid while the rows do.
  virtual KomorkaLadunku CzytajKomorke(std::size_t wiersz, std::size_t kolumna) const = 0;
};

// How a text is made to fit its destination column before it is bound, so that one value the column
// cannot hold neither fails the whole load nor is refused by the driver: at most `jednostek` UTF-16
// units (the column's width: characters, which for a varchar of code page 1250 are its bytes), cut
// between whole characters (text::WholeCharactersPrefixBytes: a character beyond the BMP or one with
// its combining marks goes whole or not at all), and, for a char/varchar column of code page 1250,
// each unit as text::FitToCodePage1250 gives it (each unit of a character beyond the BMP a "?" of its
// own, as SQL Server converts it). Malformed UTF-8 counts as U+FFFD, whatever the column.
struct Dopasowanie {
  std::size_t jednostek = SIZE_MAX;  // SIZE_MAX: no width (varchar(max), a column of another type)
  bool cp1250 = false;
};
// Whether the fit keeps every character of `s` (no cut): a text that names something must fit whole.
bool MiesciSie(std::string_view s, const Dopasowanie& d);
// The fitted text in UTF-8: the text the column will hold, for comparing what is stored.
std::string Dopasowany(std::string_view s, const Dopasowanie& d);
// Whether the column holds `s` exactly as it stands (decided without a copy).
bool BezZmian(std::string_view s, const Dopasowanie& d);

}  // namespace paczki::db::bcp

namespace paczki::db {

inline constexpr const char* kTabelaPunktow = "dbo.AUK_PACZKOMATY";

// The rows a replacement loads, chosen once the destination is known: given how each of the load's
// columns is fitted there (in their order), the rows as the load reads them, which must stay valid
// until the replacement returns; none to load nothing.
using WyborWierszy = std::function<const bcp::ZrodloWierszy&(const std::vector<bcp::Dopasowanie>&)>;

// Deletes the operator's rows of kTabelaPunktow and loads the rows `wybierz` gives into `kolumny`, on
// one bulk-copy connection of the call, in one transaction; the rows the server reports loaded. With
// no row to load the delete is rolled back too and 0 is given. The load waits for the server at most
// the connection string's Command Timeout, else 30 s. Throws odbc::Error or std::runtime_error (or
// what `wybierz` throws); the transaction is then rolled back and the table holds what it held.
std::int64_t ZastapPunktyOperatora(PolaczeniaWywolania& polaczenia, const std::string& kodOperatora,
                                   const std::vector<bcp::Kolumna>& kolumny, const WyborWierszy& wybierz);
// Only the delete, on a connection of the call; false on any failure.
bool UsunPunktyOperatora(PolaczeniaWywolania& polaczenia, const std::string& kodOperatora) noexcept;

}  // namespace paczki::db
