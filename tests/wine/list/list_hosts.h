/* What the operator point list's two hosts share (c_host.c, cpp_host.cpp): their cases' entry
 * points, which natively the tests call in process (tests/native/points/list_hosts_test.cpp) and
 * under Wine each host's main calls, and the address that no server answers. Plain C. */
#ifndef PACZKI_TEST_LIST_HOSTS_H
#define PACZKI_TEST_LIST_HOSTS_H

#include <stdio.h>
#include <stdlib.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Each runs every case against a server seeded with seed.sql, reached through `polaczenie`, and
 * returns the number of failed checks, each told on stderr. */
int PaczkiListaHostC(const char* polaczenie);
int PaczkiListaHostCpp(const char* polaczenie);

#ifdef __cplusplus
}
#endif

/* Nothing listens on port 1: the driver's refusal, which must not show the password. */
#define PACZKI_NIEOSIAGALNY                                                                       \
  "Data Source=127.0.0.1,1;Initial Catalog=Paczki;User ID=paczki;Password=Tajne-haslo-7;Connect " \
  "Timeout=5"
#define PACZKI_HASLO_NIEOSIAGALNEGO "Tajne-haslo-7"

/* A failed check: told on stderr and counted in `bledy`. */
#define PACZKI_SPRAWDZ(bledy, warunek)                                             \
  do {                                                                             \
    if (!(warunek)) {                                                              \
      fprintf(stderr, "%s:%d: nie spełnione: %s\n", __FILE__, __LINE__, #warunek); \
      ++(bledy);                                                                   \
    }                                                                              \
  } while (0)

#ifdef PACZKI_LISTA_HOST_MAIN
/* The host's main under Wine: the TDS test server's port from tests/wine/db/with-tds-server.sh. */
static int PaczkiUruchomHosta(int (*przypadki)(const char*)) {
  const char* port = getenv("PACZKI_TDS_PORT");
  char polaczenie[256];
  int bledy;
  if (!port) {
    fprintf(stderr, "PACZKI_TDS_PORT is not set: run through tests/wine/db/with-tds-server.sh\n");
    return 2;
  }
  snprintf(polaczenie, sizeof polaczenie,
           "Server=127.0.0.1,%s;Database=Paczki;User Id=paczki;Password=Test-haslo-1;", port);
  bledy = przypadki(polaczenie);
  printf("%d failed checks\n", bledy);
  return bledy == 0 ? 0 : 1;
}
#endif

#endif /* PACZKI_TEST_LIST_HOSTS_H */
