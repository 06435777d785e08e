// The export frame through the real DLLs, loaded the way the host loads them: the export table,
// the calling convention, the result buffer, the ANSI texts and the import table.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "tests/wine/frame/pe_image.h"

// Calls `fn` with `count` pointer arguments pushed right to left and returns how far the stack
// pointer moved over the call: 0 when the callee removed its arguments (stdcall), -4 * count when
// it left them for the caller (cdecl). Written in assembly so that no compiler adjustment hides
// what the callee did.
extern "C" int paczki_stack_delta(void* fn, const char* const* args, int count, char** result);
asm(R"(
  .text
  .globl _paczki_stack_delta
_paczki_stack_delta:
  pushl %ebp
  movl %esp, %ebp
  pushl %esi
  pushl %edi
  pushl %ebx
  movl 12(%ebp), %esi
  movl 16(%ebp), %ecx
  movl %esp, %edi
1:
  testl %ecx, %ecx
  jz 2f
  decl %ecx
  pushl (%esi,%ecx,4)
  jmp 1b
2:
  call *8(%ebp)
  movl 20(%ebp), %ecx
  movl %eax, (%ecx)
  movl %esp, %eax
  subl %edi, %eax
  movl %edi, %esp
  popl %ebx
  popl %edi
  popl %esi
  popl %ebp
  ret
)");

namespace {

using Export2 = char*(__stdcall*)(const char*, const char*);
using Export6 = char*(__stdcall*)(const char*, const char*, const char*, const char*, const char*,
                                  const char*);
using Export1 = char*(__stdcall*)(const char*);

std::wstring BinDir() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s(path, n);
  return s.substr(0, s.find_last_of(L"\\/") + 1);
}

const std::wstring kProduct = L"Qarno.Trevik.Paczki.Core.dll";
const std::wstring kTestDll = L"Qarno.Trevik.Paczki.Core.Test.dll";

struct ExportRow {
  const char* name;
  WORD ordinal;
  int arguments;
};
constexpr ExportRow kExports[] = {
    {"PaczkiPobierzPunktyOdbioru", 1, 2},
    {"PaczkiPobierzEtykiete", 2, 6},
    {"PaczkiPobierzProtokolOdbioru", 3, 6},
    {"PaczkiPobierzEtykieteIDrukuj", 4, 6},
};
// The operator point list's C interface after them.
constexpr ExportRow kListExports[] = {
    {"PaczkiListaPunktowUtworz", 5, 3},     {"PaczkiListaPunktowPobierz", 6, 2},
    {"PaczkiListaPunktowIlosc", 7, 2},      {"PaczkiListaPunktowPunkt", 8, 3},
    {"PaczkiListaPunktowSubskrybuj", 9, 4}, {"PaczkiListaPunktowOdsubskrybuj", 10, 2},
    {"PaczkiListaPunktowZwolnij", 11, 1},   {"PaczkiPunktOperatoraTestMsg", 12, 0},
    {"PaczkiListaPunktowWstaw", 13, 3},     {"PaczkiListaPunktowUsun", 14, 2},
    {"PaczkiListaPunktowZastap", 15, 3},    {"PaczkiListaPunktowPrzenies", 16, 3},
    {"PaczkiListaPunktowWyczysc", 17, 1},
};
std::vector<ExportRow> AllExports() {
  std::vector<ExportRow> all(std::begin(kExports), std::end(kExports));
  all.insert(all.end(), std::begin(kListExports), std::end(kListExports));
  return all;
}

