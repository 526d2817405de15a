#!/usr/bin/env bash
# The packages as a user gets them: makes the .deb from BUILD_DIR and
# installs it with apt, converts the example package with the installed
# changetocon, checks that `man -w changetocon` finds the man page and that
# `list --json` parses with jq, then removes the package again. With a
# Windows build directory, also makes its zip and checks what is in it.
#
#   bash tools/package-test.sh [BUILD_DIR [WINDOWS_BUILD_DIR]]   (default: build)
#
# Run as root (or with sudo): it installs and removes a package.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
windows_build=${2:-}
case $build in /*) ;; *) build=$root/$build ;; esac
case $windows_build in /* | "") ;; *) windows_build=$root/$windows_build ;; esac
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi

echo "== packages: the .deb"
(cd "$build" && rm -f changetocon_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$build"/changetocon_*.deb)

work=$(mktemp -d)
# Container images often keep dpkg from unpacking man pages
# ("path-exclude=/usr/share/man/*" in /etc/dpkg/dpkg.cfg.d/): such a file is
# moved aside while the package is installed, and put back afterwards.
excludes=()
for file in /etc/dpkg/dpkg.cfg.d/*; do
  [ -f "$file" ] && grep -q '^path-exclude=/usr/share/man' "$file" && excludes+=("$file")
done
cleanup() {
  if dpkg-query -W -f='${Status}' changetocon 2>/dev/null | grep -q "ok installed"; then
    $SUDO apt-get remove -y -qq changetocon >/dev/null 2>&1 || true
  fi
  for file in "${excludes[@]}"; do
    [ -f "$work/$(basename "$file")" ] && $SUDO mv "$work/$(basename "$file")" "$file"
  done
  rm -rf "$work"
}
trap cleanup EXIT
for file in "${excludes[@]}"; do $SUDO mv "$file" "$work/"; done

export DEBIAN_FRONTEND=noninteractive
for tool in man jq; do
  if ! command -v "$tool" >/dev/null; then
    $SUDO apt-get install -y -qq --no-install-recommends man-db jq >/dev/null
    break
  fi
done
$SUDO apt-get install -y -qq "$deb" >/dev/null

installed=/usr/bin/changetocon
[ -x "$installed" ] || { echo "the .deb installed no $installed" >&2; exit 1; }
mkdir "$work/out"
"$installed" convert -q -o "$work/out" examples/example.001
for extension in con dat yar set prm dst ppp stp spd; do
  [ -s "$work/out/example.$extension" ] || { echo "the installed changetocon wrote no example.$extension" >&2; exit 1; }
done
"$installed" list --json examples/example.001 | jq -e '.packages[0].counts.rows > 0' >/dev/null
page=$(man -w changetocon)
echo "man page: $page"
case $page in /usr/share/man/man1/changetocon.1*) ;; *) echo "man -w found $page" >&2; exit 1 ;; esac
[ -f /usr/share/bash-completion/completions/changetocon ] || { echo "no bash completion installed" >&2; exit 1; }
if [ -x /usr/bin/changetocon-gui ]; then
  # "Open with" and a double-click pass the package to the window.
  grep -qx 'Exec=changetocon-gui %F' /usr/share/applications/changetocon.desktop ||
    { echo "the desktop entry does not pass files to the window" >&2; exit 1; }
  grep -q 'pattern="\*.001"' /usr/share/mime/packages/changetocon.xml ||
    { echo "no package type for *.001 installed" >&2; exit 1; }
fi

$SUDO apt-get remove -y -qq changetocon >/dev/null
if [ -e "$installed" ]; then echo "apt-get remove left $installed" >&2; exit 1; fi
echo "installed, ran and removed $(basename "$deb")"

if [ -n "$windows_build" ]; then
  echo "== packages: the Windows zip"
  (cd "$windows_build" && rm -f changetocon-*-windows-x64.zip && cpack -G ZIP >/dev/null)
  zip=$(ls "$windows_build"/changetocon-*-windows-x64.zip)
  contents=$(cmake -E tar tf "$zip")
  echo "$contents"
  for name in changetocon.exe README.txt; do
    grep -q "/$name\$" <<<"$contents" || { echo "$zip has no $name" >&2; exit 1; }
  done
  (cd "$work" && cmake -E tar xf "$zip")
  version=$("$build/cli/changetocon" --version | sed 's/^changetocon //')
  head -1 "$work"/changetocon-*-windows-x64/README.txt | grep -qF "changetocon $version (Windows)" ||
    { echo "the zip's README.txt does not name version $version" >&2; exit 1; }
fi
