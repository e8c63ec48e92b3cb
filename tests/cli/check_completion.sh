#!/usr/bin/env bash
# Sources completion/quarrix-cli and asks it as bash does (COMP_WORDS, COMP_CWORD), in a
# folder of workbooks and other files: commands, each command's options (every option its
# parser knows among them), workbooks by extension, files for FILE options, sheet names.
# Usage: check_completion.sh QUARRIX_CLI SOURCE_DIR
set -u
cli=$1
root=$2
# shellcheck source=/dev/null
source "$root/completion/quarrix-cli"
failures=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch a.xlsx B.XLS c.xlsb d.XlsM notes.txt pass.txt
mkdir folder
cp "$root/tests/fixtures/handmade_features.xlsx" "my book.xlsx"

# The completions of the words given, the last being the one completed, sorted, one a line.
completions() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _quarrix_cli quarrix-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]:-}"
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

# expect DESCRIPTION EXPECTED WORDS...: the completions must be EXPECTED (lines).
expect() {
  local description=$1 expected=$2
  shift 2
  local actual
  actual=$(completions "$@")
  if [ "$actual" != "$(sort <<<"$expected")" ]; then
    echo "FAIL $description: completing '$*'"
    diff <(sort <<<"$expected") <(echo "$actual") | sed 's/^/    /'
    failures=$((failures + 1))
  fi
}

expect "commands" $'convert\ndump\nsheets\n--help\n--version' "$cli" ""
expect "a command by its start" "dump" "$cli" "du"
expect "workbooks, in any case, and folders" $'B.XLS\na.xlsx\nc.xlsb\nd.XlsM\nfolder\nmy book.xlsx' \
  "$cli" convert ""
expect "workbooks after an option's value" $'a.xlsx' "$cli" convert --user a.xlsx --port=3306 "a"
expect "workbooks by their start" "c.xlsb" "$cli" sheets "c"
expect "any file for a FILE option" $'B.XLS\na.xlsx\nc.xlsb\nd.XlsM\nfolder\nmy book.xlsx\nnotes.txt\npass.txt' \
  "$cli" dump a.xlsx --workbook-password-file ""
expect "a file after --option=" $'notes.txt' "$cli" convert a.xlsx --password-file = "n"
expect "options once the workbook is given" "--overwrite" "$cli" convert a.xlsx --user me "--o"
expect "every sheet for dump" \
  $'Built-in\\ formats\nChart\nHidden\nMerged\nPrefixed\nValues\nVery\\ hidden' \
  "$cli" dump "my\\ book.xlsx" --sheet ""
expect "worksheets only for convert, by their start" $'Values\nVery\\ hidden' \
  "$cli" convert --user me "my book.xlsx" --sheet "V"
expect "sheet names after --sheet=" $'Merged' "$cli" convert "my\\ book.xlsx" --sheet = "M"
expect "no sheet names without a workbook" "" "$cli" convert --sheet ""

# Every option a command's parser knows is offered for that command.
for source in "$root"/cli/*_command.cpp; do
  command=$(basename "$source" _command.cpp)
  offered=$(completions "$cli" "$command" "-")
  for option in $(grep -oE '"--[a-zA-Z][a-zA-Z0-9-]*"' "$source" | tr -d '"' | sort -u); do
    if ! grep -qxF -- "$option" <<<"$offered"; then
      echo "FAIL $command: the completion does not offer $option, which its parser knows"
      failures=$((failures + 1))
    fi
  done
done

if [ $failures -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "completions as expected"
