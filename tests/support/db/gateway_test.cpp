// Every gateway operation against the TDS stand-in, in both builds: natively through unixODBC +
// FreeTDS, in the DLL's code through Wine's odbc32 (db_fixture.h). The server checks each
// parameter's name, declared type, size and direction against the procedure's or statement's
// definition and refuses a mismatch, so a binding mistake fails here rather than passing by luck.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "db/Odbc.h"
#include "db/Polaczenie.h"
#include "db_fixture.h"

// db/Odbc.h keeps the ODBC declarations (and on Windows <windows.h>, which they need) to db/.
#ifdef SQL_SUCCESS
#error "db/Odbc.h hands the ODBC headers to its includers"
#endif

namespace paczki::db::testing {
namespace {

using tds_standin::ReceivedParam;

// One row of an expected parameter list. The type is compared as whole text with its size, so
// "varchar(30)" does not match "varchar(20)"; changing a declared length in the gateway means
// changing it here as well.
struct Expected {
  const char* name;
  const char* type;
  bool output;
};

// The one call of `what` carried exactly these parameters, in this order.
void ExpectParams(const std::vector<tds_standin::ReceivedCall>& calls,
                  std::initializer_list<Expected> expected) {
  // Exactly one matching call may be on record, so a test that runs the same operation twice has
  // to check before the second run or clear the calls in between. ASSERT_EQ returns from this
  // helper only; the calling test goes on after a failure here.
  ASSERT_EQ(calls.size(), 1u);
  const auto& params = calls[0].params;
  // Equal counts are settled first because the loop below indexes params by the position in the
  // expected list.
  ASSERT_EQ(params.size(), expected.size());
  std::size_t i = 0;
  for (const Expected& e : expected) {
    // Adds the parameter's name to any failure in this turn, since the comparisons alone would not
    // say which position was wrong.
    SCOPED_TRACE(e.name);
    EXPECT_EQ(params[i].name, e.name);
    EXPECT_EQ(params[i].declared_type, e.type);
    EXPECT_EQ(params[i].output, e.output);
    ++i;
  }
}

// The result is itself optional so that a parameter sent with an empty text can be told from one
// without a value. A name that was not sent also gives nullopt, but it records a failure first, so
// the two cannot be confused. ADD_FAILURE is used because the fatal ASSERT macros cannot be used
// in a function that returns a value.
std::optional<std::string> ValueOf(const tds_standin::ReceivedCall& call, const std::string& name) {
  for (const ReceivedParam& p : call.params)
    if (p.name == name) return p.value;
  ADD_FAILURE() << "no parameter " << name;
  return std::nullopt;
}

// ---- PobierzEtykiete

TEST_F(GatewayTest, PobierzEtykieteSendsItsParametersAndReadsBothOutputs) {
  // The label holds a zero byte and 0xFF on purpose: code that treated it as a C string would stop
  // after "%PDF", and a text conversion could change the last byte.
  server_.set_label(5, Bytes{'%', 'P', 'D', 'F', 0, 0xFF}, "pdf");
  std::optional<Bytes> paczka;
  std::string format;
  gateway_->PobierzEtykiete(5, paczka, format);
  ASSERT_TRUE(paczka);
  EXPECT_EQ(*paczka, (Bytes{'%', 'P', 'D', 'F', 0, 0xFF}));
  EXPECT_EQ(format, "pdf");
  // SetUp clears the server's record after building the gateway, so what is found here comes from
  // the call above.
  const auto calls = CallsOf("AUK_PobierzEtykiete");
  ExpectParams(calls, {{"@id_paczki", "int", false},
                       {"@id_firmy", "int", false},
                       {"@id_uzytkownika", "int", false},
                       {"@paczka", "varbinary(max)", true},
                       {"@formatEtykiety", "varchar(10)", true}});
  EXPECT_EQ(ValueOf(calls[0], "@id_paczki"), "5");
  EXPECT_EQ(ValueOf(calls[0], "@id_firmy"), std::to_string(kIdFirmy));
  EXPECT_EQ(ValueOf(calls[0], "@id_uzytkownika"), std::to_string(kIdUzytkownika));
}

// One table for results and failures, because the caller sees both in the same way: the label
// becomes nullopt or the stored bytes, the format becomes text, and no message box appears. A lost
// connection therefore looks to the caller the same as NULL outputs.
TEST_F(GatewayTest, PobierzEtykieteResultsNullsAndFailures) {
  struct Case {
    const char* why;
    std::optional<Bytes> label;
    std::optional<std::string> format;
    // Sets up a fault on the server just before the call; nullptr leaves the server working
    // normally.
    std::function<void(StandIn&)> fault;
    std::optional<Bytes> paczka;
    std::string expectedFormat;
  };
  // In the cut case the 16 characters of "pdf-bardzo-dlugi" come back as the first 10,
  // "pdf-bardzo", because the output is declared varchar(10). The zero-byte case expects Bytes{}
  // and not nullopt, so a present but empty label must stay distinct from a NULL one.
  const Case cases[] = {
      {"NULL label with a format", std::nullopt, "pdf", nullptr, std::nullopt, "pdf"},
      {"zero-byte label is present and empty", Bytes{}, "zpl", nullptr, Bytes{}, "zpl"},
      {"NULL format gives empty text", Bytes{1}, std::nullopt, nullptr, Bytes{1}, ""},
      {"format unchanged: no trimming, no case change", Bytes{1}, " ZPL ", nullptr, Bytes{1}, " ZPL "},
      {"format cut to its varchar(10) by the server", Bytes{1}, "pdf-bardzo-dlugi", nullptr, Bytes{1},
       "pdf-bardzo"},
      {"NULL outputs", Bytes{1}, "pdf", [](StandIn& s) { s.null_outputs("AUK_PobierzEtykiete"); },
       std::nullopt, ""},
      {"procedure error", Bytes{1}, "pdf",
       [](StandIn& s) { s.fail("AUK_PobierzEtykiete", 50000, "Brak etykiety"); }, std::nullopt, ""},
      {"connection lost before the answer", Bytes{1}, "pdf",
       [](StandIn& s) { s.drop_connection("AUK_PobierzEtykiete", tds_standin::DropPoint::BeforeAnswer); },
       std::nullopt, ""},
  };
  // Raised before each use, so the eight cases run with ids 101 to 108 and none can read a label
  // stored by an earlier case.
  int id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Faults are cleared before the case sets its own; otherwise the NULL outputs of one case
    // could still be in force when the procedure error of the next is tested.
    server_.clear_faults();
    server_.set_label(++id, c.label, c.format);
    if (c.fault) c.fault(server_);
    std::optional<Bytes> paczka = Bytes{9, 9};  // the caller's old values must not survive
    std::string format = "stary";
    gateway_->PobierzEtykiete(id, paczka, format);
    EXPECT_EQ(paczka, c.paczka);
    EXPECT_EQ(format, c.expectedFormat);
  }
  EXPECT_TRUE(MessageBoxes().empty());
}

// Id 0 has to reach the procedure as the number 0, not as NULL or as a reason to skip the call.
TEST_F(GatewayTest, PobierzEtykieteCollectiveAndUnreachable) {
  server_.set_label(0, Bytes{7}, "pdf");
  std::optional<Bytes> paczka;
  std::string format;
  gateway_->PobierzEtykiete(0, paczka, format);
  EXPECT_EQ(paczka, Bytes{7});
  EXPECT_EQ(ValueOf(CallsOf("AUK_PobierzEtykiete").at(0), "@id_paczki"), "0");

  // Old values are put back so that the checks below prove the gateway resets both outputs even
  // when it never gets a connection.
  paczka = Bytes{1};
  format = "pdf";
  Unreachable().PobierzEtykiete(5, paczka, format);
  EXPECT_FALSE(paczka);
  EXPECT_EQ(format, "");
  EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(GatewayTest, AFiveMegabyteLabelArrivesWhole) {
  Bytes big(5 * 1024 * 1024);
  // Gives neighbouring bytes different values (the first three are 0, 221 and 187), so a byte lost
  // or doubled where two chunks of the transfer meet shifts the rest and shows up in the
  // comparison.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>((i * 7919) >> 3);
  server_.set_label(9, big, "pdf");
  std::optional<Bytes> paczka;
  std::string format;
  gateway_->PobierzEtykiete(9, paczka, format);
  ASSERT_TRUE(paczka);
  EXPECT_EQ(paczka->size(), big.size());
  EXPECT_TRUE(*paczka == big);
}

// ---- PobierzProtokolOdbioru

TEST_F(GatewayTest, PobierzProtokolOdbioruCases) {
  // The protocol is stored under the same user and object that the gateway's context carries; the
  // method takes neither as an argument.
  server_.set_protocol(kIdUzytkownika, kIdObiektu, Bytes{'%', 'P', 'D', 'F'});
  std::string error = "stary";
  EXPECT_EQ(gateway_->PobierzProtokolOdbioru(error), (Bytes{'%', 'P', 'D', 'F'}));
  EXPECT_EQ(error, "");
  const auto calls = CallsOf("AUK_PobierzProtokolOdbioru");
  ExpectParams(calls, {{"@kod_operatora", "varchar(30)", false},
                       {"@id_obiektu", "int", false},
                       {"@id_firmy", "int", false},
                       {"@id_uzytkownika", "int", false},
                       {"@kod_uzycia", "int", false},
                       {"@protokol", "varbinary(max)", true}});
  EXPECT_EQ(ValueOf(calls[0], "@kod_operatora"), std::optional<std::string>(""));  // empty, never NULL
  EXPECT_EQ(ValueOf(calls[0], "@id_obiektu"), std::to_string(kIdObiektu));
  EXPECT_EQ(ValueOf(calls[0], "@kod_uzycia"), std::to_string(kKodUzycia));

  // Having no protocol is not an error: the result is nullopt and the error text is emptied. A
  // caller tells this from a failure by the text, which the next two steps expect to be filled.
  server_.set_protocol(kIdUzytkownika, kIdObiektu, std::nullopt);
  error = "stary";
  EXPECT_FALSE(gateway_->PobierzProtokolOdbioru(error));
  EXPECT_EQ(error, "");

  server_.fail("AUK_PobierzProtokolOdbioru", 50000, "Brak protokołu odbioru dla obiektu");
  EXPECT_FALSE(gateway_->PobierzProtokolOdbioru(error));
  EXPECT_EQ(error, "Brak protokołu odbioru dla obiektu");

  // The wording for an unreachable server comes from the client side and may differ between
  // builds, so only its properties are checked: it is not empty, and it shows neither the password
  // nor the driver's bracketed prefix.
  EXPECT_FALSE(Unreachable().PobierzProtokolOdbioru(error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(error.find("Test-haslo-1"), std::string::npos);
  EXPECT_EQ(error.find("[FreeTDS]"), std::string::npos);
  EXPECT_TRUE(MessageBoxes().empty());
}

// Uses the running server's own port with a wrong password, so the connection is made and it is
// the login that is refused, unlike with Unreachable(), where nothing answers.
TEST_F(GatewayTest, AFailedLoginReportsTheServersTextWithoutThePassword) {
  host::AppContext wrong("Data Source=127.0.0.1," + std::to_string(server_.port()) +
                             ";Initial Catalog=Paczki;User ID=paczki;Password=Zle-haslo-77",
                         0, 0, kIdFirmy, kIdUzytkownika, kIdObiektu, kKodUzycia);
  std::string error;
  EXPECT_FALSE(ProcedurySkladowane(wrong).PobierzProtokolOdbioru(error));
  EXPECT_NE(error.find("Login failed"), std::string::npos) << error;
  EXPECT_EQ(error.find("Zle-haslo-77"), std::string::npos);
  EXPECT_EQ(error.find("[FreeTDS]"), std::string::npos);
}

// ---- SprawdzIleZaznaczonych and ListaZaznaczonychPaczekDoSynchronizacji

TEST_F(GatewayTest, SprawdzIleZaznaczonychCountsSelectedParcelsThatExist) {
  // Four selections are made but only two count: parcel 3 does not exist, and the last selection
  // belongs to another user, which shows that the query filters by user and joins to the parcels.
  server_.add_parcel(1, "SHIPX");
  server_.add_parcel(2, "RUCH");
  server_.select_parcel(kIdUzytkownika, 1);
  server_.select_parcel(kIdUzytkownika, 2);
  server_.select_parcel(kIdUzytkownika, 3);  // no such parcel
  server_.select_parcel(kIdUzytkownika + 1, 1);
  EXPECT_EQ(gateway_->SprawdzIleZaznaczonych(), 2);
  ExpectParams(CallsOf("from AUK_PACZKA p"), {{"@id_uzytkownika", "int", false}});

  // The fault is tied to a table name, not a procedure, because the count is a plain statement. A
  // failed count gives 0, the same as nothing selected, and no box is shown.
  server_.fail("ZAZNACZONE", 208, "Invalid object name 'ZAZNACZONE'.");
  EXPECT_EQ(gateway_->SprawdzIleZaznaczonych(), 0);
  EXPECT_EQ(Unreachable().SprawdzIleZaznaczonych(), 0);
  EXPECT_TRUE(MessageBoxes().empty());
}

// Parcel 20 is added and selected before parcel 10, so a result sorted by id can be told from one
// that follows the order of insertion or selection.
TEST_F(GatewayTest, ListaZaznaczonychKeepsOrderColumnsAndNulls) {
  server_.add_parcel(20, "SHIPX", "Kowalski Sp. z o.o.", "6200001", 501, "2024-03-01");
  server_.add_parcel(10, "POCZTAPOL", "Żółta Łódź", "", 502, "2024-03-02");
  server_.select_parcel(kIdUzytkownika, 20);
  server_.select_parcel(kIdUzytkownika, 10);
  // add_parcel takes the number as a plain string and so cannot store NULL; the column is set to
  // NULL directly.
  server_.exec_sql("UPDATE AUK_PACZKA SET NR_PACZKI = NULL WHERE ID_PACZKI = 10");

  const std::optional<TabelaDanych> t = gateway_->ListaZaznaczonychPaczekDoSynchronizacji();
  ASSERT_TRUE(t);
  ASSERT_EQ(t->IloscWierszy(), 2u);
  ExpectParams(CallsOf("KS_ListaPaczekDoPobraniaEtykiety"),
               {{"@id_uzytkownika", "int", false}, {"@id_obiektu", "int", false}});
  // Rows in the order the procedure delivers them (by id), not the order they were selected in.
  EXPECT_EQ(t->Int32(0, "ID_PACZKI"), 10);
  EXPECT_EQ(t->Int32(1, "ID_PACZKI"), 20);
  // Row positions named after the parcel ids, to keep the checks below readable: parcel 10 is row
  // 0 and parcel 20 is row 1.
  const std::size_t r10 = 0, r20 = 1;
  EXPECT_EQ(t->Tekst(r20, "KOD_OPERATORA"), "SHIPX");
  // The column is asked for in lower case here and in upper case for the other row; both must find
  // it, so the lookup by name ignores case.
  EXPECT_EQ(t->Tekst(r20, "kontrahent"), "Kowalski Sp. z o.o.");
  EXPECT_EQ(t->Tekst(r20, "NR_PACZKI"), "6200001");
  EXPECT_EQ(t->Tekst(r20, "ID_WYSLANE"), "501");
  EXPECT_EQ(t->Tekst(r20, "DATA_NADANIA"), "2024-03-01");
  EXPECT_EQ(t->Tekst(r10, "KONTRAHENT"), "Żółta Łódź");
  // Wartosc keeps NULL as nullopt, while the same column in the other row has a value.
  EXPECT_EQ(t->Wartosc(r10, "NR_PACZKI"), std::nullopt);
  EXPECT_TRUE(t->Wartosc(r20, "NR_PACZKI"));
  EXPECT_TRUE(MessageBoxes().empty());
}

// An empty selection gives a table with no rows and shows nothing; a failure gives no table at all
// and one message box. Callers rely on that difference.
TEST_F(GatewayTest, ListaZaznaczonychEmptyAndFailures) {
  const auto empty = gateway_->ListaZaznaczonychPaczekDoSynchronizacji();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->IloscWierszy(), 0u);
  EXPECT_TRUE(MessageBoxes().empty());

  // The box carries the server's text alone, with no caption and no error icon, unlike the box of
  // the printer query further down.
  server_.fail("KS_ListaPaczekDoPobraniaEtykiety", 50000, "Sesja użytkownika wygasła");
  EXPECT_FALSE(gateway_->ListaZaznaczonychPaczekDoSynchronizacji());
  auto boxes = MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Sesja użytkownika wygasła");
  EXPECT_EQ(boxes[0].caption, "");
  EXPECT_FALSE(boxes[0].errorIcon);

  // Without this the first box would still be on record and the count below would be 2.
  server_.ForgetMessageBoxes();
  EXPECT_FALSE(Unreachable().ListaZaznaczonychPaczekDoSynchronizacji());
  boxes = MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(boxes[0].text.empty());
  EXPECT_EQ(boxes[0].text.find("Test-haslo-1"), std::string::npos);
}

// ---- Settings and parameters

TEST_F(GatewayTest, PobierzParametrReturnsTheStoredTextUntrimmed) {
  server_.set_company_parameter(kIdFirmy, "SHIPXZbiorczeEtykiety", " Tak ");
  EXPECT_EQ(gateway_->PobierzParametr("SHIPXZbiorczeEtykiety"), " Tak ");
  ExpectParams(CallsOf("KS_PodajWartoscParamPaczek"),
               {{"@id_firmy", "int", false}, {"@kod_parametru", "varchar(30)", false}});
  EXPECT_EQ(gateway_->PobierzParametr("NieMaTakiego"), "");

  // A code of more than 30 characters goes cut to 30 (the per-user read cuts to 20).
  const std::string longCode(35, 'K');
  // The value is stored under 30 letters K and asked for with 35, so it is found only if the
  // gateway cuts the code to its first 30 characters.
  server_.set_company_parameter(kIdFirmy, std::string(30, 'K'), "trzydzieści");
  // The two earlier reads are on record too, and at(0) below would otherwise pick the first of
  // them.
  server_.clear_calls();
  EXPECT_EQ(gateway_->PobierzParametr(longCode), "trzydzieści");
  EXPECT_EQ(ValueOf(CallsOf("KS_PodajWartoscParamPaczek").at(0), "@kod_parametru"), std::string(30, 'K'));

  // An error, an unreachable server and a parameter that was never set all give empty text, so the
  // caller cannot tell them apart.
  server_.fail("KS_PodajWartoscParamPaczek", 50000, "błąd");
  EXPECT_EQ(gateway_->PobierzParametr("SHIPXZbiorczeEtykiety"), "");
  EXPECT_EQ(Unreachable().PobierzParametr("SHIPXZbiorczeEtykiety"), "");
  EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(GatewayTest, SprawdzTrybTestowyCases) {
  EXPECT_EQ(gateway_->SprawdzTrybTestowy(), 0);
  EXPECT_TRUE(CallsOf("auk_paczka_operatorzy").at(0).params.empty());  // a plain batch
  server_.set_operator("SHIPX", 1);
  EXPECT_EQ(gateway_->SprawdzTrybTestowy(), 1);
  // A NULL mode, and after it a missing operator row, both have to read as 0, the same as test
  // mode switched off.
  server_.set_operator("SHIPX", std::nullopt);
  EXPECT_EQ(gateway_->SprawdzTrybTestowy(), 0);
  server_.exec_sql("DELETE FROM auk_paczka_operatorzy WHERE kod_operatora = 'SHIPX'");
  EXPECT_EQ(gateway_->SprawdzTrybTestowy(), 0);
  server_.set_operator("SHIPX", 1);
  EXPECT_EQ(Unreachable().SprawdzTrybTestowy(), 0);
}

// The two directions name the user differently: the read sends @id_uzytkownika, while the write
// sends the type "u" with the user's id in @idobiektu. The last check proves that both reach the
// same stored value, with backslashes and Polish letters intact.
TEST_F(GatewayTest, PerUserSettingWriteAndReadAddressTheSameValue) {
  EXPECT_EQ(gateway_->PodajParametrUzytkownikaDovo("PdfKatalog"), "");  // never stored
  ExpectParams(CallsOf("AP_Func_PobierzParamKonf"), {{"@id_uzytkownika", "int", false},
                                                     {"@kod_parametru", "varchar(20)", false},
                                                     {"@id_firmy", "int", false}});
  server_.clear_calls();

  const std::string polish = "C:\\Etykiety\\Zażółć gęślą jaźń";
  gateway_->ZapiszParametrUzytkownikaDovo("PdfKatalog", polish);
  const auto calls = CallsOf("RM_ZapiszParamKonf");
  ExpectParams(calls, {{"@typ", "char(1)", false},
                       {"@idobiektu", "int", false},
                       {"@kod", "varchar(20)", false},
                       {"@wartosc", "varchar(200)", false},
                       {"@id_firmy", "int", false}});
  EXPECT_EQ(ValueOf(calls[0], "@typ"), "u");
  EXPECT_EQ(ValueOf(calls[0], "@idobiektu"), std::to_string(kIdUzytkownika));
  EXPECT_EQ(ValueOf(calls[0], "@wartosc"), polish);
  EXPECT_EQ(gateway_->PodajParametrUzytkownikaDovo("PdfKatalog"), polish);
}

TEST_F(GatewayTest, PerUserSettingCutsCodesToTwentyAndValuesToTwoHundred) {
  // Character 200 is "Ł", which takes two bytes in UTF-8. A cut to 200 characters keeps 199
  // letters D and the whole "Ł"; a cut to 200 bytes would split it in the middle.
  const std::string printer = std::string(199, 'D') + "ŁX" + std::string(49, 'y');  // 250 characters
  gateway_->ZapiszParametrUzytkownikaDovo("DrukTermEtykPaczek", printer);
  EXPECT_EQ(ValueOf(CallsOf("RM_ZapiszParamKonf").at(0), "@wartosc"), std::string(199, 'D') + "Ł");
  EXPECT_EQ(gateway_->PodajParametrUzytkownikaDovo("DrukTermEtykPaczek"), std::string(199, 'D') + "Ł");

  // 21 letters, A to U, are sent as the 20 from A to T. The write and the read must cut alike, or
  // the value stored under the long code would not be found again with it.
  const std::string code21 = "ABCDEFGHIJKLMNOPQRSTU";
  server_.clear_calls();
  gateway_->ZapiszParametrUzytkownikaDovo(code21, "w");
  EXPECT_EQ(ValueOf(CallsOf("RM_ZapiszParamKonf").at(0), "@kod"), code21.substr(0, 20));
  EXPECT_EQ(gateway_->PodajParametrUzytkownikaDovo(code21), "w");
  EXPECT_EQ(ValueOf(CallsOf("AP_Func_PobierzParamKonf").at(0), "@kod_parametru"), code21.substr(0, 20));

  server_.fail("RM_ZapiszParamKonf", 50000, "błąd zapisu");
  gateway_->ZapiszParametrUzytkownikaDovo("PdfKatalog", "x");  // the caller is not told
  Unreachable().ZapiszParametrUzytkownikaDovo("PdfKatalog", "x");
  EXPECT_EQ(Unreachable().PodajParametrUzytkownikaDovo("PdfKatalog"), "");
  EXPECT_TRUE(MessageBoxes().empty());
}

// Three outcomes are kept apart: a printer name, empty text when no row or a NULL printer is
// stored, and nullopt with an error box when the query could not be done.
TEST_F(GatewayTest, PobierzDomyslnaDrukarkeDlaRaportuCases) {
  server_.set_report_printer(kIdUzytkownika, 150, "HP LaserJet (piętro 2)");
  EXPECT_EQ(gateway_->PobierzDomyslnaDrukarkeDlaRaportu("150"), "HP LaserJet (piętro 2)");
  const auto calls = CallsOf("INTER_RAPORT_UZYTKOWNIK");
  ExpectParams(calls, {{"@id_uzytkownika", "int", false}, {"@id_raportu", "int", false}});
  EXPECT_EQ(ValueOf(calls[0], "@id_raportu"), "150");

  EXPECT_EQ(gateway_->PobierzDomyslnaDrukarkeDlaRaportu("151"), "");  // no row
  server_.set_report_printer(kIdUzytkownika, 152, std::nullopt);
  EXPECT_EQ(gateway_->PobierzDomyslnaDrukarkeDlaRaportu("152"), "");  // NULL printer
  EXPECT_TRUE(MessageBoxes().empty());

  // The failing calls share one check of the box; they differ in the gateway used and in what must
  // follow the first line.
  struct Failure {
    const char* why;
    bool unreachable;
    const char* id;
    const char* says;  // a piece of the text after the box's first line
  };
  const std::string head = "Błąd pobrania danych z bazy:\r\n";
  // "15O" ends in the letter O, not a zero. The last case has an empty piece of text, which find()
  // matches at once, so there the box only has to be longer than its first line.
  for (const Failure& f : {Failure{"not a number", false, "15O", "„15O”"},
                           // The id is checked before the login: the box names it, not the server.
                           Failure{"not a number, server unreachable", true, "15O", "„15O”"},
                           Failure{"unreachable", true, "150", ""}}) {
    SCOPED_TRACE(f.why);
    server_.ForgetMessageBoxes();
    server_.clear_calls();
    ProcedurySkladowane& g = f.unreachable ? Unreachable() : *gateway_;
    EXPECT_EQ(g.PobierzDomyslnaDrukarkeDlaRaportu(f.id), std::nullopt);
    const auto boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Błąd");
    // rfind with position 0 looks only at the start of the text, so this checks that the box
    // begins with the fixed line.
    EXPECT_EQ(boxes[0].text.rfind(head, 0), 0u) << boxes[0].text;
    EXPECT_GT(boxes[0].text.size(), head.size());
    EXPECT_NE(boxes[0].text.find(f.says, head.size()), std::string::npos) << boxes[0].text;
    EXPECT_TRUE(boxes[0].errorIcon);
    // Nothing may reach the test's own server in any of the cases: a bad id stops the call before
    // the login, and the unreachable gateway points to another port.
    EXPECT_TRUE(server_.calls().empty());
  }
}

// The gateway's commands wait four hours; the printer query alone keeps the client's default,
// which the connection string's Command Timeout sets.
TEST_F(GatewayTest, OnlyThePrinterQueryRunsUnderTheClientsDefaultTimeOut) {
  host::AppContext shortDefault(server_.connection_string() + "Command Timeout=1", 11, 0, kIdFirmy,
                                kIdUzytkownika, kIdObiektu, kKodUzycia);
  ProcedurySkladowane g(shortDefault);
  server_.set_company_parameter(kIdFirmy, "SHIPXZbiorczeEtykiety", "Tak");
  server_.set_report_printer(kIdUzytkownika, 150, "HP");
  // Both answers are held back for 2.5 seconds, longer than the 1 second in the connection string.
  // The parameter read waits and returns "Tak"; the printer query gives up, returns nullopt and
  // shows the box.
  server_.delay("KS_PodajWartoscParamPaczek", std::chrono::milliseconds(2500));
  server_.delay("INTER_RAPORT_UZYTKOWNIK", std::chrono::milliseconds(2500));
  EXPECT_EQ(g.PobierzParametr("SHIPXZbiorczeEtykiety"), "Tak");
  EXPECT_EQ(g.PobierzDomyslnaDrukarkeDlaRaportu("150"), std::nullopt);
  const auto boxes = MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.rfind("Błąd pobrania danych z bazy:\r\n", 0), 0u) << boxes[0].text;
}

// ---- Point synchronisation

TEST_F(GatewayTest, SynchronizujListePaczkomatowCountsTheOperatorsRows) {
  // The rows R0, R1 and R2 go into AUK_PUNKTY_OPERATORA, while the gateway's second statement
  // counts auk_paczkomaty, so the 3 expected below is the count after the procedure has run.
  for (int i = 0; i < 3; ++i)
    server_.exec_sql(
        "INSERT INTO AUK_PUNKTY_OPERATORA (KOD_PUNKTU, ULICA, KOD_OPERATORA) VALUES (?, 'Długa', 'RUCH')",
        {std::string("R") + std::to_string(i)});
  EXPECT_EQ(gateway_->SynchronizujListePaczkomatow("RUCH"), 3);
  ExpectParams(CallsOf("AUK_SynchronizujListePaczkomatow"),
               {{"@id_firmy", "int", false}, {"@kod_operatora", "varchar(30)", false}});
  ExpectParams(CallsOf("select count(*) from auk_paczkomaty"), {{"@kod_operatora", "varchar(30)", false}});
  EXPECT_EQ(gateway_->SynchronizujListePaczkomatow("POCZTAPOL"), 0);

  // Calls for other operators are already on record, and at(0) would return those. The cut to 30
  // must be the same in both commands, or the count would be taken for a different code than the
  // one synchronised.
  server_.clear_calls();
  const std::string code35(35, 'Q');
  gateway_->SynchronizujListePaczkomatow(code35);
  EXPECT_EQ(ValueOf(CallsOf("AUK_SynchronizujListePaczkomatow").at(0), "@kod_operatora"),
            std::string(30, 'Q'));
  EXPECT_EQ(ValueOf(CallsOf("select count(*) from auk_paczkomaty").at(0), "@kod_operatora"),
            std::string(30, 'Q'));

  // A failed synchronisation gives 0 without a box, the same result as for an operator that has no
  // points.
  server_.fail("AUK_SynchronizujListePaczkomatow", 50000, "błąd synchronizacji");
  EXPECT_EQ(gateway_->SynchronizujListePaczkomatow("RUCH"), 0);
  EXPECT_EQ(Unreachable().SynchronizujListePaczkomatow("RUCH"), 0);
  EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(GatewayTest, SynchronizujListePuntkowApaczkaCases) {
  server_.set_apaczka_points("INPOST", R"({"points":[{"name":"Łódź"}]})");
  EXPECT_EQ(gateway_->SynchronizujListePuntkowApaczka("INPOST"), R"({"points":[{"name":"Łódź"}]})");
  ExpectParams(CallsOf("AUK_aPaczka_points"), {{"@id_firmy", "int", false},
                                               {"@kod_operatora", "varchar(30)", false},
                                               {"@punkty", "varchar(max)", true}});
  // A NULL output and an empty one both come back as empty text, and neither counts as a failure,
  // so no box is shown.
  server_.set_apaczka_points("UPS", std::nullopt);
  EXPECT_EQ(gateway_->SynchronizujListePuntkowApaczka("UPS"), "");
  server_.set_apaczka_points("DPD", "");
  EXPECT_EQ(gateway_->SynchronizujListePuntkowApaczka("DPD"), "");
  EXPECT_TRUE(MessageBoxes().empty());

  // On failure the error text takes the place of the points in the return value and is also shown
  // in a box, so the caller receives a message where it would normally get JSON.
  server_.fail("AUK_aPaczka_points", 50000, "Usługa apaczka nie odpowiada");
  EXPECT_EQ(gateway_->SynchronizujListePuntkowApaczka("INPOST"), "Usługa apaczka nie odpowiada");
  auto boxes = MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Usługa apaczka nie odpowiada");
  EXPECT_EQ(boxes[0].caption, "");
  EXPECT_FALSE(boxes[0].errorIcon);

  server_.ForgetMessageBoxes();
  // The wording of a connection failure is not fixed here; what matters is that the box and the
  // return value carry the same text.
  const std::string unreachable = Unreachable().SynchronizujListePuntkowApaczka("INPOST");
  boxes = MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, unreachable);
  EXPECT_FALSE(unreachable.empty());
}

TEST_F(GatewayTest, ATwentyMegabytePointsTextArrivesWhole) {
  std::string big;
  // The spare 64 bytes leave room for the last piece, which may start just below 20 MB and is
  // about 32 bytes long.
  big.reserve(20 * 1024 * 1024 + 64);
  big = "[";
  for (int i = 0; big.size() < 20 * 1024 * 1024; ++i)
    big += R"({"n":"Punkt )" + std::to_string(i) + R"( Zażółć"},)";
  // Each piece ends with a comma, so replacing the last character closes the array and leaves no
  // trailing comma.
  big.back() = ']';
  server_.set_apaczka_points("PWR", big);
  const std::string got = gateway_->SynchronizujListePuntkowApaczka("PWR");
  EXPECT_EQ(got.size(), big.size());
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings, some 20 MB each, on a
  // mismatch.
  EXPECT_TRUE(got == big);
}

// ---- The ODBC layer's time-out

TEST_F(GatewayTest, ACommandTimeOutIsAFailureWithTheClientsMessage) {
  PolaczeniaWywolania call(context_->ConnectionBuilder());
  const Polaczenie c = call.Polacz();
  server_.delay("KS_PodajWartoscParamPaczek", std::chrono::milliseconds(4000));
  try {
    odbc::Scalar(*c, 1, "select dbo.KS_PodajWartoscParamPaczek(@id_firmy, @kod_parametru)",
                 {odbc::Param::Int("@id_firmy", 1), odbc::Param::VarChar("@kod_parametru", 30, "x")});
    // Reached only if the call returns normally; without it the test would pass when no time-out
    // happened.
    ADD_FAILURE() << "no time-out";
  } catch (const odbc::Error& e) {
    // HYT00 is the standard ODBC state for an expired time-out, which separates this case from a
    // lost connection or an error sent by the server.
    EXPECT_EQ(e.SqlState(), "HYT00") << e.what();
    // ODBC drivers put their source in square brackets before the message; no bracket may be left
    // in the text that the layer passes on.
    EXPECT_EQ(std::string(e.what()).find('['), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace paczki::db::testing
