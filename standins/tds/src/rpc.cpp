// Procedure calls: RPC requests (a procedure by name, sp_executesql, sp_prepexec, sp_execute,
// sp_unprepare), and the checks of arguments against a procedure's parameters, which the EXEC
// forms of a text (exec.cpp) go through too.
#include <algorithm>
#include <cstdint>

#include "session.h"

namespace tds_standin {

// Decodes an RPC message, runs the statement or procedure it names and writes the tokens of the
// answer. Session::rpc reads the name and arguments and takes one of two routes: rpc_statement
// finds the text, definitions and values and goes through sp_executesql to run_text, while
// rpc_procedure binds arguments to parameter positions and goes through call_procedure to the
// catalogue's run function. Handles kept in prepared_ link sp_prepexec, sp_execute and
// sp_unprepare across requests. A SqlError thrown on either route is caught in rpc, and the
// ReceivedCall filled on the way is recorded all the same.
bool type_fits(const TypeDecl& given, const TypeDecl& wanted) {
  // A wanted varchar of size 0 stands for any length, so varchar(30) and varchar(max) both fit it
  // but nvarchar(30) does not. Otherwise type and size must be equal: varchar(20) is refused where
  // varchar(30) is wanted.
  if (wanted.type == Sql::VarChar && wanted.size == 0) return given.type == Sql::VarChar;
  return given == wanted;
}

SqlError type_clash(const TypeDecl& given, const TypeDecl& wanted, const std::string& name) {
  return SqlError(206,
                  "Operand type clash: " + given.text() + " is incompatible with " + wanted.text() +
                      " (parameter " + name + ")",
                  16);
}

namespace {

// Judges a literal by the kind of its value, as it has no declared type. Length is not checked
// here, so a six-character text passes for char(3) and convert_to cuts it later. NULL fits every
// type; a type in none of the three families takes nothing else.
bool literal_fits(const Value& v, const TypeDecl& wanted) {
  if (v.is_null()) return true;
  if (wanted.is_integer()) return v.kind == Value::Int;
  if (wanted.is_text()) return v.kind == Value::Text;
  if (wanted.is_binary()) return v.kind == Value::Bytes;
  return false;
}

}  // namespace

// Checks the arguments against the definition and runs the procedure.
void Session::call_procedure(const Procedure& p, std::vector<std::optional<Arg>>& args,
                             std::vector<Value>& outs, std::vector<ResultSet>& results, ReceivedCall& call,
                             Response& r) {
  // args is indexed by parameter position and must hold at least as many entries as the procedure
  // has parameters. Every argument is checked before the procedure runs, so a refused call changes
  // no data.
  std::vector<Value> in(p.params.size());
  for (std::size_t k = 0; k < p.params.size(); ++k) {
    const ParamDef& def = p.params[k];
    if (!args[k])
      throw SqlError(201, "Procedure or function '" + p.name + "' expects parameter '" + def.name +
                              "', which was not supplied.");
    const Arg& a = *args[k];
    if (a.type_known ? !type_fits(a.type, def.type) : !literal_fits(a.value, def.type))
      throw type_clash(a.type_known ? a.type : def.type, def.type, def.name);
    if (def.output && !a.output)
      throw SqlError(8162, "The formal parameter \"" + def.name +
                               "\" was declared as an OUTPUT parameter, but the actual parameter passed in "
                               "did not request output.");
    if (!def.output && a.output)
      throw SqlError(8162, "The formal parameter \"" + def.name +
                               "\" was not declared as an OUTPUT parameter, but the actual parameter passed "
                               "in requested output.");
    in[k] = convert_to(a.value, def.type);
  }
  call.procedure = p.name;
  call.params.clear();
  for (std::size_t k = 0; k < p.params.size(); ++k) {
    const Arg& a = *args[k];
    // The record keeps the value as the caller sent it, before convert_to, and the caller's type
    // where one was declared.
    call.params.push_back({p.params[k].name, a.type_known ? a.type.text() : p.params[k].type.text(), a.output,
                           a.value.as_text()});
  }
  // A procedure that begins a transaction and returns without ending it: its work is inside, and a
  // failure of the procedure (a fault below) ends the request with the transaction still open.
  if (srv_.find_fault(Fault::LeaveTransactionOpen, p.name, "")) begin_transaction(r);
  before_answer(p.name, call.statement);
  outs.assign(p.params.size(), Value::null());
  p.run(db_, in, outs, results);
  // Applied after the run: the procedure's work and result sets stay, and just the outputs turn to
  // NULL.
  if (srv_.find_fault(Fault::NullOutputs, p.name, "")) {
    for (auto& o : outs) o = Value::null();
  }
  for (std::size_t k = 0; k < p.params.size(); ++k) outs[k] = convert_to(outs[k], p.params[k].type);
}

void Session::sp_executesql(const std::string& stmt, const std::string& defs_text, std::vector<Arg>& values,
                            Response& r, ReceivedCall& call) {
  std::vector<ParamDef> defs = parse_param_defs(defs_text);
  call.statement = fold_space(stmt);
  bool by_name = std::any_of(values.begin(), values.end(), [](const Arg& a) { return !a.name.empty(); });
  // Just the upper limit is checked here. Too few values, or a name that no definition has, show
  // up below as 8178: with @a and @b defined, the values @a and @x leave @b unfilled.
  if (values.size() > defs.size())
    throw SqlError(8144, "Procedure or function has too many arguments specified.");
  TextVars vars;
  for (std::size_t k = 0; k < defs.size(); ++k) {
    const ParamDef& d = defs[k];
    const Arg* a = nullptr;
    if (by_name) {
      for (const auto& v : values) {
        if (same_name(v.name, d.name)) a = &v;
      }
    } else if (k < values.size()) {
      a = &values[k];
    }
    if (!a)
      throw SqlError(8178, "The parameterized query '(" + fold_space(defs_text) + ")" + call.statement +
                               "' expects the parameter '" + d.name + "', which was not supplied.");
    if (!type_fits(a->type, d.type)) throw type_clash(a->type, d.type, d.name);
    vars.push_back({d.name, TextVar{d.type, convert_to(a->value, d.type), d.output, false}});
    call.params.push_back({d.name, d.type.text(), d.output, a->value.as_text()});
  }
  run_text(stmt, defs, vars, true, r, call);
}

namespace {

// The procedure an RPC names, or the special procedure it numbers.
std::string rpc_name(Reader& rd) {
  std::uint16_t len = rd.u16();
  // A length of 0xFFFF means that a 16-bit number follows instead of a name, so 0xFFFF and then 10
  // give sp_executesql.
  if (len != 0xFFFF) return rd.ucs2(len);
  switch (rd.u16()) {
    case 10:
      return "sp_executesql";
    case 11:
      return "sp_prepare";
    case 12:
      return "sp_execute";
    case 13:
      return "sp_prepexec";
    case 15:
      return "sp_unprepare";
    default:
      return "sp_unknown";
  }
}

std::vector<Arg> rpc_params(Reader& rd) {
  std::vector<Arg> args;
  while (!rd.done()) {
    // Looked at without being consumed, because in a further parameter this byte is the length of
    // its name, which bvarchar reads.
    std::uint8_t peek = *rd.pos();
    if (peek == 0x80 || peek == 0xFF) break;  // a second RPC in the same message is not used by clients here
    Arg a;
    a.name = rd.bvarchar();
    std::uint8_t status = rd.u8();
    a.output = status & 0x01;
    WireType t = read_type_info(rd, false);
    a.type = t.decl();
    a.value = read_value(rd, t, false);
    args.push_back(std::move(a));
  }
  return args;
}

}  // namespace

void Session::rpc(const Bytes& data) {
  Reader rd(data.data(), data.size());
  // Clients of 7.1 send no header block before the name; skipping one there would eat the start of
  // the request.
  if (!tds71_) skip_all_headers(rd);
  const std::string name = rpc_name(rd);
  rd.u16();
  Response resp = response();
  ReceivedCall call{"rpc", name, "", "", {}, 0};
  try {
    // Decoding sits inside the try so that a SqlError it raises is answered too. Any other
    // exception leaves the method before the call is recorded.
    std::vector<Arg> args = rpc_params(rd);
    std::string l = lower(name);
    if (l.starts_with("dbo.")) l = l.substr(4);
    if (l == "sp_executesql" || l == "sp_prepexec" || l == "sp_execute") {
      rpc_statement(l, args, resp, call);
    } else if (l == "sp_unprepare") {
      if (!args.empty()) prepared_.erase(static_cast<std::int32_t>(args[0].value.int_value));
      resp.return_status(0);
      resp.done(kDoneProc, 0, 0);
    } else {
      rpc_procedure(name, args, resp, call);
    }
  } catch (const SqlError& e) {
    if (!cancelled_) {
      resp.error_token(e, name);
      resp.done(kDoneProc, 0, 0);
    }
  }
  // A call refused before it was given a procedure or statement, such as one for an unknown
  // procedure, is recorded under the name that was sent.
  if (call.procedure.empty() && call.statement.empty()) call.statement = name;
  srv_.record(std::move(call));
  finish(resp, true);
}

// sp_executesql, sp_prepexec (which also keeps the statement under a new handle) and sp_execute
// (a kept statement).
void Session::rpc_statement(const std::string& l, std::vector<Arg>& args, Response& resp,
                            ReceivedCall& call) {
  std::string stmt, defs;
  std::vector<Arg> values;
  std::int32_t handle = 0;
  auto text_arg = [&](std::size_t k, const char* pname) {
    if (k >= args.size() || !args[k].type.is_text() || !args[k].type.is_wide())
      throw SqlError(
          214, "Procedure expects parameter '" + std::string(pname) + "' of type 'ntext/nchar/nvarchar'.");
    return args[k].value.as_text().value_or("");
  };
  if (l == "sp_executesql") {
    stmt = text_arg(0, "@statement");
    if (args.size() > 1) defs = text_arg(1, "@params");
    // std::min keeps the start within the vector when the statement came alone: with one argument
    // the start is the end and values stays empty, with five it takes the last three.
    values.assign(args.begin() + std::min<std::ptrdiff_t>(2, static_cast<std::ptrdiff_t>(args.size())),
                  args.end());
  } else if (l == "sp_prepexec") {
    // Argument 0 is the slot for the handle, and the definitions come before the statement, the
    // reverse of sp_executesql. text_arg(2) throws when there are fewer than three arguments,
    // which keeps begin() + 3 below valid.
    defs = text_arg(1, "@params");
    stmt = text_arg(2, "@stmt");
    handle = next_handle_++;
    prepared_[handle] = {defs, stmt};
    values.assign(args.begin() + 3, args.end());
  } else {
    if (args.empty() || args[0].value.kind != Value::Int)
      throw SqlError(8179, "Could not find prepared statement with handle 0.");
    auto it = prepared_.find(static_cast<std::int32_t>(args[0].value.int_value));
    if (it == prepared_.end())
      throw SqlError(8179, "Could not find prepared statement with handle " +
                               std::to_string(args[0].value.int_value) + ".");
    defs = it->second.first;
    stmt = it->second.second;
    values.assign(args.begin() + 1, args.end());
  }
  for (auto& v : values) v.name.clear();
  sp_executesql(stmt, defs, values, resp, call);
  resp.return_status(0);
  if (l == "sp_prepexec") resp.return_value(0, args[0].name, {Sql::Int, 0}, Value::integer(handle));
  resp.done(kDoneProc, 0, 0);
}

// A procedure of the catalogue by name, its arguments by position or, when names are sent, by name.
void Session::rpc_procedure(const std::string& name, std::vector<Arg>& args, Response& resp,
                            ReceivedCall& call) {
  const Procedure* p = find_procedure(name);
  if (!p) throw SqlError(2812, "Could not find stored procedure '" + name + "'.");
  std::vector<std::optional<Arg>> bound(p->params.size());
  // Maps a parameter position to the argument's index in the request. For parameters @a, @b called
  // with @b, @a it becomes {1, 0}, so that each output goes back with the caller's own ordinal and
  // name.
  std::vector<std::size_t> from(p->params.size(), SIZE_MAX);
  bool by_name = std::any_of(args.begin(), args.end(), [](const Arg& a) { return !a.name.empty(); });
  for (std::size_t k = 0; k < args.size(); ++k) {
    std::size_t idx = k;
    if (by_name) {
      auto it = std::find_if(p->params.begin(), p->params.end(),
                             [&](const ParamDef& d) { return same_name(d.name, args[k].name); });
      if (it == p->params.end())
        throw SqlError(8145, args[k].name + " is not a parameter for procedure " + p->name + ".");
      idx = static_cast<std::size_t>(it - p->params.begin());
    } else if (idx >= p->params.size()) {
      throw SqlError(8144, "Procedure or function " + p->name + " has too many arguments specified.");
    }
    bound[idx] = args[k];
    from[idx] = k;
  }
  call.statement = p->name;
  std::vector<Value> outs;
  std::vector<ResultSet> results;
  const int trancount = trancount_;
  call_procedure(*p, bound, outs, results, call, resp);
  // Result sets are collected during the run and written after it, so a run that throws sends none
  // of its rows.
  for (const auto& rs : results) resp.result(rs, true);
  procedure_exit(resp, *p, trancount);
  resp.return_status(0);
  for (std::size_t k = 0; k < p->params.size(); ++k) {
    // from[k] holds a real index here, since call_procedure throws 201 if a parameter has no
    // argument.
    if (p->params[k].output)
      resp.return_value(static_cast<std::uint16_t>(from[k]), args[from[k]].name, p->params[k].type, outs[k]);
  }
  resp.done(kDoneProc, 0, 0);
}

}  // namespace tds_standin
