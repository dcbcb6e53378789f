#!/usr/bin/env bash
# Builds the Debian package from a finished build folder with cpack and checks it as a
# workstation would get it: its files and modes, its dependencies, lintian, the desktop
# and AppStream validators, command names that hide no other Debian package's command,
# and the program starting from a scratch root (dpkg -x) under a virtual X server with a
# fresh home, finding its data beside itself.
#   check-debian-package.sh BUILD_FOLDER
set -euo pipefail

build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
pids=()
cleanup() {
  # A process ended by the signal reports 143; that is no failure of the check.
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
ok() { echo "ok: $* (${SECONDS} s)"; }

# The package. cpack first brings the build folder up to date, which is quick after a build.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack could not build the package"; }
debs=("$work"/package/*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one .deb, got: ${debs[*]}"
deb="${debs[0]}"
name="$(dpkg-deb -f "$deb" Package)"
version="$(dpkg-deb -f "$deb" Version)"
[ "$(basename "$deb")" = "${name}_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "unexpected package file name $(basename "$deb")"

# Exactly these files, with these modes, owned by root; every folder 0755.
icons=()
for size in 16 22 24 32 48 64 128 256; do
  icons+=("-rw-r--r-- ./usr/share/icons/hicolor/${size}x${size}/apps/echo-ultrasound.png")
done
expected="$(sort <<EOF
-rwxr-xr-x ./usr/bin/echo-ultrasound
-rwxr-xr-x ./usr/bin/echo-start
-rwxr-xr-x ./usr/bin/echo-profile
-rwxr-xr-x ./usr/bin/echo-migrate
-rwxr-xr-x ./usr/bin/echo-backup
-rw-r--r-- ./usr/share/echo/Systemdoc.mdb
-rw-r--r-- ./usr/share/echo/echohelp.hlp
-rw-r--r-- ./usr/share/applications/echo-ultrasound.desktop
-rw-r--r-- ./usr/share/metainfo/invalid.echo.ultrasound.metainfo.xml
-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/echo-ultrasound.svg
$(printf '%s\n' "${icons[@]}")
-rw-r--r-- ./usr/share/man/man1/echo-ultrasound.1.gz
-rw-r--r-- ./usr/share/man/man1/echo-start.1.gz
-rw-r--r-- ./usr/share/man/man1/echo-profile.1.gz
-rw-r--r-- ./usr/share/man/man1/echo-migrate.1.gz
-rw-r--r-- ./usr/share/man/man1/echo-backup.1.gz
-rw-r--r-- ./usr/share/doc/echo-ultrasound/copyright
-rw-r--r-- ./usr/share/doc/echo-ultrasound/changelog.gz
EOF
)"
dpkg-deb -c "$deb" >"$work/contents"
actual="$(awk '$1 !~ /^d/ { print $1, $6 }' "$work/contents" | sort)"
[ "$actual" = "$expected" ] ||
  fail "package files differ from the expected list:$(echo; diff <(echo "$expected") <(echo "$actual") || true)"
awk '$2 != "root/root" { print "  not owned by root:", $6 } $1 ~ /^d/ && $1 != "drwxr-xr-x" { print "  folder mode:", $1, $6 }' \
  "$work/contents" >"$work/bad-entries"
[ ! -s "$work/bad-entries" ] || fail "wrong owners or folder modes:$(echo; cat "$work/bad-entries")"
ok "files and modes of $(basename "$deb")"

# What the program loads by name at run time is not found by dpkg-shlibdeps: it must be listed.
depends="$(dpkg-deb -f "$deb" Depends)"
for needed in libqt6core6 libqt6gui6 libqt6widgets6 libqt6sql6 libqt6sql6-sqlite libqt6sql6-psql libqt6printsupport6 \
  fonts-arphic-uming libsane1 libc6; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
ok "Depends: $depends"

lintian --fail-on error "$deb" 2>&1 | tee "$work/lintian.log" || fail "lintian reports errors"
ok "lintian: no errors ($(grep -c '^W:' "$work/lintian.log" || true) warnings)"

root="$work/root"
dpkg -x "$deb" "$root"
desktop="$root/usr/share/applications/echo-ultrasound.desktop"
metainfo="$root/usr/share/metainfo/invalid.echo.ultrasound.metainfo.xml"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the menu entry"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo file"
ok "desktop entry and AppStream metainfo validate"

# The menu entry, the AppStream data and the changelog point at what the package holds.
entry() { sed -n "s/^$1=//p" "$desktop"; }
[ -x "$root/usr/bin/$(entry Exec | cut -d' ' -f1)" ] || fail "Exec=$(entry Exec) is not a packaged program"
[ -f "$root/usr/share/icons/hicolor/48x48/apps/$(entry Icon).png" ] || fail "Icon=$(entry Icon) is not packaged"
grep -q "<launchable type=\"desktop-id\">echo-ultrasound.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch the packaged desktop entry"
for binary in $(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo"); do
  [ -x "$root/usr/bin/$binary" ] || fail "the metainfo provides $binary, which is not packaged"
done
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
zcat "$root/usr/share/doc/echo-ultrasound/changelog.gz" | sed -n 1p | grep -q "^$name ($version) " ||
  fail "the changelog does not start with $name $version"
ok "menu entry, metainfo and changelog match the package"

# No command the package installs may hide another Debian package's command on PATH. The
# Contents index of the configured Debian suites is the list of every file of every package;
# the shell's echo proves the search really looked.
commands=()
for program in "$root"/usr/bin/*; do commands+=("$(basename "$program")"); done
pattern="^/(usr/)?(s?bin|games)/($(IFS='|'; echo "echo|${commands[*]}"))\$"
search() { apt-file search --regexp "$pattern" 2>/dev/null || true; }
found="$(search)"
if ! grep -Eq '^coreutils: (/usr)?/bin/echo$' <<<"$found"; then
  [ "$(id -u)" -eq 0 ] || fail "apt-file has no Contents index: run 'sudo apt-file update'"
  apt-file update >"$work/apt-file.log" 2>&1 || { cat "$work/apt-file.log"; fail "apt-file update failed"; }
  found="$(search)"
  grep -Eq '^coreutils: (/usr)?/bin/echo$' <<<"$found" ||
    fail "the Contents index does not even list coreutils' echo: $found"
fi
clashes="$(grep -Ev '^coreutils: (/usr)?/bin/echo$' <<<"$found" || true)"
[ -z "$clashes" ] || fail "installed commands clash with other Debian packages:$(echo; echo "$clashes")"
ok "no other Debian package ships a command named ${commands[*]}"

# The installed program from the scratch root in a fresh home, as the menu entry starts it.
# The scratch root's starter dictionary gets a mark of its own, so the doctor's copy shows
# it was read beside the program and not from the build folder.
starter="$root/usr/share/echo/Systemdoc.mdb"
sqlite3 "$starter" 'PRAGMA user_version = 20613;'
exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=":$(head -1 "$work/display")"
home="$work/home"
mkdir "$home"
launcher="$root/usr/bin/$(entry Exec | cut -d' ' -f1)"
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$work" \
  QT_QPA_PLATFORM=xcb "$launcher" >"$work/program.log" 2>&1 &
program=$!
pids+=($program)

# Top-level windows of the program: id, then WM_CLASS instance and window type.
windows() {
  for id in $(xwininfo -root -children | awk '$1 ~ /^0x/ { print $1 }'); do
    props="$(xprop -id "$id" WM_CLASS _NET_WM_WINDOW_TYPE 2>/dev/null || true)"
    instance="$(sed -n 's/^WM_CLASS(STRING) = "\([^"]*\)".*/\1/p' <<<"$props")"
    [ -n "$instance" ] || continue
    type="$(sed -n 's/^_NET_WM_WINDOW_TYPE(ATOM) = \([A-Z_]*\).*/\1/p' <<<"$props")"
    echo "$id $instance $type"
  done
}
main=""
for _ in $(seq 120); do
  kill -0 "$program" 2>/dev/null || { cat "$work/program.log"; fail "the installed program ended on its own"; }
  main="$(windows | awk '$3 == "_NET_WM_WINDOW_TYPE_NORMAL" { print $1; exit }')"
  [ -n "$main" ] && break
  sleep 0.5
done
[ -n "$main" ] || { cat "$work/program.log"; fail "the installed program showed no window within a minute"; }
# A message box at start-up (a missing database, say) would come up right after the window.
sleep 3
kill -0 "$program" 2>/dev/null || { cat "$work/program.log"; fail "the installed program ended after its window came up"; }
windows >"$work/windows"
if grep -q DIALOG "$work/windows"; then
  for id in $(awk '/DIALOG/ { print $1 }' "$work/windows"); do xprop -id "$id" _NET_WM_NAME; done
  cat "$work/program.log"
  fail "the installed program started with a message box"
fi
instance="$(awk -v id="$main" '$1 == id { print $2 }' "$work/windows")"
[ "$instance" = "$(entry StartupWMClass)" ] ||
  fail "the window's class $instance is not the menu entry's StartupWMClass $(entry StartupWMClass)"
# (Whole outputs go to files: a reader that stops early would fail the pipe.)
xprop -id "$main" _NET_WM_ICON >"$work/icon"
grep -q 'Icon (' "$work/icon" || fail "the program's window has no icon"
cmp -s "$starter" "$home/.local/share/echo/Systemdoc.mdb" ||
  fail "the doctor's dictionary is not a copy of the one installed beside the program"
ok "the installed program started on a new profile with its window icon, without a message"
