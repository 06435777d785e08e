// The operator point list against the TDS stand-in through unixODBC + FreeTDS. The stand-in really
// filters the restricted query, so a list that showed another operator's points, or sent the
// operator in the text instead of as a parameter, fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

#include "host/AppContext.h"
#include "host/scripted/script.h"
#include "points/Enumeratory.h"
#include "points/ListaPunktOperatora.h"
#include "tds_standin/server.h"

// The heap of the test's own thread, counted while g_countHeap is set: every block carries its size
// and whether it was counted, so that blocks of other threads (the stand-in's) and blocks made
// before the count began never skew it.
namespace {
thread_local bool g_countHeap = false;
thread_local std::ptrdiff_t g_liveBytes = 0;
thread_local std::ptrdiff_t g_peakBytes = 0;
struct alignas(std::max_align_t) BlockHeader {
  std::size_t size;
  bool counted;
};
}  // namespace

// Not inlined: a delete inlined where the compiler sees the start of an array warns about the header
// before it.
[[gnu::noinline]] void* operator new(std::size_t size) {
  auto* h = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (!h) throw std::bad_alloc();
  *h = {size, g_countHeap};
  if (g_countHeap) g_peakBytes = std::max(g_peakBytes, g_liveBytes += static_cast<std::ptrdiff_t>(size));
  return h + 1;
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  if (!p) return;
  auto* h = static_cast<BlockHeader*>(p) - 1;
  if (h->counted) g_liveBytes -= static_cast<std::ptrdiff_t>(h->size);
  std::free(h);
}
void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}

namespace paczki::points {
namespace {

using Operator = Enumeratory::OperatorzyPrzesylek;
using tds_standin::Kontrahent;

class OperatorListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::scripted::Reset();
    server_.clear_calls();
  }

  host::AppContext Context() const { return host::AppContext(server_.connection_string(), 7); }

  void Add(std::optional<std::int64_t> id, std::string wyroznik, std::optional<std::string> nip = "1234") {
    server_.add_kontrahent({.id_kontrahenta = id,
                            .nip = std::move(nip),
                            .kod_pocztowy = "00-001",
                            .wojewodztwo = "mazowieckie",
                            .ulica_lokal = "Świętokrzyska 3",
                            .miejscowosc = "Łódź",
                            .uwagi = "Przy kasie",
                            .wyroznik = std::move(wyroznik)});
  }

  std::vector<tds_standin::ReceivedCall> ListCalls() {
    std::vector<tds_standin::ReceivedCall> out;
    for (const auto& c : server_.calls())
      if (c.statement.find("from KONTRAHENT") != std::string::npos) out.push_back(c);
    return out;
  }

  static std::vector<std::int32_t> Ids(const ListaPunktOperatora& l) {
    std::vector<std::int32_t> ids;
    for (const PunktOperatora& p : l) ids.push_back(p.IdPunktu);
    return ids;
  }

  tds_standin::TestServer server_;
};

TEST_F(OperatorListTest, NoRowsGiveAnEmptyListAndTheOperatorTravelsAsAParameter) {
  Add(1, "RUCH");
  ListaPunktOperatora lista(Context(), Operator::PACZKOMATY);
  EXPECT_TRUE(lista.Empty());
  const auto calls = ListCalls();
  ASSERT_EQ(calls.size(), 1u);
  // The name is compared in the statement through the parameter, never spliced into its text.
  EXPECT_TRUE(calls[0].statement.ends_with("where WYROZNIK = @kod_operatora")) << calls[0].statement;
  EXPECT_EQ(calls[0].statement.find("PACZKOMATY"), std::string::npos);
  ASSERT_EQ(calls[0].params.size(), 1u);
  EXPECT_EQ(calls[0].params[0].name, "@kod_operatora");
  EXPECT_EQ(calls[0].params[0].declared_type, "varchar(10)");  // its length taken from the value
  EXPECT_EQ(calls[0].params[0].value, "PACZKOMATY");
  EXPECT_TRUE(host::scripted::Events().empty());
}

