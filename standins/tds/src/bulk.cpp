// Bulk loads: the column query and the "insert bulk" statement that prepare one, then the rows of
// the bulk-load message, inserted while the message is still arriving.
#include <algorithm>
#include <cctype>

#include "session.h"

namespace tds_standin {

namespace {

std::string bare_table(std::string name) {
  std::string l = lower(name);
  for (std::string_view prefix : {"dbo.", "[dbo]."}) {
    if (l.starts_with(prefix)) {
      name = name.substr(prefix.size());
      l = l.substr(prefix.size());
    }
  }
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  return name;
}

struct TableColumn {
  std::string name;
  TypeDecl type;
  bool nullable = true;
  bool identity = false;
  Value default_value;
  bool has_default = false;
};

std::vector<TableColumn> table_columns(sqlite3* db, const std::string& table) {
  std::vector<TableColumn> cols;
  std::string name = bare_table(table);
  // The name goes into statement texts later, so it must be a plain identifier of an existing table.
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
      }))
    throw SqlError(208, "Invalid object name '" + table + "'.");
  Stmt st(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)");
  st.bind(1, Value::text(name));
  int pks = 0;
  while (st.step()) {
    TableColumn c;
    c.name = *st.column(0).as_text();
    std::string type = *st.column(1).as_text();
    c.type = parse_type(type).value_or(TypeDecl{Sql::VarChar, kMax});
    if (lower(type) == "text") c.type = {Sql::VarChar, kMax};
    c.nullable = st.column(2).int_value == 0;
    c.identity = st.column(4).int_value > 0 && lower(type) == "integer";
    pks += st.column(4).int_value > 0 ? 1 : 0;
    Value d = st.column(3);
    if (!d.is_null()) {
      c.has_default = true;
      c.default_value = [&] {
        Stmt ev(db, "SELECT " + *d.as_text());
        return ev.step() ? ev.column(0) : Value::null();
      }();
    }
    cols.push_back(std::move(c));
  }
  if (pks > 1) {
    for (auto& c : cols) c.identity = false;
  }
  if (cols.empty()) throw SqlError(208, "Invalid object name '" + table + "'.");
  return cols;
}

