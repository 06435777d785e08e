#pragma once
// The library's native C++ interface for the host's screens, beside its four exported functions:
// the operator point list, its items and the enumeration of the operators.
#include "points/Enumeratory.h"          // IWYU pragma: export
#include "points/ListaPunktOperatora.h"  // IWYU pragma: export
