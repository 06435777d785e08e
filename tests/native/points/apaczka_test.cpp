// The apaczka points text: the layout that is read, the point records, the rows they give and
// the failures that end a carrier's import.
#include "points/Apaczka.h"

#include <gtest/gtest.h>

#include "points_test_util.h"

namespace paczki::points {
namespace {

using namespace testing;

// One point object; `zmiany` replace, add or remove members ("address.x" inside the address).
std::string Punkt(const std::string& id, const Changes& zmiany = {}) {
  // Members that reach a row are mixed with ones that must be read past without harm: line2 holds
  // an object, flat_number is null and state_code is a number. The id goes through Json as the
  // code but is pasted raw into the name, so it must hold no quote or backslash.
  const std::string base = R"({"type": "PARCEL_LOCKER", "name": "Paczkomat )" + id + R"(",
    "address": {"line1": "Długa 5", "line2": {"x": [1]}, "street": "Długa", "house_number": "5",
                "flat_number": null, "state_code": 7, "postal_code": "00-238", "country_code": "PL",
                "city": "Warszawa", "longitude": "21.0", "latitude": "52.2"},
    "image_url": null, "option_cod": false, "option_send": true, "option_deliver": true,
    "additional_info": "", "distance": 0, "foreign_address_id": )" +
                           Json(id) + "}";
  return Changed(base, zmiany);
}

// The text with the given point members ("name": point) under response.points.
std::string Tekst(const std::vector<std::pair<std::string, std::string>>& punkty) {
  std::string points = "{";
  // A size above 1 means a member already follows the opening brace, so a comma goes before each
  // member but the first: two points give {"1":{...},"2":{...}}.
  for (const auto& [k, v] : punkty) points += (points.size() > 1 ? "," : "") + Json(k) + ":" + v;
  return R"({"status": 200, "message": "", "response": {"points": )" + points + "}}}";
}

// Reads one text into a fresh table and hands back its rows. A failure leaves as an exception and
// takes the local parser with it, so the tests of failures keep a parser of their own to look at
// the rows that stayed.
std::vector<WierszPunktu> Wczytaj(const std::string& tekst) {
  JsonParser jp("");
  WczytajPunktyApaczka(tekst, jp);
  return AllRows(jp.Rows());
}

TEST(Apaczka, ARowFromAPoint) {
  const auto rows = Wczytaj(Tekst({{"1999", Punkt("KRA01")}}));
  ASSERT_EQ(rows.size(), 1u);
  // The fifth column, the province in ShipX rows, stays empty although the point has state_code 7.
  // "True" comes from option_deliver, since option_cod is false in this point.
  EXPECT_EQ(ColumnTexts(rows[0]),
            (std::vector<std::string>{"1", "KRA01", "PARCEL_LOCKER", "00-238", "", "Długa", "5", "Warszawa",
                                      "True", "", "Paczkomat KRA01", "", "", "", "0", "APACZKA"}));
}

TEST(Apaczka, RecordMembersAndCuts) {
  struct Case {
    const char* why;
    std::string punkt;
    Kolumna kolumna;
    // ColumnText shows a column without a value as "NULL", which tells it apart from an empty
    // text.
    std::string oczekiwane;
  };
  // Longer than the 300 units to which ShipX rows cut the same column, so it shows that the name
  // of an apaczka point is not cut.
  const std::string d400 = Repeat("ą", 400);
  // Cases that look only at code A check that the point is accepted at all, because the changed
  // member has no column of its own. In the last case 49 letters, a q and its mark make 51 units;
  // a cut at 50 would part the mark from the q, so both go and 49 units are left.
  const Case cases[] = {
      {"option_deliver decides, option_cod is not read",
       Punkt("A", {{"option_deliver", "true"}, {"option_cod", "false"}}), Kolumna::DOSTEPNE_POBRANIE, "True"},
      {"option_deliver false, option_cod true",
       Punkt("A", {{"option_deliver", "false"}, {"option_cod", "true"}}), Kolumna::DOSTEPNE_POBRANIE,
       "False"},
      {"no option_deliver keeps false", Punkt("A", {{"option_deliver", kRemove}}), Kolumna::DOSTEPNE_POBRANIE,
       "False"},
      {"option_deliver as 1", Punkt("A", {{"option_deliver", "1"}}), Kolumna::DOSTEPNE_POBRANIE, "True"},
      {"option_deliver as a text", Punkt("A", {{"option_deliver", Json("TRUE")}}), Kolumna::DOSTEPNE_POBRANIE,
       "True"},
      // White space around a yes/no text counts as little as around an int32 text.
      {"option_deliver as a padded text", Punkt("A", {{"option_deliver", Json(" true ")}}),
       Kolumna::DOSTEPNE_POBRANIE, "True"},
      {"option_deliver as a text padded with a tab and a line end",
       Punkt("A", {{"option_deliver", R"("\tFalse\n")"}}), Kolumna::DOSTEPNE_POBRANIE, "False"},
      {"the member's name is not the code", Punkt("WAW77"), Kolumna::KOD_PUNKTU, "WAW77"},
      {"names without regard to case",
       Punkt("A", {{"foreign_address_id", kRemove}, {"Foreign_Address_ID", Json("B")}}), Kolumna::KOD_PUNKTU,
       "B"},
      {"a later member of the same name wins", Punkt("A", {{"FOREIGN_ADDRESS_ID", Json("C")}}),
       Kolumna::KOD_PUNKTU, "C"},
      {"address members without regard to case",
       Punkt("A", {{"address.street", kRemove}, {"address.STREET", Json("Krótka")}}), Kolumna::ULICA,
       "Krótka"},
      {"a number for a text member", Punkt("A", {{"address.house_number", "12"}}), Kolumna::NR_BUDYNKU, "12"},
      {"a boolean for a text member", Punkt("A", {{"type", "true"}}), Kolumna::TYP, "True"},
      {"a null text member gives no value", Punkt("A", {{"address.postal_code", "null"}}),
       Kolumna::KOD_POCZTOWY, "NULL"},
      {"a missing text member gives no value", Punkt("A", {{"address.house_number", kRemove}}),
       Kolumna::NR_BUDYNKU, "NULL"},
      {"street cut to 100 units", Punkt("A", {{"address.street", Json(Repeat("ś", 101))}}), Kolumna::ULICA,
       Repeat("ś", 100)},
      {"city cut to 50 units", Punkt("A", {{"address.city", Json(Repeat("ź", 60))}}), Kolumna::MIEJSCOWOSC,
       Repeat("ź", 50)},
      {"name whole", Punkt("A", {{"name", Json(d400)}}), Kolumna::OPIS_LOKALIZACJI, d400},
      {"code whole", Punkt(Repeat("K", 40)), Kolumna::KOD_PUNKTU, Repeat("K", 40)},
      {"house number whole", Punkt("A", {{"address.house_number", Json(Repeat("9", 60))}}),
       Kolumna::NR_BUDYNKU, Repeat("9", 60)},
      {"distance as a text", Punkt("A", {{"distance", Json("12")}}), Kolumna::KOD_PUNKTU, "A"},
      {"distance as a whole fraction", Punkt("A", {{"distance", "3.0"}}), Kolumna::KOD_PUNKTU, "A"},
      {"members the record lacks", Punkt("A", {{"open_hours", R"({"mon": [1]})"}, {"subtype", "[]"}}),
       Kolumna::KOD_PUNKTU, "A"},
      {"a NUL in a stored text", Punkt("A", {{"address.street", R"("D\u0000uga")"}}), Kolumna::ULICA,
       "D?uga"},
      {"a NUL in a member not stored",
       Punkt("A", {{"additional_info", R"("\u0000")"}, {"image_url", R"("\u0000")"}}), Kolumna::KOD_PUNKTU,
       "A"},
      {"decomposed letters composed",
       Punkt("A", {{"address.city", Json("Ło\xCC\x81"
                                         "dz\xCC\x81")}}),
       Kolumna::MIEJSCOWOSC, "Łódź"},
      {"a mark without a composed form goes with its letter",
       Punkt("A", {{"address.city", Json(Repeat("x", 49) + "q\xCC\x87")}}), Kolumna::MIEJSCOWOSC,
       Repeat("x", 49)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto rows = Wczytaj(Tekst({{"p", c.punkt}}));
    // Ends the test when the point gave no row, since rows[0] would then not exist.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(ColumnText(rows[0], c.kolumna), c.oczekiwane);
  }
}

TEST(Apaczka, TextsThatHoldNoPoint) {
  // These are successes without rows, not failures. An empty array is fine here, while an array
  // that holds a point is refused in the test of failures; a plain value in place of the points
  // counts as no points, but a null "response" is refused.
  const char* cases[] = {
      "",
      R"({"response": {"points": {}}})",
      R"({"response": {"points": []}})",
      R"({"response": {"points": null}})",
      R"({"response": {"points": "none"}})",
      R"({"response": {"points": 5}})",
      R"({"response": {"points": false}})",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    // Wczytaj lets an exception through, so a text that is refused fails the test just as one that
    // gives a row.
    EXPECT_TRUE(Wczytaj(c).empty());
  }
}

// The last "response" of the text counts, as a later member replaces an earlier one.
TEST(Apaczka, TheLastOfARepeatedResponseCounts) {
  // A whole response value with one point. Null for "response" is a failure when it stands alone,
  // so the first check shows that a replaced value is not judged. The second shows that point A,
  // read from the earlier response, does not stay in the table once a later one replaces it.
  const std::string a = R"({"points": {"a": )" + Punkt("A") + "}}";
  EXPECT_EQ(Wczytaj(R"({"response": null, "response": )" + a + "}").size(), 1u);
  EXPECT_TRUE(Wczytaj(R"({"response": )" + a + R"(, "response": {"points": {}}})").empty());
}

TEST(Apaczka, TheCollectionIsTheFirstMemberOfResponseWhateverItsName) {
  const std::string tekst =
      R"({"response": {"punkty": {"a": )" + Punkt("A") + R"(}, "points": {"b": )" + Punkt("B") + "}}}";
  // The collection is picked by position: "punkty" comes first and gives A, and the later "points"
  // with B is passed over.
  const auto rows = Wczytaj(tekst);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].KOD_PUNKTU, "A");
}

