#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Idempotent: one dpkg-query call, and apt only when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config clang-format
  qt6-base-dev qt6-serialport-dev libqt6sql6-sqlite libgl-dev qt6-translations-l10n
  libqt6svg6
  libcurl4-openssl-dev libssl-dev libgmime-3.0-dev libsodium-dev libsqlite3-dev
  googletest libgtest-dev
  xvfb xauth imagemagick socat netcat-openbsd openssl python3-aiosmtpd
  dovecot-imapd dovecot-pop3d
  libqt6sql6-psql postgresql
  poppler-utils
  dpkg-dev fakeroot lintian appstream desktop-file-utils
)

installed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null |
  awk '$2 == "installed" { print $1 }' || true)
missing=()
for p in "${packages[@]}"; do
  grep -qx "$p" <<<"$installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
