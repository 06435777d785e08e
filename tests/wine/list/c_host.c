/* The operator point list as a plain C host uses it: PunktyOperatora.h only, against a TDS server
 * seeded with seed.sql. Under Wine through the product DLL, natively through the shared library.
 * Texts are compared as the host gets them, in code page 1250. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <objbase.h>

#include "answer_box.h"
#endif

#include "PunktyOperatora.h"
#include "list_hosts.h"

#define SPRAWDZ(warunek) PACZKI_SPRAWDZ(g_bledy, warunek)

static int g_bledy;
/* The message of the last outcome taken, "" after a success. */
static char g_komunikat[1024];

static void ZwolnijTekst(char* tekst) {
#ifdef _WIN32
  CoTaskMemFree(tekst);
#else
  free(tekst);
#endif
}

/* Takes an outcome as the host must: keeps its message, frees it; true for "". */
static int Udane(char* wynik) {
  if (!wynik) {
    strcpy(g_komunikat, "(NULL)");
    return 0;
  }
  snprintf(g_komunikat, sizeof g_komunikat, "%s", wynik);
  ZwolnijTekst(wynik);
  return g_komunikat[0] == '\0';
}

static int Rowne(const char* tekst, const char* oczekiwany) {
  if (tekst && strcmp(tekst, oczekiwany) == 0) return 1;
  fprintf(stderr, "  \"%s\" zamiast \"%s\"\n", tekst ? tekst : "(NULL)", oczekiwany);
  return 0;
}

/* ---- what the subscribers were told, in order */

typedef struct Powiadomienie {
  int kto;
  int32_t rodzaj;
  uint32_t nowy, stary;
  int32_t idPunktu; /* the point at `nowy`, read inside the callback */
} Powiadomienie;

static Powiadomienie g_powiadomienia[64];
static int g_ilePowiadomien;

typedef struct Subskrybent {
  int kto;
  PaczkiListaPunktow* lista;
  uint32_t numer;
  int odsubskrybujSie; /* ends its own subscription at its first call */
  int czytajPonownie;  /* tries a read into the list and a removal from it at its first call */
  int zwolnijListe;    /* frees the list at its first call */
  char komunikatCzytania[sizeof g_komunikat];
  char komunikatUsuniecia[sizeof g_komunikat];
} Subskrybent;

static void PACZKI_CALL Zmiana(void* kontekst, int32_t rodzaj, uint32_t nowy, uint32_t stary) {
  Subskrybent* s = (Subskrybent*)kontekst;
  Powiadomienie* p = &g_powiadomienia[g_ilePowiadomien < 63 ? g_ilePowiadomien++ : 63];
  PaczkiPunktOperatora punkt;
  p->kto = s->kto;
  p->rodzaj = rodzaj;
  p->nowy = nowy;
  p->stary = stary;
  p->idPunktu = -1;
  /* The list can be read while it tells. */
  if (Udane(PaczkiListaPunktowPunkt(s->lista, nowy, &punkt))) p->idPunktu = punkt.IdPunktu;
  if (s->odsubskrybujSie) {
    s->odsubskrybujSie = 0;
    SPRAWDZ(Udane(PaczkiListaPunktowOdsubskrybuj(s->lista, s->numer)));
  }
  if (s->czytajPonownie) {
    s->czytajPonownie = 0;
    SPRAWDZ(!Udane(PaczkiListaPunktowPobierz(s->lista, PACZKI_OPERATOR_RUCH)));
    snprintf(s->komunikatCzytania, sizeof s->komunikatCzytania, "%s", g_komunikat);
    SPRAWDZ(!Udane(PaczkiListaPunktowUsun(s->lista, 0)));
    snprintf(s->komunikatUsuniecia, sizeof s->komunikatUsuniecia, "%s", g_komunikat);
  }
  if (s->zwolnijListe) {
    s->zwolnijListe = 0;
    PaczkiListaPunktowZwolnij(s->lista);
  }
}

