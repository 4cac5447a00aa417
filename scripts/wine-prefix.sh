#!/usr/bin/env bash
# Sets up the wine prefix $WINEPREFIX for the Windows build's window: no
# display at all, and the window's font as the line's PCs show it.
#
#   WINEPREFIX=/abs/prefix scripts/wine-prefix.sh [--persistent]
#
# --persistent first starts the prefix's wineserver to stay up until
# `wineserver -k` (ending one that runs already): a test run's first wine
# program would otherwise start it, the server would inherit the run's pipes
# and the run would wait on it.
#
# - wine's null display driver: windows are drawn in memory only, so the
#   window's tests and pictures need no X server;
# - "Courier New", the window's font, replaced by Liberation Mono, its metric
#   twin (wine replaces none by itself and would draw a proportional font);
# - Tahoma and Marlett from wine's own fonts, when installed, for the small
#   dialogs' font and the caption buttons;
# - Noto Sans CJK (Debian's fonts-noto-cjk) linked behind the window's, the
#   dialogs' and the message boxes' fonts, for the Chinese texts ("確定" and
#   the Delay time's message), which none of them has.
#
# Creates the prefix when there is none. Safe to run again. Uses the running
# wineserver when there is one.
set -euo pipefail
: "${WINEPREFIX:?set WINEPREFIX to the absolute path of the prefix}"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
# Debian's wine64 keeps its loader and server out of PATH.
export PATH="/usr/lib/wine:$PATH"
unset DISPLAY WAYLAND_DISPLAY

mkdir -p "$WINEPREFIX"

# wine_step COMMAND...: quiet when it works. A step that fails is tried once
# more (a prefix's first start on a busy machine can fail where the second
# works); when it fails again, what wine printed goes to stderr with the
# command, and the script ends with its status.
wine_step() {
  local log status=0
  log=$(mktemp "${TMPDIR:-/tmp}/wine-prefix.XXXXXX")
  timeout 300 "$@" </dev/null >"$log" 2>&1 || status=$?
  if ((status != 0)); then
    sleep 2
    status=0
    timeout 300 "$@" </dev/null >>"$log" 2>&1 || status=$?
  fi
  if ((status != 0)); then
    echo "wine-prefix: '$*' failed twice (status $status) on $WINEPREFIX:" >&2
    tail -n 40 "$log" >&2
  fi
  rm -f "$log"
  return "$status"
}

if [[ ${1:-} == --persistent ]]; then
  # -p refuses while a server runs for the prefix, and that server may be one
  # that ends with its last program: end it (and the prefix's programs) first.
  if ! wineserver -p </dev/null >/dev/null 2>&1; then
    timeout 60 wineserver -k </dev/null >/dev/null 2>&1 || true
    wine_step wineserver -p
  fi
fi
# The first program creates the prefix; it returns once the prefix is usable.
wine_step wine64 cmd /c exit

fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
# Where Debian's fonts-wine put them.
wine_fonts=$(dpkg -L fonts-wine 2>/dev/null | grep -m1 '/marlett\.ttf$' || true)
wine_fonts=${wine_fonts%/*}
for font in "${wine_fonts:-/usr/share/wine/fonts}"/{marlett,tahoma*}.ttf; do
  if [[ -f $font ]]; then cp -f "$font" "$fonts/"; fi
done

reg() { wine_step wine64 reg add "$@" /f; }
reg 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d null
reg 'HKCU\Software\Wine\Fonts\Replacements' /v 'Courier New' /t REG_SZ /d 'Liberation Mono'

# The Chinese texts: wine draws a character its font lacks from the fonts the
# font's SystemLink names, found in the prefix's Fonts folder.
cjk=$(dpkg -L fonts-noto-cjk 2>/dev/null | grep -m1 '/NotoSansCJK-Regular\.ttc$' || true)
if [[ -n $cjk && -f $cjk ]]; then
  ln -sf "$cjk" "$fonts/${cjk##*/}"
  link="${cjk##*/},Noto Sans CJK TC"
  for face in 'Tahoma' 'MS Shell Dlg' 'MS Shell Dlg 2' 'Microsoft Sans Serif' \
    'Courier New' 'Liberation Mono'; do
    reg 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
      /v "$face" /t REG_MULTI_SZ /d "$link"
  done
else
  echo "note: Noto Sans CJK (Debian's fonts-noto-cjk) is not installed: the" \
    "window's Chinese texts show as boxes" >&2
fi
