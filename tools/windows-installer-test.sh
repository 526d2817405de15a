#!/usr/bin/env bash
# The Windows installer, tested under Wine in a fresh prefix: a silent
# English install for all users (Wine runs every program elevated) puts the
# verb's English text in HKLM, the Start-menu shortcut under ProgramData and
# the install folder at the end of the system's PATH, unexpanded variables
# kept; a per-user installer stops while it is in place; installed again it
# adds no second PATH entry; `uninstall.exe /S` alone takes out its PATH
# entry only, wherever it stands, and leaves no file, folder or key naming
# the program (the registry as Wine saves it). Then a Chinese install for
# the user alone: the programs, shortcuts and keys in place; the convert
# verb's command line, read from the registry and run as Explorer runs it,
# converts a package in a folder with a Chinese name to the Linux build's
# bytes; the "Send to" shortcut's target converts several packages in one
# run; an all-users installer stops while it is in place; a PATH longer
# than the installer's strings is left alone; an install over the installed
# version keeps the window's settings and adds the user's PATH entry once;
# `uninstall.exe /S` alone leaves nothing behind.
#
#   bash tools/windows-installer-test.sh BUILD_DIR [--screenshots]
#
# BUILD_DIR is a cross build with the target windows-installer built and the
# Linux reference tool in BUILD_DIR/linux (tools/windows-test.sh makes both).
# --screenshots also captures the installer's pages into
# BUILD_DIR/installer-*.png, in Chinese, and its components page in English
# and at 144 DPI in both languages (the pictures in docs/; needs xdotool and
# ImageMagick's import).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:?usage: windows-installer-test.sh BUILD_DIR [--screenshots]}
case $build in /*) ;; *) build=$root/$build ;; esac
screenshots=${2:-}
setup=$(ls "$build"/changetocon-*-windows-x64-setup.exe)
linux_cli=$build/linux/cli/changetocon
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
SECONDS=0

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all LC_ALL=C.UTF-8
# The installer runs as on a Chinese Windows: Wine takes the language from
# the locale, made here from Debian's locale sources. Wine's tools print in
# GBK there (and non-ASCII as "?" in C.UTF-8): `reg` runs there, through iconv.
mkdir "$work/locale"
localedef -i zh_CN -f UTF-8 "$work/locale/zh_CN.UTF-8"
chinese=(env LOCPATH="$work/locale" LC_ALL=zh_CN.UTF-8)
# No menu entries on the Linux desktop for the Start-menu shortcut.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
xvfb_pid=""
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "installer: $*" >&2
  exit 1
}
if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "no virtual display: $(cat "$work/xvfb.log")"
  export DISPLAY=:$(cat "$work/display")
fi

echo "== Installer: a fresh Wine prefix"
mkdir "$WINEPREFIX"
"$wineserver" -p
"$wine" wineboot --init >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; exit 1; }
for font in "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2"; do
  "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /d "WenQuanYi Micro Hei" /f >/dev/null
done
"$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null
"$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null
cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
"$wineserver" -k || true
"$wineserver" -w
"$wineserver" -p
"$wine" wineboot >>"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; exit 1; }

# The user's own PATH before the install: the uninstall must give it back.
"$wine" reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d 'C:\tools' /f >/dev/null

unix_path() { "$wine" winepath -u "$1" 2>/dev/null; }
windows_path() { echo "Z:$(tr / '\\' <<<"$1")"; }
# A value of a key, as `reg query` prints it (empty when there is none; a
# key without a default value prints "(value not set)" in its language).
reg_value() {
  local key=$1 name=$2 flag=(/v "$2")
  if [ -z "$name" ]; then flag=(/ve); fi
  "${chinese[@]}" "$wine" reg query "$key" "${flag[@]}" 2>/dev/null | iconv -f GBK -t UTF-8 | tr -d '\r' |
    sed -n 's/^ *[^ ].*  *REG_[A-Z_]*  *//p' | grep -vx '(.*)' | head -1 || true
}
key_exists() { "$wine" reg query "$1" >/dev/null 2>&1; }
value_exists() { "$wine" reg query "$1" /v "$2" >/dev/null 2>&1; }
# The files below the prefix's drive C: that are not Windows's own.
drive_files() {
  (cd "$WINEPREFIX/drive_c" && find . -path ./windows -prune -o -path '*/Temp' -prune -o -print | sort)
}
# Explorer runs a verb's command with %1 replaced by the file's path and the
# program splits it as CommandLineToArgvW does: quoted words, no escapes.
run_command_line() {
  python3 -c 'import shlex, sys; print("\0".join(shlex.split(sys.argv[1].replace("\\", "\\\\"))), end="")' "$1" |
    xargs -0 "$wine" &
}
drive_files >"$work/files-before"
system_environment='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
# The system's PATH with a variable in it: it must come back unexpanded.
system_path="$(reg_value "$system_environment" Path);%ProgramFiles%\\Machine Tools"
"$wine" reg add "$system_environment" /v Path /t REG_EXPAND_SZ /d "$system_path" /f >/dev/null

