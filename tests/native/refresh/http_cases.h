#pragma once
// The answers that both HTTP clients must take alike, one table for the native tests (curl) and the
// Wine tests (WinHTTP), each case a fault of the ShipX stand-in reached through its fault path
// (/fault/FAULT/v1/points): decoding, redirects, slow and hostile bodies. The same table in both
// builds is what holds them to the same rule and the same words.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/http.h"

namespace http_cases {

using paczki::platform::HttpError;
using paczki::platform::HttpLimits;
using std::chrono::milliseconds;

// Small bounds, so that a slow answer ends within a second or two.
inline HttpLimits Small() {
  HttpLimits l;
  l.deadline = milliseconds(2000);
  l.window = milliseconds(500);
  l.minRate = 20000;
  l.maxBody = 4000000;
  return l;
}

// The base address under which the stand-in at `base` ("http://127.0.0.1:N") answers every page with
// the fault `faultText`.
inline std::string FaultBase(const std::string& base, const std::string& faultText) {
  std::string escaped;
  for (const char c : faultText) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '~' || c == '=' || c == '*') {
      escaped += c;
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      escaped += '%';
      escaped += kHex[u >> 4];
      escaped += kHex[u & 15];
    }
  }
  return base + "/fault/" + escaped;
}

// Page 1 of it.
inline std::string FaultUrl(const std::string& base, const std::string& faultText) {
  return FaultBase(base, faultText) + "/v1/points?page=1&per_page=500";
}

struct Case {
  std::string name;
  std::string fault;  // the stand-in's fault text
  HttpLimits limits = Small();
  bool smallPages = false;  // against the stand-in of small pages (a page of ten points)
  int status = 200;         // 0: no answer
  bool wholePage = true;    // the body is the stand-in's page 1, byte for byte
  HttpError error = HttpError::None;
  const char* words = "";   // the start of the client's words for the error; "" for any
  bool anyFailure = false;  // the clients may fail differently (each as its OS's client can tell)
};

// `elsewhere`: the base address of a second stand-in, which redirects may lead to.
inline std::vector<Case> Cases(const std::string& elsewhere) {
  const std::string page1 = "/v1/points?page=1&per_page=500";
  const auto failure = [](std::string name, std::string fault, HttpError error, const char* words) {
    Case c;
    c.name = std::move(name);
    c.fault = std::move(fault);
    c.status = 0;
    c.wholePage = false;
    c.error = error;
    c.words = words;
    return c;
  };
  std::vector<Case> cases = {
      // Decoding, by the library's one rule.
      {"gzip in three members loads whole", "gzip-members=3"},
      failure("gzip without its trailer", "gzip-cut=8", HttpError::Encoding,
              "treść gzip urwana przed końcem strumienia"),
      failure("gzip followed by other bytes", "gzip-trailing=<html>", HttpError::Encoding,
              "bajty po końcu strumienia gzip"),
      // Redirects, by the library's own rule.
      {"301 to an absolute path", "redirect-301=" + page1},
      {"302 to a path relative to the one asked", "redirect-302=../../../v1/points?page=1&per_page=500"},
      {"303 to an absolute address elsewhere", "redirect-303=" + elsewhere + page1},
      {"307 to an absolute address elsewhere", "redirect-307=" + elsewhere + page1},
      {"308 to an absolute path", "redirect-308=" + page1},
      {"five redirects in a row are followed", "redirect-308*5=?page=1&per_page=500"},
      failure("a sixth is refused", "redirect-308*6=?page=1&per_page=500", HttpError::TooManyRedirects,
              "więcej niż 5 przekierowań"),
      failure("an endless loop is refused", "redirect=?page=1&per_page=500", HttpError::TooManyRedirects,
              "więcej niż 5 przekierowań"),
      failure("a redirect without a Location", "redirect-301=", HttpError::Redirect,
              "przekierowanie bez adresu (Location)"),
      failure("a redirect to ftp", "redirect-302=ftp://127.0.0.1/v1/points", HttpError::Redirect,
              "przekierowanie pod adres, który nie jest http ani https"),
      // Slow and hostile bodies end within the bounds, by the least rate, between every piece.
      failure("1 byte every 5 s with a length", "body-trickle=5000/1/length", HttpError::Rate, ""),
      failure("1 byte every 5 s, no length", "body-trickle=5000/1/close", HttpError::Rate, ""),
      failure("1 byte every 5 s, chunked", "body-trickle=5000/1/chunked", HttpError::Rate, ""),
      failure("the headers, then nothing for 5 s", "body-pause=5000/1000/length", HttpError::Rate, ""),
      failure("a body without end", "endless", HttpError::Size, "ponad 4000000 bajtów"),
  };
  // Another 3xx is an answer: the caller refuses it by its status.
  Case other;
  other.name = "300 is an answer, not followed";
  other.fault = "redirect-300=" + page1;
  other.status = 300;
  cases.push_back(other);
  Case endlessLine = failure("a chunk-size line without end", "endless-chunk-size", HttpError::Other, "");
  endlessLine.anyFailure = true;
  cases.push_back(endlessLine);
  // A steady slow body that keeps the least rate loads, however small the pieces WinHTTP reads.
  Case steady;
  steady.name = "13 KB/s where 10 KB/s in every 0.5 s is the least";
  steady.fault = "body-trickle=100/1300/length";
  steady.limits.deadline = milliseconds(8000);
  steady.limits.minRate = 10000;
  steady.smallPages = true;
  cases.push_back(steady);
  return cases;
}

