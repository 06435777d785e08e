// The ShipX rows of the points table: text forms, cuts counted in UTF-16 units, the payment map,
// the duplicate rule, the failures, on small items and on the real pages; a page's repeated members.
#include "points/JsonParser.h"
#include "points/json.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/text.h"
#include "points/RestRequester.h"
#include "points/json.h"
#include "points_test_util.h"

namespace paczki::points {
namespace {

using namespace testing;

// Used where a cut must not part the pair. After 99 letters the pair would fill units 100 and 101,
// so a street of 100 units keeps the letters alone; after 98 letters it fits exactly.
const std::string kAstral = "\xF0\x9F\x93\xA6";                // U+1F4E6, two UTF-16 units
// Six UTF-16 units as written here, three once composed, so counting before composing would give
// twice the length.
const std::string kRozlozone = "z\xCC\x87o\xCC\x81n\xCC\x81";  // "żóń" with its accents apart

// The one row an item gives, or nothing.
std::optional<WierszPunktu> RowOf(const std::string& item) {
  JsonParser jp("");
  jp.AddRow(item);
  // No row and no exception means the point was passed over, as one with too long a name is; a
  // point that cannot be mapped leaves as an exception instead.
  if (jp.Rows().empty()) return std::nullopt;
  EXPECT_EQ(jp.Rows().size(), 1u);
  return jp.Rows().Wiersz(0);
}

TEST(Json, WhatIsNotExactlyOneValueIsASyntaxFailure) {
  // The two texts with a raw NUL give their length, 3 and 12 bytes, because a plain literal would
  // end at the NUL. The last text nests 257 arrays, one more than the depth that is still read at
  // the end of this test.
  const std::string cases[] = {
      "",
      "  ",
      "{} {}",
      std::string("{}\0", 3),
      std::string("{\"a\": \"b\0c\"}", 12),
      "{\"a\": \"\\ud800\"}",  // a lone high surrogate
      "{\"a\": \"\\x\"}",
      "{\"a\": 1e400}",
      "{\"a\": 01}",
      "{\"a\": 1,}",
      "{\"a\": NaN}",
      Repeat("[", 257) + Repeat("]", 257),
  };
  for (const std::string& c : cases) {
    // Cut to 40 bytes so that the 514 brackets of the last case do not flood the output.
    SCOPED_TRACE(c.substr(0, 40));
    try {
      // The value itself is not needed: the constructor parses the text and throws when it is not
      // exactly one value.
      DokumentJson d{std::string(c)};
      ADD_FAILURE() << "parsed";
    } catch (const BladDanychPunktow& e) {
      EXPECT_EQ(e.Rodzaj(), kBladSkladniJson);
      // With a start of 0, rfind looks at the beginning only, so a result of 0 means that the
      // place starts with "znak ".
      EXPECT_EQ(e.Miejsce().rfind("znak ", 0), 0u);
    }
  }
  // The other side of the depth limit: 256 nested arrays are still read.
  const DokumentJson deep{Repeat("[", 256) + Repeat("]", 256)};
  EXPECT_TRUE(deep.Korzen().IsArray());
}

// TekstJson has a text for every kind of value: null is empty, and arrays and objects give compact
// JSON. ZwyklaWartosc gives the same text for plain values and nothing for null, arrays and
// objects, so a caller can tell null from an empty text.
TEST(Json, TextForms) {
  struct Case {
    const char* json;
    std::string text;
    std::optional<std::string> plain;
  };
  // The exponent only moves the decimal point: 2.5e3 gives 2500, 1e-7 puts its 1 in the seventh
  // decimal place, and -5e-324 has 323 zeros before a 5 in the 324th.
  const Case cases[] = {
      {"null", "", std::nullopt},
      {"true", "True", "True"},
      {"false", "False", "False"},
      {"-42", "-42", "-42"},
      {"18446744073709551615", "18446744073709551615", "18446744073709551615"},
      {"2.5e3", "2500", "2500"},
      {"0.1", "0.1", "0.1"},
      // Beyond 64 bits and with exponents still in decimal digits, never in exponent form.
      {"100000000000000000000", "100000000000000000000", "100000000000000000000"},
      {"-1.5E21", "-1500000000000000000000", "-1500000000000000000000"},
      {"1e-7", "0.0000001", "0.0000001"},
      {"-5e-324", "-0." + Repeat("0", 323) + "5", "-0." + Repeat("0", 323) + "5"},
      {"\"Łódź \\u017c\"", "Łódź ż", "Łódź ż"},
      {"[1, \"ą\", {\"b\": null}]", "[1,\"ą\",{\"b\":null}]", std::nullopt},
      {"{}", "{}", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const DokumentJson d{std::string(c.json)};
    EXPECT_EQ(TekstJson(d.Korzen()), c.text);
    EXPECT_EQ(ZwyklaWartosc(d.Korzen()), c.plain);
  }
}

// A page whose "total_pages" or "items" repeats: the last of each counts, as a later member
// replaces an earlier one.
TEST(ShipxPage, TheLastOfARepeatedMemberCounts) {
  JsonParser first("");
  // Neither the text "x" nor the object {} may fail the page, because valid members of the same
  // names follow. Judging either one as soon as it is read would refuse this page.
  EXPECT_EQ(CzytajStrone(R"({"total_pages": "x", "items": {}, "total_pages": 4, "items": [)" + Item() + "]}",
                         200, "strona 1", first)
                .total_pages,
            4);
  EXPECT_EQ(first.Rows().size(), 1u);
  JsonParser last("");
  // The first "items" has given a row by the time the second one starts, so that row must be taken
  // back again.
  EXPECT_EQ(CzytajStrone(R"({"total_pages": 4, "items": [)" + Item() + R"(], "total_pages": 2, "items": []})",
                         200, "strona 1", last)
                .total_pages,
            2);
  EXPECT_TRUE(last.Rows().empty());
}

// What a page gave: its rows and total_pages, or its refusal in full.
struct Wynik {
  std::vector<std::vector<std::string>> rows;
  std::int32_t total = 0;
  // Empty when the page was read. After a refusal total keeps its 0, so a page that is refused and
  // a page that is read do not compare equal.
  std::string blad;
  bool operator==(const Wynik&) const = default;
};

// The page read in pieces of `kawalek` bytes (0: whole) into a table that held one row before it.
Wynik PageInPieces(const std::string& page, std::size_t kawalek) {
  JsonParser jp("");
  // This row stands before the page, so taking back a failed page must stop at the row where the
  // page began and may not simply empty the table.
  jp.AddRow(Item({{"name", Json("FIRST1")}}));
  Wynik w;
  std::size_t at = 0;
  // Hands out the page piece by piece as views into it, so the page must outlive the reading. Once
  // the text is used up each call gives an empty view. With a size of 0 the first call gives the
  // whole page.
  const CzesciTekstu czesci = [&] {
    const std::string_view rest = std::string_view(page).substr(std::min(at, page.size()));
    const std::string_view piece = kawalek ? rest.substr(0, kawalek) : rest;
    at += piece.size();
    return piece;
  };
  try {
    w.total = CzytajStrone(
                  czesci, [] {}, 200, "strona 1", jp, 1000)
                  .total_pages;
  } catch (const BladDanychPunktow& e) {
    // The diagnostic text joins the kind, the message and the place of the failure, so comparing
    // two results compares all three.
    w.blad = e.Diagnostyka();
  }
  EXPECT_EQ(jp.Rows().Wiersz(0).KOD_PUNKTU, "FIRST1");
  // Row 0 is the one put in before the page, so the page's own rows start at 1.
  for (std::size_t i = 1; i < jp.Rows().size(); ++i) w.rows.push_back(ColumnTexts(jp.Rows().Wiersz(i)));
  if (!w.blad.empty()) {
    EXPECT_TRUE(w.rows.empty()) << "a page that fails leaves none of its rows";
    // Nor its keys: the first point of the page may come again.
    jp.AddRow(Item({{"name", Json("ADA01M")}, {"address_details.street", Json("Kościuszki")}}));
    // ADA01M at Kościuszki is the first point of the real page. Had its key stayed behind with the
    // rows gone, this row would be dropped as a duplicate and the size would stay 1.
    EXPECT_EQ(jp.Rows().size(), 2u);
  }
  return w;
}

// A page read as its pieces arrive gives what the whole page gives, wherever the pieces part it (in
// a name, an escape, a number, between a string and its quote), refusals and their places included,
// and a page that fails half-way takes back the rows its earlier items gave.
TEST(ShipxPage, ReadInPiecesAsWhole) {
  const std::string real = Fixture("shipx/points-pl-page1-per500.json");
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string page = real;
    // The last place is changed, so that for "city" the trouble comes in items[499], when the 499
    // items before it have already given their rows.
    const std::size_t at = page.rfind(from);
    EXPECT_NE(at, std::string::npos) << from;
    return page.replace(at, from.size(), to);
  };
  // Each repeat takes 10 bytes: two for the letter, two for one escape and six for the other. That
  // makes 300,000 bytes, three times the largest piece below.
  const std::string long_text = Repeat("ą\\n\\u017c", 30000);  // a string longer than a piece
  const struct {
    const char* why;
    std::string page;
  } cases[] = {
      {"the real page", real},
      {"escapes and a string longer than a piece",
       replaced(R"("location_description": "Przy sklepie Lewiatan")",
                R"("location_description": "a\u0000b\"c)" + long_text + R"(")")},
      {"a syntax error after items of points", replaced(R"("name": "ADA01M")", R"("name": "ADA01M",,)")},
      {"the last point's status an object",
       replaced(R"("status": "Operating")", R"("status": {"x": [1, 2.50]})")},
      {"a point that cannot be mapped, half-way", replaced(R"("city": )", R"("miasto": )")},
      {"a raw NUL after the page", real + std::string("\0x", 2)},
      {"a refusal where the reader stopped before a raw NUL", std::string("{\"tot\": 666666e660\0 \"}", 22)},
      {"too deep where a raw NUL follows", Repeat("[", 257) + std::string("\0", 1)},
      {"trailing text", real + " {}"},
      {"total_pages after the items and too large", R"({"items":[)" + Item() + R"(],"total_pages":1001})"},
      {"items repeated, the last an object", R"({"total_pages":1,"items":[)" + Item() + R"(],"items":{}})"},
      {"nested too deep inside a point",
       R"({"total_pages":1,"items":[{"a":)" + Repeat("[", 300) + Repeat("]", 300) + "}]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The whole page is the reference, so the loop shows only that the pieces make no difference;
    // what the result must be is checked after it.
    const Wynik whole = PageInPieces(c.page, 0);
    // Pieces of one byte part every letter of several bytes, every escape and every number. The
    // larger sizes put their bounds at other places and let several values fall into one piece.
    for (const std::size_t kawalek : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{100000}})
      ASSERT_EQ(PageInPieces(c.page, kawalek), whole) << kawalek;
  }
  // From here on cases are picked by their position in the table, so a new case belongs at its
  // end.
  EXPECT_EQ(PageInPieces(cases[0].page, 1).rows.size(), 500u);
  const auto rows = PageInPieces(cases[1].page, 3).rows;
  // The changed description must turn up in exactly one row, with its escapes decoded and the NUL
  // stored as "?", although pieces of three bytes cut through nearly every part of it.
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                          [](const auto& r) {
                            // The row is an array of texts, so the column is found by its number.
                            // The match covers the start only, because the long text behind it is
                            // cut.
                            return r[Numer(Kolumna::OPIS_LOKALIZACJI)].rfind("a?b\"cą\nż", 0) == 0;
                          }),
            1);
  EXPECT_NE(PageInPieces(cases[2].page, 5).blad.find(kBladSkladniJson), std::string::npos);
  // The place names the page, the index of the item, the point's code and the member. The member
  // is reported as missing because its name was changed to "miasto".
  EXPECT_NE(PageInPieces(cases[4].page, 5)
                .blad.find("(strona 1, items[499], punkt \"BDX02M\", address_details.city)"),
            std::string::npos);
  EXPECT_NE(PageInPieces(cases[5].page, 5).blad.find("zawiera znak NUL"), std::string::npos);
}

TEST(ShipxRow, EveryColumnOfASmallItem) {
  const auto w = RowOf(Item());
  // Ends the test when there is no row, before the optional is read.
  ASSERT_TRUE(w);
  EXPECT_EQ(ColumnTexts(*w), (std::vector<std::string>{"1", "WAW01M", "parcel_locker", "00-001",
                                                       "mazowieckie", "Marszałkowska", "1", "Warszawa",
                                                       "True", "Operating", "Przy sklepie Żabka", "", "24/7",
                                                       "Payments are not supported", "0", "SHIPX"}));
}

TEST(ShipxRow, RowRules) {
  struct Case {
    const char* why;
    // Applied to a valid point; a dotted name reaches into address_details, and kRemove takes the
    // member out.
    Changes zmiany;
    Kolumna kolumna;
    std::string oczekiwane;  // "NULL" for no value
  };
  // The 150 letters take 300 bytes, so a street cut by bytes would keep 50 letters where a cut by
  // units keeps 100.
  const std::string z150 = Repeat("ż", 150), a400 = Repeat("a", 400);
  // Cuts come after joining. Three times parcel_locker and pop with their separators make 39 + 3 +
  // 6 = 48 units and stay whole; 30 letters, ", " and 18 of the next 30 fill the 50 exactly. In
  // the same way 38 digits and "/3" fill the 40 of the building number, so the "45" of flat 345 is
  // lost.
  const Case cases[] = {
      // Names: 20 units still give a row, counted in UTF-16 units, not bytes or code points.
      {"20 ASCII characters", {{"name", Json(Repeat("A", 20))}}, Kolumna::KOD_PUNKTU, Repeat("A", 20)},
      {"20 Polish letters, 40 bytes",
       {{"name", Json(Repeat("Ł", 20))}},
       Kolumna::KOD_PUNKTU,
       Repeat("Ł", 20)},
      {"18 units and an astral character",
       {{"name", Json(Repeat("A", 18) + kAstral)}},
       Kolumna::KOD_PUNKTU,
       Repeat("A", 18) + kAstral},
      {"a number as name gives its digits", {{"name", "1234"}}, Kolumna::KOD_PUNKTU, "1234"},
      // Types joined by ", "; no entries give no value.
      {"two types", {{"type", R"(["a", "b"])"}}, Kolumna::TYP, "a, b"},
      {"no types", {{"type", "[]"}}, Kolumna::TYP, "NULL"},
      {"a null entry counts as empty", {{"type", R"(["a", null])"}}, Kolumna::TYP, "a, "},
      {"a lone null entry still gives a text", {{"type", "[null]"}}, Kolumna::TYP, ""},
      {"a number entry", {{"type", R"([7, true])"}}, Kolumna::TYP, "7, True"},
      {"types cut to 50 after joining",
       {{"type", R"(["parcel_locker", "parcel_locker", "parcel_locker", "pop"])"}},
       Kolumna::TYP,
       "parcel_locker, parcel_locker, parcel_locker, pop"},
      {"joined types over 50 cut",
       {{"type", "[" + Json(Repeat("ą", 30)) + "," + Json(Repeat("ę", 30)) + "]"}},
       Kolumna::TYP,
       Repeat("ą", 30) + ", " + Repeat("ę", 18)},
      {"type null gives no value", {{"type", "null"}}, Kolumna::TYP, "NULL"},
      {"a plain type is one entry", {{"type", Json("pop")}}, Kolumna::TYP, "pop"},
      // Payment map: the last member decides code and description.
      {"null payment_type: code 1", {{"payment_type", "null"}}, Kolumna::TYPY_PLATNOSCI, "1"},
      {"null payment_type: no description", {{"payment_type", "null"}}, Kolumna::PLATNOSC_OPIS, ""},
      {"empty text payment_type", {{"payment_type", Json("")}}, Kolumna::TYPY_PLATNOSCI, "1"},
      {"empty map", {{"payment_type", "{}"}}, Kolumna::TYPY_PLATNOSCI, "1"},
      {"members 0 then 2: code 2",
       {{"payment_type", R"({"0": "nie", "2": "kartą"})"}},
       Kolumna::TYPY_PLATNOSCI,
       "2"},
      {"members 0 then 2: 2's text",
       {{"payment_type", R"({"0": "nie", "2": "kartą"})"}},
       Kolumna::PLATNOSC_OPIS,
       "kartą"},
      {"members 2 then 0: code 0",
       {{"payment_type", R"({"2": "kartą", "0": "nie"})"}},
       Kolumna::TYPY_PLATNOSCI,
       "0"},
      {"the map as a JSON text in a string",
       {{"payment_type", Json(R"({"3": "gotówką"})")}},
       Kolumna::TYPY_PLATNOSCI,
       "3"},
      {"a null description", {{"payment_type", R"({"5": null})"}}, Kolumna::PLATNOSC_OPIS, ""},
      {"a number description", {{"payment_type", R"({"5": 12})"}}, Kolumna::PLATNOSC_OPIS, "12"},
      {"a signed key with blanks", {{"payment_type", R"({" -4 ": "x"})"}}, Kolumna::TYPY_PLATNOSCI, "-4"},
      {"description cut to 300",
       {{"payment_type", "{\"1\": " + Json(a400) + "}"}},
       Kolumna::PLATNOSC_OPIS,
       Repeat("a", 300)},
      // Building and flat numbers.
      {"building and flat",
       {{"address_details.building_number", Json("12")}, {"address_details.flat_number", Json("3")}},
       Kolumna::NR_BUDYNKU,
       "12/3"},
      {"no flat", {{"address_details.building_number", Json("12")}}, Kolumna::NR_BUDYNKU, "12"},
      {"empty flat",
       {{"address_details.building_number", Json("12")}, {"address_details.flat_number", Json("")}},
       Kolumna::NR_BUDYNKU,
       "12"},
      {"no building, flat 3",
       {{"address_details.building_number", "null"}, {"address_details.flat_number", Json("3")}},
       Kolumna::NR_BUDYNKU,
       "/3"},
      {"neither member",
       {{"address_details.building_number", kRemove}, {"address_details.flat_number", kRemove}},
       Kolumna::NR_BUDYNKU,
       ""},
      {"numbers as building and flat",
       {{"address_details.building_number", "12"}, {"address_details.flat_number", "3"}},
       Kolumna::NR_BUDYNKU,
       "12/3"},
      {"cut to 40 after joining",
       {{"address_details.building_number", Json(Repeat("1", 38))},
        {"address_details.flat_number", Json("345")}},
       Kolumna::NR_BUDYNKU,
       Repeat("1", 38) + "/3"},
      // Cuts counted in UTF-16 units.
      {"street of 150 Polish letters",
       {{"address_details.street", Json(z150)}},
       Kolumna::ULICA,
       Repeat("ż", 100)},
      {"street with a pair on the 100th unit",
       {{"address_details.street", Json(Repeat("a", 99) + kAstral)}},
       Kolumna::ULICA,
       Repeat("a", 99)},
      {"street of 98 units and a pair",
       {{"address_details.street", Json(Repeat("a", 98) + kAstral + "b")}},
       Kolumna::ULICA,
       Repeat("a", 98) + kAstral},
      {"street null is empty", {{"address_details.street", "null"}}, Kolumna::ULICA, ""},
      {"city cut to 50",
       {{"address_details.city", Json(Repeat("ś", 60))}},
       Kolumna::MIEJSCOWOSC,
       Repeat("ś", 50)},
      {"second description cut to 300 whatever the first",
       {{"location_description", Json("x")}, {"location_description_2", Json(a400)}},
       Kolumna::OPIS_LOKALIZACJI2,
       Repeat("a", 300)},
      {"first description cut to 300",
       {{"location_description", Json(Repeat("ó", 301))}},
       Kolumna::OPIS_LOKALIZACJI,
       Repeat("ó", 300)},
      {"status cut to 50", {{"status", Json(Repeat("S", 51))}}, Kolumna::STATUS, Repeat("S", 50)},
      {"hours cut to 50",
       {{"opening_hours", Json(Repeat("h", 70))}},
       Kolumna::GODZINY_OTWARCIA,
       Repeat("h", 50)},
      {"postal code whole",
       {{"address_details.post_code", Json(Repeat("9", 70))}},
       Kolumna::KOD_POCZTOWY,
       Repeat("9", 70)},
      {"province whole",
       {{"address_details.province", Json(Repeat("w", 70))}},
       Kolumna::WOJEWODZTWO,
       Repeat("w", 70)},
      // Text forms.
      {"payment_available false", {{"payment_available", "false"}}, Kolumna::DOSTEPNE_POBRANIE, "False"},
      {"payment_available text cut to 5",
       {{"payment_available", Json("abcdefgh")}},
       Kolumna::DOSTEPNE_POBRANIE,
       "abcde"},
      {"payment_available null", {{"payment_available", "null"}}, Kolumna::DOSTEPNE_POBRANIE, ""},
      {"a number's decimal form", {{"address_details.post_code", "12345"}}, Kolumna::KOD_POCZTOWY, "12345"},
      {"a fraction's decimal form", {{"address_details.post_code", "0.5"}}, Kolumna::KOD_POCZTOWY, "0.5"},
      {"an object's JSON text",
       {{"address_details.province", R"({ "a" : [1, "ż"] })"}},
       Kolumna::WOJEWODZTWO,
       R"({"a":[1,"ż"]})"},
      {"escapes decoded", {{"status", R"("a\"b\u0105\ud83d\udce6")"}}, Kolumna::STATUS, "a\"bą" + kAstral},
      // An escaped NUL is stored as the code page stores what it lacks, wherever it stands.
      {"a NUL in a text", {{"status", R"("a\u0000b")"}}, Kolumna::STATUS, "a?b"},
      {"a NUL in the code", {{"name", R"("W\u0000")"}}, Kolumna::KOD_PUNKTU, "W?"},
      {"a NUL in a type", {{"type", R"(["a\u0000"])"}}, Kolumna::TYP, "a?"},
      {"a NUL in the payment map's text",
       {{"payment_type", R"("{\"3\": \"x\u0000y\"}")"}},
       Kolumna::PLATNOSC_OPIS,
       "x?y"},
      {"a NUL in a member the row does not read",
       {{"x\u0000", R"("\u0000")"}, {"name", Json("N1")}},
       Kolumna::KOD_PUNKTU,
       "N1"},
      // Texts in normalization form C, then cut between whole characters.
      {"decomposed letters composed",
       {{"address_details.city", Json(kRozlozone)}},
       Kolumna::MIEJSCOWOSC,
       "żóń"},
      {"a decomposed code counted composed",
       {{"name", Json(Repeat("z\xCC\x87", 20))}},
       Kolumna::KOD_PUNKTU,
       Repeat("ż", 20)},
      {"100 decomposed letters are a whole street",
       {{"address_details.street", Json(Repeat("o\xCC\x81", 100))}},
       Kolumna::ULICA,
       Repeat("ó", 100)},
      {"a mark without a composed form goes with its letter",
       {{"address_details.street", Json(Repeat("a", 99) + "q\xCC\x87\xCC\xA3")}},
       Kolumna::ULICA,
       Repeat("a", 99)},
      {"a letter and its marks that fit stay",
       {{"status", Json("q\xCC\x87\xCC\xA3")}},
       Kolumna::STATUS,
       "q\xCC\xA3\xCC\x87"},
  };
  // Each rule on the small item and on a real one with its 51 members.
  const DokumentJson real(Fixture("shipx/point-pl-pop-card-payment.json"));
  // The real item is turned back into text because the changes are applied to a JSON text, as on
  // the small one.
  const std::string bases[] = {kSmallPoint, TekstJson(Czlon(real.Korzen(), "items")->GetArray()[0])};
  for (const std::string& base : bases)
    for (const Case& c : cases) {
      SCOPED_TRACE(c.why);
      SCOPED_TRACE(base.substr(0, 60));
      const auto w = RowOf(Changed(base, c.zmiany));
      // All the names used above stay within 20 units, so each case must give a row.
      ASSERT_TRUE(w);
      EXPECT_EQ(ColumnText(*w, c.kolumna), c.oczekiwane);
    }
}

TEST(ShipxRow, NamesLongerThan20UnitsGiveNoRowAndNoError) {
  // The last name has 20 characters but 19 + 2 = 21 units, so it is refused by its length in
  // UTF-16 units.
  for (const std::string& name : {Repeat("A", 21), Repeat("ń", 21), Repeat("A", 19) + kAstral}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(RowOf(Item({{"name", Json(name)}})));
  }
  // Even when the rest of the point could not be mapped: members missing, of the wrong type.
  const std::string longName = Json(Repeat("A", 21));
  // With a short name such changes are failures, as the next test shows. Here they must pass
  // unnoticed, so the length of the name has to be looked at before the other members are mapped.
  const Changes unmappable[] = {
      {{"payment_type", "5"}},
      {{"status", kRemove}},
      {{"opening_hours", kRemove}, {"payment_type", kRemove}},
      {{"address_details", kRemove}},
      {{"address_details", "null"}},
      {{"address_details.city", kRemove}},
      {{"type", R"([{"a": 1}])"}},
  };
  // Taken by value, since the long name is put in front of a list that is itself constant.
  for (Changes zmiany : unmappable) {
    SCOPED_TRACE(::testing::PrintToString(zmiany));
    zmiany.insert(zmiany.begin(), {"name", longName});
    EXPECT_NO_THROW(EXPECT_FALSE(RowOf(Item(zmiany))));
  }
}

TEST(ShipxRow, PointsThatCannotBeMappedAreFailuresAndAddNoRow) {
  struct Case {
    const char* why;
    std::string item;
    const char* rodzaj;
  };
  // Null is not the same as missing here: address_details null is a wrong type, while an apaczka
  // point with a null address counts as lacking it. A payment_type text that does not hold a JSON
  // object is a wrong type too, not a syntax failure, because the item around it is valid JSON.
  std::vector<Case> cases = {
      {"not JSON", "{\"name\": ", kBladSkladniJson},
      {"trailing text", Item() + " x", kBladSkladniJson},
      {"an array", "[" + Item() + "]", kZlyTypCzlonu},
      {"a number", "5", kZlyTypCzlonu},
      {"address_details a text", Item({{"address_details", Json("Warszawa")}}), kZlyTypCzlonu},
      {"address_details null", Item({{"address_details", "null"}}), kZlyTypCzlonu},
      {"a type entry an object", Item({{"type", R"(["a", {"b": 1}])"}}), kZlyTypCzlonu},
      {"a type entry an array", Item({{"type", R"([["a"]])"}}), kZlyTypCzlonu},
      {"type an object", Item({{"type", R"({"a": "b"})"}}), kZlyTypCzlonu},
      {"building_number an object", Item({{"address_details.building_number", "{}"}}), kZlyTypCzlonu},
      {"flat_number an array", Item({{"address_details.flat_number", "[3]"}}), kZlyTypCzlonu},
      {"payment_type a number", Item({{"payment_type", "5"}}), kZlyTypCzlonu},
      {"payment_type true", Item({{"payment_type", "true"}}), kZlyTypCzlonu},
      {"payment_type an array", Item({{"payment_type", R"(["x"])"}}), kZlyTypCzlonu},
      {"payment_type a text, not JSON", Item({{"payment_type", Json("kartą")}}), kZlyTypCzlonu},
      {"payment_type a text of an array", Item({{"payment_type", Json("[1]")}}), kZlyTypCzlonu},
      {"payment_type a text of trailing garbage", Item({{"payment_type", Json(R"({"1":"a"} x)")}}),
       kZlyTypCzlonu},
      {"a map value an object", Item({{"payment_type", R"({"1": {"a": "b"}})"}}), kZlyTypCzlonu},
      {"a map value an array", Item({{"payment_type", R"({"1": []})"}}), kZlyTypCzlonu},
      {"a key not a number", Item({{"payment_type", R"({"karta": "x"})"}}), kZlyTypCzlonu},
      {"a key with a fraction", Item({{"payment_type", R"({"1.5": "x"})"}}), kZlyTypCzlonu},
      {"a key beyond int32", Item({{"payment_type", R"({"2147483648": "x"})"}}), kZlyTypCzlonu},
      {"a bad key after a good one", Item({{"payment_type", R"({"1": "a", "": "b"})"}}), kZlyTypCzlonu},
  };
  for (const char* m : {"name", "type", "address_details", "payment_available", "status",
                        "location_description", "location_description_2", "opening_hours", "payment_type"})
    cases.push_back({m, Item({{m, kRemove}}), kBrakCzlonu});
  // building_number and flat_number are not in these lists, as a point may lack both and still
  // give a row. A null street is not a failure either: it is stored as an empty text, and only
  // leaving the member out is refused.
  for (const char* m : {"address_details.post_code", "address_details.province", "address_details.street",
                        "address_details.city"})
    cases.push_back({m, Item({{m, kRemove}}), kBrakCzlonu});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    JsonParser jp("");
    // A row from before the failure shows that a refused point not only adds nothing but leaves
    // the earlier rows alone.
    jp.AddRow(Item({{"name", Json("FIRST1")}}));
    try {
      jp.AddRow(c.item);
      // The loop goes on after this, so the check of the rows still runs for an item that was
      // wrongly accepted.
      ADD_FAILURE() << "no failure";
    } catch (const BladDanychPunktow& e) {
      EXPECT_EQ(e.Rodzaj(), c.rodzaj);
      EXPECT_FALSE(e.Miejsce().empty());
      EXPECT_NE(e.Diagnostyka().find(e.what()), std::string::npos);
    }
    ASSERT_EQ(jp.Rows().size(), 1u);
    EXPECT_EQ(jp.Rows().Wiersz(0).KOD_PUNKTU, "FIRST1");
  }
}

TEST(ShipxRow, AFailureNamesThePointAndTheMember) {
  JsonParser jp("");
  try {
    jp.AddRow(Item({{"address_details.street", kRemove}}));
    FAIL();
  } catch (const BladDanychPunktow& e) {
    // The point is named by its code, which is more use than a position when a single item is read
    // without its page.
    EXPECT_EQ(e.Miejsce(), "punkt \"WAW01M\", address_details.street");
    EXPECT_EQ(e.Diagnostyka(), std::string(kBrakCzlonu) + ": " + e.what() + " (" + e.Miejsce() + ")");
  }
  try {
    jp.AddRow("{\"name\": \"x\",\n  ]");
    FAIL();
  } catch (const BladDanychPunktow& e) {
    // The first line takes 13 characters, its end one and the blanks two, so the stray bracket
    // stands at offset 16, counted from 0 over the whole text and not within its line.
    EXPECT_EQ(e.Miejsce(), "znak 16");
  }
}

TEST(ShipxRow, DuplicatesByCodeAndStoredStreet) {
  const std::string s100 = Repeat("ł", 100);
  JsonParser jp("");
  // The street comes as JSON, so that null can be passed as well as a text. The status carries the
  // outcome expected for the row, which makes the list of what stayed readable.
  auto add = [&](const std::string& name, const std::string& street, const std::string& status) {
    jp.AddRow(Item({{"name", Json(name)}, {"address_details.street", street}, {"status", Json(status)}}));
  };
  // Both long streets are stored as the same 100 letters, so the key has to be built from the
  // street after the cut.
  add("WAW01", Json(s100 + Repeat("a", 50)), "first");
  add("WAW01", Json(s100 + Repeat("b", 50)), "same after the cut: dropped");
  add("WAW01", Json("Inna"), "another street: kept");
  add("WAW02", Json(s100), "another code: kept");
  add("WAW01", Json("inna"), "case counts: kept");
  add("WAW03", "null", "null street");
  add("WAW03", Json(""), "empty street is the same: dropped");
  add("WAW01", Json("Inna"), "a later duplicate: dropped");

  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& w : AllRows(jp.Rows())) got.emplace_back(*w.KOD_PUNKTU, *w.STATUS);
  // Of equal keys the first one stays and the order of adding is kept: eight points give five
  // rows.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"WAW01", "first"},
                                                                   {"WAW01", "another street: kept"},
                                                                   {"WAW02", "another code: kept"},
                                                                   {"WAW01", "case counts: kept"},
                                                                   {"WAW03", "null street"}}));
}

