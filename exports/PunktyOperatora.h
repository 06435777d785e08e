/* Qarno.Trevik.Paczki.Core: the operator point list for the host's own screens, as a C interface
 * beside the library's four exported functions (ordinals 5 to 17 of the DLL's export table).
 *
 * A list holds the pickup points of one operator, read from the host's database when it is made;
 * further reads append to it, and the host may change it as an observable collection is changed
 * (insert, remove, replace, move, clear). It tells each subscriber of every change after the
 * change is made, in the order of subscription.
 *
 * Threads: a list and everything it tells belong to the thread that made it. A call on it from any
 * other thread changes and reads nothing and fails with a message, save PaczkiListaPunktowZwolnij,
 * which any thread may call once nothing else uses the list (a .NET finalizer does).
 *
 * Calls: __stdcall in the 32-bit DLL, exported by these names, undecorated (plain C calls in the
 * native library). Integers are fixed-width; the list is an opaque handle.
 *
 * Texts are NUL-terminated, in the system's ANSI code page (Windows-1250 on a Polish Windows), as
 * the four exports take and give them. Who owns what:
 * - Every function but PaczkiListaPunktowZwolnij returns its outcome: "" when it succeeded,
 *   otherwise the failure's message for the user: the library's own in Polish, a failed read's in
 *   the words of the database or of its ODBC driver (often English), with the password left out
 *   where it repeats the connection string. It is never NULL; it belongs to the host, which frees
 *   it with CoTaskMemFree (free() in the native library). Only the outcome reports a failure:
 *   nothing is thrown, and what a function writes through its pointers is written only when it
 *   succeeds; a change that fails leaves the list as it was and tells nobody.
 * - The texts of a point (PaczkiPunktOperatora) belong to the list: they stay valid until the next
 *   PaczkiListaPunktowPunkt on the same list or until the list is freed, whichever comes first. A
 *   database NULL arrives as "", never as a NULL pointer.
 * - The connection string, a point the host hands in (copied whole before the call returns; a NULL
 *   text is "") and the other arguments stay the host's; the library keeps no pointer to them
 *   after a call returns.
 *
 * Change callbacks run on the calling thread inside the call that made the change, after each
 * change (during a read, before the next row is read). A callback must return normally: no C++
 * exception or longjmp may leave it (the C++ layer, PunktyOperatora.hpp, catches them on the
 * host's side). Inside a callback the host may read the list (count, points), subscribe (told from
 * the next change on), unsubscribe (any subscription, its own included: one not yet told of the
 * current change is not told of it) and free the list (it is freed when the call that is telling
 * returns, and nobody is told anything more). A change of the same list from inside a callback (a
 * read into it included) fails with a message, as it would reach the other subscribers out of
 * order. */
#ifndef QARNO_TREVIK_PACZKI_PUNKTY_OPERATORA_H
#define QARNO_TREVIK_PACZKI_PUNKTY_OPERATORA_H

#include <stdint.h>

#ifndef PACZKI_CALL
#ifdef _WIN32
#define PACZKI_CALL __stdcall
#else
#define PACZKI_CALL
#endif
#endif
/* Set by the library's own build; empty for the host. */
#ifndef PACZKI_EXPORT
#define PACZKI_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The operators (Enumeratory.OperatorzyPrzesylek); a list sends the operator's name to the
 * database ("PACZKOMATY", "APACZKA", "RUCH"; any other value as its decimal number). */
#define PACZKI_OPERATOR_PACZKOMATY 0
#define PACZKI_OPERATOR_APACZKA 1
#define PACZKI_OPERATOR_RUCH 2

/* The kinds of change a callback is told of, and the indices it gets with them (0-based):
 * an addition (a read's point, PaczkiListaPunktowWstaw): the new item's index; a removal: where the
 * item was; a replacement: the index, as both; a move: where the item is now and where it was; a
 * reset (PaczkiListaPunktowWyczysc, the list emptied): neither. An index that a kind does not have
 * is PACZKI_BRAK_INDEKSU. */
#define PACZKI_ZMIANA_DODANIE 0
#define PACZKI_ZMIANA_USUNIECIE 1
#define PACZKI_ZMIANA_ZASTAPIENIE 2
#define PACZKI_ZMIANA_PRZENIESIENIE 3
#define PACZKI_ZMIANA_RESET 4
#define PACZKI_BRAK_INDEKSU 0xFFFFFFFFu

typedef struct PaczkiListaPunktow PaczkiListaPunktow;

/* One point, its sixteen properties in the column order of the points table. */
typedef struct PaczkiPunktOperatora {
  int32_t IdPunktu;
  const char* Kod;
  const char* Typ;
  const char* KodPocztowy;
  const char* Wojewodztwo;
  const char* Ulica;
  const char* NrBudynku;
  const char* Miejscowosc;
  const char* DostepnePobranie;
  const char* Status;
  const char* OpisLokalizacji1;
  const char* OpisLokalizacji2;
  const char* GodzinyOtwarcia;
  const char* PlatnoscOpis;
  int32_t TypyPlatnosci;
  const char* KodOperatora;
} PaczkiPunktOperatora;

