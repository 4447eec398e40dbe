#!/usr/bin/env bash
# Writes entries of the Linux registry stand-in, so test installers and
# fixtures stay shell scripts. The layout is described in
# src/platform/registry.h; in short:
#
#   <machine root>/registry/HKEY_LOCAL_MACHINE/SOFTWARE/.../<Key>/@<Value>.<TYPE>
#
# a key is a folder, a value a file holding its raw bytes (strings UTF-16LE
# with their terminating NUL unit, DWORDs 4 bytes). The machine root is
# $VEMORA_MACHINE_ROOT, else ${XDG_DATA_HOME:-~/.local/share}/vemora-machine,
# the same folder the program reads. Drive paths "C:\..." map to
# <machine root>/drives/C/...
#
# Usage:
#   registry.sh root                          print the machine root
#   registry.sh drive 'C:\Program Files\App'  print the Linux path of a drive path
#   registry.sh add-key KEY                   create KEY (and its parents)
#   registry.sh set KEY NAME TYPE VALUE...    write one value:
#       REG_SZ, REG_EXPAND_SZ  VALUE is UTF-8 text, stored as UTF-16LE + NUL
#       REG_MULTI_SZ           each VALUE one string; stored with the final NUL
#       REG_DWORD, REG_DWORD_BIG_ENDIAN   VALUE decimal or 0x-hexadecimal
#       REG_BINARY             VALUE hexadecimal bytes ("01 ff 3a" or "01ff3a")
#   registry.sh set-raw KEY NAME TYPE HEX     write exactly these bytes under any
#                                             type (a name above or a number), for
#                                             odd lengths, NUL cuts, lone surrogates
#   registry.sh delete KEY                    remove KEY and everything below it
#   registry.sh delete-value KEY NAME         remove one value
#   registry.sh touch KEY DATE                set the last-write time of KEY and
#                                             its values (DATE as `touch -d` reads it)
#
# KEY starts with HKLM, HKEY_LOCAL_MACHINE, HKCU or HKEY_CURRENT_USER and uses
# "\" between its parts: 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\App'.
# NAME "" is the key's default value. Existing parts are matched without regard
# to ASCII case, as the registry does. Values are written to a temporary file
# and renamed, so a scan never reads half a value.
set -euo pipefail
export LC_ALL=C.UTF-8

die() {
  echo "registry.sh: $*" >&2
  exit 2
}

machine_root() {
  if [[ ${VEMORA_MACHINE_ROOT:-} == /* ]]; then
    printf '%s\n' "$VEMORA_MACHINE_ROOT"
  elif [[ ${XDG_DATA_HOME:-} == /* ]]; then
    printf '%s\n' "$XDG_DATA_HOME/vemora-machine"
  elif [[ ${HOME:-} == /* ]]; then
    printf '%s\n' "$HOME/.local/share/vemora-machine"
  else
    die "no machine root: set VEMORA_MACHINE_ROOT"
  fi
}

# The helpers below hand back their result in a variable rather than on
# standard output: an installer calls this script a dozen times, and a
# command substitution per key part and per value file made each call a few
# dozen forks (a fifth of a second, several on a loaded machine).

# A name as a file name, in $encoded: % / and a leading @ or . escaped.
encode_name() {
  local name=$1 out="" i c
  for ((i = 0; i < ${#name}; i++)); do
    c=${name:i:1}
    case $c in
      %) out+=%25 ;;
      /) out+=%2F ;;
      @) if ((i == 0)); then out+=%40; else out+=@; fi ;;
      .) if ((i == 0)); then out+=%2E; else out+=.; fi ;;
      *) out+=$c ;;
    esac
  done
  encoded=$out
}

# TEXT with its ASCII letters lowered, in $lowered: the C locale knows no
# other letters, so the rest of a UTF-8 name is left as it is.
lower() {
  local LC_ALL=C
  lowered=${1,,}
}

# The folder of KEY, in $key_folder; with "create", missing parts are made.
# Fails when KEY is missing.
key_dir() {
  local key=$1 mode=${2:-} root rest dir part found entry parts wanted
  case $key in
    HKLM\\* | HKEY_LOCAL_MACHINE\\*) root=HKEY_LOCAL_MACHINE ;;
    HKCU\\* | HKEY_CURRENT_USER\\*) root=HKEY_CURRENT_USER ;;
    *) die "key must start with HKLM\\ or HKCU\\: $key" ;;
  esac
  rest=${key#*\\}
  dir="$machine/registry/$root"
  [[ $mode == create ]] && mkdir -p "$dir"
  IFS='\' read -r -a parts <<<"$rest"
  for part in "${parts[@]}"; do
    [[ -n $part ]] || continue
    encode_name "$part"
    if [[ -d $dir/$encoded ]]; then
      dir=$dir/$encoded
      continue
    fi
    found=""
    if [[ -d $dir ]]; then
      lower "$encoded"
      wanted=$lowered
      for entry in "$dir"/*/; do
        entry=${entry%/}
        entry=${entry##*/}
        lower "$entry"
        if [[ $lowered == "$wanted" ]]; then
          found=$entry
          break
        fi
      done
    fi
    if [[ -n $found ]]; then
      dir=$dir/$found
    elif [[ $mode == create ]]; then
      dir=$dir/$encoded
      mkdir "$dir"
    else
      return 1
    fi
  done
  key_folder=$dir
}

# Removes every file of value NAME in DIR, whatever its type.
remove_value_files() {
  local dir=$1 wanted file base
  encode_name "$2"
  lower "@$encoded."
  wanted=$lowered
  for file in "$dir"/@*; do
    [[ -f $file ]] || continue
    base=${file##*/}
    lower "${base%.*}."
    [[ $lowered == "$wanted" ]] && rm -f "$file"
  done
  return 0
}

type_suffix() {
  case $1 in
    REG_SZ | REG_EXPAND_SZ | REG_BINARY | REG_DWORD | REG_DWORD_BIG_ENDIAN | REG_MULTI_SZ) printf '%s' "$1" ;;
    REG_NONE) printf 0 ;;
    REG_QWORD) printf 11 ;;
    *) [[ $1 =~ ^[0-9]+$ ]] || die "unknown type: $1"; printf '%s' "$1" ;;
  esac
}

