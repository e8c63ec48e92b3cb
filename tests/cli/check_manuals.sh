#!/usr/bin/env bash
# Holds quarrix-cli's parsers, its --help and its manual page to the same options and
# synopsis:
# - every option a parser compares arguments against (a string literal that is an option
#   name and nothing else, "--sheet" or "-h", in cli/*.cpp) is listed by the --help of its
#   command (cli/NAME_command.cpp: `quarrix-cli NAME --help`; cli/main.cpp: `quarrix-cli
#   --help`) and is an item of that command's part of man/quarrix-cli.1 (".SS NAME", or
#   ".SH OPTIONS" for main.cpp); an option parsed in any other file of cli/ must be listed by
#   some command's --help;
# - every option a --help lists is an item of the manual's part for that command;
# - the manual's SYNOPSIS is the usage `quarrix-cli --help` prints, and each command's
#   --help begins with its line of it;
# - both manual pages give the program's version and render without a warning.
# The manual may document options that the parsers do not know yet.
# Usage: check_manuals.sh QUARRIX_CLI SOURCE_DIR
set -u
cli=$1
root=$2
page=$root/man/quarrix-cli.1
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# The option literals of a source file.
parser_options() { grep -oE '"--?[a-zA-Z][a-zA-Z0-9-]*"' "$1" | tr -d '"' | sort -u; }

# The roff source with its font escapes dropped and \- written as -.
plain_roff() { sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' "$1"; }

# The options named on the tag lines (the line after .TP) of the manual's part $1.
man_items() {
  plain_roff "$page" | awk -v part="$1" '
    /^\.S[SH] / { name = $0; sub(/^\.S[SH] +/, "", name); gsub(/"/, "", name)
                  inside = (name == part); tag = 0; next }
    inside && tag { print; tag = 0; next }
    inside && /^\.TP/ { tag = 1 }' |
    grep -oE -- '(^|[ "])--?[a-zA-Z][a-zA-Z0-9-]*' | sed 's/^[ "]//' | sort -u
}

# The options a --help lists: the first words of its lines that begin with blanks and a
# dash ("  -h, --help  print ..." gives -h and --help).
help_items() {
  awk '/^ +-/ { for (i = 1; i <= NF; i++) { f = $i; more = sub(/,$/, "", f); print f
                                            if (!more) break } }' | sort -u
}

# $1 the command ("" for quarrix-cli itself); fills $help with its --help.
run_help() {
  local errors
  errors=$(mktemp)
  if [ -n "$1" ]; then help=$("$cli" "$1" --help 2>"$errors"); else help=$("$cli" --help 2>"$errors"); fi
  local rc=$?
  [ $rc -eq 0 ] || fail "quarrix-cli $1 --help exits $rc"
  [ -s "$errors" ] && fail "quarrix-cli $1 --help writes to stderr: $(cat "$errors")"
  [ -n "$help" ] || fail "quarrix-cli $1 --help prints nothing"
  rm -f "$errors"
}

# Every line of $2 (options) must be a line of $3, else the failure $1 OPTION.
require_all() {
  local option
  while IFS= read -r option; do
    [ -z "$option" ] && continue
    grep -qxF -- "$option" <<<"$3" || fail "$1 $option"
  done <<<"$2"
}

all_help_items=
for source in "$root"/cli/*.cpp; do
  file=$(basename "$source")
  case $file in
    main.cpp) command='' part=OPTIONS ;;
    *_command.cpp) command=${file%_command.cpp} part=$command ;;
    *) continue ;;
  esac
  run_help "$command"
  listed=$(help_items <<<"$help")
  all_help_items+=$listed$'\n'
  documented=$(man_items "$part")
  [ -n "$documented" ] || fail "man/quarrix-cli.1 has no items in its part '$part'"
  parsed=$(parser_options "$source")
  require_all "${command:-quarrix-cli} --help does not list the option its parser knows:" "$parsed" "$listed"
  require_all "man/quarrix-cli.1 part '$part' does not document the option $file parses:" \
    "$parsed" "$documented"
  require_all "man/quarrix-cli.1 part '$part' does not document the option ${command:-quarrix-cli} --help lists:" \
    "$listed" "$documented"
done

# Options parsed elsewhere in cli/ (shared by several commands).
for source in "$root"/cli/*.cpp; do
  case $(basename "$source") in main.cpp | *_command.cpp) continue ;; esac
  require_all "no --help lists the option $(basename "$source") parses:" \
    "$(parser_options "$source")" "$all_help_items"
done

# The synopsis: the manual's lines between .nf and .fi under SYNOPSIS, and the usage block
# of `quarrix-cli --help` up to its first empty line.
man_synopsis=$(plain_roff "$page" | awk '/^\.SH/ { inside = ($2 == "SYNOPSIS") }
  inside && /^\.fi/ { exit } inside && lines { print } inside && /^\.nf/ { lines = 1 }')
run_help ""
help_synopsis=$(sed -e '/^$/,$d' -e 's/^usage: //' -e 's/^ *//' <<<"$help")
[ -n "$man_synopsis" ] || fail "man/quarrix-cli.1 has no SYNOPSIS lines"
if [ "$man_synopsis" != "$help_synopsis" ]; then
  fail "the manual's SYNOPSIS differs from quarrix-cli --help:"
  diff <(echo "$man_synopsis") <(echo "$help_synopsis") | sed 's/^/    /'
fi
for source in "$root"/cli/*_command.cpp; do
  command=$(basename "$source" _command.cpp)
  run_help "$command"
  first=$(head -n 1 <<<"$help")
  grep -qxF -- "${first#usage: }" <<<"$man_synopsis" ||
    fail "quarrix-cli $command --help begins with '$first', not a line of the manual's SYNOPSIS"
done

# A usage error names the command's synopsis on stderr, prints nothing on stdout, exits 2.
for command in sheets dump convert; do
  out=$("$cli" "$command" --no-such-option 2>&1 >/dev/null)
  rc=$?
  [ $rc -eq 2 ] || fail "quarrix-cli $command --no-such-option exits $rc, not 2"
  [ -z "$("$cli" "$command" --no-such-option 2>/dev/null)" ] ||
    fail "quarrix-cli $command --no-such-option prints on stdout"
  synopsis=$(grep -F "quarrix-cli $command " <<<"$man_synopsis" | head -n 1)
  grep -qF -- "usage: $synopsis" <<<"$out" ||
    fail "quarrix-cli $command --no-such-option does not give the synopsis: $out"
done
# --option=VALUE is --option VALUE.
book=$root/tests/fixtures/handmade_features.xlsx
if [ "$("$cli" dump "$book" --sheet=3 2>/dev/null)" != "$("$cli" dump "$book" --sheet 3)" ] ||
  [ -z "$("$cli" dump "$book" --sheet=3 2>/dev/null)" ]; then
  fail "dump --sheet=3 differs from dump --sheet 3"
fi
out=$("$cli" sheets "$book" --workbook-password-file=/nonexistent 2>&1)
grep -qF "'/nonexistent'" <<<"$out" ||
  fail "sheets --workbook-password-file=/nonexistent does not read that file: $out"

version=$("$cli" --version)
for manual in "$root"/man/*.1; do
  grep -q "^\.TH .* \"Quarrix ${version#quarrix-cli }\"" "$manual" ||
    fail "$(basename "$manual") does not give the version of $version on its .TH line"
  warnings=$(groff -man -ww -z "$manual" 2>&1)
  [ -z "$warnings" ] || fail "$(basename "$manual") renders with warnings: $warnings"
done

if [ $failures -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "options, synopsis and manual pages agree"
