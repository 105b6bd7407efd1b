#!/usr/bin/env bash
# The counter served by keyboard, on the real program under a real X server: two customers
# scanned and charged with the keys a card reader and a clerk press, a reward alert, the history
# (opened with the pointer, as its button is), a third customer's date of birth typed as a clerk
# types it, then the rows the database holds; last, the program started without its control
# library. Runs its own Xvfb and window manager and never touches the caller's display. Keys go
# to whatever has the focus, as they do at a counter: a window that opens without the focus in
# the right box loses what is typed, and the check sees the row missing.
#
# Usage: counter.sh BUILD_DIR
# On failure: says which step failed and why, saves a screenshot as BUILD_DIR/e2e-counter-failure.png
# and exits 1.
set -uo pipefail

build="$(cd "${1:?usage: counter.sh BUILD_DIR}" && pwd)"
program="$build/bin/Loyalty"
shipped="$build/shipped/loyalty.mdb"
screenshot="$build/e2e-counter-failure.png"
dbkey="tallyharborlockword"
card1=10000001
card2=10000002
card3=10000003
# The windows' stored layouts, where the buttons to click are found.
layouts="$(cd "$(dirname "$0")/../../loyalty/resources" && pwd)"
# Waits are by state; these bound them. The whole run stays well under two minutes.
start_timeout=30
step_timeout=10
deadline=110

step_name="preparing"
failures=()
tmp=""
xvfb_pid=""
wm_pid=""
app_pid=""

say() { echo "e2e: $*"; }

step() {
    step_name="$*"
    say "step: $step_name"
}

