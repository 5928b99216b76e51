# Shared by scripts/run, scripts/test, scripts/bench and .ci/run: installs
# the Debian packages the build needs (only when some are missing), then
# configures and builds into a build folder. Source it; it defines functions
# and the package lists and build options they use.

VANTREL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# What building and running Vantrel needs (scripts/run).
VANTREL_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache mold
  libicu-dev nlohmann-json3-dev liburiparser-dev
  qt6-base-dev libxcb1-dev libxcb-keysyms1-dev
  libecal2.0-dev libical-dev libglib2.0-dev evolution-data-server dbus
)

# What the tests need besides (scripts/test, CI): GoogleTest, the X test
# extension that sends the widget and end-to-end tests' keys, a desktop of
# the tests' own (Xvfb, openbox or xfwm4, the Xfce panel's tray, xdotool, ImageMagick
# for screenshots), gdb (the stacks of a test that hangs), python3 (the layer
# check), desktop-file-utils (the installed desktop entry's check) and the
# accessibility bus with pyatspi (at-spi2-core, python3-pyatspi: a screen
# reader's view of the panel).
VANTREL_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libxcb-xtest0-dev
  xvfb xauth desktop-file-utils python3
  openbox xfwm4 xfce4-panel xdotool imagemagick gdb
  at-spi2-core python3-pyatspi
)

# vantrel_missing_packages <package...>
# Prints those of the named Debian packages that are not installed, one per
# line.
vantrel_missing_packages() {
  local installed pkg
  # One dpkg-query for all of them: each call costs a few tens of milliseconds.
  installed=$(dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null |
               awk '/ install ok installed$/ {print $1}') || true
  for pkg in "$@"; do
    grep -qxF "$pkg" <<<"$installed" || echo "$pkg"
  done
}

# vantrel_install_packages [package...]
# Installs what building and running needs, and the named packages, when
# some are missing.
vantrel_install_packages() {
  local wanted=("${VANTREL_PACKAGES[@]}" "$@")
  # Nothing installed or removed since the last check found them all: done.
  local stamp="$VANTREL_ROOT/build/.packages-installed"
  if [ "$stamp" -nt /var/lib/dpkg/status ] && [ "$(cat "$stamp")" = "${wanted[*]}" ]; then
    return 0
  fi
  local missing=()
  mapfile -t missing < <(vantrel_missing_packages "${wanted[@]}")
  if [ ${#missing[@]} -eq 0 ]; then
    mkdir -p "${stamp%/*}" && echo "${wanted[*]}" >"$stamp"
    return 0
  fi
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}" >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  # The tests' packages may be in now.
  vantrel_shared_build_options
}

# vantrel_make_locales <name.UTF-8...>
# Generates the named locales of the C library (CI runs the tests in some),
# adding them to /etc/locale.gen so a later locale-gen keeps them. Does
# nothing when all are there already.
vantrel_make_locales() {
  local missing=() name
  local present
  present=$(locale -a 2>/dev/null | sed 's/\.utf8$/.UTF-8/') || true
  for name in "$@"; do
    grep -qxF "$name" <<<"$present" || missing+=("$name")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Generating locales: ${missing[*]}" >&2
  for name in "${missing[@]}"; do
    if ! grep -qx "$name UTF-8" /etc/locale.gen 2>/dev/null; then
      if grep -qx "# *$name UTF-8" /etc/locale.gen 2>/dev/null; then
        "${sudo[@]}" sed -i "s/^# *$name UTF-8\$/$name UTF-8/" /etc/locale.gen
      else
        echo "$name UTF-8" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
      fi
    fi
  done
  "${sudo[@]}" locale-gen >/dev/null
}

# The compiler cache keys on paths relative to the checkout, so a second
# clone (CI's clean clone, a worktree) reuses what an earlier build compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$VANTREL_ROOT}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# Depend mode: the compiler's own dependency list (-MD, which Ninja asks for)
# keys the cache instead of a second run of the preprocessor, which on a miss
# cost a tenth more than the compile alone (a batch of the application's
# files: 32.0 s against 29.3 s without ccache; in depend mode 28.4 s). An
# empty cache, as CI's, misses on every file.
export CCACHE_DEPEND="${CCACHE_DEPEND:-1}"

# The build tree scripts/run and scripts/test share, so running after testing
# builds nothing new. Warnings are errors: the tree builds clean.
VANTREL_SHARED_BUILD_DIR="${VANTREL_BUILD_DIR:-$VANTREL_ROOT/build/main}"
# Line tables only (-g1): backtraces and profiles still name functions, files
# and lines, and the tree compiles about a third faster than with full
# debugging information (-g); a debugging session wants a Debug tree anyway.
# The tree has its tests once their packages are installed (scripts/test
# installs them): scripts/run on a machine that only runs Vantrel needs none
# of them, and after a scripts/test it configures nothing anew.
vantrel_shared_build_options() {
  local tests=ON
  [ -z "$(vantrel_missing_packages "${VANTREL_TEST_PACKAGES[@]}")" ] || tests=OFF
  VANTREL_SHARED_BUILD_OPTIONS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
                                -DVANTREL_BUILD_TESTS=$tests -DVANTREL_WERROR=ON)
}
vantrel_shared_build_options

