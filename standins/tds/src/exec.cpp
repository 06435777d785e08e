// The EXEC forms inside a text (a batch's or sp_executesql's):
//   [DECLARE @a type, ...;] EXEC proc @p = @a [OUTPUT], ... | literals [; SELECT @a, ...]
// read, bound to the procedure's parameters and run (rpc.cpp checks the arguments).
#include <algorithm>
#include <charconv>

#include "session.h"

namespace tds_standin {

namespace {

// Gives `vars.end()` for a name that isn't there, which callers turn into their own error or, when
// declaring, take as leave to add it.
TextVars::iterator find_var(TextVars& vars, const std::string& name) {
  return std::find_if(vars.begin(), vars.end(), [&](const auto& v) { return same_name(v.first, name); });
}

// One argument of an EXEC: to a parameter by name ("" when positional), a variable or a literal.
struct ExecArg {
  std::string param;
  std::string var;  // "" for a literal
  // Read only when `var` is empty; for a variable it keeps its default and bind_exec takes the
  // variable's value instead.
  Value literal;
  bool output = false;
};

// DECLARE @a type, ...; EXEC proc @p = @a [OUTPUT], ...; SELECT @a, ...
struct ExecText {
  // Null only while parsing: parse() throws rather than return without a procedure, so run_exec
  // dereferences it unchecked.
  const Procedure* proc = nullptr;
  std::vector<ExecArg> args;
  std::vector<std::string> selected;  // the variables selected after the call
};

// Reads the EXEC forms. The DECLAREd locals join `vars` as they are read; an unknown procedure is
// refused as soon as its name is read.
class ExecParser {
 public:
  explicit ExecParser(const std::vector<Tok>& toks) : toks_(toks) {}

  // One forward pass over the tokens. `index_` is not rewound at the start, so a parser serves for
  // one call. Nothing has been executed when it throws, because run_exec calls the procedure only
  // after the whole text is read.
  ExecText parse(TextVars& vars, ReceivedCall& call) {
    ExecText e;
    if (word("declare")) declare(vars);
    if (!(word("exec") || word("execute"))) throw fail_here();
    ++index_;
    if (at_end() || toks_[index_].kind != Tok::Word) throw fail_here();
    std::string proc_name = toks_[index_++].text;
    e.proc = find_procedure(proc_name);
    if (!e.proc) throw SqlError(2812, "Could not find stored procedure '" + proc_name + "'.");
    // Set before the arguments are read, so `call` already names the procedure if one of them is
    // refused.
    call.procedure = e.proc->name;
    while (!at_end() && !is(";") && !word("select")) {
      e.args.push_back(argument());
      if (is(",")) {
        ++index_;
        continue;
      }
      break;
    }
    if (is(";")) ++index_;
    if (word("select")) e.selected = select_list(vars);
    // Tokens left over make the whole text a syntax error, so a second statement after the EXEC or
    // its SELECT is refused before the procedure runs.
    if (!at_end()) throw fail_here();
    return e;
  }

 private:
  bool at_end() const { return index_ >= toks_.size(); }
  bool is(const char* punct) const {
    return !at_end() && toks_[index_].kind == Tok::Punct && toks_[index_].text == punct;
  }
  bool word(const char* w) const {
    return !at_end() && toks_[index_].kind == Tok::Word && lower(toks_[index_].text) == w;
  }
  // Names the token at `index_`, so the index must still stand on the offending token when this is
  // called; past the end it names ";".
  SqlError fail_here() const {
    return SqlError(
        102, "Incorrect syntax near '" + (at_end() ? std::string(";") : toks_[index_].text) + "'.", 15);
  }

