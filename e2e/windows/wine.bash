# wine.bash: sourced by the Windows end-to-end tests after ../lib.bash, with $WINDOWS_BUILD
# and $work set. The Wine prefix of this build's own, made once; its server is ended, so
# that the next start reads the display modes (and sound servers) offered now, and again
# at the test's end.

# Wine centres a window by its own frame sizes, which are not the window manager's: the
# sizing border's handle that openbox draws (5 pixels below, against 1 without a
# sizing border) moves the client 2 pixels off the centre the window manager would give.
centring_slack=3

prepare_wine() {
    at_cleanup 'wineserver -k 2>/dev/null'
    export WINEPREFIX="$WINDOWS_BUILD/wine-e2e"
    export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
    if [ ! -e "$WINEPREFIX/.ready" ]; then
        rm -rf "$WINEPREFIX"
        wineboot -i >"$work/wineboot.log" 2>&1 && wineserver -w ||
            fail "cannot make the Wine prefix: $(tail "$work/wineboot.log")"
        touch "$WINEPREFIX/.ready"
    fi
    wineserver -k 2>/dev/null
}

# wine_temp_folder: prints where this Wine keeps the user's %TEMP% (the prefix made),
# with no library file of an earlier run left in it.
wine_temp_folder() {
    local folder
    folder=$(ls -d "$WINEPREFIX"/drive_c/users/"$(id -un)"/Temp "$WINEPREFIX"/drive_c/users/"$(id -un)"/AppData/Local/Temp \
        2>/dev/null | head -n1)
    [ -n "$folder" ] || fail "no temporary folder in the Wine prefix"
    rm -f "$folder"/qox*.tmp
    echo "$folder"
}
