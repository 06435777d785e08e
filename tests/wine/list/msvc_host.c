/* A host built for the MSVC ABI (clang --target=i686-pc-windows-msvc, linked by lld-link), as a
 * host built with Microsoft's tools links the DLL: through the shipped COFF import library
 * Qarno.Trevik.Paczki.Core.lib, which names every export with its stdcall decoration
 * (_PaczkiPobierzEtykiete@24) and imports it by its undecorated name. It needs no C runtime (there is
 * none for this target on the build machine): the system functions it calls are declared here and
 * imported from kernel32 and ole32 through import libraries of the same kind.
 *
 * Against a TDS server seeded with seed.sql (PACZKI_TDS_PORT): each of the four exports answers, and
 * every function of the list's C interface is called or, for the message box, imported; the
 * loader starts the program only when every import is found. Texts are compared in code page 1250,
 * as the host gets them. */
#include <stddef.h>
#include <stdint.h>

#include "PunktyOperatora.h"

/* The four exports, declared as the guide gives them. */
char* __stdcall PaczkiPobierzPunktyOdbioru(const char* connectionString, const char* idFirmy);
char* __stdcall PaczkiPobierzEtykiete(const char* connectionString, const char* idFirmy,
                                      const char* idUzytkownika, const char* idObiektu, const char* prgKod,
                                      const char* kodUzycia);
char* __stdcall PaczkiPobierzProtokolOdbioru(const char* connectionString, const char* idFirmy,
                                             const char* idUzytkownika, const char* idObiektu,
                                             const char* prgKod, const char* kodUzycia);
char* __stdcall PaczkiPobierzEtykieteIDrukuj(const char* connectionString, const char* idFirmy,
                                             const char* idUzytkownika, const char* idObiektu,
                                             const char* prgKod, const char* kodUzycia);

__declspec(dllimport) void* __stdcall GetStdHandle(uint32_t handle);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* bytes, uint32_t count,
                                              uint32_t* written, void* overlapped);
__declspec(dllimport) uint32_t
    __stdcall GetEnvironmentVariableA(const char* name, char* value, uint32_t size);
__declspec(dllimport) void __stdcall ExitProcess(uint32_t code);
__declspec(dllimport) void __stdcall CoTaskMemFree(void* block);

/* What the compiler may call for a copy or a clearing of its own. */
void* memset(void* s, int c, size_t n) {
  unsigned char* p = (unsigned char*)s;
  while (n--) *p++ = (unsigned char)c;
  return s;
}
void* memcpy(void* d, const void* s, size_t n) {
  unsigned char* p = (unsigned char*)d;
  const unsigned char* q = (const unsigned char*)s;
  while (n--) *p++ = *q++;
  return d;
}

static int g_bledy;
static char g_komunikat[512]; /* the last outcome taken */

