// Batches, and the statements of a text (a batch's or sp_executesql's): the catalogue's statements
// with their parameter checks, the session statements that clients send on their own, and the
// EXEC forms (rpc.cpp).
#include <algorithm>
#include <cctype>
#include <cstring>

#include "session.h"

namespace tds_standin {

namespace {

// Runs the SQL text of a batch or of sp_executesql by matching it against known forms, not by
// parsing SQL in general. run_text() splits off a closing conditional rollback, then tries the
// catalogue, the session statements, the bulk statements and last the EXEC and DECLARE forms,
// which work on tokens. The catalogue and session steps return false with nothing written when the
// text isn't theirs, so the next can try. Errors are thrown as SqlError; batch() puts them after
// the results already built, records the call and ends the answer.
SqlError syntax_near(const std::string& folded) {
  auto sp = folded.find(' ');
  // For a text of one word sp is npos, and substr then takes the whole of it.
  return SqlError(102, "Incorrect syntax near '" + folded.substr(0, sp) + "'.", 15);
}

// "IF @@TRANCOUNT > 0 ROLLBACK [TRAN[SACTION]]", folded and in lower case.
bool is_rollback_if_open(const std::string& l) {
  return l == "if @@trancount > 0 rollback" || l == "if @@trancount > 0 rollback tran" ||
         l == "if @@trancount > 0 rollback transaction";
}

// Where a text ends with "[;] IF @@TRANCOUNT > 0 ROLLBACK" after other statements: the end of those
// statements (trailing blanks and ";" left out), else npos.
std::size_t before_rollback_if_open(const std::string& text) {
  // Offsets found in l are used on text below, so lower() has to keep every byte in its place.
  const std::string l = lower(text);
  // The statement holds "if" once, at its start: only the tail from the last "if" can be it.
  const std::size_t at = l.rfind("if");
  // At 0 the text is nothing but this statement, which run_session_statement() handles by itself.
  if (at == std::string::npos || at == 0 || !is_rollback_if_open(fold_space(l.substr(at))))
    return std::string::npos;
  // For "DELETE t; IF @@TRANCOUNT > 0 ROLLBACK" the tail starts at 10, and stepping back over the
  // blank and the ";" gives 8, the end of "DELETE t".
  std::size_t end = at;
  while (end > 0 && (std::isspace(static_cast<unsigned char>(text[end - 1])) || text[end - 1] == ';')) --end;
  // end < at demands a blank or ";" before the "if", so that a word merely ending in "if" isn't
  // cut in two. end > 0 demands a statement in front.
  return end > 0 && end < at ? end : std::string::npos;
}

}  // namespace

// The order of the branches matters: N' is tested before words, or the N would become a word of
// its own, and digits are tested before words because word_char accepts them too.
std::vector<Tok> tokenize(const std::string& text) {
  std::vector<Tok> out;
  std::size_t i = 0;
  auto word_char = [](char c) {
    // Bytes from 0x80 up count as letters, which keeps names with non-ASCII UTF-8 characters
    // whole.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '#' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  while (i < text.size()) {
    char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '@') {
      // A further "@" is accepted, so "@@trancount" is one Var token. The "@" signs stay in its
      // text.
      std::size_t j = i + 1;
      while (j < text.size() && (word_char(text[j]) || text[j] == '@')) ++j;
      out.push_back({Tok::Var, text.substr(i, j - i)});
      i = j;
    } else if (c == '\'' || ((c == 'N' || c == 'n') && i + 1 < text.size() && text[i + 1] == '\'')) {
      // Starts after the quote, or after N and the quote. The token holds the content without
      // them.
      std::size_t j = i + (c == '\'' ? 1 : 2);
      std::string s;
      for (;;) {
        if (j >= text.size())
          throw SqlError(105, "Unclosed quotation mark after the character string '" + s + "'.", 15);
        if (text[j] == '\'') {
          // A doubled quote stands for one quote inside the string: 'it''s' gives it's.
          if (j + 1 < text.size() && text[j + 1] == '\'') {
            s += '\'';
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        s += text[j++];
      }
      out.push_back({Tok::String, s});
      i = j;
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '-' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
      // Reads whole numbers only. A minus sign belongs to the number when a digit follows
      // directly, so "-5" is one token.
      std::size_t j = i + 1;
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      out.push_back({Tok::Number, text.substr(i, j - i)});
      i = j;
    } else if (word_char(c) || c == '[') {
      // Dots and brackets stay in the word, so "dbo.[orders]" is one token with its brackets still
      // on.
      std::size_t j = i;
      while (j < text.size() && (word_char(text[j]) || text[j] == '.' || text[j] == '[' || text[j] == ']'))
        ++j;
      out.push_back({Tok::Word, text.substr(i, j - i)});
      i = j;
    } else if (std::strchr(",;()=", c)) {
      out.push_back({Tok::Punct, std::string(1, c)});
      ++i;
    } else {
      throw SqlError(102, "Incorrect syntax near '" + std::string(1, c) + "'.", 15);
    }
  }
  return out;
}

void Session::batch(const Bytes& data) {
  Reader r(data.data(), data.size());
  if (!tds71_) skip_all_headers(r);
  // What is left of the message is UTF-16 text, two bytes to a unit.
  std::string text = r.ucs2(r.left() / 2);
  ReceivedCall call{"batch", "", "", fold_space(text), {}, 0};
  Response resp = response();
  TextVars vars;
  try {
    run_text(text, {}, vars, false, resp, call);
  } catch (const SqlError& e) {
    // After a cancel finish() replaces the whole answer, so no error is written. Otherwise the
    // error follows whatever results the text had already produced.
    if (!cancelled_) {
      resp.error_token(e);
      resp.done(kDone, 0, 0);
    }
  }
  // Recorded before finish() sends, so that a client that has read the answer finds its call.
  srv_.record(std::move(call));
  finish(resp, false);
}

void Session::run_text(const std::string& text, const std::vector<ParamDef>& defs, TextVars& vars,
                       bool in_proc, Response& r, ReceivedCall& call) {
  // A text may end with the statement that rolls back what its statements left open: they run,
  // then it does.
  if (const std::size_t end = before_rollback_if_open(text); end != std::string::npos) {
    // If these statements throw, the rollback after them isn't reached and the transaction keeps
    // its state.
    run_text(text.substr(0, end), defs, vars, in_proc, r, call);
    run_session_statement("if @@trancount > 0 rollback", in_proc, r);
    return;
  }
  std::string folded = fold_space(text);
  if (run_catalogue(folded, defs, vars, in_proc, r, call)) return;
  if (run_session_statement(folded, in_proc, r)) return;
  if (run_bulk_statement(folded, in_proc, r, call)) return;
  // Works on the text as it was sent, not on the folded one. Text that can't be split into tokens
  // fails here with the tokenizer's own error.
  auto toks = tokenize(text);
  if (!toks.empty() && toks[0].kind == Tok::Word &&
      (lower(toks[0].text) == "exec" || lower(toks[0].text) == "execute" ||
       lower(toks[0].text) == "declare")) {
    run_exec(toks, vars, in_proc, r, call);
    return;
  }
  throw syntax_near(folded);
}

// A statement of the catalogue, with the definitions checked against what it needs.
bool Session::run_catalogue(const std::string& folded, const std::vector<ParamDef>& defs, TextVars& vars,
                            bool in_proc, Response& r, ReceivedCall& call) {
  // find_statement() fills in the names that stand behind the client's numbered parameters.
  std::vector<std::string> positional;
  const Statement* st = find_statement(folded, positional);
  if (!st) return false;
  call.procedure = "";
  // Clients may number their parameters: with "@id" as the first positional name, a definition
  // "@p1" is checked as "@id". The definitions are renamed in a copy, but vars belongs to the
  // caller and is renamed in place, so that the lookup of values below finds the same names.
  std::vector<ParamDef> renamed = defs;
  for (auto& d : renamed) {
    for (std::size_t k = 0; k < positional.size(); ++k) {
      if (lower(d.name) == "@p" + std::to_string(k + 1)) d.name = positional[k];
    }
  }
  for (auto& v : vars) {
    for (std::size_t k = 0; k < positional.size(); ++k) {
      if (lower(v.first) == "@p" + std::to_string(k + 1)) v.first = positional[k];
    }
  }
  // A statement with optional parameters that comes without definitions skips both checks.
  // Otherwise the two lists must agree both ways: each wanted parameter declared with a fitting
  // type and not as output, and no definition beyond those.
  if (!(st->params_optional && renamed.empty())) {
    for (const auto& want : st->params) {
      auto it = std::find_if(renamed.begin(), renamed.end(),
                             [&](const ParamDef& d) { return same_name(d.name, want.name); });
      if (it == renamed.end())
        throw SqlError(137, "Must declare the scalar variable \"" + want.name + "\".", 15);
      if (!type_fits(it->type, want.type)) throw type_clash(it->type, want.type, want.name);
      if (it->output)
        throw SqlError(8162, "The formal parameter \"" + it->name +
                                 "\" was not declared as an OUTPUT parameter, but the actual parameter "
                                 "passed in requested output.");
    }
    for (const auto& d : renamed) {
      if (std::none_of(st->params.begin(), st->params.end(),
                       [&](const ParamDef& p) { return same_name(p.name, d.name); }))
        throw SqlError(8145, d.name + " is not a parameter for this statement.", 16);
    }
  }
  // The values go in the order the statement lists its parameters, whatever order the client used;
  // one without a variable is passed as NULL.
  std::vector<Value> in;
  for (const auto& want : st->params) {
    auto it =
        std::find_if(vars.begin(), vars.end(), [&](const auto& v) { return same_name(v.first, want.name); });
    in.push_back(it == vars.end() ? Value::null() : it->second.value);
  }
  // Comes before the statement runs, so that a fault here leaves the database untouched.
  before_answer(st->target, folded);
  std::vector<ResultSet> results;
  std::int64_t n = st->run(db_, in, results);
  for (const auto& rs : results) r.result(rs, in_proc);
  // A statement without result sets answers with its row count alone. The "more" bit is set
  // because other statements may follow; finish() clears it on the last DONE.
  if (results.empty())
    r.done(in_proc ? kDoneInProc : kDone, kDoneMore | kDoneCount, static_cast<std::uint64_t>(n));
  return true;
}

// Session settings, the database, the transaction and the few variables that clients ask for on
// their own.
bool Session::run_session_statement(const std::string& folded, bool in_proc, Response& r) {
  const std::string l = lower(folded);
  const std::uint8_t done_token = in_proc ? kDoneInProc : kDone;
  // A ";" means that more follows the SET, so the text isn't taken here; neither is SET FMTONLY.
  if (l.starts_with("set ") && l.find(';') == std::string::npos && !l.starts_with("set fmtonly")) {
    std::vector<std::string> words;
    // Splits at single blanks, relying on the folded text. The last word has no blank after it, so
    // j becomes the length and the loop ends.
    for (std::size_t i = 0, j; i < l.size(); i = j + 1) {
      j = l.find(' ', i);
      if (j == std::string::npos) j = l.size();
      words.push_back(l.substr(i, j - i));
    }
    // Only the shape is checked and no setting is applied. "set nocount on" passes as three words
    // ending in on or off, and "set transaction isolation level read committed" by its second and
    // third words.
    bool ok = (words.size() == 3 && (words[2] == "on" || words[2] == "off")) ||
              (words.size() == 3 && words[1] == "textsize") ||
              (words.size() >= 5 && words[1] == "transaction" && words[2] == "isolation") ||
              (words.size() == 3 && (words[1] == "language" || words[1] == "dateformat" ||
                                     words[1] == "datefirst" || words[1] == "lock_timeout"));
    if (!ok) throw syntax_near(folded);
    r.done(done_token, kDoneMore, 0);
    return true;
  }
  // Only the configured database can be chosen, with or without brackets. As the session is
  // already in it, there is nothing to switch.
  if (l == "use " + lower(srv_.options.database) || l == "use [" + lower(srv_.options.database) + "]") {
    r.done(done_token, kDoneMore, 0);
    return true;
  }
  if (l == "select @@trancount") {
    r.result(ResultSet{{{"", {Sql::Int, 0}, false}}, {{Value::integer(trancount_)}}}, in_proc);
    return true;
  }
  if (l == "select @@spid") {
    r.result(ResultSet{{{"", {Sql::SmallInt, 0}, false}}, {{Value::integer(spid_)}}}, in_proc);
    return true;
  }
  if (is_rollback_if_open(l)) {
    // With no open transaction this does nothing, where a plain ROLLBACK would raise error 3903.
    if (trancount_ > 0) end_transaction(r, false);
    r.done(done_token, kDoneMore, 0);
    return true;
  }
  if (l == "begin tran" || l == "begin transaction" || l == "commit" || l == "commit tran" ||
      l == "commit transaction" || l == "rollback" || l == "rollback tran" || l == "rollback transaction") {
    if (l.starts_with("begin")) {
      begin_transaction(r);
    } else {
      // Anything here that isn't a begin or a commit is a rollback.
      end_transaction(r, l.starts_with("commit"));
    }
    r.done(done_token, kDoneMore, 0);
    return true;
  }
  return false;
}

}  // namespace tds_standin
