#pragma once
// Writers that share a label folder, each writing labels at once under the same forms of name (the
// single label, the combined label of the download and of the print workflow), as the calls of two
// users whose label folder is one network folder do. Run by both builds: natively, and in a
// Windows test program under Wine, where each name is claimed through MoveFileExW.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "documents/PlikiEtykiet.h"
#include "platform/files.h"
#include "platform/path_rules.h"
#include "tests/support/printed_jobs.h"

namespace paczki::testing_support {

// `writers` threads write `labels` labels each into `folder` (empty at the start). Every label must
// end in a file of its own, whole, under the name its write reported, and nothing else may be left.
inline void WritersSharingAFolderKeepEveryLabel(const std::string& folder, int writers, int labels) {
  const platform::LocalTime day{2023, 6, 30, 12, 0, 0};
  const documents::NazwyPliku forms[] = {
      documents::NazwyEtykiety(folder, "Sklep", "620", "17", "pdf"),
      documents::NazwyEtykietyZbiorczejDoPobrania(folder, "pdf", day),
      documents::NazwyEtykietyZbiorczejDoDruku(folder, "pdf", day),
  };
  // "<name>\n<bytes>" of every write as it reported it, and of every file as it is found.
  std::vector<std::vector<std::string>> reported(static_cast<std::size_t>(writers));
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < labels; ++i) {
        const std::string label = "%PDF " + std::to_string(w) + "/" + std::to_string(i);
        const auto name = documents::ZapiszPlikEtykiety2(forms[i % 3], Bytes(label.begin(), label.end()));
        if (!name) {
          ++failed;
          continue;
        }
        reported[static_cast<std::size_t>(w)].push_back(name->substr(platform::NameStart(*name)) + "\n" +
                                                        label);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failed, 0) << "writes that failed";

  std::multiset<std::string> expected;
  for (const auto& r : reported) expected.insert(r.begin(), r.end());
  std::multiset<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(Utf8Path(platform::SystemPath(folder)))) {
    const std::u8string leaf = e.path().filename().u8string();
    std::ifstream in(e.path(), std::ios::binary);
    found.insert(std::string(leaf.begin(), leaf.end()) + "\n" +
                 std::string(std::istreambuf_iterator<char>(in), {}));
  }
  EXPECT_EQ(found.size(), static_cast<std::size_t>(writers * labels)) << "files in the folder";
  EXPECT_TRUE(found == expected)
      << "each file holds the label whose write took its name, and no other file is left";
}

}  // namespace paczki::testing_support
