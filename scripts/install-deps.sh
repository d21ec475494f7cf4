#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Idempotent: only packages that are missing are installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libsqlite3-dev sqlite3
  zlib1g-dev
  libcurl4-openssl-dev libssl-dev
  libjsoncpp-dev rapidjson-dev
  qt6-base-dev
  libsodium-dev
  libcanberra-dev
  libcpp-httplib-dev zlib1g-dev
  libcairo2-dev
  libgtest-dev libgmock-dev
  libbenchmark-dev
  poppler-utils
  fonts-dejavu-core
  xvfb xauth
  dbus at-spi2-core python3-pyatspi
  xdg-utils
  locales
  clang clang-format libclang-rt-dev
  desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The program is used under a Spanish locale; the tests check it there.
if ! locale -a 2>/dev/null | grep -qi '^es_AR\.utf-\?8$'; then
  "${sudo_cmd[@]}" sed -i 's/^# *\(es_AR.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^es_AR.UTF-8 UTF-8' /etc/locale.gen ||
    echo 'es_AR.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi

