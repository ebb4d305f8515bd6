# Shared helpers of the end-to-end flows: each flow drives the real program in a private Xvfb with real X
# input (xdotool) and checks what reaches the screen or the disk. Source it from a flow:
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_begin                         # Xvfb on a free display, a work folder $E2E_TMP, cleanup on exit
#   e2e_start_app                     # the program; sets WIN and the window's corner
#   e2e_command open_picture          # Файл > Изображение > Открыть (e2e_menu walks any menu by keys)
#   e2e_file_dialog "$E2E_DATA/jpeg/vgl_6434_0018a.bmp"   # the real dialog: name pasted, Return
#   e2e_click 340 148                 # a point of the 400 x 265 client area, as the layout tables place it
#   e2e_sync                          # wait until every input so far is handled (fails on a box in the way)
#   e2e_key Return                    # keys to the main window
#   e2e_close_box Warning             # a message box by its caption, closed with Return
#   e2e_wait_window '^Настройка$' 200 # another window; e2e_click_in / e2e_stats_in place within it
#   e2e_shot "$E2E_TMP/s.png"; e2e_stats "$E2E_TMP/s.png" X Y W H   # "mean spread" of a client rectangle
#   e2e_check "what" "$a" "$b" 'a < b - 0.1'
#   e2e_expect_file "$saved" "$expected"; e2e_matrix_model PICTURE [THRESHOLD]   # an independent matrix
#
# Positions are always client coordinates of the main window (left, top of the layout tables, the menu bar
# above them), never screen positions. Every wait polls with a timeout ($E2E_TIMEOUT seconds, default 20)
# and fails the flow with a message; nothing sleeps for a fixed long time.
#
# Environment (set by CTest): VELMARO_BIN the program, VELMARO_CLI the command line, E2E_DATA the public
# sample files. A failing flow keeps its screenshots and logs in $E2E_TMP and prints where.

set -euo pipefail

E2E_TIMEOUT=${E2E_TIMEOUT:-20}
E2E_NAME=$(basename "$0" .sh)
E2E_CONVERT=/usr/bin/convert
XVFB_PID=""
APP_PID=""
WIN=""
WIN_X=0
WIN_Y=0
MENU_H=0

e2e_log() { echo "[$E2E_NAME] $*" >&2; }

e2e_fail() {
  e2e_log "FAIL: $*"
  if e2e_app_gone; then
    e2e_log "the program is gone: $(e2e_app_end)"
    e2e_log "its output ($E2E_TMP/app.log):"
    sed 's/^/  | /' "$E2E_TMP/app.log" >&2 || true
  fi
  if [[ -n $XVFB_PID ]] && ! kill -0 "$XVFB_PID" 2>/dev/null; then
    e2e_log "Xvfb is gone; its log:"
    sed 's/^/  | /' "$E2E_TMP/xvfb.log" >&2 || true
  fi
  [[ -n $APP_PID ]] && e2e_log "other windows on the screen:$(e2e_box_names)"
  [[ -n $XVFB_PID ]] && e2e_shot "$E2E_TMP/failure.png" 2>/dev/null || true
  e2e_log "screenshots and logs kept in $E2E_TMP"
  E2E_KEEP=1
  exit 1
}

e2e_cleanup() {
  local status=$?
  [[ -n $APP_PID ]] && kill "$APP_PID" 2>/dev/null || true
  [[ -n ${E2E_CLIP_PID:-} ]] && kill "$E2E_CLIP_PID" 2>/dev/null || true
  [[ -n $XVFB_PID ]] && kill "$XVFB_PID" 2>/dev/null || true
  [[ -n ${E2E_WATCH_PID:-} ]] && wait "$E2E_WATCH_PID" 2>/dev/null || true
  [[ -n $XVFB_PID ]] && wait "$XVFB_PID" 2>/dev/null || true
  if ((status != 0)) && [[ -z ${E2E_KEEP:-} ]]; then
    e2e_log "failed (status $status); logs kept in $E2E_TMP"
  elif ((status == 0)); then
    rm -rf "$E2E_TMP"
  fi
}

