#pragma once
// The JSON reader's types that other headers name, declared only: the reader itself (RapidJSON's
// document.h, and points/json.h over it) is this layer's own.
#include <rapidjson/fwd.h>

#include <functional>
#include <string_view>

namespace paczki::points {

using JsonValue = rapidjson::Value;

// The pieces of a text as they arrive: each call gives the next (at least one byte, valid until the
// next call), an empty one at the end and after it.
using CzesciTekstu = std::function<std::string_view()>;
// The room a text that arrives in pieces is read in (points/json.h).
struct BuforTekstu;

}  // namespace paczki::points
