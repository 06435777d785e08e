#pragma once
// The frame around every exported call: ANSI arguments in, one ANSI result out, nothing thrown.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace paczki::exports {

// Converts the argument texts from the ANSI code page (a null pointer is a missing text), runs
// `entry`, and returns its result converted to the ANSI code page in a buffer the host frees.
// A failure that reaches the frame becomes the call's result text; the result is never null.
char* RunExport(
    std::initializer_list<const char*> ansiArgs,
    const std::function<std::string(const std::vector<std::optional<std::string>>&)>& entry) noexcept;

}  // namespace paczki::exports
