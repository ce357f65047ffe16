# Shared set-up for running the stub under Wine in a virtual X display.
# Source it; then call wine_env_start once and wine_env_stop at the end.
#   WINEPREFIX  a private prefix, made once per build tree and reused
#   DISPLAY     a private Xvfb server
# TARVIK_WINEARCH=win64 runs the stub in a 64-bit prefix (WoW64, as every current
# Windows runs it), with a prefix of its own; the default is a 32-bit prefix.
# Every wait is bounded; a modal box left open never hangs a test.

: "${TARVIK_BUILD:=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build}"
export WINEARCH="${TARVIK_WINEARCH:-win32}"
if [ "$WINEARCH" = win64 ]; then
  export WINEPREFIX="${WINEPREFIX_OVERRIDE:-$TARVIK_BUILD/wine-prefix64}"
else
  export WINEPREFIX="${WINEPREFIX_OVERRIDE:-$TARVIK_BUILD/wine-prefix}"
fi
export WINEDLLOVERRIDES="mscoree,mshtml="
export TZ=UTC
export WINEDEBUG=-all
XVFB_PID=""

c_drive() { echo "$WINEPREFIX/drive_c"; } # the prefix's C: as a Linux path

wine_env_make_prefix() {
  [ -f "$WINEPREFIX/.tarvik-ready" ] && return 0
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  # A 64-bit prefix is made by the 64-bit loader; both loaders run the stub in it.
  local loader=wine
  [ "$WINEARCH" = win64 ] && loader=/usr/lib/wine/wine64
  timeout 120 "$loader" wineboot -i </dev/null >/dev/null 2>&1 || true
  timeout 60 wineserver -w
  # Unmanaged windows: no 2 s wait per hidden window without a window manager.
  timeout 30 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
  timeout 60 wineserver -w
  touch "$WINEPREFIX/.tarvik-ready"
}

