#!/usr/bin/env bash
# Installs everything both builds and their tests need on a Debian 12 machine.
# Quick when everything is present already: apt is only asked when a package is missing.
set -euo pipefail

native_pkgs=(
  cmake g++ ninja-build pkg-config clang-format clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  unixodbc unixodbc-dev tdsodbc freetds-bin freetds-dev
  libsqlite3-dev rapidjson-dev
  libcurl4-openssl-dev curl zlib1g-dev
  cups-daemon cups-client libcups2-dev libicu-dev
  locales
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 libz-mingw-w64-dev
  lld llvm
  zip unzip
  mono-mcs mono-runtime
)
i386_pkgs=(
  wine wine32:i386 libodbc2:i386 tdsodbc:i386 libcups2:i386
)

need_root() { if [ "$(id -u)" -ne 0 ]; then echo "sudo"; fi; }
SUDO=$(need_root)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi

missing=()
for p in "${native_pkgs[@]}" "${i386_pkgs[@]}"; do
  name=${p%%:*}
  arch=""
  [[ $p == *:* ]] && arch=${p##*:}
  q=$name
  [ -n "$arch" ] && q="$name:$arch"
  if ! dpkg-query -W -f='${Status}\n' "$q" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine under pl_PL needs the locale generated, or it silently falls back to code page 1252.
if ! locale -a 2>/dev/null | grep -qi '^pl_PL\.utf-\?8$'; then
  $SUDO localedef -i pl_PL -f UTF-8 pl_PL.UTF-8
fi
# The native tests name the driver FreeTDS; the package registers it unless debconf said no.
if ! odbcinst -q -d -n FreeTDS >/dev/null 2>&1; then
  $SUDO odbcinst -i -d -f /usr/share/tdsodbc/odbcinst.ini >/dev/null
fi
echo "setup: ready"