TEST_F(OperatorListTest, ReadsEveryColumnByNameWithTheQueriesConstants) {
  Add(12, "RUCH");
  server_.add_kontrahent({.id_kontrahenta = 13, .wyroznik = "RUCH"});  // NULL NIP and the rest NULL
  ListaPunktOperatora lista(Context(), Operator::RUCH);
  ASSERT_EQ(lista.Count(), 2u);
  const PunktOperatora& p = lista[0];
  EXPECT_EQ(p.IdPunktu, 12);
  EXPECT_EQ(p.Kod, "1234");
  EXPECT_EQ(p.Typ, "1");
  EXPECT_EQ(p.KodPocztowy, "00-001");
  EXPECT_EQ(p.Wojewodztwo, "mazowieckie");
  EXPECT_EQ(p.Ulica, "Świętokrzyska 3");
  EXPECT_EQ(p.NrBudynku, "2");
  EXPECT_EQ(p.Miejscowosc, "Łódź");
  EXPECT_EQ(p.DostepnePobranie, "1");
  EXPECT_EQ(p.Status, "");
  EXPECT_EQ(p.OpisLokalizacji1, "Przy kasie");
  EXPECT_EQ(p.OpisLokalizacji2, "");
  EXPECT_EQ(p.GodzinyOtwarcia, "");
  EXPECT_EQ(p.PlatnoscOpis, "");
  EXPECT_EQ(p.TypyPlatnosci, 2);
  EXPECT_EQ(p.KodOperatora, "RUCH");
  // NULL texts are "" rather than a failure.
  const PunktOperatora& q = lista[1];
  EXPECT_EQ(q.IdPunktu, 13);
  EXPECT_EQ(q.Kod, "");
  EXPECT_EQ(q.KodPocztowy, "");
  EXPECT_EQ(q.OpisLokalizacji1, "");
}

TEST_F(OperatorListTest, OnlyTheNamedOperatorsRows) {
  Add(1, "RUCH");
  Add(2, "APACZKA");
  Add(3, "ruch ");  // SQL Server's comparison ignores case and trailing blanks
  Add(4, "PACZKOMATY");
  server_.add_kontrahent({.id_kontrahenta = 5});  // no operator: never listed
  Add(6, "RUCHY");
  EXPECT_EQ(Ids(ListaPunktOperatora(Context(), Operator::RUCH)), (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(Ids(ListaPunktOperatora(Context(), Operator::APACZKA)), (std::vector<std::int32_t>{2}));
  EXPECT_EQ(Ids(ListaPunktOperatora(Context(), Operator::PACZKOMATY)), (std::vector<std::int32_t>{4}));
  // A value without a member is sent as its number and matches no operator.
  EXPECT_TRUE(ListaPunktOperatora(Context(), static_cast<Operator>(7)).Empty());
  EXPECT_EQ(ListCalls().back().params.at(0).value, "7");
}

TEST_F(OperatorListTest, ASecondFillAppendsTheArgumentsOperatorAndAnnouncesEachAtTheEnd) {
  Add(1, "RUCH");
  Add(2, "RUCH");
  Add(3, "APACZKA");
  ListaPunktOperatora lista(Context(), Operator::RUCH);
  std::vector<std::pair<ListChangeKind, std::size_t>> told;
  lista.Subscribe([&](const ListChange<PunktOperatora>& c) {
    told.push_back({c.kind, c.newIndex});
    EXPECT_EQ(c.newItem, &lista[c.newIndex]);
  });
  lista.PobierzListePuntkow(Operator::RUCH);
  lista.PobierzListePuntkow(Operator::APACZKA);
  EXPECT_EQ(Ids(lista), (std::vector<std::int32_t>{1, 2, 1, 2, 3}));
  using P = std::pair<ListChangeKind, std::size_t>;
  EXPECT_EQ(told,
            (std::vector<P>{{ListChangeKind::Add, 2}, {ListChangeKind::Add, 3}, {ListChangeKind::Add, 4}}));
  // Each fill asks for its argument's operator, not the list's own.
  const auto calls = ListCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].params.at(0).value, "RUCH");
  EXPECT_EQ(calls[2].params.at(0).value, "APACZKA");
}

// Failures end the read with a plain std::runtime_error carrying only the message; the points
// read before the failure stay.
TEST_F(OperatorListTest, ANullIdEndsTheReadAndKeepsThePointsBeforeIt) {
  Add(1, "APACZKA");
  ListaPunktOperatora lista(Context(), Operator::APACZKA);
  Add(10, "RUCH");
  Add(std::nullopt, "RUCH");
  Add(12, "RUCH");
  try {
    lista.PobierzListePuntkow(Operator::RUCH);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(typeid(e), typeid(std::runtime_error));
    EXPECT_STREQ(e.what(), "Kolumna ID_PACZKOMATU nie ma wartości (NULL).");
  }
  EXPECT_EQ(Ids(lista), (std::vector<std::int32_t>{1, 10}));
  // The connection of the failed read was given back: the next read runs.
  lista.PobierzListePuntkow(Operator::APACZKA);
  EXPECT_EQ(Ids(lista), (std::vector<std::int32_t>{1, 10, 1}));
  // From the constructor the same failure means no list.
  EXPECT_THROW(ListaPunktOperatora(Context(), Operator::RUCH), std::runtime_error);
  EXPECT_TRUE(host::scripted::Events().empty());
}