# Prints hexadecimal bytes ("41 00" or "4100") as raw bytes.
hex_bytes() {
  local hex=${1//[[:space:]]/} out="" i
  [[ $hex =~ ^[0-9a-fA-F]*$ ]] && ((${#hex} % 2 == 0)) || die "not hexadecimal bytes: $1"
  for ((i = 0; i < ${#hex}; i += 2)); do out+="\\x${hex:i:2}"; done
  printf '%b' "$out"
}

utf16() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE; }

dword_hex() {
  local value=$1 order=$2 hex
  if [[ $value =~ ^0[xX][0-9a-fA-F]+$ ]]; then
    value=$((value))
  elif [[ $value =~ ^[0-9]+$ ]]; then
    value=$((10#$value))
  else
    die "not a number: $value"
  fi
  ((value <= 0xFFFFFFFF)) || die "does not fit 32 bits: $value"
  hex=$(printf '%08x' "$((value))")
  if [[ $order == little ]]; then
    printf '%s' "${hex:6:2}${hex:4:2}${hex:2:2}${hex:0:2}"
  else
    printf '%s' "$hex"
  fi
}

write_value() {
  local key=$1 name=$2 type=$3 dir suffix tmp
  shift 3
  key_dir "$key" create
  dir=$key_folder
  suffix=$(type_suffix "$type")
  tmp=$(mktemp "$dir/.value.XXXXXX")
  "$@" >"$tmp"
  remove_value_files "$dir" "$name"
  encode_name "$name"
  mv -f "$tmp" "$dir/@$encoded.$suffix"
}

string_data() { utf16 "$1"; printf '\0\0'; }
multi_data() {
  local s
  for s in "$@"; do string_data "$s"; done
  printf '\0\0'
}

# Each change holds the machine's registry lock: installers run side by
# side, and two creating the same missing key would otherwise race between
# looking for it and making it.
lock_registry() {
  mkdir -p "$machine"
  exec 9>"$machine/registry.lock"
  flock 9
}

command=${1:-}
[[ -n $command ]] || die "usage: registry.sh root|drive|add-key|set|set-raw|delete|delete-value|touch ..."
shift
machine=$(machine_root)
case $command in
  add-key | set | set-raw | delete | delete-value | touch) lock_registry ;;
esac
case $command in
  root) printf '%s\n' "$machine" ;;
  drive)
    (($# == 1)) || die "usage: registry.sh drive PATH"
    [[ $1 =~ ^([A-Za-z]):([\\/].*)?$ ]] || die "not a drive path: $1"
    letter=${BASH_REMATCH[1]^^}
    rest=${BASH_REMATCH[2]:-}
    rest=${rest//\\//}
    printf '%s\n' "$machine/drives/$letter$rest"
    ;;
  add-key)
    (($# == 1)) || die "usage: registry.sh add-key KEY"
    key_dir "$1" create
    ;;
  set)
    (($# >= 4)) || die "usage: registry.sh set KEY NAME TYPE VALUE..."
    key=$1 name=$2 type=$3
    shift 3
    case $type in
      REG_SZ | REG_EXPAND_SZ) (($# == 1)) || die "$type takes one value"; write_value "$key" "$name" "$type" string_data "$1" ;;
      REG_MULTI_SZ) write_value "$key" "$name" "$type" multi_data "$@" ;;
      REG_DWORD) hex=$(dword_hex "$1" little); write_value "$key" "$name" "$type" hex_bytes "$hex" ;;
      REG_DWORD_BIG_ENDIAN) hex=$(dword_hex "$1" big); write_value "$key" "$name" "$type" hex_bytes "$hex" ;;
      REG_BINARY) write_value "$key" "$name" "$type" hex_bytes "$*" ;;
      *) die "set takes REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_DWORD_BIG_ENDIAN or REG_BINARY; use set-raw for $type" ;;
    esac
    ;;
  set-raw)
    (($# == 4)) || die "usage: registry.sh set-raw KEY NAME TYPE HEX"
    hex_bytes "$4" >/dev/null
    write_value "$1" "$2" "$3" hex_bytes "$4"
    ;;
  delete)
    (($# == 1)) || die "usage: registry.sh delete KEY"
    if key_dir "$1"; then rm -rf -- "$key_folder"; fi
    ;;
  delete-value)
    (($# == 2)) || die "usage: registry.sh delete-value KEY NAME"
    if key_dir "$1"; then remove_value_files "$key_folder" "$2"; fi
    ;;
  touch)
    (($# == 2)) || die "usage: registry.sh touch KEY DATE"
    key_dir "$1" || die "no such key: $1"
    dir=$key_folder
    touch -h -d "$2" -- "$dir"
    for file in "$dir"/@*; do [[ -f $file ]] && touch -h -d "$2" -- "$file"; done
    ;;
  *) die "unknown command: $command" ;;
esac
