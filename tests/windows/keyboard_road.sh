#!/usr/bin/env bash
# The deployed Velmina.exe typed to as a person's keyboard types: the keys go
# through the X server into Wine's X11 driver (xdotool, 50 ms a key), not
# into the system's input queue. A new user's prefix of its own, with the
# machine's fonts as Wine offers them; the program started from another
# folder; sign-in, a message to Boris and a search, each checked
# against the seeded server's record. A program that dies names its frames:
# the prefix's debugger prints Wine's backtrace.
#   keyboard_road.sh DEPLOY_DIR SCREENSHOT_DIR [--with-server]
# Run under run-in-xvfb and with_test_server.sh --seed (tests/windows/CMakeLists.txt).
set -uo pipefail
deploy="$1"
shots="$2"
ca="${VELMINA_EXTRA_CA#Z:}"
kBoris=6650a1f0c0ffee0000000002
kAnna=6650a1f0c0ffee0000000001
kChatWithBoris=6650a1f0c0ffee00000000c1

work="$(mktemp -d)"
program_pid=""
finish() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null
  WINEPREFIX="$work/prefix" wineserver -w 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "keyboard road: $*" >&2
  if [ -s "$work/backtrace.txt" ]; then
    echo "--- Wine's backtrace of the program ---" >&2
    sed -n '/^Unhandled exception/,/^Modules:/p' "$work/backtrace.txt" >&2
  fi
  if [ -f "$log" ]; then
    echo "--- the program's log ---" >&2
    tail -n 30 "$log" >&2
  fi
  shot failed
  exit 1
}
shot() { ffmpeg -loglevel error -y -f x11grab -i "$DISPLAY" -frames:v 1 "$shots/windows_keys_$1.png" </dev/null; }

# The seeded server's control routes and the signed-in user's API.
control() { curl -sS --cacert "$ca" -X "$1" -H 'content-type: application/json' ${3:+--data "$3"} "$VELMINA_API_ORIGIN$2"; }
json() { node -e "const v = JSON.parse(process.argv[1]); console.log($2)" "$1"; }
requests() { control GET "/__test/requests?route=$(node -e 'console.log(encodeURIComponent(process.argv[1]))' "$1")"; }
token="$(json "$(control POST /__test/token "{\"userId\":\"$kAnna\"}")" v.token)"
history() { curl -sS --cacert "$ca" -H "authorization: Bearer $token" "$VELMINA_API_ORIGIN/api/chats/$kChatWithBoris/messages"; }

# Until the condition holds or the program has gone; 60 s at most.
alive() { kill -0 "$program_pid" 2>/dev/null; }
await() {
  local what="$1"; shift
  for _ in $(seq 1 300); do
    "$@" && return 0
    alive || fail "the program ended while waiting: $what"
    sleep 0.2
  done
  fail "$what"
}

# The prefix as a new user's: the machine's fonts, Wine's debugger on a
# crash, its crash dialog off so that the backtrace goes to the file.
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset FONTCONFIG_FILE WINEPATH
# As wine-run starts them: with the kernel's random address placement on, a
# start now and then failed before main, Wine unable to map its shared user
# data at its fixed address.
wine() { setarch "$(uname -m)" -R wine "$@"; }
wine wineboot -i </dev/null >/dev/null 2>&1
backtrace="$(winepath -w "$work/backtrace.txt" 2>/dev/null | sed 's/\\/\\\\/g')"
cat >"$work/debugger.reg" <<EOF
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug]
"Debugger"="C:\\\\windows\\\\system32\\\\cmd.exe /c C:\\\\windows\\\\system32\\\\winedbg.exe --auto %ld %ld >>$backtrace 2>&1"
"Auto"="1"
EOF
wine regedit "$work/debugger.reg" </dev/null >/dev/null 2>&1
# The winter look's automatic start off, as in the other roads: its falling
# snow only costs the machine here.
appdata="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Roaming/ru.velmina/Velmina"
mkdir -p "$appdata" "$work/elsewhere"
printf '{"winter_theme_enabled": false}' >"$appdata/preferences.json"
log="$appdata/logs/velmina.log"

