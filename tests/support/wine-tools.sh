# Sourced by the test scripts. A Windows program given by its path runs as
# what it is, but Wine's own tools (regsvr32, reg, cmd) started with plain
# `wine` are the 32-bit ones even in a 64-bit prefix: wine_tool picks the
# architecture, and with it the registry view the tool sees.
wine_tool() {  # wine_tool 32|64 PROGRAM [ARGS...]
  local bits=$1
  shift
  if [ "$bits" = 64 ]; then
    "${LX_WINE64:-/usr/lib/wine/wine64}" "$@"
  else
    wine "$@"
  fi
}