# `uninstall.exe /S` alone, as IT runs it: the uninstaller starts a copy of
# itself in the temporary folder, which does the work, and ends, so its exit
# code tells nothing. Waits until the folder and the uninstall entry are gone.
uninstall() {
  local folder=$1 key=$2
  "$wine" "$folder\\uninstall.exe" /S || true
  for _ in $(seq 150); do
    [ -e "$(unix_path "$folder")" ] || key_exists "$key" || break
    sleep 0.2
  done
}
# No file, folder, shortcut or key of the program left anywhere: drive C:
# against its list from before, and the registry as Wine saves it.
nothing_left() {
  local what=$1
  drive_files >"$work/files-after"
  diff "$work/files-before" "$work/files-after" || fail "$what left files or folders behind"
  "$wineserver" -k || true
  "$wineserver" -w
  if grep -i -n changetocon "$WINEPREFIX"/*.reg >&2; then fail "$what left the keys above"; fi
  "$wineserver" -p
}

echo "== Installer: silent install for all users in English, with the PATH option"
# Wine runs every program elevated: the installer takes the all-users mode.
# The C locale makes it an English Windows.
"$wine" "$setup" /S /ADDTOPATH || fail "the silent install failed"
program_files_windows=$("$wine" cmd /c 'echo %ProgramW6432%' | tr -d '\r')
program_files=$(unix_path "$program_files_windows")
machine_dir="$program_files_windows\\changetocon"
machine_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\changetocon'
[ -s "$program_files/changetocon/changetocon-gui.exe" ] || fail "no changetocon-gui.exe in $program_files"
all_users_start_menu="$(unix_path "$("$wine" cmd /c 'echo %ProgramData%' | tr -d '\r')")/Microsoft/Windows/Start Menu/Programs/changetocon.lnk"
[ -s "$all_users_start_menu" ] || fail "no all-users Start-menu shortcut $all_users_start_menu"
[ "$(reg_value "$machine_key" QuietUninstallString)" = "\"$machine_dir\\uninstall.exe\" /S" ] ||
  fail "the all-users uninstall entry says $(reg_value "$machine_key" QuietUninstallString)"
machine_verb='HKLM\Software\Classes\SystemFileAssociations\.001\shell\changetocon.convert'
[ "$(reg_value "$machine_verb" MUIVerb)" = "Convert with changetocon" ] ||
  fail "the English verb's text is $(reg_value "$machine_verb" MUIVerb)"
send_to_english="$(unix_path "$("$wine" cmd /c 'echo %APPDATA%' | tr -d '\r')")/Microsoft/Windows/SendTo/changetocon (convert).lnk"
[ -s "$send_to_english" ] || fail "no English Send-to shortcut $send_to_english"
[ "$(reg_value "$system_environment" Path)" = "$system_path;$machine_dir" ] ||
  fail "the all-users PATH option made the system PATH $(reg_value "$system_environment" Path)"
[ "$(reg_value 'HKCU\Environment' Path)" = 'C:\tools' ] || fail "the all-users PATH option changed the user's PATH"

echo "== Installer: a per-user install while the all-users one is in place"
status=0
"$wine" "$setup" /S /CURRENTUSER || status=$?
# 1638 (another version installed), as Linux has it: its low byte.
[ "$status" = $((1638 % 256)) ] || fail "the per-user install over the all-users one ended with $status, not 1638"
key_exists 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\changetocon' &&
  fail "the refused per-user install wrote its uninstall entry"

echo "== Installer: the all-users install again, then another program's PATH entry"
"$wine" "$setup" /S || fail "the install over the all-users one failed"
[ "$(reg_value "$system_environment" Path)" = "$system_path;$machine_dir" ] ||
  fail "the install over the all-users one made the system PATH $(reg_value "$system_environment" Path)"
"$wine" reg add "$system_environment" /v Path /t REG_EXPAND_SZ /d "$system_path;$machine_dir;C:\\later" /f >/dev/null

echo "== Installer: uninstall.exe /S of the all-users install"
uninstall "$machine_dir" "$machine_key"
[ "$(reg_value "$system_environment" Path)" = "$system_path;C:\\later" ] ||
  fail "the all-users uninstall made the system PATH $(reg_value "$system_environment" Path)"
[ "$(reg_value 'HKCU\Environment' Path)" = 'C:\tools' ] || fail "the all-users uninstall changed the user's PATH"
"$wine" reg add "$system_environment" /v Path /t REG_EXPAND_SZ /d "$system_path" /f >/dev/null
nothing_left "the all-users uninstall"

echo "== Installer: silent install for the user alone, as a user without elevation"
# /CURRENTUSER is the mode an installer that is not elevated takes by itself.
"${chinese[@]}" "$wine" "$setup" /S /CURRENTUSER || fail "the silent install failed"
local_app_data=$(unix_path "$("$wine" cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')")
app_data=$(unix_path "$("$wine" cmd /c 'echo %APPDATA%' | tr -d '\r')")
install_dir=$local_app_data/Programs/changetocon
install_windows=$(tr -d '\r' <<<"$("$wine" cmd /c 'echo %LOCALAPPDATA%')")'\Programs\changetocon'
for file in changetocon.exe changetocon-gui.exe README.txt uninstall.exe; do
  [ -s "$install_dir/$file" ] || fail "no $file in $install_dir"
done
start_menu="$app_data/Microsoft/Windows/Start Menu/Programs/changetocon.lnk"
send_to="$app_data/Microsoft/Windows/SendTo/changetocon 转换.lnk"
[ -s "$start_menu" ] || fail "no Start-menu shortcut $start_menu"
[ -s "$send_to" ] || fail "no Send-to shortcut $send_to"
# Where a shortcut points and with what arguments, from its Unicode strings.
lnk() {
  python3 - "$1" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
flags = struct.unpack_from("<I", data, 0x14)[0]
at = 0x4C
if flags & 0x01:  # a target ID list
    at += 2 + struct.unpack_from("<H", data, at)[0]
base = ""
if flags & 0x02:  # link info: the target's local path
    size = struct.unpack_from("<I", data, at)[0]
    path_at = at + struct.unpack_from("<I", data, at + 16)[0]
    base = data[path_at:data.index(b"\0", path_at)].decode("latin-1")
    if struct.unpack_from("<I", data, at + 4)[0] >= 0x24:  # a Unicode path too
        wide_at = at + struct.unpack_from("<I", data, at + 28)[0]
        end = wide_at
        while data[end:end + 2] != b"\0\0":
            end += 2
        base = data[wide_at:end].decode("utf-16-le")
    at += size
strings = {}
for bit, name in ((0x04, "name"), (0x08, "relative"), (0x10, "workdir"), (0x20, "args"), (0x40, "icon")):
    if flags & bit:
        count = struct.unpack_from("<H", data, at)[0]
        strings[name] = data[at + 2:at + 2 + 2 * count].decode("utf-16-le")
        at += 2 + 2 * count
print(base)
print(strings.get("args", ""))
EOF
}
mapfile -t start_link < <(lnk "$start_menu")
[ "${start_link[0],,}" = "${install_windows,,}\\changetocon-gui.exe" ] ||
  fail "the Start-menu shortcut points to ${start_link[0]}"

uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\changetocon'
for value in DisplayName DisplayVersion Publisher DisplayIcon EstimatedSize UninstallString QuietUninstallString; do
  [ -n "$(reg_value "$uninstall_key" "$value")" ] || fail "the uninstall entry has no $value"
done
[ "$(reg_value "$uninstall_key" DisplayName)" = changetocon ] || fail "the uninstall entry's name is wrong"
# In kilobytes, about the size of the installed files.
size=$(($(reg_value "$uninstall_key" EstimatedSize)))
actual=$(($(du -sk "$install_dir" | cut -f1)))
((size > actual / 2 && size < actual * 2)) || fail "EstimatedSize $size KB for $actual KB installed"
key_exists 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\changetocon' &&
  fail "a user's install wrote to HKLM"
# Offered in "Open with", never made the default program of .001.
value_exists 'HKCU\Software\Classes\.001\OpenWithProgids' changetocon.package || fail "no OpenWithProgids entry"
[ -z "$(reg_value 'HKCU\Software\Classes\.001' '')" ] || fail "the install made itself the default for .001"
[ -z "$(reg_value 'HKLM\Software\Classes\.001' '')" ] || fail "the install made itself the default for .001"
key_exists 'HKCU\Software\Classes\Applications\changetocon-gui.exe\SupportedTypes' ||
  fail "no Applications registration"
[ "$(reg_value 'HKCU\Environment' Path)" = 'C:\tools' ] || fail "the PATH changed though not asked to"

# Waits until the window wrote every file the Linux build wrote, then closes it.
await_outputs() {
  local pid=$1 expected=$2 actual=$3
  for _ in $(seq 300); do
    if diff -r "$expected" "$actual" >/dev/null 2>&1; then break; fi
    sleep 0.2
  done
  sleep 0.5
  "$wine" taskkill /f /im changetocon-gui.exe >/dev/null 2>&1 || true
  wait "$pid" 2>/dev/null || true
  diff -r "$expected" "$actual" || fail "the window wrote other files or bytes than the Linux build"
}

echo "== Installer: the convert verb, as Explorer runs it, in a folder with a Chinese name"
package=$root/examples/example.001
for side in linux verb; do
  mkdir -p "$work/$side/针织程序"
  cp "$package" "$work/$side/针织程序/花样.001"
done
"$linux_cli" convert -q "$work/linux/针织程序/花样.001"
verb_key='HKCU\Software\Classes\SystemFileAssociations\.001\shell\changetocon.convert'
[ "$(reg_value "$verb_key" MUIVerb)" = "用 changetocon 转换" ] || fail "the verb's text is $(reg_value "$verb_key" MUIVerb)"
command=$(reg_value "$verb_key\\command" '')
case $command in *'%1'*) ;; *) fail "the verb's command has no %1: $command" ;; esac
run_command_line "${command//%1/$(windows_path "$work/verb/针织程序/花样.001")}"
await_outputs $! "$work/linux" "$work/verb"
echo "the verb converted 花样.001 to the Linux build's bytes"

echo "== Installer: \"Send to\" with several packages, one run"
mapfile -t send_link < <(lnk "$send_to")
[ "${send_link[0],,}" = "${install_windows,,}\\changetocon-gui.exe" ] || fail "Send to points to ${send_link[0]}"
[ "${send_link[1]}" = "--convert" ] || fail "Send to passes '${send_link[1]}'"
mkdir -p "$work/linux-many/针织 程序" "$work/many/针织 程序"
for name in 前片 后片 袖子; do
  cp "$package" "$work/linux-many/针织 程序/$name.001"
  cp "$package" "$work/many/针织 程序/$name.001"
done
"$linux_cli" convert -q "$work/linux-many/针织 程序"
send_paths=()
for name in 前片 后片 袖子; do send_paths+=("$(windows_path "$work/many/针织 程序/$name.001")"); done
# Explorer appends the selected files to the shortcut's target and arguments,
# and starts the target by its Windows path, as Wine does here (a Unix path
# from winepath was once not found under load).
"$wine" "${send_link[0]}" "${send_link[1]}" "${send_paths[@]}" &
await_outputs $! "$work/linux-many" "$work/many"
echo "Send to converted 3 packages to the Linux build's bytes"

echo "== Installer: an all-users install while the per-user one is in place"
status=0
"${chinese[@]}" "$wine" "$setup" /S || status=$?
[ "$status" = $((1638 % 256)) ] || fail "the all-users install over the per-user one ended with $status, not 1638"
key_exists "$machine_key" && fail "the refused all-users install wrote its uninstall entry"
[ -e "$program_files/changetocon" ] && fail "the refused all-users install wrote into $program_files"

echo "== Installer: /ADDTOPATH with a PATH longer than the installer's strings"
# Such a value reads as empty: written back, the user's PATH would be lost.
long_path="C:\\tools$(printf ';C:\\tool%04d' $(seq 100))"
"$wine" reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$long_path" /f >/dev/null
"${chinese[@]}" "$wine" "$setup" /S /CURRENTUSER /ADDTOPATH || fail "the install with a long PATH failed"
[ "$(reg_value 'HKCU\Environment' Path)" = "$long_path" ] || fail "the install changed a PATH too long for it"
value_exists "$uninstall_key" PathEntry && fail "the install recorded a PATH entry it did not add"
# A PATH that the entry would bring one past the longest the installer and
# uninstaller handle (1020 characters) is left alone; one that it brings to
# that length takes the entry, and the uninstaller takes it out again.
path_of_length() {
  python3 -c 'import sys; print("C:\\tools;C:\\" + "p" * (int(sys.argv[1]) - 13 - len(sys.argv[2])))' "$1" "$2"
}
over_limit=$(path_of_length 1021 "$install_windows")
"$wine" reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$over_limit" /f >/dev/null
"${chinese[@]}" "$wine" "$setup" /S /CURRENTUSER /ADDTOPATH || fail "the install with a PATH near the limit failed"
[ "$(reg_value 'HKCU\Environment' Path)" = "$over_limit" ] || fail "the install took a PATH past its limit"
near_limit=$(path_of_length 1020 "$install_windows")
"$wine" reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$near_limit" /f >/dev/null

echo "== Installer: an install over the installed version"
settings_key='HKCU\Software\changetocon\changetocon-gui'
"$wine" reg add "$settings_key" /v InstallerTest /d kept /f >/dev/null
"${chinese[@]}" "$wine" "$setup" /S /CURRENTUSER /ADDTOPATH || fail "the install over the installed version failed"
[ "$(reg_value "$settings_key" InstallerTest)" = kept ] || fail "the install lost the window's settings"
path=$(reg_value 'HKCU\Environment' Path)
[ "${path,,}" = "${near_limit,,};${install_windows,,}" ] || fail "/ADDTOPATH made the PATH $path"

"${chinese[@]}" "$wine" "$setup" /S /CURRENTUSER /ADDTOPATH || fail "the second install with /ADDTOPATH failed"
path=$(reg_value 'HKCU\Environment' Path)
[ "${path,,}" = "${near_limit,,};${install_windows,,}" ] || fail "a second /ADDTOPATH made the PATH $path"

echo "== Installer: the per-user uninstaller told /ALLUSERS"
# Run in place (_?=), it ends when it is done: it refuses, exit code 2.
status=0
"$wine" "$install_windows\\uninstall.exe" /S /ALLUSERS "_?=$install_windows" || status=$?
[ "$status" = 2 ] || fail "the per-user uninstaller told /ALLUSERS ended with $status, not 2"
[ -s "$install_dir/uninstall.exe" ] && key_exists "$uninstall_key" ||
  fail "the per-user uninstaller told /ALLUSERS removed things"

echo "== Installer: uninstall.exe /S of the per-user install"
[ "$(reg_value "$uninstall_key" QuietUninstallString)" = "\"$install_windows\\uninstall.exe\" /S" ] ||
  fail "the per-user uninstall entry says $(reg_value "$uninstall_key" QuietUninstallString)"
uninstall "$install_windows" "$uninstall_key"
[ "$(reg_value 'HKCU\Environment' Path)" = "$near_limit" ] || fail "the uninstall left the PATH $(reg_value 'HKCU\Environment' Path)"
[ "$(reg_value "$system_environment" Path)" = "$system_path" ] || fail "the per-user uninstall changed the system PATH"
key_exists 'HKCU\Software\Classes\.001' && fail "the uninstall left HKCU\\Software\\Classes\\.001 behind"
key_exists 'HKCU\Software\Classes\SystemFileAssociations\.001' &&
  fail "the uninstall left HKCU\\Software\\Classes\\SystemFileAssociations\\.001 behind"
nothing_left "the per-user uninstall"
echo "the uninstall left nothing behind"

if [ "$screenshots" = --screenshots ]; then
  echo "== Installer: its pages captured into $build/installer-*.png"
  # The pointer rests on "Explorer menus", whose description is the longest:
  # the list and the description box must hold it at either DPI.
  explorer_item_96="497 376"
  explorer_item_144="475 368"
  # The screen cut to the installer's window: the desktop is of one colour.
  capture() {
    import -window root "$1"
    convert "$1" -trim +repage "$1"
  }
  "${chinese[@]}" "$wine" "$setup" &
  setup_pid=$!
  # Return presses each page's default button; the last one installs, and
  # the finish page follows by itself.
  for page in welcome components directory finish; do
    sleep 3
    if [ "$page" = components ]; then
      xdotool mousemove $explorer_item_96
      sleep 1
    fi
    capture "$build/installer-$page.png"
    xdotool key Return
  done
  "$wine" taskkill /f /im changetocon-gui.exe >/dev/null 2>&1 || true
  wait "$setup_pid" || true
  # The components page alone, in a language, at the prefix's DPI.
  capture_components() {
    local picture=$1 pointer=$2
    shift 2
    "$@" "$setup" &
    local pid=$!
    sleep 4
    xdotool key Return
    sleep 2
    xdotool mousemove $pointer
    sleep 1
    capture "$build/$picture"
    "$wine" taskkill /f /im "$(basename "$setup")" >/dev/null 2>&1 || true
    wait "$pid" || true
  }
  capture_components installer-components-en.png "$explorer_item_96" "$wine"
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null
  "$wineserver" -k || true
  "$wineserver" -w
  "$wineserver" -p
  "$wine" wineboot >>"$work/wineboot.log" 2>&1 || true
  capture_components installer-components-144.png "$explorer_item_144" "${chinese[@]}" "$wine"
  capture_components installer-components-en-144.png "$explorer_item_144" "$wine"
fi
echo "== Installer: passed in ${SECONDS}s"