# Boris wrote last, so his chat leads the list.
control POST /__test/messages "{\"chatId\":\"$kChatWithBoris\",\"senderId\":\"$kBoris\",\"count\":1,\"content\":\"Есть минутка?\"}" >/dev/null

(cd "$work/elsewhere" && exec setarch "$(uname -m)" -R wine "Z:$deploy/Velmina.exe" </dev/null >"$work/program.out" 2>&1) &
program_pid=$!

window=""
placed() {
  window="$(xdotool search --onlyvisible --name '^Velmina' 2>/dev/null | tail -1)"
  [ -n "$window" ] && eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)" && [ "${WIDTH:-0}" -gt 800 ]
}
await "no window" placed
logged() { grep -q "$1" "$log" 2>/dev/null; }
await "no sign-in page" logged "Start-up gate: LoginScreen"
# The form asks the server which ways to sign in it offers (the phone's, the
# other services'), and takes its final shape once answered.
asked() { test "$(json "$(requests "$1")" 'v.requests.length')" -gt 0; }
await "the sign-in page did not ask for its ways" asked 'GET /api/auth/phone/capabilities'
await "the sign-in page did not ask for its ways" asked 'GET /api/auth/external/capabilities'
shot sign_in

# Points of the window at its first size: the form is the right-hand column,
# the e-mail field's box 62 px high from 130 px down.
# How many grey levels an area of the window shows: one where it is plain.
levels() {
  ffmpeg -loglevel error -f x11grab -video_size "$3x$4" -i "$DISPLAY+$((X + $1)),$((Y + $2))" -frames:v 1 \
    -f rawvideo -pix_fmt gray - </dev/null | od -An -v -tu1 | tr -s ' ' '\n' | sort -u | wc -l
}
# The chat list: the rail's chats item and the list's first rows drawn. The
# release notes: a page over the whole window, no rail, text where the rows
# would be.
onChatList() { [ "$(levels 6 178 60 52)" -gt 12 ] && [ "$(levels 80 104 310 74)" -gt 20 ]; }
onReleaseNotes() { [ "$(levels 6 178 60 52)" -le 3 ] && [ "$(levels 80 104 310 74)" -gt 8 ]; }
at() { xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1; }
keys() { xdotool type --delay 50 "$1"; }
press() { xdotool key --delay 50 "$@"; }

at $((WIDTH - 200)) 160
keys anna@velmina.test
press Tab
keys velmina-test
press Return
await "no sign-in reached the server" asked 'POST /api/auth/login'
login="$(requests 'POST /api/auth/login')"
[ "$(json "$login" 'v.requests[0].body.email')" = anna@velmina.test ] || fail "the typed e-mail: $(json "$login" 'v.requests[0].body.email')"
[ "$(json "$login" 'v.requests[0].body.password')" = velmina-test ] || fail "the typed password differs"
await "the chat list did not come" logged "Start-up gate: MainShell"
shot signed_in

# A first start shows what is new once the window is in front; the person
# closes it. The hint that search moved into the header stays above the
# folder tabs, so the first row is lower than on later starts.
await "no release notes" onReleaseNotes
press Escape
await "no chat list" onChatList
shot chat_list

# Boris's chat, a message to him, and a search.
at 240 212
opened() { asked "GET /api/chats/$kChatWithBoris/messages"; }
await "his chat did not open" opened
shot chat_opened
text="Road check $RANDOM"
keys "$text"
press Return
sent() { test "$(json "$(history)" "v.filter(m => m.content === '$text').length")" = 1; }
await "the message did not reach the server" sent
shot message_sent
# The search the keyboard opens (Ctrl+F), for the people and chats named
# so: the server is asked for the name as typed, Shift and all.
press ctrl+f
keys Boris
searched() { test "$(json "$(requests 'GET /api/search')" 'v.requests.filter(r => r.query.q === "Boris").length')" -gt 0; }
await "the search did not reach the server" searched
shot searched
alive || fail "the program ended"
echo "keyboard road: signed in, sent \"$text\" and searched without a crash"
