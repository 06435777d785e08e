#pragma once
// The figures of a benchmark's rounds: their median, and "min / median / max".
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace paczki::bench {

// The middle value (of an even count, the upper of the two); 0 of none.
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// "min / median / max" with `decimals` places.
inline std::string Spread(const std::vector<double>& v, int decimals) {
  if (v.empty()) return "none";
  char out[128];
  std::snprintf(out, sizeof out, "%.*f / %.*f / %.*f", decimals, *std::min_element(v.begin(), v.end()),
                decimals, Median(v), decimals, *std::max_element(v.begin(), v.end()));
  return out;
}

}  // namespace paczki::bench
