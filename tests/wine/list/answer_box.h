/* Windows only, plain C: answers the message boxes of the calling thread with OK and keeps the
 * caption and text of the last one. A CBT hook sees a box activate; it is read and answered from a
 * thread timer, which the box's own modal loop runs once the box is complete. */
#ifndef PACZKI_TEST_ANSWER_BOX_H
#define PACZKI_TEST_ANSWER_BOX_H

#include <windows.h>

static HHOOK g_hakOkien;
static HWND g_oknoDoOdpowiedzi;
static int g_odpowiedzianeOkna;
static char g_tytulOkna[256];
static char g_tekstOkna[256];

static void CALLBACK PaczkiOdpowiedzOknu(HWND hwnd, UINT msg, UINT_PTR id, DWORD time) {
  HWND okno = g_oknoDoOdpowiedzi;
  HWND tekst;
  (void)hwnd;
  (void)msg;
  (void)time;
  KillTimer(NULL, id);
  g_oknoDoOdpowiedzi = NULL;
  if (!okno || !IsWindow(okno)) return;
  GetWindowTextA(okno, g_tytulOkna, sizeof g_tytulOkna);
  tekst = GetDlgItem(okno, 0xFFFF);
  g_tekstOkna[0] = '\0';
  if (tekst) GetWindowTextA(tekst, g_tekstOkna, sizeof g_tekstOkna);
  ++g_odpowiedzianeOkna;
  PostMessageA(okno, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(okno, IDOK));
}

static LRESULT CALLBACK PaczkiHakOkien(int kod, WPARAM wParam, LPARAM lParam) {
  if (kod == HCBT_ACTIVATE && !g_oknoDoOdpowiedzi) {
    char klasa[32] = "";
    GetClassNameA((HWND)wParam, klasa, sizeof klasa);
    if (lstrcmpA(klasa, "#32770") == 0) {
      g_oknoDoOdpowiedzi = (HWND)wParam;
      SetTimer(NULL, 0, 10, PaczkiOdpowiedzOknu);
    }
  }
  return CallNextHookEx(g_hakOkien, kod, wParam, lParam);
}

static void PaczkiOdpowiadajNaOkna(void) {
  if (!g_hakOkien) g_hakOkien = SetWindowsHookExA(WH_CBT, PaczkiHakOkien, NULL, GetCurrentThreadId());
}

#endif /* PACZKI_TEST_ANSWER_BOX_H */