# vantrel_forget_moved_tree <build-dir>
# Removes a build folder whose cache was made in another folder or for
# another source tree (the clone was moved or copied): CMake refuses such a
# cache ("The current CMakeCache.txt directory ... is different ...") and
# Ninja then cannot regenerate build.ninja, on every run until the folder
# goes. The next configure starts it afresh; the compiler cache, which keys
# on paths relative to the checkout, keeps the rebuild cheap.
vantrel_forget_moved_tree() {
  local dir="$1" cache="$1/CMakeCache.txt"
  [ -f "$cache" ] || return 0
  local made_in source here
  made_in=$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' "$cache")
  source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")
  here=$(cd "$dir" && pwd -P)
  # Compared as physical paths, so a folder reached through a symbolic link is
  # the same folder.
  if [ "$(cd "$made_in" 2>/dev/null && pwd -P)" = "$here" ] &&
     [ "$(cd "$source" 2>/dev/null && pwd -P)" = "$(cd "$VANTREL_ROOT" && pwd -P)" ]; then
    return 0
  fi
  echo "$dir was configured in $made_in for $source: configuring it afresh here" >&2
  rm -rf -- "$dir"
}

# vantrel_build <build-dir> [cmake options...] [-- targets...]
# Configures the folder when it has not been configured yet, or when options
# are given that differ from those of the last configure done here, or when
# CMake was run on the folder by other means since (so a folder configured
# before an option was added picks it up; the build itself re-runs CMake when
# a CMakeLists.txt changes or a source file is added or removed), then builds
# the targets, or everything when none are named. A build with nothing to do
# prints nothing.
vantrel_build() {
  local dir="$1"; shift
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
  [ "${1:-}" = "--" ] && shift
  targets=("$@")
  local stamp="$dir/vantrel-configure-options"
  vantrel_forget_moved_tree "$dir"
  if [ ! -f "$dir/CMakeCache.txt" ] || [ ! -f "$dir/build.ninja" ] ||
     { [ ${#options[@]} -gt 0 ] &&
       { [ ! "$stamp" -nt "$dir/CMakeCache.txt" ] || [ "$(printf '%s\n' "${options[@]}")" != "$(cat "$stamp")" ]; }; }; then
    cmake -S "$VANTREL_ROOT" -B "$dir" -G Ninja "${options[@]}" >/dev/null
    [ ${#options[@]} -eq 0 ] || printf '%s\n' "${options[@]}" >"$stamp"
  fi
  # Ninja's own lines for a build that had nothing to do are dropped.
  cmake --build "$dir" --parallel "$(nproc)" ${targets[@]:+--target "${targets[@]}"} |
    { grep --line-buffered -v -x -e 'ninja: no work to do.' -e '\[[0-9]*/[0-9]*\] Re-checking globbed directories\.\.\.' || true; }
  return "${PIPESTATUS[0]}"
}