/* The i-th change told: to `kto`, of `rodzaj` with both indices, and the point at `nowy` then. */
static int PowiedzianoZmiane(int i, int kto, int32_t rodzaj, uint32_t nowy, uint32_t stary,
                             int32_t idPunktu) {
  const Powiadomienie* p = &g_powiadomienia[i];
  if (i < g_ilePowiadomien && p->kto == kto && p->rodzaj == rodzaj && p->nowy == nowy && p->stary == stary &&
      p->idPunktu == idPunktu)
    return 1;
  fprintf(stderr, "  powiadomienie %d: %d %d %u %u %d\n", i, p->kto, (int)p->rodzaj, (unsigned)p->nowy,
          (unsigned)p->stary, (int)p->idPunktu);
  return 0;
}

/* The i-th change told, an addition. */
static int Powiedziano(int i, int kto, int32_t rodzaj, uint32_t nowy, int32_t idPunktu) {
  return PowiedzianoZmiane(i, kto, rodzaj, nowy, PACZKI_BRAK_INDEKSU, idPunktu);
}

static int32_t IdPunktu(PaczkiListaPunktow* lista, uint32_t i) {
  PaczkiPunktOperatora p;
  return Udane(PaczkiListaPunktowPunkt(lista, i, &p)) ? p.IdPunktu : -1;
}

static uint32_t Ilosc(PaczkiListaPunktow* lista) {
  uint32_t n = 12345;
  SPRAWDZ(Udane(PaczkiListaPunktowIlosc(lista, &n)));
  return n;
}

/* ---- the cases */

static void OnlyTheOperatorsRowsInOrderWithTheQueriesConstants(PaczkiListaPunktow* lista) {
  PaczkiPunktOperatora p;
  SPRAWDZ(Ilosc(lista) == 3);
  SPRAWDZ(IdPunktu(lista, 0) == 101 && IdPunktu(lista, 1) == 102 && IdPunktu(lista, 2) == 103);

  SPRAWDZ(Udane(PaczkiListaPunktowPunkt(lista, 0, &p)));
  SPRAWDZ(p.IdPunktu == 101);
  SPRAWDZ(Rowne(p.Kod, "5250001009"));
  SPRAWDZ(Rowne(p.Typ, "1"));
  SPRAWDZ(Rowne(p.KodPocztowy, "00-950"));
  SPRAWDZ(Rowne(p.Wojewodztwo, "mazowieckie"));
  SPRAWDZ(Rowne(p.Ulica, "\x8Cwi\xEAtokrzyska 31/33"));
  SPRAWDZ(Rowne(p.NrBudynku, "2"));
  SPRAWDZ(Rowne(p.Miejscowosc, "Warszawa"));
  SPRAWDZ(Rowne(p.DostepnePobranie, "1"));
  SPRAWDZ(Rowne(p.Status, ""));
  SPRAWDZ(Rowne(p.OpisLokalizacji1, "Przy kasie, obok poczty"));
  SPRAWDZ(Rowne(p.OpisLokalizacji2, ""));
  SPRAWDZ(Rowne(p.GodzinyOtwarcia, ""));
  SPRAWDZ(Rowne(p.PlatnoscOpis, ""));
  SPRAWDZ(p.TypyPlatnosci == 2);
  SPRAWDZ(Rowne(p.KodOperatora, "RUCH"));

  /* NULL columns arrive as "", never as NULL pointers. */
  SPRAWDZ(Udane(PaczkiListaPunktowPunkt(lista, 1, &p)));
  SPRAWDZ(p.IdPunktu == 102 && Rowne(p.Kod, "") && Rowne(p.KodPocztowy, "") && Rowne(p.Wojewodztwo, "") &&
          Rowne(p.Ulica, "") && Rowne(p.Miejscowosc, "") && Rowne(p.OpisLokalizacji1, ""));
  SPRAWDZ(Rowne(p.Typ, "1") && p.TypyPlatnosci == 2 && Rowne(p.KodOperatora, "RUCH"));

  SPRAWDZ(Udane(PaczkiListaPunktowPunkt(lista, 2, &p)));
  SPRAWDZ(Rowne(p.Wojewodztwo,
                "\xB3\xF3"
                "dzkie") &&
          Rowne(p.Miejscowosc,
                "\xA3\xF3"
                "d\x9F") &&
          Rowne(p.OpisLokalizacji1, "R\xF3g ulicy"));

  /* No point there: a failure, and nothing written. */
  p.IdPunktu = 777;
  SPRAWDZ(!Udane(PaczkiListaPunktowPunkt(lista, 3, &p)));
  SPRAWDZ(Rowne(g_komunikat, "Lista nie ma punktu o indeksie 3 (punkt\xF3w: 3)."));
  SPRAWDZ(p.IdPunktu == 777);
}