/* A change of the list: `kontekst` as given to PaczkiListaPunktowSubskrybuj, `rodzaj` one of
 * PACZKI_ZMIANA_*, the indices as described above. Declare the host's function with PACZKI_CALL:
 * in the 32-bit DLL the library calls it as __stdcall, and one declared without it (cdecl) is only
 * a warning for a C compiler (an error for C++) but leaves the stack wrong and crashes the host at
 * the first change. */
typedef void(PACZKI_CALL* PaczkiZmianaListy)(void* kontekst, int32_t rodzaj, uint32_t nowyIndeks,
                                             uint32_t staryIndeks);

/* Makes a list for `kodOperatora` over the host's database (`connectionString` in the form the four
 * exports take; NULL is a missing text) and fills it with the operator's points. On success
 * *lista is the new list, which the host frees with PaczkiListaPunktowZwolnij; on a failure (the
 * database cannot be reached, the read fails) no list is made and *lista is left as it was. */
PACZKI_EXPORT char* PACZKI_CALL PaczkiListaPunktowUtworz(const char* connectionString, int32_t kodOperatora,
                                                         PaczkiListaPunktow** lista);

/* Reads the points of `kodOperatora` (not necessarily the list's own operator) and appends them to
 * the list, each told to the subscribers as one addition at the end. A failure ends the read; the
 * points appended before it stay. */
PACZKI_EXPORT char* PACZKI_CALL PaczkiListaPunktowPobierz(PaczkiListaPunktow* lista, int32_t kodOperatora);

/* The number of points in the list. */
PACZKI_EXPORT char* PACZKI_CALL PaczkiListaPunktowIlosc(PaczkiListaPunktow* lista, uint32_t* ilosc);

/* The point at `indeks` (0-based) into *punkt; its texts belong to the list (see above). */
PACZKI_EXPORT char* PACZKI_CALL PaczkiListaPunktowPunkt(PaczkiListaPunktow* lista, uint32_t indeks,
                                                        PaczkiPunktOperatora* punkt);

/* Subscribes `zmiana` with the host's `kontekst` (handed back unchanged, never read) to the list's
 * changes from now on; *subskrypcja is the number to unsubscribe with. */
PACZKI_EXPORT char* PACZKI_CALL PaczkiListaPunktowSubskrybuj(PaczkiListaPunktow* lista,
                                                             PaczkiZmianaListy zmiana, void* kontekst,
                                                             uint32_t* subskrypcja);

/* Ends a subscription: its callback is not called again. A number the list does not hold (never
 * given, or already unsubscribed) is a failure. */
PACZKI_EXPORT char* PACZKI_CALL PaczkiListaPunktowOdsubskrybuj(PaczkiListaPunktow* lista,
                                                               uint32_t subskrypcja);

/* The host's changes. Each copies what it is given, makes the change and tells it to the
 * subscribers as one change of its kind; an index outside the list is a failure.
 * Wstaw: a copy of *punkt at `indeks` (0 to the count; the count appends), told as an addition. */
PACZKI_EXPORT char* PACZKI_CALL PaczkiListaPunktowWstaw(PaczkiListaPunktow* lista, uint32_t indeks,
                                                        const PaczkiPunktOperatora* punkt);

/* The point at `indeks` out of the list, told as a removal. */
PACZKI_EXPORT char* PACZKI_CALL PaczkiListaPunktowUsun(PaczkiListaPunktow* lista, uint32_t indeks);

/* A copy of *punkt in place of the point at `indeks`, told as a replacement. */
PACZKI_EXPORT char* PACZKI_CALL PaczkiListaPunktowZastap(PaczkiListaPunktow* lista, uint32_t indeks,
                                                         const PaczkiPunktOperatora* punkt);

/* The point at `staryIndeks` taken out and put back so that it stands at `nowyIndeks` (as
 * ObservableCollection.Move), told as a move. */
PACZKI_EXPORT char* PACZKI_CALL PaczkiListaPunktowPrzenies(PaczkiListaPunktow* lista, uint32_t staryIndeks,
                                                           uint32_t nowyIndeks);

/* Every point out of the list, told as one reset. */
PACZKI_EXPORT char* PACZKI_CALL PaczkiListaPunktowWyczysc(PaczkiListaPunktow* lista);

/* Frees the list, its points and their texts. NULL does nothing. Any thread may call it, once
 * nothing else uses the list. */
PACZKI_EXPORT void PACZKI_CALL PaczkiListaPunktowZwolnij(PaczkiListaPunktow* lista);

/* PunktOperatora.TestMsg: a plain system message box "test"; returns when it is closed. */
PACZKI_EXPORT char* PACZKI_CALL PaczkiPunktOperatoraTestMsg(void);

#ifdef __cplusplus
}
#endif

#endif /* QARNO_TREVIK_PACZKI_PUNKTY_OPERATORA_H */
