#pragma once
// The pickup protocol workflow behind the export PaczkiPobierzProtokolOdbioru.
#include <string>

namespace paczki::host {
class AppContext;
}

namespace paczki::documents {

// The pickup protocol: fetched, saved in the label folder, offered for opening. Returns the
// database's error text ("" whenever a protocol arrived or there was none); never throws.
std::string PobierzProtokolOdbioru(const host::AppContext& context);

}  // namespace paczki::documents
