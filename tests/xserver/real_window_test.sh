#!/usr/bin/env bash
# The program whole in its real window: an X server (Xvfb) with a window manager (openbox), the simulated
# box at its console prompt on a pseudo-terminal as COM1, and a person's hands and eyes from outside
# (xdotool, xwininfo, xprop). The settings file puts the main window at 300,200 and connects at start;
# the person opens the debug console, starts a capture into a file that does not exist yet, types keys,
# which the box answers with lines, and stops the capture; then closes the console, opens and closes menus
# of the main window with the mouse and chooses menu commands with the mouse and the keyboard; opens the
# Capture dialog again and, while it is open, uses the main window and closes it with its close box. Then the
# settings file puts the main window near the screen's bottom right corner. Checked: where the windows stand,
# the captured bytes, the keyboard's focus after a menu (seen on the screen), the commands' check marks, a
# main window that the console's dialog leaves free, the program's end. With $VARNEL_SCREENSHOT_DIR set, the
# main dialog and the debug console are saved there as screenshot-main.png and screenshot-debug.png.
#
# usage: real_window_test.sh PROGRAM BOXSIM XSHOT
set -euo pipefail
program=$(realpath "$1")
boxsim=$(realpath "$2")
xshot=$(realpath "$3")

fail() {
    echo "real window: $*" >&2
    for log in "${work:-}"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 20 "$log" >&2; }
    done
    exit 1
}

for tool in Xvfb openbox xdotool xwininfo xprop; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/bootstrap installs it)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/varnel-x-XXXXXX")
pids=()
# An X server makes its socket folder in /tmp when there is none; it goes again once no X server uses it.
x11_folder_was_there=0
[ -d /tmp/.X11-unix ] && x11_folder_was_there=1
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    [ "$x11_folder_was_there" = 1 ] || rmdir /tmp/.X11-unix 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# How long the test waits for anything the program or the desktop should do: far more than any of it needs,
# so that a loaded machine or a sanitizer's slowness fails nothing; a program that does it never makes the
# test wait that long.
patience=60

# Waits up to $patience seconds for the command to succeed, trying it every tenth of a second.
within() {
    local deadline=$((SECONDS + patience))
    until "$@" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# The X server picks a free display and names it on descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -wr -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
within test -s "$work/display" || fail "the X server did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY VARNEL_VIEW SESSION_MANAGER
mkdir -p "$work/home" "$work/run" "$work/dosdevices"
mkdir -m 700 "$work/runtime"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export XDG_DATA_HOME=$work/home/.local/share XDG_RUNTIME_DIR=$work/runtime
export VARNEL_DOSDEVICES=$work/dosdevices
# Under LeakSanitizer, the desktop libraries' own leaks are not the program's.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$(realpath "$0")")/lsan_system_libraries.supp"

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
within sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "the window manager did not start"

"$boxsim" --echo --port 1 >"$work/box.log" 2>&1 &
pids+=($!)
within test -L "$work/dosdevices/com1" || fail "the simulated box did not start"

# Port, baud index, channel list, direction, exit, result boxes, window left and top, no image, two more.
printf '%s\n' "// the real window's test" COM1 4 KEEP DOWNLOAD STAY NO 300 200 "" - - >"$work/run/varnel.cfg"
(cd "$work/run" && exec "$program") >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")

# The first visible window whose name matches the pattern.
window() {
    local id
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$id" ] && echo "$id"
}
wait_window() {
    local id deadline=$((SECONDS + patience))
    until id=$(window "$1"); do
        kill -0 "$program_pid" 2>/dev/null || fail "the program ended while waiting for \"$1\""
        [ "$SECONDS" -lt "$deadline" ] || fail "no window \"$1\" within $patience s"
        sleep 0.1
    done
    echo "$id"
}
# "x y width height" of a window's own area (inside the window manager's frame), on the screen.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print x, y, w, h }'
}
# "left right top bottom" of the frame that the window manager put around it.
extents() {
    xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1 \2 \3 \4/p'
}
framed() { [ -n "$(extents "$1")" ]; }
# "x y width height" of the whole window, its frame included.
outer() {
    local x y w h l r t b
    read -r x y w h < <(geometry "$1")
    read -r l r t b < <(extents "$1")
    echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}