// "insert bulk T (a type, [b] type, ...) with (...)": the table and the columns, in the order the
// rows will bring them.
PendingBulk parse_insert_bulk(const std::string& folded) {
  std::string rest = folded.substr(12);
  auto paren = rest.find('(');
  PendingBulk b;
  b.table = bare_table(fold_space(rest.substr(0, paren)));
  if (paren == std::string::npos) return b;
  auto close = rest.rfind(')');
  std::string list =
      rest.substr(paren + 1, close == std::string::npos ? std::string::npos : close - paren - 1);
  // "with (...)" options follow the list; the list ends at the parenthesis that closes it.
  int depth = 0;
  std::string cur;
  std::vector<std::string> items;
  for (std::size_t i = 0; i < list.size(); ++i) {
    char c = list[i];
    if (c == '(') ++depth;
    if (c == ')') {
      if (depth == 0) break;
      --depth;
    }
    if (c == ',' && depth == 0) {
      items.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  items.push_back(cur);
  for (auto item : items) {
    item = fold_space(item);
    std::string name;
    if (!item.empty() && item[0] == '[') {
      name = item.substr(1, item.find(']') - 1);
    } else {
      name = item.substr(0, item.find(' '));
    }
    if (!name.empty()) b.columns.push_back(name);
  }
  return b;
}

// A column of the load as its COLMETADATA describes it.
struct BulkColumn {
  WireType type;
  std::string name;
};

// Where the load's columns go: column k fills cell target[k] (from 1) of a row, the table's column
// dest[k]; an identity column takes no value from the load (target -1).
struct BulkTarget {
  std::vector<int> target;
  std::vector<const TableColumn*> dest;
  std::string insert_cols;
  std::string marks;
  std::size_t width = 0;
};

// Columns of the load map by name onto the table.
BulkTarget map_columns(const PendingBulk& b, const std::vector<BulkColumn>& load,
                       const std::vector<TableColumn>& cols, ReceivedCall& call) {
  BulkTarget to;
  to.target.assign(load.size(), -1);
  to.dest.assign(load.size(), nullptr);
  for (std::size_t k = 0; k < load.size(); ++k) {
    std::string cname = k < b.columns.size() ? b.columns[k] : load[k].name;
    auto it = std::find_if(cols.begin(), cols.end(),
                           [&](const TableColumn& c) { return same_name(c.name, cname); });
    if (it == cols.end()) throw SqlError(207, "Invalid column name '" + cname + "'.");
    call.params.push_back({it->name, load[k].type.decl().text(), false, std::nullopt});
    if (it->identity) continue;
    to.dest[k] = &*it;
    to.target[k] = static_cast<int>(++to.width);
    to.insert_cols += (to.insert_cols.empty() ? "" : ", ") + std::string("\"") + it->name + "\"";
    to.marks += to.marks.empty() ? "?" : ", ?";
  }
  return to;
}

struct Cell {
  bool text = false;
  std::string content;  // UTF-8, when text
  Value value;          // otherwise
};

// One value of a row, into its cell; nullptr for a column that takes no value. A NULL takes the
// column's default where it has one.
void read_cell(Reader& r, const WireType& t, const TableColumn* dest, std::size_t k, Cell* cell) {
  if (!t.plp && (t.id == 0xA7 || t.id == 0xAF)) {
    std::size_t len = r.u16();
    if (len == 0xFFFF) {
      if (cell) {
        cell->text = false;
        cell->value = dest->has_default ? dest->default_value : Value::null();
      }
      return;
    }
    auto p = r.take(len);
    if (!cell) return;
    const TypeDecl& ct = dest->type;
    if (ct.size != kMax && ct.is_text() && len > static_cast<std::size_t>(ct.size))
      throw SqlError(4815, "Received an invalid column length from the bcp client for colid " +
                               std::to_string(k + 1) + ".");
    cell->text = true;
    std::string_view raw(reinterpret_cast<const char*>(p), len);
    if (std::all_of(p, p + len, [](std::uint8_t c) { return c < 0x80; })) {
      cell->content.assign(raw);
    } else {
      cell->content = cp1250_to_utf8(raw);
    }
    return;
  }
  Value v = read_value(r, t, true);
  if (!cell) return;
  if (v.is_null() && dest->has_default) v = dest->default_value;
  cell->text = false;
  cell->value = std::move(v);
}

// Rows go into the table sixteen at a time: one statement per row costs SQLite about as much as the
// row.
class RowInserter {
 public:
  static constexpr std::size_t kBatch = 16;
  RowInserter(sqlite3* db, const std::string& table, const BulkTarget& to)
      : width_(to.width),
        one_(db, insert(table, to) + "(" + to.marks + ")"),
        many_(db, insert(table, to) + rows(to.marks)),
        cells_(kBatch * width_) {}

  // The cells of the next row.
  Cell* next_row() { return cells_.data() + held_ * width_; }
  // The row's cells are filled.
  void row_done() {
    if (++held_ == kBatch) {
      bind_rows(many_, 0, kBatch);
      held_ = 0;
    }
  }
  void flush() {
    for (std::size_t r = 0; r < held_; ++r) bind_rows(one_, r, 1);
    held_ = 0;
  }

 private:
  static std::string insert(const std::string& table, const BulkTarget& to) {
    return "INSERT INTO \"" + bare_table(table) + "\" (" + to.insert_cols + ") VALUES ";
  }
  static std::string rows(const std::string& marks) {
    std::string many;
    for (std::size_t r = 0; r < kBatch; ++r) many += (r ? ", (" : "(") + marks + ")";
    return many;
  }
  void bind_rows(Stmt& st, std::size_t first, std::size_t count) {
    for (std::size_t r = 0; r < count; ++r) {
      for (std::size_t c = 0; c < width_; ++c) {
        const Cell& cell = cells_[(first + r) * width_ + c];
        int at = static_cast<int>(r * width_ + c + 1);
        if (cell.text) {
          sqlite3_bind_text(st.get(), at, cell.content.data(), static_cast<int>(cell.content.size()),
                            SQLITE_STATIC);
        } else {
          st.bind(at, cell.value);
        }
      }
    }
    st.step();
    sqlite3_reset(st.get());
  }

  std::size_t width_;
  Stmt one_;
  Stmt many_;
  std::vector<Cell> cells_;
  std::size_t held_ = 0;
};

[[noreturn]] void premature_end() {
  throw SqlError(4804, "While reading current row from host, a premature end-of-message was encountered.");
}

}  // namespace

// The bulk-load message as it arrives: the bytes in hand from `pos` on, the next packet read when
// they run out. A value cut by a packet boundary makes its row start again once the next packet is
// in.
struct Session::BulkInput {
  Session& session;
  Bytes& data;
  bool complete;
  std::size_t pos = 0;
  bool drop = false;  // a fault closes the connection once the first packet's rows are in

  Reader reader() const { return Reader(data.data() + pos, data.size() - pos, true); }
  void consumed(const Reader& r) { pos = static_cast<std::size_t>(r.pos() - data.data()); }
  bool at_end() const { return complete && pos == data.size(); }
  void more() {
    if (complete) premature_end();
    if (drop) throw Disconnect{};
    data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(pos));
    pos = 0;
    std::uint8_t type = 0;
    complete = session.read_packet(type, data);
  }
  // The rest of the message, unread: an answer waits for the end of what the client is sending.
  void skip_rest() {
    while (!complete) {
      data.clear();
      pos = 0;
      std::uint8_t type = 0;
      complete = session.read_packet(type, data);
    }
  }

  std::vector<BulkColumn> metadata() {
    for (;;) {
      try {
        Reader r = reader();
        if (r.u8() != 0x81) throw SqlError(4804, "The bulk load carries no column metadata.");
        std::size_t n = r.u16();
        std::vector<BulkColumn> cols;
        for (std::size_t k = 0; k < n; ++k) {
          r.u32();
          r.u16();
          BulkColumn c;
          c.type = read_type_info(r, true);
          c.name = r.bvarchar();
          cols.push_back(std::move(c));
        }
        consumed(r);
        return cols;
      } catch (const NeedMore&) {
        more();
      }
    }
  }

  // Reads the rows up to the message's end (or its DONE token) into `out`; their number.
  std::int64_t rows(const std::vector<BulkColumn>& load, const BulkTarget& to, RowInserter& out) {
    std::int64_t n = 0;
    while (!at_end()) {
      try {
        Reader r = reader();
        std::uint8_t tok = r.u8();
        if (tok == 0xFD || tok == 0xFE || tok == 0xFF) break;
        if (tok != 0xD1) throw SqlError(4804, "Unexpected token in the bulk load.");
        Cell* row = out.next_row();
        for (std::size_t k = 0; k < load.size(); ++k)
          read_cell(r, load[k].type, to.dest[k], k, to.target[k] > 0 ? &row[to.target[k] - 1] : nullptr);
        consumed(r);
      } catch (const NeedMore&) {
        more();
        continue;
      }
      ++n;
      out.row_done();
    }
    out.flush();
    return n;
  }
};

