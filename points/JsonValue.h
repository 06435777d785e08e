#pragma once
// The JSON reader's value type, declared only: the reader itself (RapidJSON's document.h, and
// points/json.h over it) is this layer's own.
#include <rapidjson/fwd.h>

namespace paczki::points {

using JsonValue = rapidjson::Value;

}  // namespace paczki::points