cleanup() {
    local pid
    for pid in "$app_pid" "$wm_pid" "$xvfb_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    [ -n "$tmp" ] && rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 2' INT TERM

diagnose() {
    if [ -n "${DISPLAY:-}" ] && [ -n "$xvfb_pid" ]; then
        local w
        w="$(xdotool getactivewindow 2>/dev/null)"
        say "active window: ${w:-none} \"$(xdotool getwindowname "$w" 2>/dev/null)\""
        [ -n "$app_pid" ] && say "program windows on screen: $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | tr '\n' ' ')"
        import -window root "$screenshot" 2>/dev/null && say "screenshot: $screenshot"
    fi
    if [ -n "$tmp" ] && [ -f "$tmp/home/loyalty.mdb" ]; then
        say "rows: $(sql 'SELECT count(*) FROM customers;') customers, $(sql 'SELECT count(*) FROM transactions;') transactions"
    fi
    if [ -n "$tmp" ] && [ -s "$tmp/program.log" ]; then
        say "program output:"
        tail -n 20 "$tmp/program.log" | sed 's/^/    /'
    fi
}

# A failure that leaves nothing more to check.
fail() {
    say "FAILED at step \"$step_name\": $*"
    for f in "${failures[@]}"; do say "also failed: $f"; done
    diagnose
    exit 1
}

# A failed check after which the visit can still go on.
check_failed() {
    say "CHECK FAILED at step \"$step_name\": $*"
    failures+=("$step_name: $*")
}

# wait_for SECONDS COMMAND...: polls until the command succeeds; 1 on timeout. Ends the run at
# once when the program has ended.
wait_for() {
    local limit=$((SECONDS + $1))
    shift
    while :; do
        "$@" && return 0
        if [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null; then
            wait "$app_pid"
            local rc=$?
            app_pid=""
            fail "the program ended (exit status $rc)"
        fi
        [ "$SECONDS" -ge "$deadline" ] && fail "out of time: the run took over $deadline seconds"
        [ "$SECONDS" -ge "$limit" ] && return 1
        sleep 0.2
    done
}

sql() {
    printf '.timeout 3000\nPRAGMA key='"'"'%s'"'"';\n%s\n' "$dbkey" "$1" |
        sqlcipher -batch -noheader -list "$tmp/home/loyalty.mdb" 2>&1 | grep -vx ok
}

transaction_count_is() { [ "$(sql 'SELECT count(*) FROM transactions;')" = "$1" ]; }

active_window() { xdotool getactivewindow 2>/dev/null; }

# The program's window that holds the focus, when it is none of the given ones; sets $new_window.
new_window=""
active_is_new() {
    local w pid known
    w="$(active_window)" || return 1
    pid="$(xdotool getwindowpid "$w" 2>/dev/null)" || return 1
    [ "$pid" = "$app_pid" ] || return 1
    for known in "$@"; do [ "$w" = "$known" ] && return 1; done
    new_window="$w"
}

active_is() { [ "$(active_window)" = "$1" ]; }

# wait_for_end WHAT: the program ends within a step's time, else the run fails naming WHAT it
# did not end after; sets $rc to its exit status.
wait_for_end() {
    local limit=$((SECONDS + step_timeout))
    while kill -0 "$app_pid" 2>/dev/null && [ "$SECONDS" -lt "$limit" ]; do sleep 0.2; done
    kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after $1"
    wait "$app_pid"
    rc=$?
    app_pid=""
}

viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable'; }

# active_is_and_gone WINDOW GONE: WINDOW holds the focus and GONE is off the screen.
active_is_and_gone() { active_is "$1" && ! viewable "$2"; }

# The window a window is transient for, as a decimal id; empty when it has no such hint.
transient_for() {
    local hex
    hex="$(xprop -id "$1" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-fA-F]*\).*/\1/p')"
    [ -n "$hex" ] && printf '%d\n' "$hex"
}

check_owned_by() {
    local child="$1" owner="$2" what="$3" got
    got="$(transient_for "$child")"
    [ "$got" = "$owner" ] ||
        check_failed "$what is not transient for its opener (WM_TRANSIENT_FOR: ${got:-none}, expected $owner)"
}

press() { xdotool key --clearmodifiers "$@"; }
press_times() {
    local n="$1"
    shift
    for ((i = 0; i < n; i++)); do press "$@"; done
}

# click_control WINDOW LAYOUT CONTROL: a left click in the middle of the control, placed where the
# layout file (LAYOUT.ui) puts it inside the window.
click_control() {
    local window="$1" layout="$2" control="$3" rect x y w h wx wy
    rect="$(sed -n "/name=\"$control\"/,/<\/rect>/p" "$layouts/$layout.ui" | tr -d '\n' |
        sed -n 's/.*<x>\([0-9]*\)<\/x><y>\([0-9]*\)<\/y><width>\([0-9]*\)<\/width><height>\([0-9]*\)<\/height>.*/\1 \2 \3 \4/p')"
    read -r x y w h <<<"$rect"
    [ -n "$h" ] || fail "no place for $control in $layout.ui"
    wx="$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left X: *\([0-9-]*\).*/\1/p')"
    wy="$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left Y: *\([0-9-]*\).*/\1/p')"
    # No --sync: it waits for a motion that never comes when the pointer is already there.
    xdotool mousemove $((wx + x + w / 2)) $((wy + y + h / 2)) click 1
}
typein() { xdotool type --clearmodifiers --delay 25 "$1"; }

# ---------------------------------------------------------------------------------------------

step "checking the tools and the build"
for tool in Xvfb openbox xdotool xprop xwininfo import sqlcipher; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup installs it)"
done
[ -x "$program" ] || fail "$program is missing: build first"
[ -f "$shipped" ] || fail "$shipped is missing: build first"

tmp="$(mktemp -d)"
mkdir -p "$tmp/home" "$tmp/xdg/config" "$tmp/xdg/cache" "$tmp/xdg/data" "$tmp/runtime"
chmod 700 "$tmp/runtime"

step "starting Xvfb and openbox"
# Nothing of the caller's session may leak in: the display, the platform, the window manager's
# configuration.
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME QT_SCALE_FACTOR \
    QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR SESSION_MANAGER
export XDG_CONFIG_HOME="$tmp/xdg/config" XDG_CACHE_HOME="$tmp/xdg/cache" XDG_DATA_HOME="$tmp/xdg/data"
export XDG_RUNTIME_DIR="$tmp/runtime"
# Xvfb picks a free display number itself and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
display_ready() { [ -s "$tmp/display" ]; }
wait_for 15 display_ready || fail "Xvfb did not start: $(tail -n 3 "$tmp/xvfb.log")"
export DISPLAY=":$(head -n 1 "$tmp/display")"
say "display $DISPLAY"
openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
wm_pid=$!
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for 15 wm_ready || fail "openbox did not start: $(tail -n 3 "$tmp/openbox.log")"

step "making a program folder with the shipped database and a reward rule"
cp "$shipped" "$tmp/home/loyalty.mdb"
chmod 600 "$tmp/home/loyalty.mdb"
# Active reward rule: spend at least 50 in a transaction.
out="$(sql "INSERT INTO macros (type, details) VALUES (1, '1^0^Free coffee^1^50^1'); SELECT count(*) FROM macros;")"
[ "$out" = "1" ] || fail "the rule could not be stored: $out"

