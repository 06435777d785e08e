#!/usr/bin/env bash
# Photographs every window that the product DLL shows, as a warehouse user sees it, without a
# Windows PC: a virtual X display (Xvfb), a Wine prefix of its own drawn by the X11 driver with
# Wine's fonts, a host window that calls each export against the bundled test database and a
# private print server (queues PDF1 and ZPL1), and one PNG of the screen per window in
# build/screenshots/. Not a test: look at the pictures (Polish letters, buttons, which window
# covers which).
#
#   scripts/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/screenshots
mkdir -p "$out"
bash scripts/setup.sh >"$out/setup.log" 2>&1 || { cat "$out/setup.log" >&2; exit 1; }

# The display and the fonts, installed here only: the tests need neither.
missing=()
for p in xvfb xauth fonts-wine; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  echo "screenshots: installing ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

jobs=$(( $(nproc) > 8 ? 8 : $(nproc) ))
{ cmake --preset linux && cmake --build --preset linux -j "$jobs" --target paczki-tds-server &&
  cmake --preset win32 && cmake --build --preset win32 -j "$jobs" --target paczki_screenshots; } \
  >"$out/build.log" 2>&1 || { cat "$out/build.log" >&2; exit 1; }
rm -f "$out"/*.png

. scripts/at-exit.sh
work=$(mktemp -d)
at_exit_remove "$work"

# A display of its own: Xvfb picks a free number and writes it to the descriptor given.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
at_exit_stop "$xvfb_pid"
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "screenshots: Xvfb did not start" >&2; cat "$out/xvfb.log" >&2; exit 1; }
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY

# The prefix: 32-bit, Polish (code page 1250), the X11 driver (the tests' prefixes use the null
# one). Wine's Mono and Gecko are not wanted, and their installers would wait for a click.
export WINEPREFIX=$root/build/screenshots/wine-prefix WINEARCH=win32 WINEDEBUG=-all
export LANG=pl_PL.UTF-8 LC_ALL=pl_PL.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml="
at_exit wineserver -k
if [ ! -f "$WINEPREFIX/.paczki-ready" ]; then
  rm -rf "$WINEPREFIX"
  wineboot -i >"$out/wineboot.log" 2>&1 || { cat "$out/wineboot.log" >&2; exit 1; }
  wineserver -w
  # Wine takes its own fonts (Tahoma, and Marlett for the title-bar buttons) from the prefix's
  # Fonts folder, where Windows keeps them too.
  cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
  touch "$WINEPREFIX/.paczki-ready"
fi

# A virtual desktop, so that Wine draws the frames and title bars itself, as Windows does; the
# program runs in it beside the test database and the print server.
bin=$root/build/win32/bin
tests/support/with_cups.sh PDF1,ZPL1 \
  tests/wine/db/with-tds-server.sh "$root/build/linux/bin" tests/wine/frame/screenshots_seed.sql \
  wine explorer /desktop=Paczki,1024x768 "$bin/paczki_screenshots.exe" "Z:${out//\//\\}" | tr -d '\r'
timeout 60 wineserver -w || true
ls "$out"/*.png >/dev/null 2>&1 || { echo "screenshots: no picture was taken" >&2; exit 1; }
pictures=("$out"/*.png)
echo "screenshots: ${#pictures[@]} pictures in build/screenshots/"
