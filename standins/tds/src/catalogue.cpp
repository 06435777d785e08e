// The statements and procedures the server knows, each mapped to SQLite over schema.sql.
#include <algorithm>
#include <cctype>

#include "internal.h"

namespace tds_standin {

namespace {

// Matches a received call against two fixed tables, one of procedures and one of statement texts,
// and hands back the entry whose handler runs its own SQLite query in place of the received text.
// Handlers take their arguments in the order the entry declares its parameters and append result
// sets to the caller's vector; a procedure also writes output values, a statement also returns a
// row count. parse_param_defs turns a declaration list into the ParamDef form the tables use. Both
// tables are built on first use and then kept, so pointers into them stay valid.
const TypeDecl t_int{Sql::Int, 0};
const TypeDecl t_bit{Sql::Bit, 0};
TypeDecl vc(int n) {
  return {Sql::VarChar, n};
}

ParamDef in(const char* name, TypeDecl t) {
  return {name, t, false};
}
ParamDef out(const char* name, TypeDecl t) {
  return {name, t, true};
}

// One SQLite query into a result set with the given columns.
ResultSet query(sqlite3* db, const std::string& sql, const std::vector<Value>& binds,
                std::vector<Column> cols, std::size_t max_rows = SIZE_MAX) {
  // The column names and types a client sees come from `cols`, not from SQLite. Cells are read by
  // position, so the select list must bring the same columns in the same order.
  ResultSet rs{std::move(cols), {}};
  Stmt st(db, sql);
  for (std::size_t i = 0; i < binds.size(); ++i) st.bind(static_cast<int>(i + 1), binds[i]);
  // The limit is tested before the step, so with max_rows 1 the second row is not even fetched.
  while (rs.rows.size() < max_rows && st.step()) {
    std::vector<Value> row;
    for (std::size_t c = 0; c < rs.columns.size(); ++c) row.push_back(st.column(static_cast<int>(c)));
    rs.rows.push_back(std::move(row));
  }
  return rs;
}

// The first column of the first row. No row and a stored NULL both come back as NULL; a caller
// that must tell them apart has to step the statement itself.
Value scalar(sqlite3* db, const std::string& sql, const std::vector<Value>& binds) {
  Stmt st(db, sql);
  for (std::size_t i = 0; i < binds.size(); ++i) st.bind(static_cast<int>(i + 1), binds[i]);
  return st.step() ? st.column(0) : Value::null();
}

// Runs one INSERT, UPDATE or DELETE and returns the rows it touched. sqlite3_changes reports the
// latest such statement on the connection, so any other kind of SQL here would return an older
// count.
std::int64_t change(sqlite3* db, const std::string& sql, const std::vector<Value>& binds) {
  Stmt st(db, sql);
  for (std::size_t i = 0; i < binds.size(); ++i) st.bind(static_cast<int>(i + 1), binds[i]);
  st.step();
  return sqlite3_changes(db);
}

// A procedure's statements are atomic on their own and join the connection's transaction when
// there is one.
template <class F>
void atomically(sqlite3* db, F&& f) {
  // A savepoint works both ways: inside an open transaction it nests, and outside one it starts a
  // transaction that the final RELEASE commits. A plain BEGIN would fail when the connection
  // already has a transaction.
  sql_exec(db, "SAVEPOINT proc");
  try {
    f();
  } catch (...) {
    // ROLLBACK TO undoes the work but leaves the savepoint open, hence the RELEASE after it. The
    // result is ignored so that the caller gets the first error, not one from the cleanup.
    sqlite3_exec(db, "ROLLBACK TO proc; RELEASE proc", nullptr, nullptr, nullptr);
    throw;
  }
  sql_exec(db, "RELEASE proc");
}

// Serves as both the target list and the select list of one INSERT ... SELECT, so the two cannot
// get out of step; each name must exist in AUK_PACZKOMATY and in AUK_PUNKTY_OPERATORA.
const char* kPointColumns =
    "KOD_PUNKTU, TYP, KOD_POCZTOWY, WOJEWODZTWO, ULICA, NR_BUDYNKU, MIEJSCOWOSC, DOSTEPNE_POBRANIE, STATUS, "
    "OPIS_LOKALIZACJI, OPIS_LOKALIZACJI2, GODZINY_OTWARCIA, PLATNOSC_OPIS, TYPY_PLATNOSCI, KOD_OPERATORA";

// The operator point list over KONTRAHENT: the host's text, and the same restricted to one operator.
const std::string& point_list_query() {
  // This text is only compared with what arrives and is not given to SQLite; point_list holds the
  // SQL that runs. The string is static because the statement table keeps its c_str().
  static const std::string q =
      "select id_kontrahenta as id_paczkomatu, NIP as kod, 1 as typ,'' status, KOD_POCZTOWY, WOJEWODZTWO, "
      "ULICA_LOKAL as ulica, 2 as nr_budynku, MIEJSCOWOSC,1,1,UWAGI as OPIS_LOKALIZACJI, '' as "
      "opis_lokalizacji2, '' as godziny_otwarcia, '' as PLATNOSC_OPIS, 2 as typy_platnosci, WYROZNIK as "
      "kod_operatora, 1 as dostepne_pobranie from KONTRAHENT with (nolock)";
  return q;
}
const std::string& point_list_of_operator() {
  static const std::string q = point_list_query() + " where WYROZNIK = @kod_operatora";
  return q;
}

// All rows, or those of one operator compared as SQL Server does under Polish_CI_AS (for ASCII
// letters): case and trailing blanks do not count, NULL matches nothing.
std::int64_t point_list(sqlite3* db, const Value* kod_operatora, std::vector<ResultSet>& r) {
  // The literals repeat those of the host's text, and their order must follow both that text and
  // the column list below.
  std::string sql =
      "SELECT ID_KONTRAHENTA, NIP, 1, '', KOD_POCZTOWY, WOJEWODZTWO, ULICA_LOKAL, 2, MIEJSCOWOSC, "
      "1, 1, UWAGI, '', '', '', 2, WYROZNIK, 1 FROM KONTRAHENT";
  std::vector<Value> binds;
  // A null pointer means no filter, while a pointer to a NULL value still adds the filter and so
  // finds nothing.
  if (kod_operatora) {
    // Both sides are trimmed of blanks on the right, then compared without ASCII case: 'abc  '
    // finds a row holding 'ABC', but ' abc' does not.
    sql += " WHERE rtrim(WYROZNIK, ' ') = rtrim(?, ' ') COLLATE NOCASE";
    binds.push_back(*kod_operatora);
  }
  // Without this SQLite may return the rows in any order; by rowid they come in the order they
  // were added.
  sql += " ORDER BY rowid";
  r.push_back(query(db, sql, binds,
                    {{"id_paczkomatu", t_int},
                     {"kod", vc(20)},
                     {"typ", t_int, false},
                     {"status", vc(1), false},
                     {"KOD_POCZTOWY", vc(10)},
                     {"WOJEWODZTWO", vc(50)},
                     {"ulica", vc(100)},
                     {"nr_budynku", t_int, false},
                     {"MIEJSCOWOSC", vc(50)},
                     {"", t_int, false},
                     {"", t_int, false},
                     {"OPIS_LOKALIZACJI", vc(300)},
                     {"opis_lokalizacji2", vc(1), false},
                     {"godziny_otwarcia", vc(1), false},
                     {"PLATNOSC_OPIS", vc(1), false},
                     {"typy_platnosci", t_int, false},
                     {"kod_operatora", vc(30)},
                     {"dostepne_pobranie", t_int, false}}));
  return static_cast<std::int64_t>(r.back().rows.size());
}

// The code page of each column of a table, as sys.columns and COLLATIONPROPERTY give it: 1250 for
// every text column (each is Polish_CI_AS), NULL for the others; no rows for an unknown table.
std::int64_t column_code_pages(sqlite3* db, const Value& table, std::vector<ResultSet>& r) {
  std::string name = table.as_text().value_or("");
  for (std::string_view prefix : {"dbo.", "[dbo]."})
    if (lower(name).starts_with(prefix)) name = name.substr(prefix.size());
  // The schema prefix has to go first: [dbo].[T] becomes [T] and then T. Taking the outer brackets
  // off the full name would leave dbo].[T.
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  ResultSet rs{{{"name", {Sql::NVarChar, 128}, false}, {"", t_int}}, {}};
  // The name is bound as a value, not pasted into the SQL, so it needs no check of its characters;
  // an unknown table simply gives no rows.
  Stmt st(db, "SELECT name, type FROM pragma_table_info(?)");
  st.bind(1, Value::text(name));
  while (st.step()) {
    const std::string type = st.column(1).as_text().value_or("");
    const auto t = parse_type(type);
    // A column declared "text" counts as text whatever parse_type makes of that word; for other
    // types the parsed type decides, and one that does not parse gets NULL.
    const bool text = lower(type) == "text" || (t && t->is_text());
    rs.rows.push_back({st.column(0), text ? Value::integer(1250) : Value::null()});
  }
  r.push_back(std::move(rs));
  return static_cast<std::int64_t>(r.back().rows.size());
}

// In a handler `a` holds the arguments and `o` the outputs, both indexed by position in the
// parameter list: @paczka is the fourth parameter, so it is o[3]. Adding or moving a parameter
// means renumbering the handler's indexes.
const std::vector<Procedure>& procedures() {
  static const std::vector<Procedure> all = {
      {"AUK_PobierzEtykiete",
       {in("@id_paczki", t_int), in("@id_firmy", t_int), in("@id_uzytkownika", t_int),
        out("@paczka", {Sql::VarBinary, kMax}), out("@formatEtykiety", vc(10))},
       [](sqlite3* db, const std::vector<Value>& a, std::vector<Value>& o, std::vector<ResultSet>&) {
         Stmt st(db, "SELECT ETYKIETA, FORMAT FROM AUK_ETYKIETA WHERE ID_PACZKI = ?");
         st.bind(1, a[0]);
         // With no row for the parcel both outputs keep the values they came in with.
         if (st.step()) {
           o[3] = st.column(0);
           o[4] = st.column(1);
         }
       }},
      {"AUK_PobierzProtokolOdbioru",
       {in("@kod_operatora", vc(30)), in("@id_obiektu", t_int), in("@id_firmy", t_int),
        in("@id_uzytkownika", t_int), in("@kod_uzycia", t_int), out("@protokol", {Sql::VarBinary, kMax})},
       [](sqlite3* db, const std::vector<Value>& a, std::vector<Value>& o, std::vector<ResultSet>&) {
         // The binds follow the question marks, not the parameter list: the user is a[3] and the
         // object a[1]. A missing protocol sets the output to NULL.
         o[5] = scalar(db, "SELECT PROTOKOL FROM AUK_PROTOKOL WHERE ID_UZYTKOWNIKA = ? AND ID_OBIEKTU = ?",
                       {a[3], a[1]});
       }},
      {"KS_ListaPaczekDoPobraniaEtykiety",
       {in("@id_uzytkownika", t_int), in("@id_obiektu", t_int)},
       [](sqlite3* db, const std::vector<Value>& a, std::vector<Value>&, std::vector<ResultSet>& r) {
         // The selection table is keyed by ID_SESJI, and the user id is what is matched against
         // it. The join keeps only selected parcels that exist in AUK_PACZKA.
         r.push_back(query(db,
                           "SELECT p.ID_PACZKI, p.KOD_OPERATORA, p.KONTRAHENT, p.NR_PACZKI, p.ID_WYSLANE, "
                           "p.DATA_NADANIA FROM AUK_PACZKA p JOIN ZAZNACZONE z ON z.ID = p.ID_PACZKI "
                           "AND z.ID_SESJI = ? ORDER BY p.ID_PACZKI",
                           {a[0]},
                           // As bigint: the library reads the id as text and converts it to the
                           // label procedure's int itself, so an id beyond int32 must reach it.
                           {{"ID_PACZKI", {Sql::BigInt, 0}, false},
                            {"KOD_OPERATORA", vc(30)},
                            {"KONTRAHENT", vc(100)},
                            {"NR_PACZKI", vc(50)},
                            {"ID_WYSLANE", t_int},
                            {"DATA_NADANIA", vc(30)}}));
       }},
      {"RM_ZapiszParamKonf",
       {in("@typ", {Sql::Char, 1}), in("@idobiektu", t_int), in("@kod", vc(20)), in("@wartosc", vc(200)),
        in("@id_firmy", t_int)},
       [](sqlite3* db, const std::vector<Value>& a, std::vector<Value>&, std::vector<ResultSet>&) {
         // Writing the same type, object, code and company again replaces the value instead of
         // adding a row. SQLite accepts the ON CONFLICT clause only if the schema has a unique
         // index or key over exactly these four columns.
         change(db,
                "INSERT INTO PARAM_KONF (TYP, ID_OBIEKTU, KOD, WARTOSC, ID_FIRMY) VALUES (?, ?, ?, ?, ?) "
                "ON CONFLICT (TYP, ID_OBIEKTU, KOD, ID_FIRMY) DO UPDATE SET WARTOSC = excluded.WARTOSC",
                {a[0], a[1], a[2], a[3], a[4]});
       }},
      {"AUK_SynchronizujListePaczkomatow",
       {in("@id_firmy", t_int), in("@kod_operatora", vc(30))},
       [](sqlite3* db, const std::vector<Value>& a, std::vector<Value>&, std::vector<ResultSet>&) {
         // The old list is deleted before the new one is copied in, so both steps share one
         // savepoint: if the copy fails, the old list comes back. An operator with no source
         // points ends with an empty list.
         atomically(db, [&] {
           change(db, "DELETE FROM AUK_PACZKOMATY WHERE KOD_OPERATORA = ?", {a[1]});
           change(db,
                  std::string("INSERT INTO AUK_PACZKOMATY (") + kPointColumns + ") SELECT " + kPointColumns +
                      " FROM AUK_PUNKTY_OPERATORA WHERE KOD_OPERATORA = ? ORDER BY rowid",
                  {a[1]});
         });
       }},
      {"AUK_aPaczka_points",
       {in("@id_firmy", t_int), in("@kod_operatora", vc(30)), out("@punkty", vc(kMax))},
       [](sqlite3* db, const std::vector<Value>& a, std::vector<Value>& o, std::vector<ResultSet>&) {
         o[2] = scalar(db, "SELECT PUNKTY FROM AUK_APACZKA_PUNKTY WHERE KOD_OPERATORA = ?", {a[1]});
       }},
  };
  return all;
}

// Handlers that pass `a` straight on rely on the question marks standing in the same order as the
// declared parameters. The number returned is the rows in the result set or, for the delete, the
// rows removed.
const std::vector<Statement>& statements() {
  static const std::vector<Statement> all = {
      {"select count(*) from AUK_PACZKA p with (nolock) inner join ZAZNACZONE z on z.ID = p.ID_PACZKI and "
       "z.ID_SESJI = @id_uzytkownika",
       {in("@id_uzytkownika", t_int)},
       false,
       [](sqlite3* db, const std::vector<Value>& a, std::vector<ResultSet>& r) -> std::int64_t {
         r.push_back(query(db,
                           "SELECT count(*) FROM AUK_PACZKA p JOIN ZAZNACZONE z ON z.ID = p.ID_PACZKI AND "
                           "z.ID_SESJI = ?",
                           a, {{"", t_int}}));
         return 1;
       },
       "ZAZNACZONE"},
      {"select dbo.KS_PodajWartoscParamPaczek(@id_firmy, @kod_parametru)",
       {in("@id_firmy", t_int), in("@kod_parametru", vc(30))},
       false,
       [](sqlite3* db, const std::vector<Value>& a, std::vector<ResultSet>& r) -> std::int64_t {
         // Selecting a scalar function yields one row even when nothing is found, so the row is
         // built by hand around scalar(); query() would return no rows for an unknown parameter.
         ResultSet rs{{{"", vc(255)}},
                      {{scalar(db, "SELECT WARTOSC FROM PARAM_PACZEK WHERE ID_FIRMY = ? AND KOD = ?", a)}}};
         r.push_back(std::move(rs));
         return 1;
       },
       "KS_PodajWartoscParamPaczek"},
      {"select ISNULL(tryb_testowy,0) from auk_paczka_operatorzy with (nolock) where kod_operatora = 'SHIPX'",
       {},
       false,
       [](sqlite3* db, const std::vector<Value>&, std::vector<ResultSet>& r) -> std::int64_t {
         // A NULL flag reads as 0, but a missing operator row gives an empty result and a count of
         // 0, as the host's select over the table would.
         r.push_back(query(
             db, "SELECT ifnull(tryb_testowy, 0) FROM auk_paczka_operatorzy WHERE kod_operatora = 'SHIPX'",
             {}, {{"", t_bit, false}}));
         return static_cast<std::int64_t>(r.back().rows.size());
       },
       "auk_paczka_operatorzy"},
      {"select isnull(dbo.AP_Func_PobierzParamKonf('u',@id_uzytkownika, @kod_parametru ,@id_firmy),'')",
       {in("@id_uzytkownika", t_int), in("@kod_parametru", vc(20)), in("@id_firmy", t_int)},
       false,
       [](sqlite3* db, const std::vector<Value>& a, std::vector<ResultSet>& r) -> std::int64_t {
         Value v = scalar(
             db,
             "SELECT WARTOSC FROM PARAM_KONF WHERE TYP = 'u' AND ID_OBIEKTU = ? AND KOD = ? AND ID_FIRMY = ?",
             a);
         // Stands for the isnull(..., '') in the text, covering both a missing setting and a
         // stored NULL. The column is declared not nullable, so NULL must not get past this line.
         if (v.is_null()) v = Value::text("");
         r.push_back(ResultSet{{{"", vc(200), false}}, {{v}}});
         return 1;
       },
       "AP_Func_PobierzParamKonf"},
      {"select top 1 DRUKARKA from INTER_RAPORT_UZYTKOWNIK with(nolock) where ID_UZYTKOWNIKA = "
       "@id_uzytkownika and "
       "ID_RAPORTU = @id_raportu",
       {in("@id_uzytkownika", t_int), in("@id_raportu", t_int)},
       false,
       [](sqlite3* db, const std::vector<Value>& a, std::vector<ResultSet>& r) -> std::int64_t {
         // The limit of 1 plays the part of "top 1". No printer row means an empty result, while a
         // row with a NULL printer comes back as one NULL.
         r.push_back(query(
             db, "SELECT DRUKARKA FROM INTER_RAPORT_UZYTKOWNIK WHERE ID_UZYTKOWNIKA = ? AND ID_RAPORTU = ?",
             a, {{"DRUKARKA", vc(255)}}, 1));
         return static_cast<std::int64_t>(r.back().rows.size());
       },
       "INTER_RAPORT_UZYTKOWNIK"},
      {"select count(*) from auk_paczkomaty with (nolock) where kod_operatora = @kod_operatora",
       {in("@kod_operatora", vc(30))},
       false,
       [](sqlite3* db, const std::vector<Value>& a, std::vector<ResultSet>& r) -> std::int64_t {
         r.push_back(
             query(db, "SELECT count(*) FROM AUK_PACZKOMATY WHERE KOD_OPERATORA = ?", a, {{"", t_int}}));
         return 1;
       },
       "select count(*) from auk_paczkomaty"},
      {"delete from auk_paczkomaty where kod_operatora = @kod_operatora",
       {in("@kod_operatora", vc(30))},
       false,
       [](sqlite3* db, const std::vector<Value>& a, std::vector<ResultSet>&) -> std::int64_t {
         return change(db, "DELETE FROM AUK_PACZKOMATY WHERE KOD_OPERATORA = ?", a);
       },
       "delete from auk_paczkomaty"},
      {"select name, convert(int, collationproperty(collation_name, 'CodePage')) from sys.columns where "
       "object_id = object_id(@tabela)",
       {in("@tabela", vc(256))},
       false,
       [](sqlite3* db, const std::vector<Value>& a, std::vector<ResultSet>& r) -> std::int64_t {
         return column_code_pages(db, a[0], r);
       },
       "sys.columns"},
      {point_list_query().c_str(),
       // The operator's name travels as a parameter of the caller's chosen length that the text
       // never uses; size 0 in the definition stands for "any varchar".
       {in("@kod_operatora", vc(0))},
       true,
       [](sqlite3* db, const std::vector<Value>&, std::vector<ResultSet>& r) -> std::int64_t {
         return point_list(db, nullptr, r);
       },
       "KONTRAHENT"},
      {point_list_of_operator().c_str(),
       {in("@kod_operatora", vc(0))},
       false,
       [](sqlite3* db, const std::vector<Value>& a, std::vector<ResultSet>& r) -> std::int64_t {
         // The address is never null, so a NULL operator code gives an empty list rather than the
         // full one.
         return point_list(db, &a[0], r);
       },
       "KONTRAHENT"},
  };
  return all;
}

}  // namespace

// Finds a procedure whatever its case, with or without the dbo prefix and brackets:
// "[dbo].[AUK_aPaczka_points]" and "auk_apaczka_points" give the same entry. Returns nullptr for
// an unknown name.
const Procedure* find_procedure(std::string_view name) {
  std::string n = lower(name);
  for (std::string_view prefix : {"dbo.", "[dbo]."}) {
    if (n.starts_with(prefix)) n = n.substr(prefix.size());
  }
  if (n.size() > 2 && n.front() == '[' && n.back() == ']') n = n.substr(1, n.size() - 2);
  for (const auto& p : procedures()) {
    if (lower(p.name) == n) return &p;
  }
  return nullptr;
}

namespace {
// The cast matters for UTF-8 bytes above 127: where char is signed they are negative, and
// std::isalnum is undefined for those.
bool name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Rewrites named parameters as @P1, @P2 and so on by first appearance, and collects the names in
// that order. "f(@id_firmy, @kod_parametru)" becomes "f(@P1, @P2)"; a name used twice keeps its
// first number.
std::string numbered(const std::string& text, std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '@') {
      out += text[i++];
      continue;
    }
    std::size_t j = i + 1;
    while (j < text.size() && name_char(text[j])) ++j;
    std::string name = text.substr(i, j - i);
    auto it = std::find(names.begin(), names.end(), name);
    // insert may move the vector's storage, so the iterator is taken from its result; the position
    // computed below depends on it.
    if (it == names.end()) it = names.insert(names.end(), name);
    out += "@P" + std::to_string(it - names.begin() + 1);
    i = j;
  }
  return out;
}
}  // namespace

