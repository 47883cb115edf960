# bash completion for brakolin-format: its options, and JSON files (any file after "--").
_brakolin_format() {
  local cur prev words cword
  _init_completion || return
  local i
  for ((i = 1; i < cword; i++)); do
    if [[ ${words[i]} == -- ]]; then
      _filedir
      return
    fi
  done
  case $prev in
    -h | --help | --version) return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '-i --in-place --check --lf --crlf -h --help --version --' -- "$cur"))
    return
  fi
  _filedir json
} && complete -F _brakolin_format brakolin-format