# Clicks at a point of a window's own area given in layer pixels, with the view's scale.
click_at() {
    local id=$1 lx=$2 ly=$3 scale=$4 top=$5 x y w h
    read -r x y w h < <(geometry "$id")
    read -r cx cy < <(awk -v x="$x" -v y="$y" -v lx="$lx" -v ly="$ly" -v s="$scale" -v t="$top" \
        'BEGIN { printf "%d %d\n", x + lx * s + 0.5, y + t + ly * s + 0.5 }')
    xdotool mousemove --sync "$cx" "$cy" click 1
}
shoot() {
    [ -n "${VARNEL_SCREENSHOT_DIR:-}" ] || return 0
    "$xshot" "$VARNEL_SCREENSHOT_DIR/$1" "$2" "$3" "$4" "$5" || fail "no screenshot $1"
}

# The main window: the settings file moved it to 300,200 with an outer size of 550 by 160 layer pixels.
main=$(wait_window '^Varnel Ver 1\.9\.6 \( MPEG-4 SD \)$')
within framed "$main" || fail "the window manager did not frame the main window"
stands_at() { [ "$(outer "$1" | cut -d' ' -f1-2)" = "$2" ]; }
within stands_at "$main" "300 200" || fail "the main window stands at $(outer "$main"), not at 300 200"
# Its client area is 544 by 112 layer pixels (550 by 160 less the frame, caption and menu bar); the view
# scales it by the width, and the menu bar stands above it.
read -r mx my mw mh < <(geometry "$main")
scale=$(awk -v w="$mw" 'BEGIN { printf "%.6f", w / 544 }')
menu_bar=$(awk -v h="$mh" -v s="$scale" 'BEGIN { printf "%d", h - int(112 * s + 0.5) }')
[ "$menu_bar" -gt 0 ] || fail "no menu bar above the main window's client area ($mw x $mh at scale $scale)"
read -r ox oy ow oh < <(outer "$main")
shoot screenshot-main.png "$ox" "$oy" "$ow" "$oh"

# Debug (template 102: 204,20 50 by 14 dialog units; x times 1.5, y times 1.625): the console opens at the
# origin of the main window's client area (template 136 at 0,0 of its owner's client area).
click_at "$main" $((306 + 37)) $((32 + 11)) "$scale" "$menu_bar"
console=$(wait_window '^DEBUG$')
within framed "$console" || fail "the window manager did not frame the debug console"
# From outside the menu bar's height is known to a pixel, as the scale is taken from a width in pixels.
near_client_origin() {
    local x y
    read -r x y _ < <(outer "$console")
    [ "$x" -eq "$mx" ] && [ "$y" -ge $((my + menu_bar - 1)) ] && [ "$y" -le $((my + menu_bar + 1)) ]
}
within near_client_origin ||
    fail "the debug console stands at $(outer "$console"), not at the main window's client origin $mx $((my + menu_bar))"

# Capture ON (template 136: 9,8 40 by 14 dialog units, times 2) and a file that does not exist yet.
read -r _ _ cw _ < <(geometry "$console")
console_scale=$(awk -v w="$cw" 'BEGIN { printf "%.6f", w / 508 }')
click_at "$console" $((18 + 40)) $((16 + 14)) "$console_scale" 0
dialog=$(wait_window '^File Open$')
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
capture=$work/run/box.cap
xdotool type --delay 10 "$capture"
xdotool key Return
wait_window '^DEBUG box\.cap$' >/dev/null
[ -f "$capture" ] || fail "the capture file was not made"

# Keys typed in the console go to the box, which answers each with a line; the capture takes them.
xdotool windowactivate --sync "$console" 2>/dev/null || true
xdotool key --delay 60 h e l l o 1 2 3
expected=$(printf "key 0x%02x '%s'\r\n" 0x48 H 0x45 E 0x4c L 0x4c L 0x4f O 0x31 1 0x32 2 0x33 3)
captured_all() { [ "$(cat "$capture")" = "$expected" ]; }
within captured_all || fail "the capture holds $(od -c "$capture" | head -n 20)"

# Capture OFF (53,8 44 by 14 dialog units): the file keeps exactly the lines delivered.
click_at "$console" $((106 + 44)) $((16 + 14)) "$console_scale" 0
within sh -c "xdotool getwindowname $console | grep -qx 'DEBUG box.cap'" || fail "the console's title changed"
sleep 0.5
captured_all || fail "the capture changed after Capture OFF: $(od -c "$capture" | head -n 20)"
# The console where its template puts it, over the main window, showing the box's lines.
read -r cx cy cw2 ch < <(outer "$console")
shoot screenshot-debug.png "$ox" "$oy" $((cx + cw2 - ox > ow ? cx + cw2 - ox : ow)) $((cy + ch - oy > oh ? cy + ch - oy : oh))