static void FillsAppendAndEachAddedPointIsToldInSubscriptionOrder(PaczkiListaPunktow* lista) {
  Subskrybent a = {1, NULL, 0, 0, 0, 0, "", ""};
  Subskrybent b = {2, NULL, 0, 0, 0, 0, "", ""};
  Subskrybent c = {3, NULL, 0, 1, 1, 0, "", ""};
  a.lista = b.lista = c.lista = lista;
  SPRAWDZ(Udane(PaczkiListaPunktowSubskrybuj(lista, Zmiana, &a, &a.numer)));
  SPRAWDZ(Udane(PaczkiListaPunktowSubskrybuj(lista, Zmiana, &b, &b.numer)));
  SPRAWDZ(a.numer != b.numer);

  /* Another operator's points after the list's own. */
  g_ilePowiadomien = 0;
  SPRAWDZ(Udane(PaczkiListaPunktowPobierz(lista, PACZKI_OPERATOR_PACZKOMATY)));
  SPRAWDZ(Ilosc(lista) == 4 && IdPunktu(lista, 3) == 301);
  SPRAWDZ(g_ilePowiadomien == 2);
  SPRAWDZ(Powiedziano(0, 1, PACZKI_ZMIANA_DODANIE, 3, 301));
  SPRAWDZ(Powiedziano(1, 2, PACZKI_ZMIANA_DODANIE, 3, 301));

  /* The third ends its own subscription and tries a read and a removal at its first call: it is
   * told once, both are refused, and the others are told of every point. */
  SPRAWDZ(Udane(PaczkiListaPunktowSubskrybuj(lista, Zmiana, &c, &c.numer)));
  g_ilePowiadomien = 0;
  SPRAWDZ(Udane(PaczkiListaPunktowPobierz(lista, PACZKI_OPERATOR_RUCH)));
  SPRAWDZ(Ilosc(lista) == 7);
  SPRAWDZ(g_ilePowiadomien == 7);
  SPRAWDZ(Powiedziano(0, 1, PACZKI_ZMIANA_DODANIE, 4, 101));
  SPRAWDZ(Powiedziano(1, 2, PACZKI_ZMIANA_DODANIE, 4, 101));
  SPRAWDZ(Powiedziano(2, 3, PACZKI_ZMIANA_DODANIE, 4, 101));
  SPRAWDZ(Powiedziano(3, 1, PACZKI_ZMIANA_DODANIE, 5, 102));
  SPRAWDZ(Powiedziano(4, 2, PACZKI_ZMIANA_DODANIE, 5, 102));
  SPRAWDZ(Powiedziano(5, 1, PACZKI_ZMIANA_DODANIE, 6, 103));
  SPRAWDZ(Powiedziano(6, 2, PACZKI_ZMIANA_DODANIE, 6, 103));
  SPRAWDZ(Rowne(c.komunikatCzytania,
                "Listy punkt\xF3w nie mo\xBFna zmienia\xE6 w trakcie powiadamiania o jej zmianie."));
  SPRAWDZ(Rowne(c.komunikatUsuniecia,
                "Listy punkt\xF3w nie mo\xBFna zmienia\xE6 w trakcie powiadamiania o jej zmianie."));

  /* A NULL id ends the read with its message; the row before it stays, and was told. */
  g_ilePowiadomien = 0;
  SPRAWDZ(!Udane(PaczkiListaPunktowPobierz(lista, PACZKI_OPERATOR_APACZKA)));
  SPRAWDZ(Rowne(g_komunikat,
                "Kolumna ID_PACZKOMATU nie ma warto\x9C"
                "ci (NULL)."));
  SPRAWDZ(Ilosc(lista) == 8 && IdPunktu(lista, 7) == 201);
  SPRAWDZ(g_ilePowiadomien == 2 && Powiedziano(0, 1, PACZKI_ZMIANA_DODANIE, 7, 201) &&
          Powiedziano(1, 2, PACZKI_ZMIANA_DODANIE, 7, 201));

  /* Numbers the list does not hold. */
  SPRAWDZ(!Udane(PaczkiListaPunktowOdsubskrybuj(lista, c.numer)));
  SPRAWDZ(Udane(PaczkiListaPunktowOdsubskrybuj(lista, a.numer)));
  SPRAWDZ(!Udane(PaczkiListaPunktowOdsubskrybuj(lista, a.numer)));
  SPRAWDZ(Udane(PaczkiListaPunktowOdsubskrybuj(lista, b.numer)));
}

