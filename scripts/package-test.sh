#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine, and starts the
# installed programs as a user would: without VELMORA_HOME they must keep
# their data in the user's data folder. Removes the package again at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

deb=$(bash scripts/package.sh | tail -n 1)
echo "package-test: installing $deb"
# apt resolves the package's dependencies; --reinstall replaces an earlier
# build of the same version.
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --reinstall "./$deb" >/dev/null
trap 'DEBIAN_FRONTEND=noninteractive $SUDO dpkg --purge velmora >/dev/null' EXIT

fail() {
  echo "package-test: $*" >&2
  exit 1
}

for f in /usr/bin/velmora /usr/bin/velmora-headless /usr/bin/velmora-start \
  /usr/bin/velmora-modem-sim /usr/bin/velmora-remote /usr/share/velmora/texts.tsv \
  /usr/share/applications/org.velmora.Velmora.desktop \
  /usr/share/icons/hicolor/scalable/apps/velmora.svg \
  /usr/share/metainfo/org.velmora.Velmora.metainfo.xml \
  /usr/lib/systemd/system/velmora.service /usr/lib/systemd/user/velmora.service \
  /usr/lib/sysusers.d/velmora.conf /usr/share/man/man1/velmora.1.gz \
  /usr/share/man/man1/velmora-headless.1.gz; do
  [ -e "$f" ] || fail "$f is missing"
done
# The system service's user, made by the package rather than at the next boot.
if command -v systemd-sysusers >/dev/null; then
  getent passwd velmora >/dev/null || fail "installing made no user velmora"
fi
grep -qx 'ExecStart=/usr/bin/velmora-headless' /usr/lib/systemd/system/velmora.service ||
  fail "the system unit does not start /usr/bin/velmora-headless"

# Starts an installed program with a fresh home and checks where its database went.
started_in_home() {
  local who=$1 program=$2 home
  home=$(mktemp -d)
  mkdir -m 700 "$home/run"
  local run=(env -u VELMORA_HOME -u XDG_DATA_HOME HOME="$home" XDG_RUNTIME_DIR="$home/run"
    QT_QPA_PLATFORM=offscreen)
  if [ "$who" != root ]; then
    chown -R "$who" "$home"
    run=(setpriv --reuid="$who" --regid="$who" --clear-groups "${run[@]}")
  fi
  (cd "$home" && "${run[@]}" "$program" --quit-after-start) ||
    fail "$program as $who did not start"
  [ -f "$home/.local/share/velmora/Data/MainDatabase.dbe" ] ||
    fail "$program as $who kept no database in $home/.local/share/velmora"
  rm -rf "$home"
}

started_in_home root /usr/bin/velmora-headless
started_in_home root /usr/bin/velmora
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  started_in_home 65534 /usr/bin/velmora
else
  echo "package-test: not root or no setpriv, so not started as another user"
fi
# VELMORA_HOME still chooses the folder of an installed program.
home=$(mktemp -d)
mkdir -m 700 "$home/run"
(cd "$home" && env -u XDG_DATA_HOME HOME="$home" XDG_RUNTIME_DIR="$home/run" \
  VELMORA_HOME="$home/site" /usr/bin/velmora-headless --quit-after-start) || fail "no start with VELMORA_HOME"
[ -f "$home/site/Data/MainDatabase.dbe" ] && [ ! -e "$home/.local/share/velmora" ] ||
  fail "an installed program did not keep its data in VELMORA_HOME"
rm -rf "$home"
[ ! -e /usr/bin/Data ] || fail "an installed program made /usr/bin/Data"
echo "package-test: the package installs and starts"