# The keyboard after a menu. The console closes (Alt+F4, the window manager's close); the Debug button,
# clicked last, holds the main window's focus and shows it; Tab moves it on. A menu opened with the mouse and
# closed by Esc, or by a command chosen in it, gives the focus back to the button, shown as before, with no
# menu title left highlighted; Tab then moves on from it, and Down opens no menu.
xdotool windowactivate --sync "$console" 2>/dev/null || true
xdotool key alt+F4
within sh -c "! xdotool search --onlyvisible --name '^DEBUG' | grep -q ." || fail "the console did not close on Alt+F4"
xdotool windowactivate --sync "$main" 2>/dev/null || true
# Saves a part of the main window (layer pixels of its client area; the menu bar above has negative y).
snap() {
    local x y w h
    read -r x y w h < <(geometry "$main")
    read -r x y w h < <(awk -v x="$x" -v y="$((y + menu_bar))" -v s="$scale" -v lx="$2" -v ly="$3" -v lw="$4" -v lh="$5" \
        'BEGIN { printf "%d %d %d %d\n", x + lx * s + 0.5, y + ly * s + 0.5, lw * s + 0.5, lh * s + 0.5 }')
    "$xshot" "$work/$1.png" "$x" "$y" "$w" "$h" 2>/dev/null
}
debug_button() { snap "$1" 306 32 75 22; }
bar_strip() { snap "$1" 0 "$(awk -v m="$menu_bar" -v s="$scale" 'BEGIN { printf "%.3f", -m / s }')" 544 \
    "$(awk -v m="$menu_bar" -v s="$scale" 'BEGIN { printf "%.3f", m / s }')"; }
looks_as() { "$1" now && cmp -s "$work/now.png" "$work/$2.png"; }
looks_unlike() { "$1" now && ! cmp -s "$work/now.png" "$work/$2.png"; }
popups() { xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | wc -l; }
menu_open() { [ "$(popups)" -gt "$windows" ]; }
menu_closed() { [ "$(popups)" -eq "$windows" ]; }
# The window drawn whole after its activation: two looks alike.
steady() { "$1" "$2" && sleep 0.2 && looks_as "$1" "$2"; }
within steady debug_button focused || fail "the main window did not settle"
within steady bar_strip bar || fail "the main window's menu bar did not settle"
windows=$(popups)
xdotool key Tab
within looks_unlike debug_button focused || fail "Tab did not move the focus from the Debug button, or it was not shown"
debug_button unfocused
xdotool key shift+Tab
within looks_as debug_button focused || fail "Shift+Tab did not bring the focus back to the Debug button"
read -r mx my _ < <(geometry "$main")
# The File menu's title stands at the left of the bar.
open_file_menu() {
    xdotool mousemove --sync $((mx + 12)) $((my + menu_bar / 2)) click 1
    within menu_open || fail "the File menu did not open"
}
for ending in Escape command; do
    open_file_menu
    if [ "$ending" = Escape ]; then
        xdotool key Escape
    else
        # Right opens Option on its first item; Down Return chooses the second, "Keep channel list", which the
        # settings file has already.
        xdotool key --delay 200 Right Down Return
    fi
    within menu_closed || fail "the menu did not close on $ending"
    within looks_as debug_button focused || fail "after the menu's $ending the Debug button does not show the focus"
    within looks_as bar_strip bar || fail "after the menu's $ending a menu title stays highlighted"
    xdotool key Tab
    within looks_as debug_button unfocused || fail "after the menu's $ending, Tab did not move the focus on"
    xdotool key shift+Tab
    within looks_as debug_button focused || fail "after the menu's $ending, Shift+Tab did not come back"
done
xdotool key Down
sleep 0.5
menu_closed || fail "Down opened a menu"