// kBrakCzlonu stands for a member that is missing or, among the members a point must have, null;
// kZlyTypCzlonu for a value of the wrong form. "response" differs: missing it is kBrakCzlonu, but
// null or without members it is kZlyTypCzlonu. The optional distance and options may be left out,
// yet null is refused for them.
TEST(Apaczka, FailuresEndTheCarrierAndKeepTheRowsBefore) {
  struct Case {
    const char* why;
    std::string tekst;
    const char* rodzaj;
  };
  // Where a case has two points, the good A comes first and the bad B second, so the row of A is
  // already in the table when the failure comes.
  const Case cases[] = {
      {"the gateway's message in place of JSON", "Błąd połączenia z bazą danych", kBladSkladniJson},
      {"a broken text", R"({"response": {"points": {"a": )", kBladSkladniJson},
      {"an array", "[]", kZlyTypCzlonu},
      {"no response", R"({"status": 200})", kBrakCzlonu},
      {"response null", R"({"response": null})", kZlyTypCzlonu},
      {"response without members", R"({"response": {}})", kZlyTypCzlonu},
      {"response an array", R"({"response": [{}]})", kZlyTypCzlonu},
      {"points as an array of points", R"({"response": {"points": [)" + Punkt("A") + "]}}", kZlyTypCzlonu},
      {"a null point", Tekst({{"a", Punkt("A")}, {"b", "null"}}), kZlyTypCzlonu},
      {"a point that is a number", Tekst({{"a", Punkt("A")}, {"b", "7"}}), kZlyTypCzlonu},
      {"distance null", Tekst({{"a", Punkt("A")}, {"b", Punkt("B", {{"distance", "null"}})}}), kZlyTypCzlonu},
      {"distance a fraction", Tekst({{"a", Punkt("A")}, {"b", Punkt("B", {{"distance", "1.5"}})}}),
       kZlyTypCzlonu},
      {"distance beyond int32", Tekst({{"a", Punkt("A")}, {"b", Punkt("B", {{"distance", "3000000000"}})}}),
       kZlyTypCzlonu},
      {"option_cod null", Tekst({{"a", Punkt("A")}, {"b", Punkt("B", {{"option_cod", "null"}})}}),
       kZlyTypCzlonu},
      {"option_send an object", Tekst({{"a", Punkt("A")}, {"b", Punkt("B", {{"option_send", "{}"}})}}),
       kZlyTypCzlonu},
      {"option_deliver a word",
       Tekst({{"a", Punkt("A")}, {"b", Punkt("B", {{"option_deliver", Json("tak")}})}}), kZlyTypCzlonu},
      {"a text member an object", Tekst({{"a", Punkt("A")}, {"b", Punkt("B", {{"name", R"({"pl": "x"})"}})}}),
       kZlyTypCzlonu},
      {"an address text member an array",
       Tekst({{"a", Punkt("A")}, {"b", Punkt("B", {{"address.city", R"(["x"])"}})}}), kZlyTypCzlonu},
      {"address a text", Tekst({{"a", Punkt("A")}, {"b", Punkt("B", {{"address", Json("Długa 5")}})}}),
       kZlyTypCzlonu},
      {"no foreign_address_id",
       Tekst({{"a", Punkt("A")}, {"b", Punkt("B", {{"foreign_address_id", kRemove}})}}), kBrakCzlonu},
      {"foreign_address_id null",
       Tekst({{"a", Punkt("A")}, {"b", Punkt("B", {{"foreign_address_id", "null"}})}}), kBrakCzlonu},
      {"no address", Tekst({{"a", Punkt("A")}, {"b", Punkt("B", {{"address", kRemove}})}}), kBrakCzlonu},
      {"address null", Tekst({{"a", Punkt("A")}, {"b", Punkt("B", {{"address", "null"}})}}), kBrakCzlonu},
      {"no street", Tekst({{"a", Punkt("A")}, {"b", Punkt("B", {{"address.street", kRemove}})}}),
       kBrakCzlonu},
      {"no city", Tekst({{"a", Punkt("A")}, {"b", Punkt("B", {{"address.city", "null"}})}}), kBrakCzlonu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Declared outside the try block so that its rows can still be looked at after the exception.
    JsonParser jp("");
    try {
      WczytajPunktyApaczka(c.tekst, jp);
      // ADD_FAILURE records the failure and goes on, so the checks of the rows still run for this
      // case.
      ADD_FAILURE() << "no failure";
    } catch (const BladDanychPunktow& e) {
      EXPECT_EQ(e.Rodzaj(), c.rodzaj);
      EXPECT_FALSE(e.Miejsce().empty());
    }
    // Only the texts with a good point before the bad one leave a row.
    EXPECT_LE(jp.Rows().size(), 1u);
    if (!jp.Rows().empty()) {
      // A row that stayed must be the good point's: the bad one may not leave a half-filled row
      // behind.
      EXPECT_EQ(jp.Rows().Wiersz(0).KOD_PUNKTU, "A");
    }
  }
}

TEST(Apaczka, AFailureNamesThePoint) {
  JsonParser jp("");
  try {
    // The path names the point by its key in the points object, 17, and not by its code B, so it
    // can be found in the text even when the code is the member that is missing.
    WczytajPunktyApaczka(Tekst({{"17", Punkt("B", {{"distance", "null"}})}}), jp);
    FAIL();
  } catch (const BladDanychPunktow& e) {
    EXPECT_EQ(e.Miejsce(), "response.points.17.distance");
  }
}

TEST(Apaczka, TheDocumentedShapeLacksTheStreet) {
  const std::string documented = Fixture("apaczka/points-documented-shape.json");
  JsonParser jp("");
  // The failure must leave the table empty, and the same parser is used again below, so a refused
  // text does not spoil it for the next one.
  EXPECT_THROW(WczytajPunktyApaczka(documented, jp), BladDanychPunktow);
  EXPECT_TRUE(jp.Rows().empty());

  std::string withStreet = documented;
  // Replacing zero characters inserts the two members in front of the first "postal_code". If the
  // sample lacked that name, find would give npos and replace would throw std::out_of_range.
  withStreet.replace(withStreet.find("\"postal_code\""), 0, "\"street\":\"Polna\",\"house_number\":\"3\",");
  WczytajPunktyApaczka(withStreet, jp);
  ASSERT_EQ(jp.Rows().size(), 1u);
  // An empty code and an empty city are accepted as they stand: only a missing or null one is a
  // failure.
  EXPECT_EQ(ColumnTexts(jp.Rows().Wiersz(0)),
            (std::vector<std::string>{"1", "", "", "", "", "Polna", "3", "", "True", "", "", "", "", "", "0",
                                      "APACZKA"}));
}

// The duplicate rule looks at code and street alone, across all the texts read into one table. B
// of UPS at Długa repeats B of INPOST and is dropped although the type differs, while B at Inna
// stays. The empty text in the middle neither adds nor clears anything.
TEST(Apaczka, OneTableAcrossCarriers) {
  JsonParser jp("");
  WczytajPunktyApaczka(
      Tekst({{"1", Punkt("A", {{"type", Json("INPOST")}})}, {"2", Punkt("B", {{"type", Json("INPOST")}})}}),
      jp);
  WczytajPunktyApaczka(R"({"response": {"points": {}}})", jp);
  WczytajPunktyApaczka(Tekst({{"9", Punkt("B", {{"type", Json("UPS")}})},
                              {"8", Punkt("B", {{"type", Json("UPS")}, {"address.street", Json("Inna")}})},
                              {"7", Punkt("C", {{"type", Json("UPS")}})}}),
                       jp);
  std::vector<std::string> got;
  // The dereferences need all three columns to have a value, which holds because these points give
  // a code, a type and a street.
  for (const auto& w : AllRows(jp.Rows())) got.push_back(*w.KOD_PUNKTU + " " + *w.TYP + " " + *w.ULICA);
  EXPECT_EQ(got, (std::vector<std::string>{"A INPOST Długa", "B INPOST Długa", "B UPS Inna", "C UPS Długa"}));
}

TEST(Apaczka, ATwentyMegabyteText) {
  std::string tekst = R"({"status": 200, "response": {"points": {)";
  int n = 0;
  // The loop stops at the first size of at least 20 * 1,048,576 = 20,971,520 bytes.
  while (tekst.size() < 20u << 20) {
    if (n) tekst += ",";
    // The codes P0, P1 and so on do not repeat, so the duplicate rule drops nothing and the number
    // of rows must equal n.
    tekst += Json(std::to_string(n)) + ":" +
             Punkt("P" + std::to_string(n), {{"additional_info", Json(Repeat("Informacja dodatkowa ", 8))}});
    ++n;
  }
  tekst += "}}}";
  JsonParser jp("");
  WczytajPunktyApaczka(tekst, jp);
  ASSERT_EQ(jp.Rows().size(), static_cast<std::size_t>(n));
  // With the count right, the last row being the last point shows that the order of the text was
  // kept to its end.
  EXPECT_EQ(jp.Rows().Wiersz(jp.Rows().size() - 1).KOD_PUNKTU, "P" + std::to_string(n - 1));
}

}  // namespace
}  // namespace paczki::points
