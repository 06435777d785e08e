// The tokens of an answer: errors and messages, result sets, DONE, return values, environment changes.
#include "internal.h"

namespace tds_standin {

namespace {
constexpr std::size_t kMaxMessage = 2047;
}  // namespace

// The body is built in its own Writer because its byte length has to precede it on the wire.
// Setting the error flag at the end makes the next done() carry kDoneError.
void Response::error_token(const SqlError& e, const std::string& proc) {
  Writer body;
  body.u32(static_cast<std::uint32_t>(e.number));
  body.u8(1);
  body.u8(static_cast<std::uint8_t>(e.severity));
  // Messages that quote a statement stay within SQL Server's message length.
  body.usvarchar(e.what(), kMaxMessage);
  body.bvarchar("paczki-tds");
  body.bvarchar(proc);
  body.u32(1);
  writer.u8(0xAA);
  // The prefix counts bytes, not characters. It fits sixteen bits because each text is capped:
  // 2047 message units take 4094 bytes, and the two short texts hold at most 255 units each.
  writer.u16(static_cast<std::uint16_t>(body.out.size()));
  writer.raw(body.out.data(), body.out.size());
  error = true;
}

// Same layout as error_token, with severity 0 and an empty procedure name. It leaves the error
// flag alone, so a message does not turn the following DONE into a failure.
void Response::info(int number, const std::string& text) {
  Writer body;
  body.u32(static_cast<std::uint32_t>(number));
  body.u8(1);
  body.u8(0);
  body.usvarchar(text, kMaxMessage);
  body.bvarchar("paczki-tds");
  body.bvarchar("");
  body.u32(1);
  writer.u8(0xAB);
  writer.u16(static_cast<std::uint16_t>(body.out.size()));
  writer.raw(body.out.data(), body.out.size());
}

namespace {
// TDS 7.1 has no (max) types: such columns go out as text, ntext or image.
bool legacy_long(const TypeDecl& t) {
  // The long types are named one by one because parse_type gives text, ntext and image size 0, not
  // kMax.
  return t.size == kMax || t.type == Sql::Text || t.type == Sql::NText || t.type == Sql::Image;
}

void legacy_type_info(Writer& w, const TypeDecl& t, bool in_colmetadata) {
  w.u8(t.is_binary() ? 0x22 : t.is_wide() ? 0x63 : 0x23);
  w.u32(0x7FFFFFFF);
  if (!t.is_binary()) w.raw(kCollation, 5);
  if (in_colmetadata) w.u16(0);
}

// Nulls are marked differently by place: a zero pointer length inside a row, a length of all ones
// in a return value. read_value tells the two apart by the same in_row flag.
void legacy_value(Writer& w, const TypeDecl& t, const Value& v, bool in_row) {
  if (v.is_null()) {
    if (in_row) {
      w.u8(0);
    } else {
      w.u32(0xFFFFFFFF);
    }
    return;
  }
  // Dereferencing is valid here because as_text() is empty just for nulls, which have returned
  // above.
  std::string data = *v.as_text();
  if (t.is_wide()) {
    auto u = utf8_to_utf16(data);
    data.assign(u.size() * 2, '\0');
    for (std::size_t i = 0; i < u.size(); ++i) {
      data[2 * i] = static_cast<char>(u[i] & 0xFF);
      data[2 * i + 1] = static_cast<char>(u[i] >> 8);
    }
  } else if (!t.is_binary()) {
    data = utf8_to_cp1250(data);
  }
  if (in_row) {
    // A pointer length of 16 is followed by 24 zero bytes, the 16 announced plus 8 more.
    // read_value skips the same ptr + 8 bytes before the data length.
    w.u8(16);
    for (int k = 0; k < 24; ++k) w.u8(0);
  }
  w.u32(static_cast<std::uint32_t>(data.size()));
  w.raw(data.data(), data.size());
}
}  // namespace

void Response::colmetadata(const std::vector<Column>& cols) {
  writer.u8(0x81);
  writer.u16(static_cast<std::uint16_t>(cols.size()));
  for (const auto& c : cols) {
    if (tds71) {
      writer.u16(0);
    } else {
      writer.u32(0);
    }
    std::uint16_t flags = 0x0008;  // updatable when unknown
    if (c.nullable) flags |= 0x0001;
    // Identity replaces the updatable bit: a nullable identity column goes from 0x0009 to 0x0011.
    if (c.identity) flags = static_cast<std::uint16_t>((flags & ~0x0008) | 0x0010);
    writer.u16(flags);
    // rows() repeats this exact test for the values. Changing one without the other would make
    // clients read data under the wrong type.
    if (tds71 && legacy_long(c.type)) {
      legacy_type_info(writer, c.type, true);
    } else {
      write_type_info(writer, c.type);
    }
    writer.bvarchar(c.name);
  }
}

void Response::result(const ResultSet& rs, bool in_proc) {
  // A value that fails to convert must not leave half a row in the stream.
  std::size_t start = writer.out.size();
  try {
    rows(rs);
  } catch (...) {
    // The cut also removes the column metadata, so the caller can still send an error token in
    // place of the whole result set.
    writer.out.resize(start);
    throw;
  }
  // kDoneMore is set for every result set, so the answer still needs a later done() without it.
  done(in_proc ? kDoneInProc : kDone, kDoneMore | kDoneCount, rs.rows.size());
}

void Response::rows(const ResultSet& rs) {
  colmetadata(rs.columns);
  for (const auto& row : rs.rows) {
    writer.u8(0xD1);
    // The column list drives the loop, so a row must hold at least as many values as there are
    // columns.
    for (std::size_t i = 0; i < rs.columns.size(); ++i) {
      if (tds71 && legacy_long(rs.columns[i].type)) {
        legacy_value(writer, rs.columns[i].type, row[i], true);
      } else {
        write_value(writer, rs.columns[i].type, row[i]);
      }
    }
  }
}

void Response::done(std::uint8_t token, std::uint16_t status, std::uint64_t count) {
  if (error) status |= kDoneError;
  writer.u8(token);
  writer.u16(status);
  writer.u16(token == kDoneProc || token == kDoneInProc ? 0xE0 : 0xC1);
  if (tds71) {
    writer.u32(static_cast<std::uint32_t>(count));
  } else {
    writer.u64(count);
  }
  // Cleared after use, so an error marks one DONE and not the ones after it.
  error = false;
}

void Response::return_status(std::int32_t v) {
  writer.u8(0x79);
  writer.u32(static_cast<std::uint32_t>(v));
}

void Response::return_value(std::uint16_t ordinal, const std::string& name, const TypeDecl& t,
                            const Value& v) {
  writer.u8(0xAC);
  writer.u16(ordinal);
  writer.bvarchar(name);
  writer.u8(0x01);
  if (tds71) {
    writer.u16(0);
  } else {
    writer.u32(0);
  }
  writer.u16(0x0001);
  if (tds71 && legacy_long(t)) {
    legacy_type_info(writer, t, false);
    legacy_value(writer, t, v, false);
    return;
  }
  write_type_info(writer, t);
  write_value(writer, t, v);
}

void Response::envchange_text(std::uint8_t type, const std::string& now, const std::string& before) {
  Writer body;
  body.u8(type);
  body.bvarchar(now);
  body.bvarchar(before);
  writer.u8(0xE3);
  writer.u16(static_cast<std::uint16_t>(body.out.size()));
  writer.raw(body.out.data(), body.out.size());
}

void Response::envchange_bytes(std::uint8_t type, const Bytes& now, const Bytes& before) {
  writer.u8(0xE3);
  // The 3 counts the type byte and the two length bytes: a 5-byte new value with an empty old one
  // gives 8. Each value must stay within 255 bytes to fit its own prefix.
  writer.u16(static_cast<std::uint16_t>(3 + now.size() + before.size()));
  writer.u8(type);
  writer.u8(static_cast<std::uint8_t>(now.size()));
  writer.raw(now.data(), now.size());
  writer.u8(static_cast<std::uint8_t>(before.size()));
  writer.raw(before.data(), before.size());
}

}  // namespace tds_standin
