#pragma once
// The failure of outside point data: a ShipX page or point, an apaczka points text.
#include <stdexcept>
#include <string>

namespace paczki::points {

// A point or page that cannot be read. what() is the message; Rodzaj() the kind of failure and
// Miejsce() where it arose (a byte offset, the member or the item), for the diagnostic text the
// caller keeps.
class BladDanychPunktow : public std::runtime_error {
 public:
  BladDanychPunktow(const std::string& rodzaj, const std::string& komunikat, const std::string& miejsce)
      : std::runtime_error(komunikat), rodzaj_(rodzaj), miejsce_(miejsce) {}
  const std::string& Rodzaj() const { return rodzaj_; }
  const std::string& Miejsce() const { return miejsce_; }
  // "<kind>: <message> (<where>)", the full diagnostic text.
  std::string Diagnostyka() const;

 private:
  std::string rodzaj_;
  std::string miejsce_;
};

// The kinds of BladDanychPunktow.
inline constexpr const char* kBladSkladniJson = "Błąd składni JSON";
inline constexpr const char* kBrakCzlonu = "Brak członu JSON";
inline constexpr const char* kZlyTypCzlonu = "Niewłaściwy typ członu JSON";

}  // namespace paczki::points
