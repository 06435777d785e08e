#pragma once
// One apaczka point as the service describes it, and the reading of a point object into it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "points/BladDanychPunktow.h"
#include "points/JsonValue.h"

namespace paczki::points {

// Text members without text are empty optionals. The service's members of any JSON value
// (line2, flat_number, state_code) are taken whatever they hold and never read, so they are not
// kept.
struct Address {
  std::optional<std::string> line1;
  std::optional<std::string> street;
  std::optional<std::string> house_number;
  std::optional<std::string> postal_code;
  std::optional<std::string> country_code;
  std::optional<std::string> city;
  std::optional<std::string> longitude;
  std::optional<std::string> latitude;
};

// image_url, of any JSON value, is not kept either.
struct PointData {
  std::optional<std::string> type;
  std::optional<std::string> name;
  std::optional<Address> address;
  bool option_cod = false;
  bool option_send = false;
  bool option_deliver = false;
  std::optional<std::string> additional_info;
  std::int32_t distance = 0;
  std::optional<std::string> foreign_address_id;
};

// Reads a point object: each member fills the record member of the same name, compared without
// regard to ASCII case (a later member of the same name replaces an earlier one); members the
// record lacks are ignored. A text member takes a string, a number as its decimal text, a boolean
// as "True"/"False", null as no text. A yes/no member takes a boolean, a whole number (0 is false)
// or the text "true"/"false" in any case, white space around it allowed (" true "), as around the
// digits of an int32 text; an int32 member a whole number in range or a text that reads as one
// (common/number.h); `address` an object, or null for none. Anything else, null for a yes/no or int32
// member included, makes the point unreadable: BladDanychPunktow with `miejsce` and the member as
// the place.
PointData WczytajPointData(const JsonValue& point, std::string_view miejsce);

}  // namespace paczki::points
