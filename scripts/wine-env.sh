# Shared by the Windows scripts: Wine for the Windows build's programs, in a prefix of the build
# tree's own, 64-bit, quiet, and without its crash debugger (a program that crashes ends with its
# exit code instead of waiting in a debugger). Sourced after WINDOWS_BUILD is set.
export WINEARCH=win64 WINEPREFIX="${WINEPREFIX:-$WINDOWS_BUILD/wine}" WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winedbg.exe,winemenubuilder.exe,mscoree,mshtml=d}"

# Starts this prefix's Wine server to stay, and its services with it, here: the services outlive
# the program that starts them and keep its output open, so a build step or a test that started
# them would never end for whoever reads that output (ninja, ctest). Creates the prefix on first
# use, with the debugger switched off in its registry too.
start_wine() {
    # A new prefix links the Windows user's Documents, Desktop and so on to $HOME: here to a folder
    # beside it, so that nothing run under Wine reads or writes the real home's presets.
    local home="$WINEPREFIX-home"
    mkdir -p "$home" "$WINEPREFIX"
    wineserver -p 2>/dev/null || true # (already running for this prefix)
    HOME="$home" wine wineboot </dev/null >/dev/null 2>&1
    if [ ! -f "$WINEPREFIX/.zu-no-debugger" ]; then
        wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /t REG_SZ /d 0 /f >/dev/null 2>&1
        wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f >/dev/null 2>&1 || true
        touch "$WINEPREFIX/.zu-no-debugger"
    fi
}

stop_wine() { wineserver -k 2>/dev/null || true; }