class Library {
 public:
  explicit Library(const std::wstring& name) : module_(LoadLibraryW((BinDir() + name).c_str())) {}
  ~Library() {
    if (module_) FreeLibrary(module_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  HMODULE get() const { return module_; }
  void* Find(const char* name) const { return reinterpret_cast<void*>(GetProcAddress(module_, name)); }
  void* Find(WORD ordinal) const {
    return reinterpret_cast<void*>(GetProcAddress(module_, MAKEINTRESOURCEA(ordinal)));
  }

 private:
  HMODULE module_;
};

// The result as bytes, freed the way the host frees it.
std::string Take(char* p) {
  EXPECT_NE(p, nullptr);
  if (!p) return "<null>";
  std::string s(p);
  CoTaskMemFree(p);
  return s;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char b[4];
  for (char c : bytes) {
    wsprintfA(b, "%02X ", static_cast<unsigned char>(c));
    out += b;
  }
  return out;
}

// Every call in these tests carries a numeric argument that does not convert, so that the call
// ends in the frame before any workflow (database, dialogs) runs.
std::vector<const char*> BadArguments(int count) {
  if (count == 2) return {"Server=127.0.0.1,1", "x"};
  return {"Server=127.0.0.1,1", "1", "2", "3", "nie", "5"};
}

TEST(ExportTable, EachExportFoundByExactNameAndByOrdinal) {
  Library dll(kProduct);
  ASSERT_NE(dll.get(), nullptr) << GetLastError();
  for (const auto& e : AllExports()) {
    SCOPED_TRACE(e.name);
    void* byName = dll.Find(e.name);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(dll.Find(e.ordinal), byName);
    // The decorated forms a stdcall export gets without the module-definition file.
    char decorated[3][64];
    wsprintfA(decorated[0], "_%s", e.name);
    wsprintfA(decorated[1], "%s@%d", e.name, 4 * e.arguments);
    wsprintfA(decorated[2], "_%s@%d", e.name, 4 * e.arguments);
    for (const char* d : decorated) EXPECT_EQ(dll.Find(d), nullptr) << d;
  }
  EXPECT_EQ(dll.Find(WORD{18}), nullptr);
  EXPECT_EQ(dll.Find(WORD{0}), nullptr);
}

TEST(ExportTable, FileHoldsExactlyTheUndecoratedNamesAtTheirOrdinals) {
  const paczki_test::PeImage image = paczki_test::ReadPeImage(BinDir() + kProduct);
  EXPECT_EQ(image.machine, IMAGE_FILE_MACHINE_I386);
  EXPECT_EQ(image.ordinalBase, 1u);
  EXPECT_EQ(image.functionCount, 17u);
  ASSERT_EQ(image.exports.size(), 17u);
  Library dll(kProduct);
  ASSERT_NE(dll.get(), nullptr);
  for (const auto& e : AllExports()) {
    SCOPED_TRACE(e.name);
    auto it = std::find_if(image.exports.begin(), image.exports.end(),
                           [&](const paczki_test::PeExport& x) { return x.name == e.name; });
    ASSERT_NE(it, image.exports.end());
    EXPECT_EQ(it->ordinal, e.ordinal);
    // The file's entry is what the loader hands out for that name.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(dll.get()) + it->rva,
              reinterpret_cast<std::uintptr_t>(dll.Find(e.name)));
  }
  for (const auto& x : image.exports) {
    EXPECT_EQ(x.name.find('@'), std::string::npos) << x.name;
    EXPECT_NE(x.name.front(), '_') << x.name;
  }
}

TEST(ExportTable, TestDllKeepsTheProductsTableAndAddsUndecoratedTestExports) {
  const paczki_test::PeImage image = paczki_test::ReadPeImage(BinDir() + kTestDll);
  for (const auto& e : AllExports()) {
    auto it = std::find_if(image.exports.begin(), image.exports.end(),
                           [&](const paczki_test::PeExport& x) { return x.name == e.name; });
    ASSERT_NE(it, image.exports.end()) << e.name;
    EXPECT_EQ(it->ordinal, e.ordinal) << e.name;
  }
  for (const auto& x : image.exports) EXPECT_EQ(x.name.find('@'), std::string::npos) << x.name;
}

TEST(CallingConvention, CalleeRemovesItsArguments) {
  Library dll(kProduct);
  ASSERT_NE(dll.get(), nullptr);
  for (const auto& e : kExports) {
    SCOPED_TRACE(e.name);
    const std::vector<const char*> args = BadArguments(e.arguments);
    int total = 0;
    for (int i = 0; i < 200; ++i) {
      char* result = nullptr;
      total += paczki_stack_delta(dll.Find(e.name), args.data(), e.arguments, &result);
      Take(result);
    }
    EXPECT_EQ(total, 0) << "a cdecl callee would leave " << 200 * 4 * e.arguments << " bytes";
  }
  // The list's functions with null pointers only: each ends in its outcome before anything is read.
  // The free returns nothing; the message box takes no arguments and is left out.
  for (const auto& e : kListExports) {
    if (e.arguments == 0) continue;
    SCOPED_TRACE(e.name);
    const std::vector<const char*> args(static_cast<std::size_t>(e.arguments), nullptr);
    const bool outcome = std::string(e.name) != "PaczkiListaPunktowZwolnij";
    int total = 0;
    for (int i = 0; i < 200; ++i) {
      char* result = nullptr;
      total += paczki_stack_delta(dll.Find(e.name), args.data(), e.arguments, &result);
      if (outcome) {
        EXPECT_NE(Take(result), "");
      }
    }
    EXPECT_EQ(total, 0) << "a cdecl callee would leave " << 200 * 4 * e.arguments << " bytes";
  }
}

std::uintptr_t StackPointer() {
  std::uintptr_t sp;
  asm volatile("movl %%esp, %0" : "=r"(sp));
  return sp;
}

TEST(CallingConvention, ManyCallsThroughStdcallPointersLeaveTheStackPointerUnchanged) {
  Library dll(kProduct);
  ASSERT_NE(dll.get(), nullptr);
  auto points = reinterpret_cast<Export2>(dll.Find(WORD{1}));
  auto label = reinterpret_cast<Export6>(dll.Find(WORD{2}));
  ASSERT_TRUE(points && label);
  const std::uintptr_t before = StackPointer();
  for (int i = 0; i < 5000; ++i) {
    CoTaskMemFree(points("Server=x", "x"));
    CoTaskMemFree(label("Server=x", "1", "2", "3", "nie", "5"));
  }
  const std::uintptr_t after = StackPointer();
  EXPECT_EQ(after, before);
}

TEST(Result, EmptyWorkflowTextIsOneNulByteFromTheTaskAllocator) {
  Library dll(kTestDll);
  ASSERT_NE(dll.get(), nullptr);
  auto echo = reinterpret_cast<Export1>(dll.Find("ScriptFrameEcho"));
  ASSERT_NE(echo, nullptr);
  IMalloc* malloc = nullptr;
  ASSERT_EQ(CoGetMalloc(1, &malloc), S_OK);
  for (const char* arg : {"", static_cast<const char*>(nullptr)}) {
    char* p = echo(arg);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], '\0');
    EXPECT_EQ(malloc->DidAlloc(p), 1);
    EXPECT_GE(malloc->GetSize(p), 1u);
    CoTaskMemFree(p);
  }
  malloc->Release();
}