  void declare(TextVars& vars) {
    ++index_;
    for (;;) {
      if (at_end() || toks_[index_].kind != Tok::Var) throw fail_here();
      std::string name = toks_[index_++].text;
      if (word("as")) ++index_;
      if (at_end() || toks_[index_].kind != Tok::Word) throw fail_here();
      std::string type = toks_[index_++].text;
      // The type is put together again from its tokens without spaces: "varchar", "(", "30", ")"
      // becomes "varchar(30)" for parse_type.
      if (is("(")) {
        type += "(";
        ++index_;
        while (!at_end() && !is(")")) type += toks_[index_++].text;
        if (!is(")")) throw fail_here();
        ++index_;
        type += ")";
      }
      auto t = parse_type(type);
      if (!t)
        throw SqlError(2715,
                       "Column, parameter, or variable " + name + ": Cannot find data type " + type + ".");
      // `vars` may already hold variables from the caller, and a local may not reuse their names
      // either. find_var returns the first match, so a second entry of the same name would never
      // be reached.
      if (find_var(vars, name) != vars.end())
        throw SqlError(134,
                       "The variable name '" + name +
                           "' has already been declared. Variable names must be unique within a query batch "
                           "or stored procedure.",
                       15);
      // The value stays NULL until an OUTPUT argument fills it, as the grammar has no initialiser.
      vars.push_back({name, TextVar{*t, Value::null(), false, true}});
      if (is(",")) {
        ++index_;
        continue;
      }
      break;
    }
    if (is(";")) ++index_;
  }

  ExecArg argument() {
    ExecArg a;
    // A variable token can be a parameter's name or the value itself; only the "=" after it tells.
    // In "@p = @a" the first is the name, in "@p, 5" it is a positional value.
    if (toks_[index_].kind == Tok::Var && index_ + 1 < toks_.size() && toks_[index_ + 1].kind == Tok::Punct &&
        toks_[index_ + 1].text == "=") {
      a.param = toks_[index_].text;
      index_ += 2;
    }
    if (at_end()) throw fail_here();
    const Tok& v = toks_[index_++];
    if (v.kind == Tok::Var) {
      a.var = v.text;
    } else if (v.kind == Tok::Number) {
      std::int64_t n = 0;
      auto [end, ec] = std::from_chars(v.text.data(), v.text.data() + v.text.size(), n);
      // The whole token must be a 64-bit integer. 9223372036854775808, one above the largest,
      // gives an error code; a token with characters left after the digits fails the second test.
      if (ec != std::errc() || end != v.text.data() + v.text.size())
        throw SqlError(8115, "Arithmetic overflow error converting expression to data type bigint.");
      a.literal = Value::integer(n);
    } else if (v.kind == Tok::String) {
      a.literal = Value::text(v.text);
    } else if (v.kind == Tok::Word && lower(v.text) == "null") {
      a.literal = Value::null();
    } else {
      // Steps back so that the error names the refused token, not the one after it.
      --index_;
      throw fail_here();
    }
    // Accepted after a literal too; bind_exec refuses that combination with its own error, 179.
    if (word("output") || word("out")) {
      a.output = true;
      ++index_;
    }
    return a;
  }

  std::vector<std::string> select_list(TextVars& vars) {
    std::vector<std::string> selected;
    ++index_;
    for (;;) {
      if (at_end() || toks_[index_].kind != Tok::Var) throw fail_here();
      // Checked here, before the procedure runs, so run_exec can look the selected names up again
      // without testing for a miss.
      if (find_var(vars, toks_[index_].text) == vars.end())
        throw SqlError(137, "Must declare the scalar variable \"" + toks_[index_].text + "\".", 15);
      selected.push_back(toks_[index_++].text);
      if (is(",")) {
        ++index_;
        continue;
      }
      break;
    }
    if (is(";")) ++index_;
    return selected;
  }