# Polls `command...` every 50 ms until it succeeds; fails the flow with `what` after the timeout, or at
# once when the program has gone meanwhile.
e2e_until() {
  local what=$1
  shift
  local deadline=$((SECONDS + E2E_TIMEOUT))
  until "$@"; do
    e2e_app_gone && e2e_fail "waiting for $what"
    ((SECONDS < deadline)) || e2e_fail "timed out waiting for $what"
    sleep 0.05
  done
}

# True once the program started by e2e_start_app has ended.
e2e_app_gone() { [[ -n $APP_PID ]] && ! kill -0 "$APP_PID" 2>/dev/null; }

# How the program ended, as its watcher recorded it: "exit status N", "killed by SIGKILL" (with the
# kernel's word when it was the out-of-memory killer).
e2e_app_end() {
  local status
  status=$(cat "$E2E_TMP/app.status" 2>/dev/null) || {
    echo "no status recorded"
    return
  }
  if ((status > 128)); then
    printf 'killed by SIG%s' "$(kill -l $((status - 128)))"
    dmesg 2>/dev/null | grep -q "Killed process $APP_PID " && printf ' (the out-of-memory killer)'
    echo
  else
    echo "exit status $status"
  fi
}

# Starts Xvfb on a display it picks itself (-displayfd), so flows may run side by side; $E2E_SCREEN sets
# its size (1280x1024 unless told).
e2e_begin() {
  for tool in Xvfb xdotool xwininfo xclip import "$E2E_CONVERT"; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is missing: run scripts/setup.sh test"
  done
  [[ -x ${VELMARO_BIN:-} ]] || e2e_fail "VELMARO_BIN does not name the program"
  E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/velmaro-e2e-$E2E_NAME.XXXXXX")
  trap e2e_cleanup EXIT
  trap 'e2e_log "command failed at line $LINENO: $BASH_COMMAND"' ERR
  local fifo=$E2E_TMP/display
  Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN:-1280x1024}x24" -nolisten tcp -noreset 3>"$fifo" >"$E2E_TMP/xvfb.log" 2>&1 &
  XVFB_PID=$!
  e2e_until "Xvfb to pick a display" test -s "$fifo"
  export DISPLAY=:$(tr -d '\n' <"$fifo")
  e2e_until "Xvfb to answer" xwininfo -root >/dev/null 2>&1
  # The program must speak Russian whatever the locale, and be drawn by the real X backend.
  export LC_ALL=C QT_QPA_PLATFORM=xcb
  unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS
  export XDG_RUNTIME_DIR=$E2E_TMP/runtime
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
}

# Presses `key` until `condition...` holds. Without a window manager a shortcut needs the window to hold the
# focus, not only the pointer over it; Qt takes the focus a moment after the server gives it, so a key may
# come too early: it is pressed again.
e2e_press_until() {  # key, what, condition...
  local key=$1 what=$2 tries
  shift 2
  for tries in 1 2 3 4; do
    xdotool key "$key"
    for _ in $(seq 40); do
      "$@" && return 0
      sleep 0.05
    done
  done
  e2e_fail "no $what after $key"
}

# The ids of the program's windows that are on the screen.
e2e_windows() { xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null || true; }

e2e_find_main() {
  WIN=$(xdotool search --onlyvisible --pid "$APP_PID" --name '^Velmaro$' 2>/dev/null | head -1)
  [[ -n $WIN ]]
}

# Starts the program with `args...` and waits for its main window. A watcher records how it ends in
# app.status, which any subshell of the flow can read (only the flow's own shell could wait for it).
e2e_start_app() {
  rm -f "$E2E_TMP/app.status" "$E2E_TMP/app.pid"
  E2E_APP_OUT=$E2E_TMP/app.log bash -c '
    "$@" >"$E2E_APP_OUT" 2>&1 &
    echo $! >"${E2E_APP_OUT%/*}/app.pid.new" && mv "${E2E_APP_OUT%/*}/app.pid.new" "${E2E_APP_OUT%/*}/app.pid"
    wait $!
    echo $? >"${E2E_APP_OUT%/*}/app.status"' e2e-watch "$VELMARO_BIN" "$@" &
  E2E_WATCH_PID=$!
  e2e_until "the program to start" test -s "$E2E_TMP/app.pid"
  APP_PID=$(cat "$E2E_TMP/app.pid")
  e2e_until "the main window" e2e_find_main
  read -r WIN_X WIN_Y < <(e2e_corner "$WIN")
  MENU_H=$(($(xwininfo -id "$WIN" | awk '/Height:/ {print $2}') - 265))
  e2e_until "the main window's first paint" e2e_painted
}

