#pragma once
// The pickup point refresh behind PaczkiPobierzPunktyOdbioru: ShipX, then the carriers that the
// database synchronises itself ("RUCH", "POCZTAPOL"), then the six apaczka carriers, always in
// this order and each whatever became of the ones before.
#include <array>
#include <string>

#include "host/AppContext.h"

namespace paczki::points {

inline constexpr std::int32_t kStronaShipX = 500;
inline constexpr std::array<const char*, 6> kPrzewoznicyApaczka = {"INPOST",     "UPS", "POCZTA",
                                                                   "DHL_PARCEL", "DPD", "PWR"};

// The number of points synchronised in decimal digits, followed directly by the error text of
// the last apaczka carrier's import ("" when it went well). The apaczka share of the number is
// what the last successful apaczka load left in the database: each load replaces every apaczka
// row with the whole accumulated table, so adding the six loads' counts would count the earlier
// carriers again.
std::string SynchronizujPunktyOdbioru(const host::AppContext& context);

}  // namespace paczki::points
