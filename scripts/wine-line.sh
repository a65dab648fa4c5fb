# shellcheck shell=bash
# The Windows CLI's production line, sourced by scripts/test-wine.sh (part cli): its helpers
# (start_devsim, stop_devsim, fail, step) and variables ($cli, $work, $dosdevices) are that
# script's.

# Waits up to 60 s until the line's stderr holds the text `count` times.
line_shows() {  # count text
  for _ in $(seq 600); do
    [ "$(grep -c -F "$2" "$work/line.err" 2>/dev/null)" -ge "$1" ] && return 0
    kill -0 "$line_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# A line of two units on COM5, which follows the simulator's link as a socket's name follows the
# device in it: the first unit served, pulled, the line sees it go on the port it keeps and
# serves the next unit, which comes on a new pty; a journal record for each. The line ends once
# the second unit has been taken out too.
cli_line() {
  step "a production line of two units through COM5"
  start_devsim --units 2
  ln -sfn "$work/devsim" "$dosdevices/com5"
  rm -f line.jsonl
  timeout 120 wine "$cli" --port 5 --connect-timeout 10 line backup --count 2 \
    --journal line.jsonl >"$work/line.out" 2>"$work/line.err" </dev/null &
  line_pid=$!
  line_shows 1 'quorvane-cli: device 1,' || { cat "$work/line.err"; fail "the line served no device"; }
  kill -USR1 "$devsim_pid"
  line_shows 2 'Подключите МК к USB...' ||
    { cat "$work/line.err"; fail "the line did not see the device go"; }
  kill -USR2 "$devsim_pid"
  line_shows 1 'quorvane-cli: device 2,' || { cat "$work/line.err"; fail "the line served no second device"; }
  kill -USR1 "$devsim_pid"
  local status=0
  wait "$line_pid" || status=$?
  stop_devsim
  sed -i 's/\r$//' "$work/line.err"
  [ "$status" = 0 ] || { cat "$work/line.err"; fail "the line ended with $status"; }
  [ "$(grep -c '"record":"device".*"ok":true' line.jsonl)" = 2 ] &&
    [ "$(grep -c '"record":"summary".*"done":2' line.jsonl)" = 1 ] ||
    { cat line.jsonl; fail "the journal does not hold two devices done and a summary"; }
  local files
  mapfile -t files < <(sed -n 's/.*"files":\[{"kind":"backup","path":"\([^"]*\)".*/\1/p' line.jsonl)
  [ "${#files[@]}" = 2 ] && ! cmp -s "${files[0]}" "${files[1]}" ||
    fail "the line's two backups are not two units' settings: ${files[*]}"
  echo "two units served on COM5, each with its own backup and journal record"
}