TEST(ShipxRow, ApaczkaRowsWithoutStreetAndWithEmptyStreetAreOneKey) {
  JsonParser jp("");
  PointData p;
  p.foreign_address_id = "X1";
  // The address is present but its street has no value, which is not the same as a point without
  // an address.
  p.address = Address{};
  jp.AddRowApaczka(p);  // ULICA NULL
  p.address->street = "";
  // An empty street now meets a stored NULL. The key treats them as one, although the table itself
  // keeps the two apart.
  jp.AddRowApaczka(p);
  p.address->street = "a";
  jp.AddRowApaczka(p);
  ASSERT_EQ(jp.Rows().size(), 2u);
  // The dropped duplicate did not overwrite the first row, whose street still has no value.
  EXPECT_FALSE(jp.Rows().Wiersz(0).ULICA);
  EXPECT_EQ(jp.Rows().Wiersz(1).ULICA, "a");
}

// The compact table gives back every row as it went in: a NULL apart from an empty text, rows
// that fill the text blocks and one larger than a block, a last row taken back and its room reused.
TEST(PointsTable, RowsComeBackAsTheyWentIn) {
  std::vector<WierszPunktu> rows;
  for (int i = 0; i < 3000; ++i) {
    WierszPunktu w;
    // With the tests on 5 and 7 below, which share no factor with 3, the 3,000 rows hold every mix
    // of present and missing values in these three columns.
    if (i % 3) w.ID_PACZKOMATU = i;
    w.KOD_PUNKTU = "P" + std::to_string(i);
    if (i % 5) w.TYP = "";
    // Runs from an empty street to 149 letters, which take 298 bytes.
    w.ULICA = Repeat("ą", i % 150);
    // 97 and 1000 share no factor, so the lengths go through all the values from 0 to 999 in a
    // mixed order.
    w.OPIS_LOKALIZACJI = std::string(static_cast<std::size_t>(i * 97 % 1000), 'o');
    if (i == 1234) w.OPIS_LOKALIZACJI2 = std::string(300 * 1024, 'x');  // above a block
    if (i == 2345) w.OPIS_LOKALIZACJI2 = std::string(70 * 1024, 'y');   // ends past 16 bits
    if (i % 7) w.TYPY_PLATNOSCI = -i;
    w.KOD_OPERATORA = "SHIPX";
    rows.push_back(w);
  }
  TabelaPunktow table;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    table.Dodaj(rows[i]);
    if (i % 10 == 4) {  // as a duplicate is taken back
      // The row to be taken back has another code and description, so anything it left behind
      // would show in a comparison.
      WierszPunktu other = rows[i];
      other.KOD_PUNKTU = "ZZZ";
      other.OPIS_LOKALIZACJI = std::string(i % 2 ? 200 * 1024 : 10, 'z');
      table.Dodaj(other);
      // The next row is written where the removed one stood. If the room were given back wrongly,
      // a neighbour's text would change, which the loop after all the adding would find.
      table.UsunOstatni();
    }
  }
  ASSERT_EQ(table.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(ColumnTexts(table.Wiersz(i)), ColumnTexts(rows[i]));
    // The key is the code and the street as stored. Both have a value in each of these rows, so
    // they can be dereferenced, and the views point into rows that outlive the comparison.
    EXPECT_EQ(table.Klucz(i),
              std::make_pair(std::string_view(*rows[i].KOD_PUNKTU), std::string_view(*rows[i].ULICA)));
  }
}