# A command chosen with the mouse, and one with the keyboard, both reach the program. The Option menu (opened
# from File with Right) shows the check mark on "Keep channel list", from the settings file; a click on its
# first item, "Clear channel list", moves the mark, and Down Return on "Keep channel list" moves it back.
open_option() {
    open_file_menu
    xdotool key Right
    within option_shown || fail "the Option menu did not open"
}
option_popup() { xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | grep -vx "$main" | head -n 1; }
option_shown() { [ -n "$(option_popup)" ] && [ "$(popups)" -eq $((windows + 1)) ]; }
option_menu() {
    local x y w h
    read -r x y w h < <(geometry "$(option_popup)")
    "$xshot" "$work/$1.png" "$x" "$y" "$w" "$h" 2>/dev/null
}
open_option
within steady option_menu keep || fail "the Option menu did not settle"
xdotool key Escape
within menu_closed || fail "the Option menu did not close on Escape"
open_option
read -r px py pw ph < <(geometry "$(option_popup)")
xdotool mousemove --sync $((px + pw / 2)) $((py + ph / 6)) click 1
within menu_closed || fail "the Option menu did not close on a click on its first item"
open_option
within steady option_menu cleared || fail "the Option menu did not settle"
cmp -s "$work/cleared.png" "$work/keep.png" && fail "a click on \"Clear channel list\" did not move the check mark"
xdotool key --delay 200 Down Return
within menu_closed || fail "the Option menu did not close on Return"
open_option
within looks_as option_menu keep || fail "Down Return on \"Keep channel list\" did not move the check mark back"
xdotool key Escape
within menu_closed || fail "the Option menu did not close on Escape"

# The Capture dialog holds the console alone. With it open again, the main window's menu opens, its Telnet
# button (256,20 50 by 14 dialog units) opens the telnet console, and its close box, through the window
# manager, ends the program: the dialog ends as cancelled, and nothing is left behind.
click_at "$main" $((306 + 37)) $((32 + 11)) "$scale" "$menu_bar"
console=$(wait_window '^DEBUG$')
click_at "$console" $((18 + 40)) $((16 + 14)) "$console_scale" 0
dialog=$(wait_window '^File Open$')
# Moved aside, as a person would, so that it leaves the main window's buttons free.
xdotool windowmove "$dialog" 640 560
aside() { [ "$(outer "$dialog" | cut -d' ' -f1)" -ge 600 ]; }
within aside || fail "the Capture dialog did not move aside: it stands at $(outer "$dialog")"
windows=$(popups)
open_file_menu
xdotool key Escape
within menu_closed || fail "the main window's menu did not close on Escape under the Capture dialog"
click_at "$main" $((384 + 37)) $((32 + 11)) "$scale" "$menu_bar"
wait_window '^Telnet (Server|Client)$' >/dev/null
# The close box stands at the right of the title bar that the window manager draws.
read -r ox oy ow _ < <(outer "$main")
read -r _ right top _ < <(extents "$main")
xdotool mousemove --sync $((ox + ow - right - top / 2)) $((oy + top / 2)) click 1
within sh -c "! kill -0 $program_pid" || fail "the program did not end on its main window's close box under the Capture dialog"
status=0
wait "$program_pid" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
left=$(cd "$work/run" && ls -A | tr '\n' ' ')
[ "$left" = "box.cap varnel.cfg " ] || fail "the program left $left in its folder"
captured_all || fail "the capture changed at the end: $(od -c "$capture" | head -n 20)"

# Placed by the settings file near the screen's bottom right corner (1024,1024 on a 1280 by 1024 screen), the
# main window shows whole on the screen, the window manager's frame included; Esc ends the program.
printf '%s\n' "// the real window's test" COM1 4 KEEP DOWNLOAD STAY NO 1024 1024 "" - - >"$work/run/varnel.cfg"
(cd "$work/run" && exec "$program") >"$work/program2.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
main=$(wait_window '^Varnel Ver 1\.9\.6 \( MPEG-4 SD \)$')
within framed "$main" || fail "the window manager did not frame the main window placed at 1024,1024"
on_screen() {
    local x y w h
    read -r x y w h < <(outer "$1")
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1280 ] && [ $((y + h)) -le 1024 ]
}
within on_screen "$main" || fail "the main window placed at 1024,1024 stands at $(outer "$main"), not whole on the screen"
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key Escape
within sh -c "! kill -0 $program_pid" || fail "the program did not end on Esc"
status=0
wait "$program_pid" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "real window: main window at 300,200, debug console at its client origin, capture of $(wc -c <"$capture") bytes as sent;" \
    "closed under the Capture dialog; placed at 1024,1024, shown whole at $(outer "$main" | cut -d' ' -f1-2)"