# The window has painted once its client area is no longer all one colour.
e2e_painted() {
  e2e_shot "$E2E_TMP/start.png"
  local sd
  sd=$(e2e_stats "$E2E_TMP/start.png" 0 0 400 265 | cut -d' ' -f2)
  awk -v s="$sd" 'BEGIN {exit !(s > 0.01)}'
}

# Screen position of client point (x, y).
e2e_abs() { echo "$((WIN_X + $1)) $((WIN_Y + MENU_H + $2))"; }

e2e_move() {
  # shellcheck disable=SC2046
  xdotool mousemove $(e2e_abs "$1" "$2")
}

e2e_click() {
  e2e_move "$1" "$2"
  xdotool click 1
}

# A click at (x, y) of another window of the program (a dialog's client area: no window manager, no frame).
e2e_click_in() {
  local wx wy
  read -r wx wy < <(e2e_corner "$1")
  xdotool mousemove $((wx + $2)) $((wy + $3)) click 1
}

# Keys to the main window: the pointer goes over it first, since focus follows the pointer.
e2e_key() {
  e2e_move 200 240
  xdotool key --delay 30 "$@"
}

# Opens a menu of the bar by a click on its title, then walks it with keys ("Down Right Return": the first
# item's submenu, its first item). Disabled items and separators are skipped by the keys.
E2E_MENU_X_file=24 E2E_MENU_X_functions=73 E2E_MENU_X_help=132
e2e_menu() {
  local var=E2E_MENU_X_$1
  local deadline=$((SECONDS + E2E_TIMEOUT)) tries
  # A click that lands while a long operation ends may open the menu only to see it closed: click again.
  until
    xdotool mousemove $((WIN_X + ${!var})) $((WIN_Y + MENU_H / 2)) click 1
    for ((tries = 0; tries < 20; ++tries)); do
      e2e_popup_shown && break
      sleep 0.05
    done
    e2e_popup_shown
  do
    e2e_box_shown && e2e_fail "a window is in the way of the menu $1"
    e2e_app_gone && e2e_fail "waiting for the menu $1"
    ((SECONDS < deadline)) || e2e_fail "timed out waiting for the menu $1"
  done
  # shellcheck disable=SC2086
  [[ -z $2 ]] || xdotool key --delay 60 $2
}

# Waits until the program has handled every input sent so far: opens the menu "Справка" and closes it
# with a second click on its title (Escape would leave the menu bar holding the keyboard). Fails, naming
# the box, when a message box has blocked the main window meanwhile.
e2e_sync() {
  e2e_menu help ""
  local deadline=$((SECONDS + E2E_TIMEOUT)) tries
  while e2e_popup_shown; do
    ((SECONDS < deadline)) || e2e_fail "timed out waiting for the menu to close"
    xdotool mousemove $((WIN_X + E2E_MENU_X_help)) $((WIN_Y + MENU_H / 2)) click 1
    for ((tries = 0; tries < 20; ++tries)); do
      e2e_popup_shown || break
      sleep 0.05
    done
  done
}

# The commands of the menus by name, as the path that e2e_menu walks.
declare -A E2E_COMMANDS=(
  [open_matrix]="file:Down Right Return"
  [save_matrix]="file:Down Right Down Return"
  [open_picture]="file:Down Down Right Return"
  [save_picture]="file:Down Down Right Down Return"
  [settings]="functions:Down Return"
  [black_white]="functions:Down Down Return"
  [priority_normal]="functions:Down Down Down Right Return"
  [priority_low]="functions:Down Down Down Right Down Return"
)
e2e_command() {
  local path=${E2E_COMMANDS[$1]:?unknown command $1}
  e2e_menu "${path%%:*}" "${path#*:}"
}

