#!/usr/bin/env bash
# The packages as a user gets them: runs the README's Install commands as
# they stand in a copy of the tree without its build folders, as a fresh
# clone is (they make the .deb, install it, show the man page and remove it
# again); checks that .deb with lintian, installs it with apt, converts the example package
# with the installed changetocon, installs libchangetocon1 and libchangetocon-dev
# and builds the C example against them, checks that `man -w` finds the man pages of
# changetocon and changetocon-gui, that the bash, zsh and fish completions are
# installed, that `list --json` parses with jq, that the desktop entry is valid
# and that a gzip .001 (and not a zip volume .001) is taken for a package,
# then removes the package again. Checks that the Windows readme is UTF-8
# with a byte-order mark and CRLF lines; with a Windows build directory, also
# makes its zip and checks what is in it.
#
#   bash tools/package-test.sh [BUILD_DIR [WINDOWS_BUILD_DIR]]   (default: build;
#   BUILD_DIR gives the version the Windows zip's readme must name)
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

# Notepad shows the readme's Chinese only with a byte-order mark; CRLF for old Notepads.
readme_is_for_notepad() {
  [ "$(head -c 3 "$1" | od -An -tx1 | tr -d ' ')" = efbbbf ] || { echo "$1 has no UTF-8 byte-order mark" >&2; return 1; }
  if grep -q $'[^\r]$\|^$' "$1"; then echo "$1 has lines that do not end in CRLF" >&2; return 1; fi
}
readme_is_for_notepad packaging/README-windows.txt