TEST(Result, PolishTextsArriveInCodePage1250) {
  ASSERT_EQ(GetACP(), 1250u) << "the Wine prefix must run under pl_PL.UTF-8 with that locale generated";
  Library dll(kTestDll);
  ASSERT_NE(dll.get(), nullptr);
  auto fail = reinterpret_cast<Export1>(dll.Find("ScriptFrameFail"));
  auto echo = reinterpret_cast<Export1>(dll.Find("ScriptFrameEcho"));
  ASSERT_TRUE(fail && echo);

  // The frame's own text for a failed workflow.
  const std::string result = Take(fail("brak"));
  const std::string expected = "\x57\x79\x73\x74\xB9\x70\x69\xB3\x20\x62\xB3\xB9\x64\x3A";
  EXPECT_EQ(result.substr(0, expected.size()), expected) << Hex(result);
  EXPECT_EQ(result, expected + "\r\nbrak");

  // Every Polish letter, both cases, in and out.
  const std::string letters = "\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF \xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF";
  EXPECT_EQ(Take(echo(letters.c_str())), letters);
}

TEST(Result, BadNumericArgumentReturnsNormallyWithItsMessage) {
  Library dll(kProduct);
  ASSERT_NE(dll.get(), nullptr);
  const auto message = [](const std::string& name, const std::string& text) {
    return "Nieprawid\xB3owa warto\x9C\xE6 argumentu " + name + ": \x84" + text +
           "\x94 nie jest liczb\xB9 ca\xB3kowit\xB9.";
  };
  auto points = reinterpret_cast<Export2>(dll.Find(WORD{1}));
  auto label = reinterpret_cast<Export6>(dll.Find(WORD{2}));
  auto protocol = reinterpret_cast<Export6>(dll.Find(WORD{3}));
  auto print = reinterpret_cast<Export6>(dll.Find(WORD{4}));
  ASSERT_TRUE(points && label && protocol && print);
  // One argument per export, each broken in another way; the message quotes it as given.
  EXPECT_EQ(Take(points("Server=x", " 1,5 ")), message("idFirmy", " 1,5 "));
  EXPECT_EQ(Take(label("Server=x", "1", "0x1A", "3", "4", "5")), message("idUzytkownika", "0x1A"));
  EXPECT_EQ(Take(protocol("Server=x", "1", "2", "3", "4", "2147483648")), message("kodUzycia", "2147483648"));
  EXPECT_EQ(Take(print("Server=x", "1", "2", "\xB3", "4", "5")), message("idObiektu", "\xB3"));
  EXPECT_EQ(Take(print("Server=x", "1", "2", "3", "", "5")), message("prgKod", ""));
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(ImportTable, OnlyWindowsSystemDlls) {
  wchar_t system[MAX_PATH];
  const UINT n = GetSystemDirectoryW(system, MAX_PATH);
  ASSERT_GT(n, 0u);
  for (const std::wstring& dll : {kProduct, kTestDll}) {
    const paczki_test::PeImage image = paczki_test::ReadPeImage(BinDir() + dll);
    ASSERT_FALSE(image.imports.empty());
    for (const std::string& name : image.imports) {
      SCOPED_TRACE(name);
      // The compiler's runtime must be linked in, not imported.
      const std::string u = Upper(name);
      EXPECT_EQ(u.find("LIBGCC"), std::string::npos);
      EXPECT_EQ(u.find("LIBSTDC++"), std::string::npos);
      EXPECT_EQ(u.find("WINPTHREAD"), std::string::npos);
      EXPECT_EQ(u.find("MINGW"), std::string::npos);
      // A system DLL is one that the system directory holds.
      const std::wstring path = std::wstring(system, n) + L"\\" + std::wstring(name.begin(), name.end());
      EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "not in the system directory";
    }
  }
}

}  // namespace
