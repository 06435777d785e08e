// Pages in the service's form, and pages generated from a real one.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "shipx_standin/server.h"

namespace shipx_standin {
namespace {

const char kHref[] = "https://api-shipx-pl.easypack24.net/v1/points";

// Leaves its object open, without the closing brace, so that MakePage and GeneratePages can add
// the items and Meta can use the same fields.
std::string Envelope(int page, int per_page, int total_pages, int count) {
  const std::string numbers = "\"count\":" + std::to_string(count) + ",\"page\":" + std::to_string(page) +
                              ",\"per_page\":" + std::to_string(per_page) +
                              ",\"total_pages\":" + std::to_string(total_pages);
  return std::string("{\"href\":\"") + kHref + "\"," + numbers;
}

// The first closing brace ends the meta object, the second the page that Envelope opened.
std::string Meta(int page, int per_page, int total_pages, int count) {
  return ",\"meta\":" + Envelope(page, per_page, total_pages, count) + "}}";
}

}  // namespace

std::string DataDir() {
  return SHIPX_STANDIN_DATA_DIR;
}

// Binary mode keeps the bytes as they are. An empty file gives an empty string, and only a failed
// open throws.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each item must already be JSON text, as it is joined in unchecked. No items give an empty array.
std::string MakePage(const std::vector<std::string>& items, int page, int per_page, int total_pages,
                     int count) {
  std::string out = Envelope(page, per_page, total_pages, count) + ",\"items\":[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += items[i];
  }
  out += ']';
  out += Meta(page, per_page, total_pages, count);
  return out;
}

// Writes `total_pages` over each value in the page, at the top and in meta, as raw text, so it
// need not be a number. The key must stand without a blank after its colon.
std::string WithTotalPages(std::string page, const std::string& total_pages) {
  static const std::string key = "\"total_pages\":";
  bool found = false;
  for (std::size_t at = page.find(key); at != std::string::npos; at = page.find(key, at)) {
    at += key.size();
    // The value runs to the next comma or brace, whichever ends the field.
    const std::size_t end = page.find_first_of(",}", at);
    if (end == std::string::npos) break;
    page.replace(at, end - at, total_pages);
    // Going on behind the new value keeps the search from finding the key inside the inserted
    // text.
    at += total_pages.size();
    found = true;
  }
  if (!found) throw std::invalid_argument("the page has no total_pages");
  return page;
}

std::vector<std::string> GeneratePages(const std::string& seed_page, int total, int per_page) {
  if (per_page <= 0 || total < 0)
    throw std::invalid_argument("per_page must be positive, total not negative");
  rapidjson::Document seed;
  seed.Parse(seed_page.data(), seed_page.size());
  if (seed.HasParseError() || !seed.IsObject() || !seed.HasMember("items") || !seed["items"].IsArray() ||
      seed["items"].Empty())
    throw std::invalid_argument("the seed page has no items");
  auto& items = seed["items"];
  const int n = static_cast<int>(items.Size());
  // Rounds up: 1001 points at 500 per page make 3 pages, the last with one point. A total of 0
  // gives no pages at all.
  const int total_pages = (total + per_page - 1) / per_page;
  std::vector<std::string> pages;
  pages.reserve(static_cast<std::size_t>(total_pages));
  rapidjson::StringBuffer buffer;
  for (int p = 0; p < total_pages; ++p) {
    const int first = p * per_page;
    const int last = std::min(total, first + per_page);
    std::string page = Envelope(p + 1, per_page, total_pages, total) + ",\"items\":[";
    page.reserve(static_cast<std::size_t>(per_page) * 2300);
    for (int i = first; i < last; ++i) {
      // The seed's items are used in turn. With 500 of them, point 500 is item 0 again in round 1,
      // and its name gets "-1" so that it differs from the first.
      auto& item = items[static_cast<rapidjson::SizeType>(i % n)];
      const int round = i / n;
      std::string original;
      if (round > 0 && item.HasMember("name") && item["name"].IsString()) {
        original = item["name"].GetString();
        const std::string name = original + "-" + std::to_string(round);
        item["name"].SetString(name.data(), static_cast<rapidjson::SizeType>(name.size()),
                               seed.GetAllocator());
      }
      // One buffer serves all the items; it is emptied and given a new writer each time, since a
      // writer produces one JSON value.
      buffer.Clear();
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      item.Accept(writer);
      if (i > first) page += ',';
      page.append(buffer.GetString(), buffer.GetSize());
      // The seed item gets its own name back, or round 2 would build on "X-1" and give "X-1-2"
      // instead of "X-2".
      if (!original.empty())
        item["name"].SetString(original.data(), static_cast<rapidjson::SizeType>(original.size()),
                               seed.GetAllocator());
    }
    page += ']';
    page += Meta(p + 1, per_page, total_pages, total);
    pages.push_back(std::move(page));
  }
  return pages;
}

}  // namespace shipx_standin
