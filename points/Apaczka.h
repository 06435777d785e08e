#pragma once
// The apaczka points text as the database returns it for one carrier: an object whose member
// "response" holds, as its first member, the point collection, an object with one point per
// member (the members' names are not read).
#include <string>

#include "points/JsonParser.h"

namespace paczki::points {

// Reads every point of the text into a PointData and passes it to jp.AddRowApaczka, in the order
// of the text. An empty text holds no point; so does a collection that is a plain value or an
// empty array. Throws BladDanychPunktow when the text is no JSON object, when "response" is
// missing or is no object with a member, when the collection is a non-empty array, when a point
// cannot be read (a null point included) and when a point lacks foreign_address_id or address, or
// its address street or city. The rows of the points before a failing one stay in jp.
void WczytajPunktyApaczka(const std::string& punkty, JsonParser& jp);

}  // namespace paczki::points
