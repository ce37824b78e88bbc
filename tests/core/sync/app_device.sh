#!/usr/bin/env bash
# One device of the two-app sync test, run inside its own keyring session (so HOME is its own
# and the data folder is HOME's Documents folder). Reads what to run from standard input:
#   driver   the sync driver on the data folder, taking commands until {"cmd":"quit"};
#            then {"driver":"ended"}
#   app      the app itself, until the next line ("stop"): it is asked to leave with SIGTERM
#            (and killed after 30 s); then {"app":"stopped","code":N}
# The first line written is {"home": HOME}. End of input ends everything.
set -uo pipefail
driver=$1 app=$2
data="$HOME/Documents"
mkdir -p "$data"
printf '{"home":"%s"}\n' "$HOME"
while read -r what; do
  case $what in
    driver)
      "$driver" "$data"
      echo '{"driver":"ended"}'
      ;;
    app)
      "$app" </dev/null >&2 &
      pid=$!
      echo '{"app":"started"}'
      read -r _ || true
      kill -TERM "$pid" 2>/dev/null
      for _ in $(seq 300); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      kill -KILL "$pid" 2>/dev/null
      wait "$pid"
      printf '{"app":"stopped","code":%d}\n' $?
      ;;
  esac
done