// The rows of a page that failed half-way are taken back: the table and its duplicate rule are as
// they were before them, whatever blocks and long rows they took, and the rows that come next are
// added as if the others had never been.
TEST(PointsTable, RowsTakenBackLeaveTheTableAsItWas) {
  JsonParser jp("");
  PointData p;
  p.address = Address{};
  // Code, street and the letter of the name depend on i alone, so calling it again with the same i
  // makes the same key, and with the same length the same row.
  const auto add = [&](int i, std::size_t opis) {
    p.foreign_address_id = "P" + std::to_string(i);
    p.address->street = "Ulica " + std::to_string(i % 7);
    p.name = std::string(opis, static_cast<char>('a' + i % 26));
    jp.AddRowApaczka(p);
  };
  for (int i = 0; i < 3000; ++i) add(i, static_cast<std::size_t>(i % 300));
  // The table's state before any row is taken back, to which each round compares it.
  const std::vector<WierszPunktu> before = AllRows(jp.Rows());
  // 3000 keeps all the first rows, 2999 also takes back one of them, and 1500 takes back half.
  for (const std::size_t back : {std::size_t{3000}, std::size_t{2999}, std::size_t{1500}}) {
    SCOPED_TRACE(back);
    // Rows of every size after the mark: blocks filled, a row of its own block, ends past 16 bits.
    for (int i = 3000; i < 6000; ++i)
      add(i, i == 3100 ? 300 * 1024 : i == 3200 ? 70 * 1024 : static_cast<std::size_t>(i % 500));
    // Keeps the first rows up to this number and drops those after them, together with their keys.
    jp.CofnijDo(back);
    ASSERT_EQ(jp.Rows().size(), back);
    for (std::size_t i = 0; i < back; ++i)
      ASSERT_EQ(ColumnTexts(jp.Rows().Wiersz(i)), ColumnTexts(before[i])) << i;
    // The keys taken back are free again, those kept are not.
    for (int i = static_cast<int>(back); i < 3000; ++i) add(i, static_cast<std::size_t>(i % 300));
    // P5 at "Ulica 5" is among the rows that are there, so this must add nothing.
    add(5, 1);
    // This key was in the table before the rows were taken back, so it must be free now: 3,000
    // rows and this one make 3,001.
    add(4000, 1);
    ASSERT_EQ(jp.Rows().size(), 3001u);
    for (std::size_t i = 0; i < 3000; ++i)
      ASSERT_EQ(ColumnTexts(jp.Rows().Wiersz(i)), ColumnTexts(before[i])) << i;
    EXPECT_EQ(jp.Rows().Wiersz(3000).KOD_PUNKTU, "P4000");
    // Drops P4000 so that the next round starts from the same 3,000 rows.
    jp.CofnijDo(3000);
  }
}