step "starting the program"
export QT_QPA_PLATFORM=xcb
LOYALTY_HOME="$tmp/home" "$program" >"$tmp/program.log" 2>&1 &
app_pid=$!
# The splash has the main window's caption too, and Qt lists NORMAL after SPLASH in its window
# type for window managers that know no splash; the main window's type is NORMAL alone.
main_window_up() {
    active_is_new || return 1
    [ "$(xdotool getwindowname "$new_window")" = "Brightstub Loyalty" ] || return 1
    [ "$(xprop -id "$new_window" _NET_WM_WINDOW_TYPE)" = "_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_NORMAL" ]
}
wait_for "$start_timeout" main_window_up || fail "the main window \"Brightstub Loyalty\" did not come up"
main="$new_window"

step "scanning a new card ($card1, Enter)"
typein "$card1"
press Return
wait_for "$step_timeout" active_is_new "$main" ||
    fail "no profile opened: the card number and Enter reached no card box"
profile1="$new_window"
check_owned_by "$profile1" "$main" "the profile window"

step "a purchase typed straight after the scan (30, Enter)"
typein 30
press Return
wait_for "$step_timeout" transaction_count_is 1 ||
    fail "no transaction row: the profile did not open with the focus in its amount box"

step "a second purchase (45.50, Enter)"
typein 45.50
press Return
wait_for "$step_timeout" transaction_count_is 2 ||
    fail "no second transaction row: the focus was not back in the amount box after Update"

# close_profile PROFILE: Escape, answering the save question with Enter (Yes) if one comes.
close_profile() {
    local profile="$1"
    press Escape
    back_or_question() { active_is_and_gone "$main" "$profile" || active_is_new "$main" "$profile"; }
    wait_for "$step_timeout" back_or_question || fail "Escape did not close the profile"
    if ! active_is "$main"; then
        say "a question came: answering it with Enter"
        press Return
        wait_for "$step_timeout" active_is_and_gone "$main" "$profile" ||
            fail "the profile did not close after the question was answered"
    fi
}

step "closing the profile with Escape"
close_profile "$profile1"

step "scanning the next card straight away ($card2, Enter)"
typein "$card2"
press Return
wait_for "$step_timeout" active_is_new "$main" "$profile1" ||
    fail "no profile opened: after the profile closed, the card box did not have the focus"
profile2="$new_window"
check_owned_by "$profile2" "$main" "the second profile window"

step "a purchase that meets the reward rule (60, Enter)"
typein 60
press Return
wait_for "$step_timeout" active_is_new "$main" "$profile1" "$profile2" ||
    fail "no reward alert came up (transactions stored: $(sql 'SELECT count(*) FROM transactions;'))"
alert="$new_window"
check_owned_by "$alert" "$profile2" "the reward alert"
transaction_count_is 3 || check_failed "the purchase of 60 was not stored"

step "dismissing the alert with Enter"
press Return
wait_for "$step_timeout" active_is_and_gone "$profile2" "$alert" ||
    fail "Enter did not close the alert and give the profile back the focus"

step "a purchase after the alert (5, Enter)"
typein 5
press Return
wait_for "$step_timeout" transaction_count_is 4 ||
    fail "no transaction row: the focus was not back in the amount box after the alert"

step "opening the history (a click on the History button)"
click_control "$profile2" frmprofile btnHistory
wait_for "$step_timeout" active_is_new "$main" "$profile1" "$profile2" "$alert" ||
    fail "no history window opened by a click on the History button"
history="$new_window"
check_owned_by "$history" "$profile2" "the history window"

step "closing the history with Escape"
press Escape
wait_for "$step_timeout" active_is_and_gone "$profile2" "$history" ||
    fail "Escape did not close the history and give the profile back the focus"

step "a purchase after the history (2, Enter)"
typein 2
press Return
wait_for "$step_timeout" transaction_count_is 5 ||
    fail "no transaction row: the focus was not back in the amount box after the history"

step "closing the second profile with Escape"
close_profile "$profile2"

step "scanning a third card ($card3, Enter)"
typein "$card3"
press Return
wait_for "$step_timeout" active_is_new "$main" "$profile1" "$profile2" ||
    fail "no profile opened for the third card"