static size_t Dlugosc(const char* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

static int Rowne(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

static void Pisz(const char* s) {
  uint32_t n;
  WriteFile(GetStdHandle((uint32_t)-12), s, (uint32_t)Dlugosc(s), &n, NULL);
}

static void PiszLiczbe(uint32_t v) {
  char cyfry[12];
  int i = 11;
  cyfry[i] = '\0';
  do {
    cyfry[--i] = (char)('0' + v % 10);
    v /= 10;
  } while (v);
  Pisz(cyfry + i);
}

static void Sprawdz(int warunek, const char* co) {
  if (warunek) return;
  ++g_bledy;
  Pisz("nie spe\xB3niony: ");
  Pisz(co);
  Pisz(" (");
  Pisz(g_komunikat);
  Pisz(")\n");
}

/* Takes an outcome as the host must: keeps its text, frees it; true for "". */
static int Udane(char* wynik) {
  size_t i = 0;
  if (!wynik) {
    g_komunikat[0] = '\0';
    return 0;
  }
  for (; wynik[i] && i + 1 < sizeof g_komunikat; ++i) g_komunikat[i] = wynik[i];
  g_komunikat[i] = '\0';
  CoTaskMemFree(wynik);
  return g_komunikat[0] == '\0';
}

/* ---- what the subscriber was told */

static int32_t g_rodzaje[16];
static uint32_t g_nowe[16], g_stare[16];
static int g_ile;

static void PACZKI_CALL Zmiana(void* kontekst, int32_t rodzaj, uint32_t nowy, uint32_t stary) {
  (void)kontekst;
  if (g_ile == 16) return;
  g_rodzaje[g_ile] = rodzaj;
  g_nowe[g_ile] = nowy;
  g_stare[g_ile] = stary;
  ++g_ile;
}

static int Powiedziano(int i, int32_t rodzaj, uint32_t nowy, uint32_t stary) {
  return i < g_ile && g_rodzaje[i] == rodzaj && g_nowe[i] == nowy && g_stare[i] == stary;
}

static int32_t IdPunktu(PaczkiListaPunktow* lista, uint32_t i) {
  PaczkiPunktOperatora p;
  return Udane(PaczkiListaPunktowPunkt(lista, i, &p)) ? p.IdPunktu : -1;
}

static uint32_t Ilosc(PaczkiListaPunktow* lista) {
  uint32_t n = 12345;
  Sprawdz(Udane(PaczkiListaPunktowIlosc(lista, &n)), "Ilosc");
  return n;
}

static void Eksporty(void) {
  static const char kNieLiczba[] =
      "Nieprawid\xB3owa warto\x9C\xE6 argumentu idFirmy: \x84x\x94 nie jest liczb\xB9 ca\xB3kowit\xB9.";
  Sprawdz(!Udane(PaczkiPobierzPunktyOdbioru(NULL, "x")) && Rowne(g_komunikat, kNieLiczba), "ordinal 1");
  Sprawdz(!Udane(PaczkiPobierzEtykiete(NULL, "x", "1", "1", "0", "0")) && Rowne(g_komunikat, kNieLiczba),
          "ordinal 2");
  Sprawdz(
      !Udane(PaczkiPobierzProtokolOdbioru(NULL, "x", "1", "1", "0", "0")) && Rowne(g_komunikat, kNieLiczba),
      "ordinal 3");
  Sprawdz(
      !Udane(PaczkiPobierzEtykieteIDrukuj(NULL, "x", "1", "1", "0", "0")) && Rowne(g_komunikat, kNieLiczba),
      "ordinal 4");
}

static void Lista(const char* polaczenie) {
  PaczkiListaPunktow* lista = NULL;
  PaczkiPunktOperatora p;
  uint32_t numer = 0;
  Sprawdz(Udane(PaczkiListaPunktowUtworz(polaczenie, PACZKI_OPERATOR_RUCH, &lista)) && lista, "Utworz");
  if (!lista) return;
  Sprawdz(Ilosc(lista) == 3, "three RUCH points");
  Sprawdz(Udane(PaczkiListaPunktowPunkt(lista, 0, &p)) && p.IdPunktu == 101 && p.TypyPlatnosci == 2 &&
              Rowne(p.Ulica, "\x8Cwi\xEAtokrzyska 31/33") && Rowne(p.KodOperatora, "RUCH"),
          "the first point");
  Sprawdz(Udane(PaczkiListaPunktowSubskrybuj(lista, Zmiana, NULL, &numer)), "Subskrybuj");

  Sprawdz(Udane(PaczkiListaPunktowPobierz(lista, PACZKI_OPERATOR_PACZKOMATY)), "Pobierz");
  Sprawdz(Ilosc(lista) == 4 && IdPunktu(lista, 3) == 301, "appended");
  memset(&p, 0, sizeof p);
  p.IdPunktu = 900;
  p.Ulica = "\xAF\xF3\xB3ta 1";
  Sprawdz(Udane(PaczkiListaPunktowWstaw(lista, 0, &p)), "Wstaw");
  p.IdPunktu = 901;
  Sprawdz(Udane(PaczkiListaPunktowZastap(lista, 1, &p)), "Zastap");
  Sprawdz(Udane(PaczkiListaPunktowPrzenies(lista, 0, 4)), "Przenies");
  Sprawdz(Udane(PaczkiListaPunktowUsun(lista, 0)), "Usun");
  Sprawdz(IdPunktu(lista, 0) == 102 && IdPunktu(lista, 3) == 900, "the changes made");
  Sprawdz(Udane(PaczkiListaPunktowWyczysc(lista)) && Ilosc(lista) == 0, "Wyczysc");
  Sprawdz(g_ile == 6, "six changes told");
  Sprawdz(Powiedziano(0, PACZKI_ZMIANA_DODANIE, 3, PACZKI_BRAK_INDEKSU), "the read's addition");
  Sprawdz(Powiedziano(1, PACZKI_ZMIANA_DODANIE, 0, PACZKI_BRAK_INDEKSU), "the insertion");
  Sprawdz(Powiedziano(2, PACZKI_ZMIANA_ZASTAPIENIE, 1, 1), "the replacement");
  Sprawdz(Powiedziano(3, PACZKI_ZMIANA_PRZENIESIENIE, 4, 0), "the move");
  Sprawdz(Powiedziano(4, PACZKI_ZMIANA_USUNIECIE, PACZKI_BRAK_INDEKSU, 0), "the removal");
  Sprawdz(Powiedziano(5, PACZKI_ZMIANA_RESET, PACZKI_BRAK_INDEKSU, PACZKI_BRAK_INDEKSU), "the reset");
  Sprawdz(Udane(PaczkiListaPunktowOdsubskrybuj(lista, numer)), "Odsubskrybuj");
  PaczkiListaPunktowZwolnij(lista);
}

void __stdcall Start(void) {
  /* Shows a box: imported (the loader resolves it before the first line runs), not called. */
  char*(PACZKI_CALL* volatile testMsg)(void) = PaczkiPunktOperatoraTestMsg;
  static char port[16];
  static char polaczenie[128];
  const char* czesci[] = {"Server=127.0.0.1,", port,
                          ";Database=Paczki;User Id=paczki;Password=Test-haslo-1;"};
  size_t i, k = 0;
  (void)testMsg;
  if (!GetEnvironmentVariableA("PACZKI_TDS_PORT", port, sizeof port)) {
    Pisz("PACZKI_TDS_PORT is not set: run through tests/wine/db/with-tds-server.sh\n");
    ExitProcess(2);
  }
  for (i = 0; i < 3; ++i)
    for (const char* c = czesci[i]; *c && k + 1 < sizeof polaczenie; ++c) polaczenie[k++] = *c;
  polaczenie[k] = '\0';

  Eksporty();
  Lista(polaczenie);
  PiszLiczbe((uint32_t)g_bledy);
  Pisz(" failed checks\n");
  ExitProcess(g_bledy == 0 ? 0 : 1);
}
