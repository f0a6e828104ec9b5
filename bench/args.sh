# SPDX-License-Identifier: MIT
# The argument checks of the bench scripts; sourced, not run. The script sets
# `usage` (its usage line) before it sources this file.

# usage_error MESSAGE: says what is wrong and the usage line on stderr; exit 2.
usage_error() {
  printf '%s: %s\n%s\n' "$(basename "$0")" "$1" "$usage" >&2
  exit 2
}

# option_value OPTION "$@": refuses an option given without its value.
option_value() {
  (($# >= 3)) && [[ $3 != --* ]] || usage_error "$1 needs a value"
}

# whole OPTION VALUE [MIN]: refuses a value that is not a whole number from
# MIN (default 1).
whole() {
  [[ $2 =~ ^[0-9]{1,9}$ ]] && ((10#$2 >= ${3:-1})) ||
    usage_error "$1 takes a whole number from ${3:-1}, not '$2'"
}