  // Held by reference: the token list must outlive the parser.
  const std::vector<Tok>& toks_;
  std::size_t index_ = 0;
};

// The arguments of an EXEC bound to the procedure's parameters, with the variable each one came
// from ("" for a literal).
struct BoundExec {
  // One slot for each parameter, in the procedure's order; a slot stays empty when the EXEC gives
  // no argument for it.
  std::vector<std::optional<Arg>> args;
  std::vector<std::string> vars;
};

// Positional arguments fill the slots from the left, named ones go to the slot of their parameter.
// With parameters @a, @b, @c, the arguments "1, @c = 5" fill slots 0 and 2 and leave slot 1 empty.
BoundExec bind_exec(const Procedure& proc, const std::vector<ExecArg>& eargs, TextVars& vars) {
  BoundExec b{std::vector<std::optional<Arg>>(proc.params.size()),
              std::vector<std::string>(proc.params.size())};
  std::size_t position = 0;
  bool named = false;
  for (const auto& a : eargs) {
    std::size_t idx;
    if (!a.param.empty()) {
      named = true;
      auto it = std::find_if(proc.params.begin(), proc.params.end(),
                             [&](const ParamDef& d) { return same_name(d.name, a.param); });
      if (it == proc.params.end())
        throw SqlError(8145, a.param + " is not a parameter for procedure " + proc.name + ".");
      idx = static_cast<std::size_t>(it - proc.params.begin());
    } else {
      if (named)
        throw SqlError(
            119,
            "Must pass parameter number " + std::to_string(position + 1) +
                " and subsequent parameters as '@name = value'. After the form '@name = value' has been "
                "used, all subsequent parameters must be passed in the form '@name = value'.",
            15);
      idx = position++;
      if (idx >= proc.params.size())
        throw SqlError(8144, "Procedure or function " + proc.name + " has too many arguments specified.");
    }
    // Catches a parameter named twice and also one given both ways: in "1, @a = 2", with @a the
    // first parameter, both land in slot 0.
    if (b.args[idx])
      throw SqlError(8143, "Parameter '" + proc.params[idx].name + "' was supplied multiple times.");
    Arg arg;
    arg.name = proc.params[idx].name;
    arg.output = a.output;
    if (!a.var.empty()) {
      auto v = find_var(vars, a.var);
      if (v == vars.end()) throw SqlError(137, "Must declare the scalar variable \"" + a.var + "\".", 15);
      arg.type = v->second.type;
      arg.value = v->second.value;
      // A DECLAREd local may always receive an output; a variable that came in with the request
      // must itself have been declared OUTPUT.
      if (a.output && !v->second.local && !v->second.output)
        throw SqlError(8162, "The formal parameter \"" + a.var +
                                 "\" was not declared as an OUTPUT parameter, but the actual parameter "
                                 "passed in requested output.");
    } else {
      if (a.output)
        throw SqlError(179, "Cannot use the OUTPUT option when passing a constant to a stored procedure.",
                       15);
      // A literal has no declared type, unlike a variable, whose type goes along with its value.
      arg.type_known = false;
      arg.value = a.literal;
    }
    b.args[idx] = arg;
    b.vars[idx] = a.var;
  }
  return b;
}

}  // namespace

void Session::run_exec(const std::vector<Tok>& toks, TextVars& vars, bool in_proc, Response& r,
                       ReceivedCall& call) {
  const ExecText e = ExecParser(toks).parse(vars, call);
  const Procedure& proc = *e.proc;
  BoundExec b = bind_exec(proc, e.args, vars);
  std::vector<Value> outs;
  std::vector<ResultSet> results;
  // Taken before the call, so that procedure_exit can tell whether the procedure returned with a
  // different transaction count.
  const int trancount = trancount_;
  call_procedure(proc, b.args, outs, results, call, r);
  // Copies outputs back into the variables, converted to each variable's own type. This must come
  // before the SELECT below, which would otherwise show the values from before the call.
  for (std::size_t k = 0; k < proc.params.size(); ++k) {
    if (proc.params[k].output && b.args[k]->output && !b.vars[k].empty()) {
      auto v = find_var(vars, b.vars[k]);
      v->second.value = convert_to(outs[k], v->second.type);
    }
  }
  for (const auto& rs : results) r.result(rs, true);
  // Comes after the result sets, since a transaction count mismatch is reported behind the
  // procedure's results.
  procedure_exit(r, proc, trancount);
  // A plain batch ends the call with a return status and DONEPROC. Inside sp_executesql neither is
  // sent here, and a DONEINPROC is written below only when no SELECT follows.
  if (!in_proc) {
    r.return_status(0);
    r.done(kDoneProc, kDoneMore, 0);
  }
  if (!e.selected.empty()) {
    // The selected variables make a single row, one unnamed column for each, typed as the variable
    // was declared.
    ResultSet rs;
    std::vector<Value> row;
    for (const auto& name : e.selected) {
      auto v = find_var(vars, name);
      rs.columns.push_back({"", v->second.type, true, false});
      row.push_back(v->second.value);
    }
    rs.rows.push_back(std::move(row));
    r.result(rs, in_proc);
  } else if (in_proc) {
    r.done(kDoneInProc, kDoneMore, 0);
  }
}

}  // namespace tds_standin
