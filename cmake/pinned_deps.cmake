# The fonts the application ships are committed under app/assets/fonts/ with
# their licences (app/assets/fonts/README.md says where each comes from), so a
# build needs no network.
set(ZORVAN_FONTS_DIR "${PROJECT_SOURCE_DIR}/app/assets/fonts")

# zorvan_check_pinned(<file> <sha256> <what>): fails configuring when <file> is
# missing or is not the pinned file.
function(zorvan_check_pinned file sum what)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${what} ${file} is missing from the checkout.")
  endif()
  file(SHA256 "${file}" _actual)
  if(NOT _actual STREQUAL sum)
    message(FATAL_ERROR "${what} ${file} is not the pinned file (SHA-256 ${_actual}, pinned ${sum}).")
  endif()
endfunction()

# Debian's python3, which has python3-fonttools and python3-brotli, whatever
# python3 comes first on PATH.
find_program(ZORVAN_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
