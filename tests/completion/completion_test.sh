#!/usr/bin/env bash
# Loads one shell's completion of changetocon (bash, zsh or fish) in that
# shell and checks what it completes: the commands, each command's long
# options exactly as its --help lists them (so the completions keep up with
# the options), only .001 files and folders as packages.
#
#   completion_test.sh SHELL CHANGETOCON SOURCE_DIR
#
# Exits 77 (skipped) when the shell is not installed.
set -euo pipefail
shell=$1
cli=$2
source_dir=$3
command -v "$shell" >/dev/null || { echo "$shell is not installed: skipped"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/folder" "$work/fpath"
touch "$work/pattern.001" "$work/notes.txt"
cd "$work"

# Prints the words the shell offers for the command line $1, one to a line.
case $shell in
  bash)
    [ -f /usr/share/bash-completion/bash_completion ] || { echo "bash-completion is not installed: skipped"; exit 77; }
    candidates() {
      bash -c '
        . /usr/share/bash-completion/bash_completion
        . "$1"
        line=$2
        read -r -a COMP_WORDS <<<"$line"
        [[ $line == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line}
        _changetocon changetocon "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' _ "$source_dir/packaging/changetocon.bash-completion" "$1"
    }
    ;;
  zsh)
    cp "$source_dir/packaging/changetocon.zsh-completion" fpath/_changetocon
    # Completion runs only in the line editor: an interactive zsh on a
    # pseudo-terminal is given the line and a Tab, and lists what it offers.
    candidates() {
      zsh -f -c '
        zmodload zsh/zpty
        zpty z "zsh -f -i"
        zpty -w z "PS1=\"\" RPROMPT=\"\"; fpath=($1 \$fpath); autoload -Uz compinit; compinit -u -D;"\
" zstyle \":completion:*\" list-prompt \"\"; zstyle \":completion:*\" list-separator \"#\"; LISTMAX=10000;"\
" setopt nobeep; print RE\"\"ADY"
        zpty -r -m z out "*READY*" || exit 1
        zpty -n -w z "$2"$'"'"'\t'"'"'
        sleep $3
        zpty -w z $'"'"'\C-u'"'"'"print -r -- END\"\"OF\"\"LIST"
        out=
        zpty -r -m z out "*ENDOFLIST*"
        zpty -d z
        print -r -- "$out"' _ "$work/fpath" "$1" "${2:-0}" |
        # The line is drawn again right after the list, on its last line.
        tr -d '\r' | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g; s/changetocon /\n&/g' |
        # "--json  -- print ...", "-h  --help  # print ...": the words before the description.
        sed 's/ \(--\|#\) .*//' | tr -s ' \t' '\n' | grep -v '^$' || true
    }
    ;;
  fish)
    candidates() {
      fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$source_dir/packaging/changetocon.fish" "$1" | cut -f1
    }
    ;;
  *) echo "no such shell: $shell" >&2; exit 2 ;;
esac

fail=0
expect() {  # expect WHAT LINE WORD... : each WORD among the candidates for LINE
  local what=$1 line=$2 got
  shift 2
  got=$(candidates "$line")
  # A zsh given its next line before the list is drawn (a loaded machine)
  # lists nothing: ask again, giving it time.
  for delay in 1 3; do
    local missing=0
    for word in "$@"; do grep -qxF -- "$word" <<<"$got" || missing=1; done
    [ "$missing" = 0 ] && break
    got=$(candidates "$line" "$delay")
  done
  for word in "$@"; do
    grep -qxF -- "$word" <<<"$got" || { echo "$shell: $what: '$line' does not offer '$word'; it offers:" $got >&2; fail=1; }
  done
}
refuse() {  # refuse WHAT LINE WORD... : no WORD among the candidates for LINE
  local what=$1 line=$2 got
  shift 2
  got=$(candidates "$line")
  for word in "$@"; do
    if grep -qxF -- "$word" <<<"$got"; then echo "$shell: $what: '$line' offers '$word'" >&2; fail=1; fi
  done
}

expect "commands" "changetocon " convert unpack list
expect "a command's prefix" "changetocon un" unpack
for command in convert unpack list; do
  # Every long option of the command's help, and no option of another command.
  options=$("$cli" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
  read -r -a wanted <<<"$(tr '\n' ' ' <<<"$options")"
  expect "$command's options" "changetocon $command --" "${wanted[@]}"
  for other in --jobs --json --no-stitch --output-dir --synchronous; do
    grep -qxF -- "$other" <<<"$options" || refuse "options of another command" "changetocon $command --" "$other"
  done
done
expect "packages" "changetocon list " pattern.001
refuse "packages" "changetocon list " notes.txt
if [ $fail = 0 ]; then echo "$shell completes changetocon's commands, options and packages"; fi
exit $fail