// Bulk copy asks for a table's columns first, then announces the load.
bool Session::run_bulk_statement(const std::string& folded, bool in_proc, Response& r, ReceivedCall& call) {
  const std::string l = lower(folded);
  const std::uint8_t done_token = in_proc ? kDoneInProc : kDone;
  if (l.starts_with("set fmtonly on select * from ") && l.ends_with(" set fmtonly off")) {
    std::string table = folded.substr(29, folded.size() - 29 - 16);
    call.statement = folded;
    auto cols = table_columns(db_, table);
    std::vector<Column> meta;
    for (const auto& c : cols) meta.push_back({c.name, c.type, c.nullable, c.identity});
    r.colmetadata(meta);
    r.done(done_token, kDoneMore | kDoneCount, 0);
    return true;
  }
  if (l.starts_with("insert bulk ")) {
    PendingBulk b = parse_insert_bulk(folded);
    table_columns(db_, b.table);
    before_answer(b.table, folded);
    bulk_ = b;
    r.done(done_token, kDoneMore, 0);
    return true;
  }
  return false;
}

// The rows are inserted while the rest of the message is still arriving.
void Session::bulk_load(Bytes& data, bool complete) {
  Response resp = response();
  ReceivedCall call{"bulk", "", "", "", {}, 0};
  BulkInput in{*this, data, complete};
  bool own_tran = false;
  bool savepoint = false;
  try {
    if (!bulk_) premature_end();
    PendingBulk b = *bulk_;
    bulk_.reset();
    call.statement = b.table;
    auto f = srv_.find_fault(Fault::Drop, b.table, b.table);
    in.drop = f && f->point == DropPoint::MidBulk;
    auto cols = table_columns(db_, b.table);
    const std::vector<BulkColumn> load = in.metadata();
    const BulkTarget to = map_columns(b, load, cols, call);
    // The load joins the connection's transaction, or runs in one of its own.
    if (tran_.empty()) {
      sql_exec(db_, "BEGIN");
      own_tran = true;
    } else {
      sql_exec(db_, "SAVEPOINT bulk");
      savepoint = true;
    }
    RowInserter out(db_, b.table, to);
    const std::int64_t rows = in.rows(load, to, out);
    in.skip_rest();
    // Once every row is in, the load can still fail as a whole (a constraint checked at its end):
    // the answer is the error, nothing of the load stays, the connection and its transaction go on.
    if (auto fault = srv_.find_fault(Fault::FailBulkRows, b.table, b.table))
      throw SqlError(fault->number, fault->text);
    if (own_tran) sql_exec(db_, "COMMIT");
    if (savepoint) sql_exec(db_, "RELEASE bulk");
    call.rows = rows;
    resp.done(kDone, kDoneCount, static_cast<std::uint64_t>(rows));
  } catch (const SqlError& e) {
    if (own_tran) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (savepoint) sqlite3_exec(db_, "ROLLBACK TO bulk; RELEASE bulk", nullptr, nullptr, nullptr);
    in.skip_rest();
    resp.error_token(e);
    resp.done(kDone, 0, 0);
  }
  srv_.record(std::move(call));
  send(resp.writer.out);
}

}  // namespace tds_standin
