#pragma once
// Faults planned for the system calls of the file writes, which a test puts in place of the
// system's through the table of calls of its OS (platform/<os>/file_calls.h): each fault is taken,
// in order, by the next call of its kind; a call with none left is the system's own. Used by both
// builds, each with its own kinds of call and its own error codes (errno, GetLastError).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "documents/PlikiEtykiet.h"
#include "platform/file_read.h"
#include "platform/files.h"
#include "platform/path_rules.h"
#include "platform/system_error.h"

namespace paczki::testing_support {

// What one call does in place of the system's. A failure (`error` not 0) does nothing else, but a
// close closes for real first (the handle is gone whatever the close reports). A write without
// `error` passes on at most `bytes` bytes (0: it takes nothing and says so).
template <typename Call, typename Code>
struct Fault {
  Call call;
  Code error = 0;
  std::size_t bytes = 0;
};

template <typename Call, typename Code>
class FaultPlan {
 public:
  void Plan(const std::vector<Fault<Call, Code>>& faults) {
    planned_.assign(faults.begin(), faults.end());
    made_.clear();
  }
  // The fault of the call being made, if one is planned for its kind.
  std::optional<Fault<Call, Code>> Next(Call call) {
    ++made_[call];
    const auto it =
        std::find_if(planned_.begin(), planned_.end(), [&](const auto& f) { return f.call == call; });
    if (it == planned_.end()) return std::nullopt;
    const Fault<Call, Code> f = *it;
    planned_.erase(it);
    return f;
  }
  // How many calls of that kind were made since the plan.
  int Made(Call call) const {
    const auto it = made_.find(call);
    return it == made_.end() ? 0 : it->second;
  }
  bool AllTaken() const { return planned_.empty(); }

 private:
  std::deque<Fault<Call, Code>> planned_;
  std::map<Call, int> made_;
};

// A case of a write under faults: it saves the label under `saved` (`code` 0), or fails with
// `code`, the text naming `call` with the system's own message for the code.
template <typename Call, typename Code>
struct FaultCase {
  const char* why;
  std::vector<Fault<Call, Code>> faults;
  Code code;
  const char* call;
  const char* saved;
};

// 64 KiB in which no byte repeats its neighbour, so that a cut or shifted write shows.
inline Bytes PatternedLabel() {
  Bytes b(64 * 1024);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7);
  return b;
}

// The system's failure that `e` carries as its cause; nothing when it carries none of that kind.
inline std::optional<platform::SystemError> SystemCause(const std::exception& e) {
  try {
    std::rethrow_if_nested(e);
  } catch (const platform::SystemError& cause) {
    return cause;
  } catch (...) {
  }
  return std::nullopt;
}

// One case of a new label written under faults into `folder`, as every label is written (under the
// first free of its names "Firma - 620.pdf", "1 - Firma - 620.pdf"…, never over a file). The folder
// is emptied first; afterwards, as `namesInFolder` lists it (sorted, by the test's own means), it
// holds the label whole under the name its write reported and nothing else, or nothing at all, the
// write having failed with the planned reason kept.
template <typename Call, typename Code>
void ExpectANewLabelWholeOrNotThere(FaultPlan<Call, Code>& plan, const FaultCase<Call, Code>& c,
                                    const std::string& folder,
                                    const std::function<std::vector<std::string>()>& namesInFolder) {
  SCOPED_TRACE(c.why);
  plan.Plan({});
  for (const std::string& n : namesInFolder()) platform::RemoveFile(platform::JoinPath(folder, n));
  const Bytes label = PatternedLabel();
  const documents::NazwyPliku names = documents::NazwyEtykiety(folder, "Firma", "620", "17", "pdf");
  plan.Plan(c.faults);
  try {
    EXPECT_EQ(documents::ZapiszPlikEtykietyV3(names, label), platform::JoinPath(folder, c.saved));
    EXPECT_EQ(c.code, Code{0}) << "saved";
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{c.saved});
    EXPECT_TRUE(platform::ReadWholeFile(platform::JoinPath(folder, c.saved), 1u << 20) == label)
        << "the label is cut";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Błąd zapisywania danych do pliku " + names(0));
    const auto cause = SystemCause(e);
    ASSERT_TRUE(cause) << "no cause with the system's code";
    const auto code = static_cast<std::uint32_t>(c.code);
    EXPECT_EQ(cause->Code(), code) << cause->what();
    EXPECT_NE(std::string(cause->what()).find(platform::SystemMessage(code) + " (" + c.call),
              std::string::npos)
        << cause->what();
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{}) << "a cut label or the temporary file stayed";
  }
  EXPECT_TRUE(plan.AllTaken()) << "a planned fault was never reached";
}

}  // namespace paczki::testing_support
