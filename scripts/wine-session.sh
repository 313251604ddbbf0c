# One Wine session for a whole test run, sourced by the scripts that run
# Windows programs under Wine:
#   source scripts/wine-session.sh; startWineSession PREFIX LOG
# Each test process is a Wine client of one wine server. When the last
# Windows program of a prefix exits, the server shuts down the prefix's
# services and then itself; a client starting meanwhile dies at once ("wine
# client error:0: recvmsg: Connection reset by peer"). Between two short test
# processes that gap is rare on many cores and common on two busy ones. So:
# the prefix's own start-up is over before the first test, one Windows program
# (cmd.exe reading a pipe that stays open) lives for the whole run, so the
# server never shuts down in between, and at the end the server is waited for
# (and killed if it hangs), so no Wine process outlives the run.
wineBin=/usr/lib/wine

startWineSession() {  # PREFIX LOG
  export WINEPREFIX=$1 WINEDEBUG=-all
  wineLog=$2
  mkdir -p "$WINEPREFIX"
  "$wineBin/wine64" wineboot --init >>"$wineLog" 2>&1 ||
    { cat "$wineLog" >&2; echo "wineboot failed" >&2; return 1; }
  # wineboot returns while the prefix's services still start: let them end.
  timeout 120 "$wineBin/wineserver" -w || "$wineBin/wineserver" -k || true
  local fifo=$WINEPREFIX-keeper.fifo
  rm -f "$fifo"
  mkfifo "$fifo"
  "$wineBin/wine64" cmd.exe /q <"$fifo" >>"$wineLog" 2>&1 &
  wineKeeper=$!
  exec {wineKeeperInput}>"$fifo"
  trap stopWineSession EXIT
}

stopWineSession() {
  [[ -n ${wineKeeper:-} ]] || return 0
  # End of input ends cmd.exe; then the server shuts down by itself.
  exec {wineKeeperInput}>&-
  wait "$wineKeeper" 2>/dev/null || true
  wineKeeper=
  rm -f "$WINEPREFIX-keeper.fifo"
  if ! timeout 60 "$wineBin/wineserver" -w; then
    echo "The wine server did not end within 60 s; killing it" >&2
    "$wineBin/wineserver" -k || true
  fi
}