TEST_F(OperatorListTest, ServerAndConnectionFailuresArePlainErrorsWithTheirText) {
  Add(1, "RUCH");
  ListaPunktOperatora lista(Context(), Operator::RUCH);
  server_.fail("KONTRAHENT", 50000, "Brak uprawnień do tabeli KONTRAHENT");
  try {
    lista.PobierzListePuntkow(Operator::RUCH);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(typeid(e), typeid(std::runtime_error));
    EXPECT_STREQ(e.what(), "Brak uprawnień do tabeli KONTRAHENT");
  }
  EXPECT_EQ(lista.Count(), 1u);

  host::AppContext unreachable(
      "Data Source=127.0.0.1,1;Initial Catalog=Paczki;User ID=paczki;Password=Test-haslo-1;Connect Timeout=5",
      7);
  try {
    ListaPunktOperatora nieosiagalna(unreachable, Operator::RUCH);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(typeid(e), typeid(std::runtime_error));
    EXPECT_NE(std::string(e.what()), "");
    EXPECT_EQ(std::string(e.what()).find("Test-haslo-1"), std::string::npos);
  }
  EXPECT_TRUE(host::scripted::Events().empty());
}

// A read keeps the points and little else: neither a second copy of the rows nor a buffer per cell.
TEST_F(OperatorListTest, AReadHoldsLittleMoreThanThePointsItKeeps) {
  constexpr int kRows = 20000;
  server_.exec_sql(
      "INSERT INTO KONTRAHENT (ID_KONTRAHENTA, NIP, KOD_POCZTOWY, WOJEWODZTWO, ULICA_LOKAL, MIEJSCOWOSC, "
      "UWAGI, WYROZNIK) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
      "SELECT i, printf('%010d', i), '00-001', 'mazowieckie', 'Aleja Jana Pawła II ' || i, 'Warszawa', "
      "'Paczkomat przy wejściu do sklepu', 'RUCH' FROM n",
      {std::int64_t{kRows}});
  g_liveBytes = g_peakBytes = 0;
  g_countHeap = true;
  std::optional<ListaPunktOperatora> lista;
  lista.emplace(Context(), Operator::RUCH);
  g_countHeap = false;
  ASSERT_EQ(lista->Count(), std::size_t{kRows});
  // What the finished list holds (its items' storage and their longer texts) and, at the peak, the
  // items' storage once more while it grows.
  const std::ptrdiff_t kept = g_liveBytes;
  EXPECT_LT(g_peakBytes, 2 * kept) << "peak " << g_peakBytes << " bytes for " << kept << " kept";
}

TEST(PunktOperatora, TestMsgShowsAPlainBoxAndChangesNothing) {
  host::scripted::Reset();
  PunktOperatora p(5);
  EXPECT_EQ(p.Kod, "");
  EXPECT_EQ(p.TypyPlatnosci, 0);
  p.TestMsg();
  const auto events = host::scripted::Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, host::scripted::EventKind::MessageBox);
  EXPECT_EQ(events[0].text, "test");
  EXPECT_EQ(events[0].caption, "");
  EXPECT_EQ(events[0].number, 0);  // no icon
  EXPECT_EQ(p.IdPunktu, 5);
}

TEST(OperatorzyPrzesylek, TextFormIsTheMembersNameOrTheNumber) {
  static_assert(static_cast<std::int32_t>(Operator::PACZKOMATY) == 0);
  static_assert(static_cast<std::int32_t>(Operator::APACZKA) == 1);
  static_assert(static_cast<std::int32_t>(Operator::RUCH) == 2);
  EXPECT_EQ(ToString(Operator::PACZKOMATY), "PACZKOMATY");
  EXPECT_EQ(ToString(Operator::APACZKA), "APACZKA");
  EXPECT_EQ(ToString(Operator::RUCH), "RUCH");
  EXPECT_EQ(ToString(static_cast<Operator>(3)), "3");
  EXPECT_EQ(ToString(static_cast<Operator>(-1)), "-1");
}

}  // namespace
}  // namespace paczki::points
