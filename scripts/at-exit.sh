# shellcheck shell=bash
# Sourced by the scripts that start programs or make folders of their own: what they register is
# undone when the script ends, however it ends, in the reverse order of registering; one EXIT
# trap serves them all (a script that set its own would drop the others').
#   at_exit_stop PID    the process is stopped and waited for (a child of the script)
#   at_exit_remove DIR  the folder goes
#   at_exit CMD ARG...  the command runs; its failure does not count
_at_exit_steps=()
at_exit() { _at_exit_steps+=("$(printf '%q ' "$@")"); }
at_exit_stop() { at_exit _at_exit_stop "$1"; }
at_exit_remove() { at_exit rm -rf -- "$1"; }
_at_exit_stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
_at_exit_run() {
  local i
  for ((i = ${#_at_exit_steps[@]} - 1; i >= 0; i--)); do eval "${_at_exit_steps[i]}" || true; done
}
trap _at_exit_run EXIT