profile3="$new_window"

step "a date of birth that does not exist (Tab x5, 31/02/1985, Tab)"
# From the amount box: notes, preferred, first and last name, date of birth.
press_times 5 Tab
typein 31/02/1985
press Tab
wait_for "$step_timeout" active_is_new "$main" "$profile3" ||
    fail "no message when leaving the date of birth with a day February does not have"
message="$new_window"
press Return
wait_for "$step_timeout" active_is_and_gone "$profile3" "$message" ||
    fail "Enter did not close the message and give the profile back the focus"

step "the date of birth typed again (12/03/1985, Tab, a phone number)"
# The box keeps the focus with its text selected: typing replaces it.
typein 12/03/1985
press Tab
typein 5550100

step "closing the third profile with Escape (Yes to the save question)"
close_profile "$profile3"

step "checking the database"
got="$(sql 'SELECT card_number FROM customers ORDER BY customer_id;' | tr '\n' ' ')"
[ "$got" = "$card1 $card2 $card3 " ] ||
    check_failed "customers: got \"$got\", expected \"$card1 $card2 $card3 \""
# 12 March 1985 is day 31118 after 30 December 1899; the phone shows that Tab left the box.
got="$(sql "SELECT CAST(dob AS INTEGER) || ' ' || phone FROM customers WHERE card_number = '$card3';")"
[ "$got" = "31118 5550100" ] || check_failed "date of birth and phone: got \"$got\", expected \"31118 5550100\""
got="$(sql "SELECT c.card_number || ' ' || printf('%.2f', t.amount) || ' ' || printf('%.2f', t.points)
                   || ' ' || printf('%.2f', t.redeemed)
            FROM transactions t JOIN customers c ON c.customer_id = t.customer_id
            ORDER BY t.transaction_id;")"
expected="$card1 30.00 30.00 0.00
$card1 45.50 45.50 0.00
$card2 60.00 60.00 0.00
$card2 5.00 5.00 0.00
$card2 2.00 2.00 0.00"
[ "$got" = "$expected" ] ||
    check_failed "transactions (card amount points redeemed):"$'\n'"$got"$'\n'"expected:"$'\n'"$expected"
# A rule met in a transaction is announced each time and never remembered.
got="$(sql 'SELECT count(*) FROM rewardsmet;')"
[ "$got" = "0" ] || check_failed "rewardsmet holds $got rows, expected none"

step "closing the program (Alt+F4, No to the backup question)"
active_is "$main" || fail "the main window does not hold the focus"
press alt+F4
wait_for "$step_timeout" active_is_new "$main" || fail "no backup question when the main window closed"
press alt+n
wait_for_end "No to the backup question"
[ "$rc" -eq 0 ] || check_failed "the program ended with status $rc"

step "checking the program does not link the control library"
library="$build/bin/liborvctl.so"
ldd "$program" | grep -q orvctl && check_failed "ldd lists the control library: $(ldd "$program" | grep orvctl)"
borrowed="$(comm -12 <(nm -D --undefined-only "$program" | awk '{print $NF}' | sort -u) \
                     <(nm -D --defined-only "$library" | awk '{print $NF}' | sort -u))"
[ -z "$borrowed" ] || check_failed "the program takes symbols from the control library: $(echo $borrowed | head -c 300)"

step "starting the program without its control library"
# A copy in a folder of its own: the library it loads at run time is not beside it.
mkdir -p "$tmp/bare"
cp "$program" "$tmp/bare/Loyalty"
LOYALTY_HOME="$tmp/home" "$tmp/bare/Loyalty" >"$tmp/program.log" 2>&1 &
app_pid=$!
wait_for "$start_timeout" active_is_new "$main" ||
    fail "no message when the control library is missing"
press Return
wait_for_end "the message"
[ "$rc" -eq 1 ] || check_failed "the program without its library ended with status $rc, expected 1"
grep -q "Cannot create control \"OrvenControls.TitleBox\" from library \"$tmp/bare/liborvctl.so\"" \
    "$tmp/program.log" || check_failed "the message does not name the library and the class: $(head -c 300 "$tmp/program.log")"

if [ ${#failures[@]} -gt 0 ]; then
    say "FAILED: ${#failures[@]} check(s):"
    for f in "${failures[@]}"; do say "  $f"; done
    exit 1
fi
say "passed in $SECONDS s"
