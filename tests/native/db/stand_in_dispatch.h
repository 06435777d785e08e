#pragma once
// A request of the shared suites carried out on a tds_standin::TestServer: in process for the
// native suites, in fixture_server.cpp for the Wine ones. Native only.
#include <chrono>
#include <stdexcept>
#include <string>

#include "tds_standin/server.h"
#include "tests/support/db/stand_in_wire.h"

namespace paczki::db::testing {

inline wire::Rows Dispatch(tds_standin::TestServer& s, const wire::Request& r) {
  const auto& a = r.args;
  const auto text = [&](std::size_t i) { return std::get<std::string>(a.at(i)); };
  // Integers travel as std::int64_t whatever the server's parameter type; a text or a null here
  // throws std::bad_variant_access.
  const auto number = [&](std::size_t i) { return static_cast<int>(std::get<std::int64_t>(a.at(i))); };
  // A null argument becomes nullopt, which stays distinct from an empty string.
  const auto optText = [&](std::size_t i) -> std::optional<std::string> {
    if (std::holds_alternative<std::nullptr_t>(a.at(i))) return std::nullopt;
    return text(i);
  };
  const auto optBytes = [&](std::size_t i) -> std::optional<std::vector<std::uint8_t>> {
    if (std::holds_alternative<std::nullptr_t>(a.at(i))) return std::nullopt;
    return std::get<std::vector<std::uint8_t>>(a.at(i));
  };
  const auto one = [](std::string v) { return wire::Rows{{std::optional<std::string>(std::move(v))}}; };
  const std::string& m = r.method;

  if (m == "port") return one(std::to_string(s.port()));
  if (m == "connection_string") return one(s.connection_string());
  // The first argument is the statement; those after it go along as its parameters, in order.
  if (m == "exec_sql") return s.exec_sql(text(0), {a.begin() + 1, a.end()});
  if (m == "set_label") {
    s.set_label(number(0), optBytes(1), optText(2));
  } else if (m == "set_protocol") {
    s.set_protocol(number(0), number(1), optBytes(2));
  } else if (m == "add_parcel") {
    s.add_parcel(number(0), text(1), text(2), text(3), number(4), text(5));
  } else if (m == "select_parcel") {
    s.select_parcel(number(0), number(1));
  } else if (m == "set_company_parameter") {
    s.set_company_parameter(number(0), text(1), text(2));
  } else if (m == "set_report_printer") {
    s.set_report_printer(number(0), number(1), optText(2));
  } else if (m == "set_operator") {
    // number() throws on a null, so the null is tested first.
    s.set_operator(text(0), std::holds_alternative<std::nullptr_t>(a.at(1)) ? std::nullopt
                                                                            : std::optional<int>(number(1)));
  } else if (m == "set_apaczka_points") {
    s.set_apaczka_points(text(0), optText(1));
  } else if (m == "set_user_setting") {
    s.set_user_setting(number(0), text(1), text(2), number(3));
  } else if (m == "fail") {
    s.fail(text(0), number(1), text(2));
  } else if (m == "fail_bulk_rows") {
    s.fail_bulk_rows(text(0), number(1), text(2));
  } else if (m == "null_outputs") {
    s.null_outputs(text(0));
  } else if (m == "delay") {
    s.delay(text(0), std::chrono::milliseconds(number(1)));
  } else if (m == "drop_connection") {
    // Text other than "MidBulk" selects BeforeAnswer.
    s.drop_connection(text(0), text(1) == "MidBulk" ? tds_standin::DropPoint::MidBulk
                                                    : tds_standin::DropPoint::BeforeAnswer);
  } else if (m == "leave_transaction_open") {
    s.leave_transaction_open(text(0));
  } else if (m == "clear_faults") {
    s.server().clear_faults();
  } else if (m == "calls") {
    return wire::CallsToRows(s.calls());
  } else if (m == "clear_calls") {
    s.clear_calls();
  } else if (m == "logins") {
    return one(std::to_string(s.logins()));
  } else if (m == "open_sessions") {
    return one(std::to_string(s.open_sessions()));
  } else if (m == "open_transactions") {
    return one(std::to_string(s.open_transactions()));
  } else if (m == "restart") {
    s.restart();
  } else {
    // Keeps a misspelt request from passing as a seeding step that did nothing.
    throw std::invalid_argument("unknown stand-in request " + m);
  }
  // Reached by the requests that only change the server.
  return {};
}

}  // namespace paczki::db::testing