// Expects text already folded by fold_space and compares it whole. The first pass tries the texts
// with their own parameter names and leaves `positional` empty; the second tries the @P1 form and
// fills it, so that element 0 names @P1. Returns nullptr when neither matches.
const Statement* find_statement(const std::string& folded, std::vector<std::string>& positional) {
  positional.clear();
  for (const auto& s : statements()) {
    if (fold_space(s.text) == folded) return &s;
  }
  for (const auto& s : statements()) {
    std::vector<std::string> names;
    // A text without parameters is the same in both forms and was already tried in the first pass,
    // so a match here always brings names with it.
    if (numbered(fold_space(s.text), names) == folded && !names.empty()) {
      positional = names;
      return &s;
    }
  }
  return nullptr;
}

// Splits a list such as "@a int, @b varchar(30) output" into definitions, throwing SqlError at the
// first bad one. An empty list is valid and gives no definitions.
std::vector<ParamDef> parse_param_defs(std::string_view defs) {
  std::vector<ParamDef> out;
  std::string all = fold_space(defs);
  if (all.empty()) return out;
  // Commas inside a type's parentheses ("decimal(10,2)") do not end a definition.
  std::vector<std::string> parts;
  std::string cur;
  int depth = 0;
  for (char c : all) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      parts.push_back(fold_space(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last definition has no comma after it and is added here. After a trailing comma this part
  // is empty, and the check below rejects it.
  parts.push_back(fold_space(cur));
  for (const auto& p : parts) {
    auto sp = p.find(' ');
    if (p.empty() || p[0] != '@' || sp == std::string::npos)
      throw SqlError(102, "Incorrect syntax near '" + (p.empty() ? std::string(",") : p) + "'.", 15);
    ParamDef d;
    d.name = p.substr(0, sp);
    std::string rest = p.substr(sp + 1);
    std::string l = lower(rest);
    // The leading blank makes the suffix a separate word: "varchar(30) output" is cut to
    // "varchar(30)", whereas "@a output" leaves just "output", which is then tried as a type name.
    // The test uses the lowered copy, the cut the original.
    for (std::string_view suffix : {" output", " out"}) {
      if (l.size() > suffix.size() && l.ends_with(suffix)) {
        d.output = true;
        rest = fold_space(rest.substr(0, rest.size() - suffix.size()));
        break;
      }
    }
    auto t = parse_type(rest);
    if (!t)
      throw SqlError(2715,
                     "Column, parameter, or variable " + d.name + ": Cannot find data type " + rest + ".");
    d.type = *t;
    out.push_back(d);
  }
  return out;
}

}  // namespace tds_standin