# Debian's Wine does not find its own fonts (the caption buttons need Marlett).
wine_env_link_fonts() {
  local font
  for font in /usr/share/wine/fonts/*; do
    [ -e "$font" ] && ln -sf "$font" "$WINEPREFIX/drive_c/windows/Fonts/"
  done
  rm -f "$WINEPREFIX/drive_c/windows/Fonts/*"
}

# xdotool types a letter missing from the keyboard map by remapping a spare key for
# a moment, and Wine may read the key before it learns of the change. Letters the
# tests type are given keys of their own before Wine starts: é, and the Cyrillic ones
# of "Программы". With a key for each letter, the eighth letter never arrived (Wine
# finds virtual-key codes for keys it does not know in a small pool), so the Cyrillic
# letters share keys, the second one typed with Shift.
TYPED_LETTERS=("eacute Eacute" "Cyrillic_pe Cyrillic_PE" "Cyrillic_er Cyrillic_o" "Cyrillic_ghe Cyrillic_a"
  "Cyrillic_em Cyrillic_yeru")
wine_env_map_letters() {
  local spares i
  # awk reads to the end: leaving early would stop xmodmap with SIGPIPE, which fails
  # the pipeline in scripts that set pipefail (the benchmarks).
  spares=($(xmodmap -pke 2>/dev/null | awk 'NF == 3 && $2 > 8 { print $2 }'))
  for i in "${!TYPED_LETTERS[@]}"; do
    [ "$i" -lt "${#spares[@]}" ] && xmodmap -e "keycode ${spares[$i]} = ${TYPED_LETTERS[$i]}" 2>/dev/null
  done
  return 0
}

wine_env_start() {
  if [ -z "${DISPLAY:-}" ] || [ -n "${TARVIK_PRIVATE_DISPLAY-1}" ]; then
    local fifo; fifo=$(mktemp -u); mkfifo "$fifo"
    # -noreset: by default the server resets when its last client leaves, which
    # would undo the keys mapped below before Wine connects.
    Xvfb -displayfd 5 -noreset -screen 0 1024x768x24 -nolisten tcp 5>"$fifo" >/dev/null 2>&1 &
    XVFB_PID=$!
    local number; read -r -t 20 number <"$fifo"; rm -f "$fifo"
    [ -n "$number" ] || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$number"
    wine_env_map_letters
  fi
  wine_env_make_prefix
  wine_env_link_fonts
  # The first launch in a fresh prefix may fail to make windows; absorb it here.
  timeout 60 wine cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
  timeout 30 wineserver -k 2>/dev/null; timeout 30 wineserver -w 2>/dev/null
  return 0
}

wine_env_stop() {
  timeout 30 wineserver -k 2>/dev/null; timeout 30 wineserver -w 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  XVFB_PID=""
}

# Waits up to $2 seconds for a visible window whose title matches $1; prints its id.
wait_window() {
  local pattern=$1 limit=${2:-20} waited=0 id
  while [ "$waited" -lt $((limit * 10)) ]; do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | tail -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1; waited=$((waited + 1))
  done
  return 1
}

# Presses a key in the window $1.
press_key() {
  xdotool windowfocus "$1" 2>/dev/null; xdotool key --clearmodifiers "$2"
}

# The texts of every message box shown, one per line, from a +msgbox log, as Wine
# writes them: a line feed is \n, a backslash \\ and a double quote \".
box_texts() {
  grep -a 'MSGBOX_OnInit L"' "$1" | sed 's/^.*MSGBOX_OnInit L"//; s/"$//'
}

# Runs "$@" under Wine and answers each message box that appears with the next key of
# ANSWER_KEYS (space-separated xdotool key names; Return when the list is used up).
# Sets RUN_RC (the exit code, 124 on timeout) and RUN_BOXES (the boxes' texts, one
# per line). Bounded by RUN_LIMIT seconds (default 30).
# The main dialog's title starts like a box's, and an unattended run shows it while it
# works: a key pressed there would ask to abort. So a window is answered only once the
# log names a box not answered yet (Wine logs a box before showing it), and then the
# newest window not seen before; windows listed while no box was waiting are no boxes.
run_answering() {
  local log; log=$(mktemp)
  local keys=(${ANSWER_KEYS:-}) limit=${RUN_LIMIT:-30} seen="" answered=0 waited=0 pid id ids newest
  WINEDEBUG=+msgbox timeout "$limit" wine "$@" </dev/null >/dev/null 2>"$log" &
  pid=$!
  while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt $((limit * 10)) ]; do
    ids=$(xdotool search --onlyvisible --name '^Tarvik Self-Extractor' 2>/dev/null)
    if [ "$(grep -c 'MSGBOX_OnInit' "$log")" -le "$answered" ]; then
      seen="$seen $ids"
    else
      newest=""
      for id in $ids; do
        case " $seen " in *" $id "*) continue ;; esac
        [ -z "$newest" ] || [ "$id" -gt "$newest" ] && newest=$id
      done
      if [ -n "$newest" ]; then
        # A box: give it time to take the focus, then answer.
        sleep 0.2
        press_key "$newest" "${keys[0]:-Return}"
        keys=("${keys[@]:1}")
        seen="$seen $newest"; answered=$((answered + 1))
      fi
    fi
    sleep 0.1; waited=$((waited + 1))
  done
  wait "$pid"; RUN_RC=$?
  RUN_BOXES=$(box_texts "$log")
  rm -f "$log"
}

# Runs "$@" under Wine touching nothing, for a long run (a key pressed in its dialog
# would ask whether to stop). Sets RUN_RC and RUN_BOXES as run_answering does; bounded
# by RUN_LIMIT seconds (default 30).
run_untouched() {
  local log; log=$(mktemp)
  WINEDEBUG=+msgbox timeout "${RUN_LIMIT:-30}" wine "$@" </dev/null >/dev/null 2>"$log"
  RUN_RC=$?
  RUN_BOXES=$(box_texts "$log")
  rm -f "$log"
}

# Driving one run of the stub step by step:
#   stub_start FILE.exe ARGS...   start it in the background
#   next_box                      wait for the next message box: BOX_TEXT, BOX_ID
#   answer KEY                    press KEY in that box
#   stub_finish                   wait for the end: RUN_RC, RUN_BOXES
stub_start() {
  STUB_LOG=$(mktemp); BOXES_SEEN=0; ANSWERED_IDS=""
  WINEDEBUG=+msgbox timeout "${RUN_LIMIT:-60}" wine "$@" </dev/null >/dev/null 2>"$STUB_LOG" &
  STUB_PID=$!
}

next_box() {
  local limit=${1:-20} waited=0 count id
  while [ "$waited" -lt $((limit * 10)) ]; do
    count=$(grep -c 'MSGBOX_OnInit' "$STUB_LOG")
    if [ "$count" -gt "$BOXES_SEEN" ]; then
      BOXES_SEEN=$count
      BOX_TEXT=$(box_texts "$STUB_LOG" | sed -n "${count}p")
      # The box's window: the newest visible top-level window not answered yet.
      while [ "$waited" -lt $((limit * 10)) ]; do
        for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
          case " $ANSWERED_IDS " in *" $id "*) continue ;; esac
          case "$(xdotool getwindowname "$id" 2>/dev/null)" in
            "${BOX_CAPTION:-Tarvik Self-Extractor}") BOX_ID=$id; sleep 0.2; return 0 ;;
          esac
        done
        sleep 0.1; waited=$((waited + 1))
      done
      return 1
    fi
    kill -0 "$STUB_PID" 2>/dev/null || return 1
    sleep 0.1; waited=$((waited + 1))
  done
  return 1
}

answer() {
  press_key "$BOX_ID" "$1"
  ANSWERED_IDS="$ANSWERED_IDS $BOX_ID"
}

stub_finish() {
  wait "$STUB_PID"; RUN_RC=$?
  RUN_BOXES=$(box_texts "$STUB_LOG")
  rm -f "$STUB_LOG"
}

# Prints what the test helper recorder.exe wrote to C:\recorded.txt (line ends as on
# Unix). The stub does not wait for the program it starts, so this waits up to 20
# seconds for the recorder's whole line.
recorded_line() {
  local file="$WINEPREFIX/drive_c/recorded.txt"
  for _ in $(seq 200); do
    [ -s "$file" ] && [ -z "$(tail -c 1 "$file")" ] && break
    sleep 0.1
  done
  tr -d '\r' <"$file" 2>/dev/null
}

# The main dialog's window id, by its title. Under a full test run (fuzzers beside
# Wine on two cores) a dialog once took more than 20 seconds to appear.
main_dialog() { wait_window "${1:-^Tarvik Self-Extractor - }" "${2:-60}"; }

# Types a destination into the folder box and presses Unzip (the default button).
unzip_to() {
  local dialog=$1 folder=$2
  xdotool windowfocus "$dialog"; sleep 0.1
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$folder"
  xdotool key --clearmodifiers Return
}