TEST(ShipxRow, ManyRowsKeepTheirOrderThroughTheIndex) {
  JsonParser jp("");
  PointData p;
  p.address = Address{};
  // The second pass repeats every key of the first, so all of its 5,000 points must be dropped.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < 5000; ++i) {
      // Each code comes twice with a different street: i = 7 gives P7 at "Ulica 0" and i = 2507
      // gives P7 at "Ulica 1", so both stay.
      p.foreign_address_id = "P" + std::to_string(i % 2500);
      p.address->street = "Ulica " + std::to_string(i / 2500);
      // The name is not part of the key, so it can record the pass that a row came from.
      p.name = std::to_string(pass);
      jp.AddRowApaczka(p);
    }
  ASSERT_EQ(jp.Rows().size(), 5000u);
  for (int i = 0; i < 5000; ++i) {
    EXPECT_EQ(jp.Rows().Wiersz(static_cast<std::size_t>(i)).KOD_PUNKTU, "P" + std::to_string(i % 2500));
    // "0" in each row shows that the first pass won and that no duplicate overwrote it.
    EXPECT_EQ(jp.Rows().Wiersz(static_cast<std::size_t>(i)).OPIS_LOKALIZACJI, "0");
  }
}

// A page's items read as parsed values and the same items given as texts give the same rows.
std::vector<WierszPunktu> RowsOfPage(const std::string& page, bool asText) {
  DokumentJson doc{std::string(page)};
  const JsonValue* items = Czlon(doc.Korzen(), "items");
  EXPECT_TRUE(items && items->IsArray());
  JsonParser jp("");
  for (const auto& item : items->GetArray()) {
    // As text each item is written out and parsed again by AddRow, the way a single item arrives;
    // otherwise the parsed value is handed over as it is.
    if (asText)
      jp.AddRow(TekstJson(item));
    else
      jp.AddRow(item);
  }
  return AllRows(jp.Rows());
}

