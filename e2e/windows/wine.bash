# wine.bash: sourced by the Windows end-to-end tests after ../lib.bash, with $WINDOWS_BUILD
# and $work set. prepare_wine [NAME]: the Wine prefix of this build's own ($WINDOWS_BUILD/NAME,
# wine-e2e unless named: a test that changes the prefix's settings takes one of its own),
# made once; its server is ended, so that the next start reads the display modes (and
# sound servers) offered now, and again at the test's end.
# A Windows program centres its outer window by Windows' own frame sizes (caption and
# sizing border above, the sizing border below), while the window manager draws its own
# (openbox: 20 above, and a 5-pixel handle below a window that can be resized): the
# decorated window then sits up to a few pixels off the middle.
centre_slack=3

prepare_wine() {
    at_cleanup 'wineserver -k 2>/dev/null'
    export WINEPREFIX="$WINDOWS_BUILD/${1:-wine-e2e}"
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