/* A list freed by its own subscriber lives until the read that tells returns; nobody is told
 * anything more. */
static void AListFreedInsideItsCallbackIsFreedAfterTheRead(const char* polaczenie) {
  PaczkiListaPunktow* lista = NULL;
  Subskrybent s = {4, NULL, 0, 0, 0, 1, "", ""};
  SPRAWDZ(Udane(PaczkiListaPunktowUtworz(polaczenie, PACZKI_OPERATOR_PACZKOMATY, &lista)));
  if (!lista) return;
  s.lista = lista;
  SPRAWDZ(Udane(PaczkiListaPunktowSubskrybuj(lista, Zmiana, &s, &s.numer)));
  g_ilePowiadomien = 0;
  SPRAWDZ(Udane(PaczkiListaPunktowPobierz(lista, PACZKI_OPERATOR_RUCH)));
  SPRAWDZ(g_ilePowiadomien == 1 && Powiedziano(0, 4, PACZKI_ZMIANA_DODANIE, 1, 101));
}

/* The ids of the list's points, in order, as one text ("101 900 102"). */
static const char* Ids(PaczkiListaPunktow* lista) {
  static char ids[256];
  uint32_t i, n = Ilosc(lista);
  size_t k = 0;
  ids[0] = '\0';
  for (i = 0; i < n && k + 12 < sizeof ids; ++i)
    k += (size_t)snprintf(ids + k, sizeof ids - k, i ? " %d" : "%d", (int)IdPunktu(lista, i));
  return ids;
}

/* The host changes the list as an observable collection is changed; each change is told with its
 * kind and indices, and one that cannot be made changes and tells nothing. */