TEST(ShipxRow, TheRealFirstPage) {
  const auto rows = RowsOfPage(Fixture("shipx/points-pl-page1-per500.json"), false);
  ASSERT_EQ(rows.size(), 500u);
  // The location description is taken from the row itself, so this compares the other fifteen
  // columns.
  EXPECT_EQ(
      ColumnTexts(rows[0]),
      (std::vector<std::string>{"1", "ADA01M", "parcel_locker", "21-412", "lubelskie", "Kościuszki", "27",
                                "Adamów", "True", "Operating", ColumnText(rows[0], Kolumna::OPIS_LOKALIZACJI),
                                "", "24/7", "Payments are not supported", "0", "SHIPX"}));
  const auto asText = RowsOfPage(Fixture("shipx/points-pl-page1-per500.json"), true);
  // Checked first, since the loop below reads both lists by one index.
  ASSERT_EQ(asText.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(ColumnTexts(asText[i]), ColumnTexts(rows[i])) << i;
  for (const auto& w : rows) {
    // The length is counted in UTF-16 units, as the rule itself counts it; the code is never cut,
    // so a longer one here would mean that a point was not passed over.
    EXPECT_LE(text::Utf16Length(*w.KOD_PUNKTU), kNajdluzszaNazwaShipX);
    EXPECT_EQ(w.KOD_OPERATORA, "SHIPX");
  }
}

TEST(ShipxRow, TheRealSinglePoints) {
  struct Case {
    const char* file;
    std::vector<std::string> row;
  };
  // The four joined types take 47 units, below the cut at 50, so they stay whole. The payment code
  // and its text come from the same member of the point's payment map.
  const Case cases[] = {
      {"shipx/point-pl-pop-card-payment.json",
       {"1", "POP-ALA1", "parcel_locker, parcel_locker_superpop, pok, pop", "23-408", "lubelskie",
        "Aleksandrów", "590", "Aleksandrów", "True", "Operating", "FURGONETKA-SKLEP BOROWIEC", "Punkt",
        "PN-PT 08-18 SB 08-17", "Payment by card in the machine", "2", "SHIPX"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto rows = RowsOfPage(Fixture(c.file), false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(ColumnTexts(rows[0]), c.row);
  }
  const auto disabled = RowsOfPage(Fixture("shipx/point-pl-disabled.json"), false);
  ASSERT_EQ(disabled.size(), 1u);
  // A point that is out of use still gives a row; only the status tells it apart.
  EXPECT_EQ(disabled[0].STATUS, "Disabled");
  const auto italy = RowsOfPage(Fixture("shipx/points-it-pop-cash-card.json"), false);
  ASSERT_EQ(italy.size(), 1u);
  // The row holds the payment code as a number, so it is compared with 3 and not with a text.
  EXPECT_EQ(italy[0].TYPY_PLATNOSCI, 3);
  EXPECT_EQ(italy[0].PLATNOSC_OPIS, "Payment by cash and card");
  EXPECT_EQ(RowsOfPage(Fixture("shipx/points-list-small.json"), false).size(), 3u);
}

}  // namespace
}  // namespace paczki::points
