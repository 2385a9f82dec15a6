# Sourced by scripts/render and scripts/editor: Linux names handed to a
# Windows program under Wine, taken literally. The program only ever sees
# names of our own in a private folder; files it writes are reserved beside
# their targets and renamed into place here, with Linux rules. The caller
# defines die MESSAGE and usage MESSAGE.

# A name as messages show it: control characters would break the one line.
shown() { printf "'%s'" "$1" | tr '\000-\037\177' '?'; }

# pick_arch ARGS...: --arch x86|x64 among the arguments (default x86) picks
# the Windows build, its graph host and DLL, and the Wine prefix of that
# architecture. Sets arch, tree, build, host, dll and WINEPREFIX.
pick_arch() {
  arch=x86
  local a previous=""
  for a in "$@"; do
    [ "$previous" != --arch ] || arch=$a
    case "$a" in --arch=*) arch=${a#*=} ;; esac
    previous=$a
  done
  case "$arch" in
    x86) tree=win32 build=${LX_WIN32_BUILD:-$root/build/win32} ;;
    x64) tree=win64 build=${LX_WIN64_BUILD:-$root/build/win64} ;;
    *) usage "--arch takes x86 or x64, not $(shown "$arch")" ;;
  esac
  host=$build/tools/host/lxhost.exe
  dll=$build/server/LxReverb.dll
  export WINEPREFIX=${LX_RUN_PREFIX:-$build/run-prefix}
}

# The file a path leads to (symbolic links followed, also a dangling last
# one), kept byte for byte: command substitution would drop a final newline.
resolve() {
  REPLY=$(realpath -m -- "$1" && echo .)
  REPLY=${REPLY%$'\n.'}
}
identity() { stat -L -c '%d:%i' -- "$1" 2>/dev/null || true; }
# same A B: both name one file (by device and inode), or one path to come.
same() {
  local a b
  a=$(identity "$1")
  b=$(identity "$2")
  if [ -n "$a" ] && [ -n "$b" ]; then [ "$a" = "$b" ]; return; fi
  resolve "$1"; a=$REPLY
  resolve "$2"; [ "$a" = "$REPLY" ]
}
# writable NAME: a path the result may go to; sets REPLY to its target.
writable() {
  resolve "$1"
  if [ -e "$REPLY" ] && [ ! -f "$REPLY" ]; then
    die "cannot write $(shown "$1"): not a regular file (a folder, device, FIFO or socket)"
  fi
  [ -d "${REPLY%/*}/" ] || die "cannot write $(shown "$1"): no such folder"
}

# make_stage NAME: the private folder of names lxhost sees (links to the
# files it reads and to the folders it writes in), removed on exit with any
# file reserved and not placed; a folder name Wine can carry. Sets stage
# and wstage (its Windows name).
make_stage() {
  local tmp=${TMPDIR:-/tmp}
  [[ $tmp =~ ^/[A-Za-z0-9/._-]*$ ]] || tmp=/tmp
  stage=$(mktemp -d "$tmp/$1.XXXXXX")
  stage_name=$1
  parts=()
  trap stage_cleanup EXIT
  trap 'exit 130' INT TERM HUP
  wstage=$(winepath -w "$stage" 2>/dev/null) || die "Wine cannot name the folder $stage"
}
stage_cleanup() {
  rm -f -- ${parts[@]+"${parts[@]}"}
  rm -rf -- "$stage"
}

# reserve LINK TARGET EXT: a new empty file beside TARGET under a name of
# ours, reached through the link LINK to TARGET's folder; sets REPLY to it.
reserve() {
  local folder=${2%/*}/ name n
  ln -s -- "$folder" "$stage/$1"
  for n in 1 2 3 4 5 6 7 8; do
    name=.$stage_name-$$-$RANDOM$RANDOM.$3
    if (set -C; : >"$folder$name") 2>/dev/null; then
      REPLY=$folder$name
      parts+=("$REPLY")
      return
    fi
    [ -w "$folder" ] && [ ! -e "$folder$name" ] && break
  done
  die "cannot write $(shown "$4"): cannot create a file in its folder"
}
# place PART TARGET: the finished file takes TARGET's place (a rename in
# one folder), with TARGET's mode and owner if it existed.
place() {
  if [ -e "$2" ]; then
    chmod --reference="$2" -- "$1"
    # Set-id bits only go with the owner they were meant for.
    chown --reference="$2" -- "$1" 2>/dev/null || chmod u-s,g-s -- "$1"
    chmod --reference="$2" -- "$1" 2>/dev/null || true
  else
    chmod "$(printf '%04o' $((0666 & ~0$(umask))))" -- "$1"
  fi
  mv -f -T -- "$1" "$2"
}