# Names of the program's windows on the screen other than the main window, for failure messages.
e2e_box_names() {
  local w
  for w in $(e2e_windows); do
    [[ $w == "$WIN" ]] || printf ' "%s"' "$(xdotool getwindowname "$w")"
  done
}

# True while a popup of the program (a menu, a tooltip, a completion list) is on the screen.
e2e_popup_shown() {
  local w
  for w in $(e2e_windows); do
    xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' && return 0
  done
  return 1
}

# True while a window of the program other than the main window and its popups is on the screen: a
# message box or a dialog.
e2e_box_shown() {
  local w
  for w in $(e2e_windows); do
    [[ $w == "$WIN" ]] && continue
    xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: no' && return 0
  done
  return 1
}

# Waits for a visible window of the program whose name matches `regex` and at least `min_width` wide;
# prints its id.
e2e_wait_window() {
  local regex=$1 min_width=${2:-0} found=""
  e2e_window_up() {
    local w width info
    for w in $(xdotool search --onlyvisible --pid "$APP_PID" --name "$regex" 2>/dev/null); do
      [[ $w == "$WIN" ]] && continue
      info=$(xwininfo -id "$w" 2>/dev/null) || continue
      # Menus, tooltips and completion lists are popups, never dialogs.
      grep -q 'Override Redirect State: yes' <<<"$info" && continue
      width=$(awk '/Width:/ {print $2}' <<<"$info")
      if ((${width:-0} >= min_width)); then
        found=$w
        return 0
      fi
    done
    return 1
  }
  e2e_until "a window named /$regex/" e2e_window_up
  echo "$found"
}

# True while a window named `regex` (other than the main window) is on the screen.
e2e_window_shown() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$APP_PID" --name "$1" 2>/dev/null); do
    [[ $w == "$WIN" ]] || return 0
  done
  return 1
}

e2e_wait_gone() {
  e2e_until "window $1 to close" eval "! e2e_shown $1"
}

# Answers the real file dialog that the last command opened: replaces its name field with `path`, presses
# Return, waits for the dialog to close and dismisses the completion popup it may leave behind.
e2e_file_dialog() {
  local path=$1 dialog dx dy
  dialog=$(e2e_wait_window '.' 400)
  read -r dx dy < <(e2e_corner "$dialog")
  local deadline=$((SECONDS + E2E_TIMEOUT)) tries
  while :; do
    xdotool mousemove $((dx + 40)) $((dy + 40))
    # Pasted, not typed: keys typed while the completion list opens and takes the keyboard can be lost.
    e2e_paste "$path"
    # The completion list fills in from a thread and may open after the paste; a Return it catches does
    # not reach the dialog. Close it first (it holds the keyboard, so Escape leaves the dialog alone).
    sleep 0.2
    if e2e_popup_shown; then
      xdotool key Escape
      e2e_until "the completion list to close" eval '! e2e_popup_shown'
    fi
    xdotool key Return
    for ((tries = 0; tries < 60; ++tries)); do
      e2e_shown "$dialog" || break
      sleep 0.05
    done
    e2e_shown "$dialog" || break
    # Still open after 3 s: a list that opened after the check took the Return; paste and try again.
    ((SECONDS < deadline)) || e2e_fail "the file dialog did not take $path"
  done
  e2e_dismiss_popups
}

# Replaces the text of the field under the pointer with `text`, through the clipboard, in one piece.
e2e_paste() {
  # The owner before goes by itself once the new one takes the clipboard.
  printf '%s' "$1" >"$E2E_TMP/clipboard"
  xclip -quiet -selection clipboard -i "$E2E_TMP/clipboard" >/dev/null 2>&1 &
  E2E_CLIP_PID=$!
  e2e_until "the clipboard to hold the text" e2e_clipboard_holds "$1"
  xdotool key --delay 30 ctrl+a ctrl+v
}

# An owner that goes while it is asked would leave xclip waiting for ever: ask again instead.
e2e_clipboard_holds() { [[ $(timeout 2 xclip -selection clipboard -o 2>/dev/null) == "$1" ]]; }

e2e_shown() { xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }

# "x y": the screen position of window `id`'s upper-left corner.
e2e_corner() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {print x, y}'
}

