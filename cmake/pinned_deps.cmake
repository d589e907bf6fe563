# The dependency folder the fetch scripts fill (scripts/fetch-icon-font.sh,
# scripts/fetch-app-font.sh, run by scripts/install-deps.sh):
# $ZORVAN_DEPS_DIR, else $XDG_CACHE_HOME/zorvan/deps, else ~/.cache/zorvan/deps.
if(DEFINED ENV{ZORVAN_DEPS_DIR})
  set(ZORVAN_DEPS_DIR "$ENV{ZORVAN_DEPS_DIR}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(ZORVAN_DEPS_DIR "$ENV{XDG_CACHE_HOME}/zorvan/deps")
else()
  set(ZORVAN_DEPS_DIR "$ENV{HOME}/.cache/zorvan/deps")
endif()

# zorvan_check_pinned(<file> <sha256> <what> <script>): fails configuring when
# <file> is missing or is not the pinned file.
function(zorvan_check_pinned file sum what script)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${what} ${file} is missing: run scripts/install-deps.sh "
      "(${script} fetches the pinned file once; it needs network access to registry.npmjs.org).")
  endif()
  file(SHA256 "${file}" _actual)
  if(NOT _actual STREQUAL sum)
    message(FATAL_ERROR "${what} ${file} is not the pinned file "
      "(SHA-256 ${_actual}): delete it and run scripts/install-deps.sh.")
  endif()
endfunction()

# Debian's python3, which has python3-fonttools and python3-brotli, whatever
# python3 comes first on PATH.
find_program(ZORVAN_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