// The checks of one case's answer, `took` what the request took.
inline void Check(const Case& c, const paczki::platform::HttpResponse& r, const std::string& page,
                  std::chrono::steady_clock::duration took) {
  EXPECT_LT(took, c.limits.deadline + milliseconds(1000));
  EXPECT_EQ(r.status, c.status) << r.clientWords;
  if (c.anyFailure) {
    EXPECT_NE(r.error, HttpError::None);
  } else {
    EXPECT_EQ(r.error, c.error) << r.clientWords;
  }
  EXPECT_EQ(r.clientWords.rfind(c.words, 0), 0u) << r.clientWords;
  EXPECT_EQ(r.clientWords.empty(), r.error == HttpError::None) << r.clientWords;
  if (c.wholePage) {
    EXPECT_TRUE(r.body == page) << r.body.size() << " bytes, the page " << page.size();
  } else if (c.status == 0) {
    EXPECT_TRUE(r.body.empty());
  }
}

// The pull interface: from the stand-in of small pages at `small`, whose page 1 is `page`, trickled
// in pieces of 4,000 bytes every 20 ms (with a length, without one, chunked), the status first, then
// the body piece by piece as it arrives, the first piece long before the last.
inline void CheckThePiecesComeAsTheyArrive(paczki::platform::HttpConnections& connections,
                                           const std::string& small, const std::string& page) {
  for (const char* framing : {"length", "close", "chunked"}) {
    SCOPED_TRACE(framing);
    HttpLimits limits = Small();
    limits.deadline = milliseconds(20000);
    limits.minRate = 1000;
    paczki::platform::HttpRequest request(connections,
                                          FaultUrl(small, std::string("body-trickle=20/4000/") + framing),
                                          "Content-Type", "application/json", limits);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(request.Start()) << request.clientWords();
    EXPECT_EQ(request.status(), 200);
    std::string body;
    std::size_t pieces = 0;
    for (std::string_view piece; !(piece = request.Read()).empty(); ++pieces) {
      if (pieces == 0) {
        EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(500));
      }
      body.append(piece);
    }
    EXPECT_EQ(request.error(), HttpError::None) << request.clientWords();
    EXPECT_EQ(body, page);
    EXPECT_GE(pieces, page.size() / 4000 / 2) << "the body in pieces, as it came";
    EXPECT_GT(std::chrono::steady_clock::now() - start, milliseconds(20 * (page.size() / 4000) / 2));
  }
}

}  // namespace http_cases