static void TheHostsChangesAreToldWithTheirKinds(const char* polaczenie) {
  PaczkiListaPunktow* lista = NULL;
  Subskrybent s = {5, NULL, 0, 0, 0, 0, "", ""};
  PaczkiPunktOperatora nowy, p;
  memset(&nowy, 0, sizeof nowy); /* every text NULL: "" */
  SPRAWDZ(Udane(PaczkiListaPunktowUtworz(polaczenie, PACZKI_OPERATOR_RUCH, &lista)));
  if (!lista) return;
  s.lista = lista;
  SPRAWDZ(Udane(PaczkiListaPunktowSubskrybuj(lista, Zmiana, &s, &s.numer)));
  g_ilePowiadomien = 0;

  nowy.IdPunktu = 900;
  nowy.Ulica = "\xAF\xF3\xB3ta 1";
  nowy.TypyPlatnosci = 7;
  SPRAWDZ(Udane(PaczkiListaPunktowWstaw(lista, 1, &nowy)));
  nowy.IdPunktu = 901;
  nowy.Kod = "K-901";
  SPRAWDZ(Udane(PaczkiListaPunktowZastap(lista, 0, &nowy)));
  SPRAWDZ(Rowne(Ids(lista), "901 900 102 103"));
  SPRAWDZ(Udane(PaczkiListaPunktowPrzenies(lista, 0, 3)));
  SPRAWDZ(Rowne(Ids(lista), "900 102 103 901"));
  SPRAWDZ(Udane(PaczkiListaPunktowUsun(lista, 1)));
  SPRAWDZ(Rowne(Ids(lista), "900 103 901"));
  SPRAWDZ(g_ilePowiadomien == 4);
  SPRAWDZ(PowiedzianoZmiane(0, 5, PACZKI_ZMIANA_DODANIE, 1, PACZKI_BRAK_INDEKSU, 900));
  SPRAWDZ(PowiedzianoZmiane(1, 5, PACZKI_ZMIANA_ZASTAPIENIE, 0, 0, 901));
  SPRAWDZ(PowiedzianoZmiane(2, 5, PACZKI_ZMIANA_PRZENIESIENIE, 3, 0, 901));
  SPRAWDZ(PowiedzianoZmiane(3, 5, PACZKI_ZMIANA_USUNIECIE, PACZKI_BRAK_INDEKSU, 1, -1));

  /* The points are copies: the host's texts may go, NULL texts are "". */
  nowy.Kod = "zmieniony";
  SPRAWDZ(Udane(PaczkiListaPunktowPunkt(lista, 0, &p)));
  SPRAWDZ(p.IdPunktu == 900 && Rowne(p.Ulica, "\xAF\xF3\xB3ta 1") && Rowne(p.Kod, "") && Rowne(p.Typ, "") &&
          p.TypyPlatnosci == 7);
  SPRAWDZ(Udane(PaczkiListaPunktowPunkt(lista, 2, &p)));
  SPRAWDZ(p.IdPunktu == 901 && Rowne(p.Kod, "K-901"));

  /* Indices outside the list and a missing point: failures that change and tell nothing. */
  g_ilePowiadomien = 0;
  SPRAWDZ(!Udane(PaczkiListaPunktowWstaw(lista, 4, &nowy)));
  SPRAWDZ(Rowne(g_komunikat, "Punktu nie mo\xBFna wstawi\xE6 na indeks 4 (punkt\xF3w: 3)."));
  SPRAWDZ(!Udane(PaczkiListaPunktowUsun(lista, 3)));
  SPRAWDZ(Rowne(g_komunikat, "Lista nie ma punktu o indeksie 3 (punkt\xF3w: 3)."));
  SPRAWDZ(!Udane(PaczkiListaPunktowZastap(lista, 3, &nowy)));
  SPRAWDZ(!Udane(PaczkiListaPunktowPrzenies(lista, 0, 3)));
  SPRAWDZ(!Udane(PaczkiListaPunktowPrzenies(lista, 3, 0)));
  SPRAWDZ(!Udane(PaczkiListaPunktowWstaw(lista, 0, NULL)));
  SPRAWDZ(Rowne(g_komunikat, "Nie podano punktu."));
  SPRAWDZ(!Udane(PaczkiListaPunktowUsun(lista, PACZKI_BRAK_INDEKSU)));
  SPRAWDZ(g_ilePowiadomien == 0 && Rowne(Ids(lista), "900 103 901"));

  /* At the count it appends; the list emptied is one reset. */
  nowy.IdPunktu = 902;
  SPRAWDZ(Udane(PaczkiListaPunktowWstaw(lista, 3, &nowy)));
  SPRAWDZ(Udane(PaczkiListaPunktowWyczysc(lista)));
  SPRAWDZ(Ilosc(lista) == 0);
  SPRAWDZ(g_ilePowiadomien == 2 && Powiedziano(0, 5, PACZKI_ZMIANA_DODANIE, 3, 902) &&
          PowiedzianoZmiane(1, 5, PACZKI_ZMIANA_RESET, PACZKI_BRAK_INDEKSU, PACZKI_BRAK_INDEKSU, -1));
  /* A read after it fills the list anew. */
  SPRAWDZ(Udane(PaczkiListaPunktowPobierz(lista, PACZKI_OPERATOR_PACZKOMATY)));
  SPRAWDZ(Rowne(Ids(lista), "301"));
  PaczkiListaPunktowZwolnij(lista);
}

