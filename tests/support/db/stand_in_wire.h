#pragma once
// The requests the shared database suites make of the TDS stand-in, and their answers, as bytes: the
// Wine suites send them over loopback to the native program that holds the stand-in
// (fixture_server.cpp); the native suites hand them to the stand-in in process. Standard C++ only,
// for both builds.
//
//   request: text method, u32 count, count x value     value: u8 tag (0 NULL, 1 int64, 2 text, 3 bytes),
//   answer:  u8 0, u32 rows, rows x (u32 cells, cells x (u8 present, text))   or   u8 1, text message
//   text:    u32 length, bytes
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tds_standin/server.h"

namespace paczki::db::testing::wire {

using Rows = std::vector<tds_standin::SqlRow>;

struct Request {
  std::string method;  // a member of tds_standin::TestServer ("set_label", "fail", "calls", ...)
  std::vector<tds_standin::SqlArg> args;
};

inline void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void PutText(std::string& out, std::string_view s) {
  PutU32(out, static_cast<std::uint32_t>(s.size()));
  out.append(s);
}

// Reads from a byte source: `read(buffer, n)` fills exactly n bytes or throws.
template <typename Read>
class Reader {
 public:
  explicit Reader(Read read) : read_(std::move(read)) {}
  std::uint8_t U8() {
    char c = 0;
    read_(&c, 1);
    return static_cast<std::uint8_t>(c);
  }
  std::uint32_t U32() {
    unsigned char b[4];
    read_(reinterpret_cast<char*>(b), 4);
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | b[i];
    return v;
  }
  std::string Text() {
    std::string s(U32(), '\0');
    if (!s.empty()) read_(s.data(), s.size());
    return s;
  }

 private:
  Read read_;
};

inline std::string EncodeRequest(const Request& r) {
  std::string out;
  PutText(out, r.method);
  PutU32(out, static_cast<std::uint32_t>(r.args.size()));
  for (const tds_standin::SqlArg& a : r.args) {
    if (std::holds_alternative<std::nullptr_t>(a)) {
      out += '\0';
    } else if (const auto* i = std::get_if<std::int64_t>(&a)) {
      out += '\1';
      PutText(out, std::to_string(*i));
    } else if (const auto* s = std::get_if<std::string>(&a)) {
      out += '\2';
      PutText(out, *s);
    } else {
      const auto& b = std::get<std::vector<std::uint8_t>>(a);
      out += '\3';
      PutText(out, std::string(b.begin(), b.end()));
    }
  }
  return out;
}

template <typename Read>
Request DecodeRequest(Reader<Read>& in) {
  Request r;
  r.method = in.Text();
  for (std::uint32_t n = in.U32(); n > 0; --n) {
    const std::uint8_t tag = in.U8();
    if (tag == 0) {
      r.args.emplace_back(nullptr);
      continue;
    }
    std::string s = in.Text();
    if (tag == 1)
      r.args.emplace_back(std::int64_t{std::stoll(s)});
    else if (tag == 2)
      r.args.emplace_back(std::move(s));
    else
      r.args.emplace_back(std::vector<std::uint8_t>(s.begin(), s.end()));
  }
  return r;
}

inline std::string EncodeAnswer(const Rows& rows) {
  std::string out(1, '\0');
  PutU32(out, static_cast<std::uint32_t>(rows.size()));
  for (const tds_standin::SqlRow& row : rows) {
    PutU32(out, static_cast<std::uint32_t>(row.size()));
    for (const auto& cell : row) {
      out += cell ? '\1' : '\0';
      if (cell) PutText(out, *cell);
    }
  }
  return out;
}

inline std::string EncodeFailure(std::string_view message) {
  std::string out(1, '\1');
  PutText(out, message);
  return out;
}

// The answer's rows; a failure on the far side is thrown here with its message.
template <typename Read>
Rows DecodeAnswer(Reader<Read>& in) {
  if (in.U8() != 0) throw std::runtime_error(in.Text());
  Rows rows(in.U32());
  for (tds_standin::SqlRow& row : rows) {
    row.resize(in.U32());
    for (auto& cell : row)
      if (in.U8()) cell = in.Text();
  }
  return rows;
}

// The received calls as rows: kind, rpc, procedure, statement, rows, then four cells per parameter
// (name, declared type, "1" for an output, value).
inline Rows CallsToRows(const std::vector<tds_standin::ReceivedCall>& calls) {
  Rows rows;
  for (const auto& c : calls) {
    tds_standin::SqlRow row{c.kind, c.rpc, c.procedure, c.statement, std::to_string(c.rows)};
    for (const auto& p : c.params) {
      row.insert(row.end(), {p.name, p.declared_type, p.output ? "1" : "0"});
      row.push_back(p.value);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

inline std::vector<tds_standin::ReceivedCall> RowsToCalls(const Rows& rows) {
  std::vector<tds_standin::ReceivedCall> calls;
  for (const auto& row : rows) {
    tds_standin::ReceivedCall c;
    c.kind = row.at(0).value_or("");
    c.rpc = row.at(1).value_or("");
    c.procedure = row.at(2).value_or("");
    c.statement = row.at(3).value_or("");
    c.rows = std::stoll(row.at(4).value_or("0"));
    for (std::size_t i = 5; i + 4 <= row.size(); i += 4) {
      tds_standin::ReceivedParam p;
      p.name = row[i].value_or("");
      p.declared_type = row[i + 1].value_or("");
      p.output = row[i + 2] == "1";
      p.value = row[i + 3];
      c.params.push_back(std::move(p));
    }
    calls.push_back(std::move(c));
  }
  return calls;
}

}  // namespace paczki::db::testing::wire