work=$(mktemp -d)
# Container images often keep dpkg from unpacking man pages
# ("path-exclude=/usr/share/man/*" in /etc/dpkg/dpkg.cfg.d/): such a file is
# moved aside while the package is installed, and put back afterwards.
excludes=()
for file in /etc/dpkg/dpkg.cfg.d/*; do
  [ -f "$file" ] && grep -q '^path-exclude=/usr/share/man' "$file" && excludes+=("$file")
done
cleanup() {
  for package in changetocon libchangetocon-dev libchangetocon1; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
      $SUDO apt-get remove -y -qq "$package" >/dev/null 2>&1 || true
    fi
  done
  for file in "${excludes[@]}"; do
    [ -f "$work/$(basename "$file")" ] && $SUDO mv "$work/$(basename "$file")" "$file"
  done
  rm -rf "$work"
}
trap cleanup EXIT
for file in "${excludes[@]}"; do $SUDO mv "$file" "$work/"; done

echo "== packages: the README's Install commands, in a fresh copy of the tree"
# The lines between the markers, fences left out: what a reader copies.
install_commands=$(sed -n '/^<!-- install-deb:begin/,/^<!-- install-deb:end/p' README.md | sed '1d;$d' | grep -v '^```')
grep -q 'cpack -G DEB' <<<"$install_commands" || { echo "README.md has no Install commands between its markers" >&2; exit 1; }
# A fresh clone holds the files git knows, and no build folder; changes not
# yet committed are taken as they are. The build there takes a warning for
# an error, as every test build does (the option's default comes from the
# environment, so that the commands run as a user types them).
mkdir "$work/clone"
git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -C "$work/clone" -xf -
if ! (cd "$work/clone" && CHANGETOCON_WERROR=ON bash -euo pipefail -c "$install_commands" </dev/null >"$work/install.log" 2>&1); then
  tail -n 40 "$work/install.log" >&2
  echo "the README's Install commands failed in a fresh copy of the tree" >&2
  exit 1
fi
grep -q '^changetocon(1) ' "$work/install.log" || { echo "the README's 'man changetocon' showed no page" >&2; exit 1; }
if dpkg-query -W -f='${Status}' changetocon 2>/dev/null | grep -q "ok installed"; then
  echo "the README's Install commands left changetocon installed" >&2
  exit 1
fi

echo "== packages: the .deb"
deb=$(ls "$work"/clone/build/changetocon_*.deb)

export DEBIAN_FRONTEND=noninteractive
for tool in man jq lintian desktop-file-validate update-mime-database gio; do
  if ! command -v "$tool" >/dev/null; then
    $SUDO apt-get install -y -qq --no-install-recommends man-db jq lintian desktop-file-utils shared-mime-info \
      libglib2.0-bin >/dev/null
    break
  fi
done
# What lintian cannot be satisfied on is overridden in the package, with the reason.
lintian --fail-on error,warning --tag-display-limit 0 "$deb"

# The hardening lintian only mentions (most of its tags for it are
# information): every program and the library bound at start-up into
# read-only relocations (-z relro -z now), without the compiler's .comment
# section, and fortified.
hardened() {
  local unpacked file found=0
  unpacked=$work/unpacked/$(basename "$1")
  mkdir -p "$unpacked"
  dpkg-deb -x "$1" "$unpacked"
  while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || continue
    found=1
    local name=${file#"$unpacked"}
    readelf -lW "$file" | grep -q GNU_RELRO || { echo "$name has no read-only relocations (-z relro)" >&2; return 1; }
    readelf -dW "$file" | grep -Eq 'FLAGS.*NOW' || { echo "$name is not bound at start-up (-z now)" >&2; return 1; }
    if readelf -SW "$file" | grep -q '\] \.comment '; then echo "$name has a .comment section" >&2; return 1; fi
  done < <(find "$unpacked" -type f -print0)
  [ "$found" = 1 ] || { echo "$(basename "$1") holds no binary to check" >&2; return 1; }
  # Fortified as lintian judges it: a call of a checked function where one could be.
  lintian --display-info --fail-on info --tag-display-limit 0 \
    --tags hardening-no-bindnow,hardening-no-fortify-functions,hardening-no-pie,hardening-no-relro "$1"
}
hardened "$deb"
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
for completion in /usr/share/bash-completion/completions/changetocon /usr/share/zsh/vendor-completions/_changetocon \
  /usr/share/fish/vendor_completions.d/changetocon.fish; do
  [ -s "$completion" ] || { echo "no $completion installed" >&2; exit 1; }
done
if [ -x /usr/bin/changetocon-gui ]; then
  # "Open with" and a double-click pass the package to the window.
  grep -qx 'Exec=changetocon-gui %F' /usr/share/applications/changetocon.desktop ||
    { echo "the desktop entry does not pass files to the window" >&2; exit 1; }
  desktop-file-validate /usr/share/applications/changetocon.desktop
  page=$(man -w changetocon-gui)
  case $page in /usr/share/man/man1/changetocon-gui.1*) ;; *) echo "man -w changetocon-gui found $page" >&2; exit 1 ;; esac
  # Its usage needs no display.
  /usr/bin/changetocon-gui --lang en --help | grep -q -- '--lang zh|en' ||
    { echo "changetocon-gui --help printed no usage" >&2; exit 1; }
  # A package by its gzip bytes; the first volume of a split zip keeps its type.
  cp examples/example.001 "$work/pattern.001"
  printf 'PK\003\004\024\000\000\000\010\000' >"$work/movie.zip.001"
  head -c 64 /dev/zero >>"$work/movie.zip.001"
  content_type() { gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }
  for pair in pattern.001=application/x-changetocon-package movie.zip.001=application/zip; do
    type=$(content_type "$work/${pair%%=*}")
    [ "$type" = "${pair#*=}" ] || { echo "${pair%%=*} is taken for $type, not ${pair#*=}" >&2; exit 1; }
  done
fi
for file in copyright changelog.Debian.gz report.schema.json; do
  [ -s "/usr/share/doc/changetocon/$file" ] || { echo "no /usr/share/doc/changetocon/$file installed" >&2; exit 1; }
done
# The installed program's report fits the installed schema.
"$installed" list --json examples/example.001 >"$work/report.json"
/usr/bin/python3 tests/support/check_report.py /usr/share/doc/changetocon/report.schema.json "$work/report.json"

$SUDO apt-get remove -y -qq changetocon >/dev/null
if [ -e "$installed" ]; then echo "apt-get remove left $installed" >&2; exit 1; fi
echo "installed, ran and removed $(basename "$deb")"

echo "== packages: libchangetocon1 and libchangetocon-dev"
# The library and its development files, installed with apt: the C example
# built through pkg-config and through find_package converts the example
# package from its file and from memory into the bytes the installed tool wrote.
library_debs=("$(ls "$work"/clone/build/libchangetocon1_*.deb)" "$(ls "$work"/clone/build/libchangetocon-dev_*.deb)")
lintian --fail-on error,warning --tag-display-limit 0 "${library_debs[@]}"
hardened "${library_debs[0]}"
$SUDO apt-get install -y -qq "${library_debs[@]}" >/dev/null
[ "$(pkg-config --modversion changetocon)" = "$("$build/cli/changetocon" --version | sed 's/^changetocon //')" ] ||
  { echo "the installed changetocon.pc gives version $(pkg-config --modversion changetocon)" >&2; exit 1; }
# shellcheck disable=SC2046
cc -std=c99 -pedantic -Wall -Werror -o "$work/convert-pc" examples/c/convert.c $(pkg-config --cflags --libs changetocon)
cmake -S examples/c -B "$work/example-build" >/dev/null
cmake --build "$work/example-build" >/dev/null
for program in "$work/convert-pc" "$work/example-build/convert"; do
  rm -rf "$work/c-file" "$work/c-memory"
  mkdir "$work/c-file" "$work/c-memory"
  "$program" examples/example.001 "$work/c-file" "$work/c-memory" >/dev/null
  for side in file memory; do
    diff -r "$work/out" "$work/c-$side" || { echo "$program wrote other bytes from $side than changetocon" >&2; exit 1; }
  done
done
$SUDO apt-get remove -y -qq libchangetocon-dev libchangetocon1 >/dev/null
if pkg-config --exists changetocon; then echo "apt-get remove left changetocon.pc" >&2; exit 1; fi
echo "installed, built against and removed $(basename "${library_debs[0]}") and $(basename "${library_debs[1]}")"

if [ -n "$windows_build" ]; then
  echo "== packages: the Windows zip"
  (cd "$windows_build" && rm -f changetocon-*-windows-x64.zip && cpack -G ZIP >/dev/null)
  zip=$(ls "$windows_build"/changetocon-*-windows-x64.zip)
  contents=$(cmake -E tar tf "$zip")
  echo "$contents"
  for name in changetocon.exe README.txt changetocon.dll include/changetocon.h lib/libchangetocon.dll.a \
      lib/cmake/changetocon/changetoconConfig.cmake; do
    grep -q "/$name\$" <<<"$contents" || { echo "$zip has no $name" >&2; exit 1; }
  done
  (cd "$work" && cmake -E tar xf "$zip")
  readme_is_for_notepad "$(ls "$work"/changetocon-*-windows-x64/README.txt)"
  # The README names the library's files where the zip holds them.
  for name in 'changetocon.dll' 'lib\libchangetocon.dll.a' 'include\changetocon.h' 'lib\cmake\changetocon'; do
    grep -qF "$name" "$work"/changetocon-*-windows-x64/README.txt || { echo "the zip's README.txt does not name $name" >&2; exit 1; }
  done
  version=$("$build/cli/changetocon" --version | sed 's/^changetocon //')
  head -1 "$work"/changetocon-*-windows-x64/README.txt | grep -qF "changetocon $version (Windows)" ||
    { echo "the zip's README.txt does not name version $version" >&2; exit 1; }
fi