# Closes any popup left on the screen (a file dialog's completion list) with a click on the status line.
e2e_dismiss_popups() {
  if e2e_popup_shown; then
    e2e_click 200 255
    e2e_until "the popups to close" eval '! e2e_popup_shown'
  fi
}

# The message box named `caption` ("Warning", "Error", "velmaro"): waits for it, closes it with Return and
# waits until it is gone. On a loaded machine the box may take the focus only after a first Return, which
# is then lost: Return is pressed again while the box stays.
e2e_close_box() {
  local box
  box=$(e2e_wait_window "^$1\$" 100)
  local bx by
  read -r bx by < <(e2e_corner "$box")
  xdotool mousemove $((bx + 20)) $((by + 20))
  xdotool windowfocus "$box" 2>/dev/null || true
  e2e_press_until Return "box $1 to close" eval "! e2e_shown $box"
}

e2e_wait_file() {
  e2e_until "the file $1" test -s "$1"
}

# Waits until the file `path` holds exactly the bytes of `expected` (a save may still be renaming).
e2e_expect_file() {
  local path=$1 expected=$2
  e2e_wait_file "$path"
  e2e_until "$path to match $expected" cmp -s "$path" "$expected" ||
    e2e_fail "$path differs from $expected"
}

# A screenshot of the whole screen.
e2e_shot() { import -window root "$1"; }

# "mean standard-deviation" (grey, 0 to 1) of the client rectangle x, y, w, h of screenshot `file`.
e2e_stats() {
  local file=$1 x=$2 y=$3 w=$4 h=$5
  # shellcheck disable=SC2046
  set -- $(e2e_abs "$x" "$y")
  "$E2E_CONVERT" "$file" -crop "${w}x${h}+$1+$2" +repage -colorspace gray \
    -format '%[fx:mean] %[fx:standard_deviation]\n' info:
}

# The same for the rectangle x, y, w, h of window `id` (another window of the program: a dialog).
e2e_stats_in() {
  local file=$1 id=$2 x=$3 y=$4 w=$5 h=$6 wx wy
  read -r wx wy < <(e2e_corner "$id")
  "$E2E_CONVERT" "$file" -crop "${w}x${h}+$((wx + x))+$((wy + y))" +repage -colorspace gray \
    -format '%[fx:mean] %[fx:standard_deviation]\n' info:
}

# Fails unless awk condition `cond` over a and b holds ("a < b - 0.1").
e2e_check() {
  local what=$1 a=$2 b=$3 cond=$4
  awk -v a="$a" -v b="$b" "BEGIN {exit !($cond)}" || e2e_fail "$what (a=$a b=$b, expected $cond)"
}

# The matrix of picture `file` at threshold `t`, computed independently of the program: grey level
# round((30 R + 59 G + 11 B) / 100), dark when at most t ("1"), CR LF after every row. An exact half rounds
# to even; the fixtures avoid pixels whose grey level is within rounding of the threshold's half.
e2e_matrix_model() {
  local file=$1 t=${2:-127} width
  width=$("$E2E_CONVERT" "$file" -format '%w' info:)
  "$E2E_CONVERT" "$file" -depth 8 rgb:- | od -An -tu1 -w3 -v |
    awk -v w="$width" -v t="$t" '{
      s = 30 * $1 + 59 * $2 + 11 * $3
      dark = s < 100 * t + 50 || (s == 100 * t + 50 && t % 2 == 0)
      printf "%s", dark ? "1" : "0"
      if (NR % w == 0) printf "\r\n"
    }'
}

# Clicks "Создать", saves the matrix through the dialog as $E2E_TMP/NAME.txt and compares it with the
# model's matrix of `picture`.
e2e_create_and_expect_matrix() {
  local picture=$1 name=$2
  e2e_click 340 148  # "Создать"
  e2e_sync
  e2e_command save_matrix
  e2e_file_dialog "$E2E_TMP/$name"
  e2e_matrix_model "$picture" >"$E2E_TMP/$name.expected"
  e2e_expect_file "$E2E_TMP/$name.txt" "$E2E_TMP/$name.expected"
}