static void FailedConstructionsMakeNoList(const char* polaczenie) {
  PaczkiListaPunktow* lista = NULL;
  SPRAWDZ(!Udane(PaczkiListaPunktowUtworz(polaczenie, PACZKI_OPERATOR_APACZKA, &lista)));
  SPRAWDZ(Rowne(g_komunikat,
                "Kolumna ID_PACZKOMATU nie ma warto\x9C"
                "ci (NULL)."));
  SPRAWDZ(lista == NULL);

  SPRAWDZ(!Udane(PaczkiListaPunktowUtworz(PACZKI_NIEOSIAGALNY, PACZKI_OPERATOR_RUCH, &lista)));
  SPRAWDZ(lista == NULL);
  SPRAWDZ(g_komunikat[0] != '\0' && strstr(g_komunikat, PACZKI_HASLO_NIEOSIAGALNEGO) == NULL);
  if (strstr(g_komunikat, PACZKI_HASLO_NIEOSIAGALNEGO)) fprintf(stderr, "  %s\n", g_komunikat);

  /* Missing arguments are failures too. */
  SPRAWDZ(!Udane(PaczkiListaPunktowUtworz(polaczenie, PACZKI_OPERATOR_RUCH, NULL)));
  SPRAWDZ(Rowne(g_komunikat, "Nie podano miejsca na wynik."));
  SPRAWDZ(!Udane(PaczkiListaPunktowIlosc(NULL, NULL)));
  SPRAWDZ(Rowne(g_komunikat, "Nie podano listy punkt\xF3w."));
  PaczkiListaPunktowZwolnij(NULL);
}

static void TestMsgShowsABoxTest(void) {
#ifdef _WIN32
  PaczkiOdpowiadajNaOkna();
  g_odpowiedzianeOkna = 0;
#endif
  SPRAWDZ(Udane(PaczkiPunktOperatoraTestMsg()));
#ifdef _WIN32
  SPRAWDZ(g_odpowiedzianeOkna == 1 && Rowne(g_tekstOkna, "test") && Rowne(g_tytulOkna, ""));
#endif
}

int PaczkiListaHostC(const char* polaczenie) {
  PaczkiListaPunktow* lista = NULL;
  g_bledy = 0;
  SPRAWDZ(Udane(PaczkiListaPunktowUtworz(polaczenie, PACZKI_OPERATOR_RUCH, &lista)));
  if (!lista) {
    fprintf(stderr, "  %s\n", g_komunikat);
    return g_bledy;
  }
  OnlyTheOperatorsRowsInOrderWithTheQueriesConstants(lista);
  FillsAppendAndEachAddedPointIsToldInSubscriptionOrder(lista);
  PaczkiListaPunktowZwolnij(lista);
  AListFreedInsideItsCallbackIsFreedAfterTheRead(polaczenie);
  TheHostsChangesAreToldWithTheirKinds(polaczenie);
  FailedConstructionsMakeNoList(polaczenie);
  TestMsgShowsABoxTest();
  return g_bledy;
}

#ifdef PACZKI_LISTA_HOST_MAIN
int main(void) {
  return PaczkiUruchomHosta(PaczkiListaHostC);
}
#endif
