#!/usr/bin/env bash
# A smoke start of the window under Wine, on the windows platform (the one users get): starts
# VELTOSDK_Stavro.exe on the X display in DISPLAY, waits for its window, takes a screenshot of it,
# checks that the window is drawn and the program still running, then asks the window to close
# (as the close button does) and checks that it saved its settings on the way out.
#
#   scripts/windows-window-smoke.sh VeltoSDK_Stavro.exe SCREENSHOT.png
#
# scripts/windows-test.sh runs it under xvfb-run, in its Wine prefix (WINEPREFIX) and with
# VELTOSDK_APP_DIR set to a scratch folder. Prints one "[ smoke ok ] ..." or
# "[ smoke FAILED ] ..." line per check; the exit code is the number of failed checks.
set -uo pipefail
EXE=$1
SHOT=$2
: "${DISPLAY:?needs an X display (run it under xvfb-run)}"
: "${VELTOSDK_APP_DIR:?needs VELTOSDK_APP_DIR, the scratch folder the window keeps its files in}"
FAILED=0
check() { # description, then a command that succeeds when the check holds
    local what=$1
    shift
    if "$@"; then
        echo "[ smoke ok ] $what"
    else
        echo "[ smoke FAILED ] $what"
        FAILED=$((FAILED + 1))
    fi
}
# Polls a command for up to the given number of seconds.
wait_for() { # seconds, command...
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.5
    done
}

APP_DIR_UNIX=$(winepath -u "$VELTOSDK_APP_DIR" 2>/dev/null)
wine "$EXE" </dev/null >"$SHOT.out" 2>&1 &
PID=$!

# The window's X id, once Wine has mapped a top-level window titled like ours ("...Stavro...").
WINDOW=""
find_window() {
    WINDOW=$(xwininfo -root -tree 2>/dev/null | awk '/Stavro/ && $1 ~ /^0x/ {print $1; exit}')
    [[ -n "$WINDOW" ]] && xwininfo -id "$WINDOW" 2>/dev/null | grep -q 'Map State: IsViewable'
}
# A screenshot of the window's area; drawn once it holds more than a handful of colours (a
# window still blank, or not there, is one or two).
COLOURS=0
drawn() {
    import -display "$DISPLAY" -window "$WINDOW" "$SHOT" 2>/dev/null || return 1
    COLOURS=$(identify -format '%k' "$SHOT" 2>/dev/null) || return 1
    ((COLOURS > 32))
}
check "the window appears" wait_for 90 find_window
if [[ -n "$WINDOW" ]]; then
    check "the window is drawn (screenshot: $SHOT)" wait_for 30 drawn
    echo "   $(xwininfo -id "$WINDOW" | sed -n 's/^xwininfo: Window id: //p'), $COLOURS colours"
fi
check "the program is still running" kill -0 "$PID"

# taskkill without /f posts WM_CLOSE to the program's windows, as the close button would.
wine taskkill /im "$(basename "$EXE")" >/dev/null 2>&1
exited() { ! kill -0 "$PID" 2>/dev/null; }
check "it closes when asked" wait_for 30 exited
if exited; then
    wait "$PID"
    rc=$?
    check "it exits with 0" test "$rc" -eq 0
else
    kill "$PID" 2>/dev/null
fi
check "it saved its settings on closing" test -f "$APP_DIR_UNIX/Config.ini"
exit "$FAILED"
