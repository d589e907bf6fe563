# The licences the licence registry shows beside the ones the start adds:
# the copyright file of every Debian package the program links or opens
# (/usr/share/doc/<package>/copyright) and the licences of the bundled fonts,
# gathered at build time by scripts/gen_package_licenses.py into one JSON file
# compiled into the QML module's resources at qrc:/Zorvan/licenses/.
# Packages whose copyright files are the same share one entry.

include(${CMAKE_CURRENT_LIST_DIR}/pinned_deps.cmake)

# The runtime packages of what CMakeLists.txt, app/, runner/ and
# keelson_plugin/ link, the QML modules the screens import, and the libraries
# opened when first needed (libmpv, SDL2); header-only libraries by their
# development package.
set(ZORVAN_LICENSED_PACKAGES
  libqt6core6 libqt6gui6 libqt6network6 libqt6dbus6
  libqt6qml6 libqt6quick6 libqt6quickcontrols2-6 libqt6quickshapes6
  libqt6websockets6 libqt6svg6 qml6-module-qt5compat-graphicaleffects
  libqt6keychain1 libqcoro6core0 libqcoro6network0
  libmpv2 libsdl2-2.0-0 libsqlite3-0 libssl3 libsimdjson14 nlohmann-json3-dev libtsl-ordered-map-dev
  libicu72 zlib1g libqrencode4 libxcb1 libxcb-xkb1 libx11-6 libxrandr2)
# The bundled fonts (app/assets/fonts/README.md) and their licence files.
set(ZORVAN_LICENSED_FONTS
  "Outfit=${ZORVAN_FONTS_DIR}/outfit-5.3.0-LICENSE.txt"
  "M PLUS Rounded 1c=${ZORVAN_FONTS_DIR}/m-plus-rounded-1c-5.3.0-LICENSE.txt"
  "Material Symbols Rounded=${ZORVAN_FONTS_DIR}/material-symbols-rounded-5.3.8-LICENSE.txt")

# zorvan_package_licenses(<target>): adds package_licenses.json to <target>'s resources.
function(zorvan_package_licenses target)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/package_licenses)
  set(out ${out_dir}/package_licenses.json)
  set(script ${PROJECT_SOURCE_DIR}/scripts/gen_package_licenses.py)
  set(arguments)
  set(files)
  foreach(package ${ZORVAN_LICENSED_PACKAGES})
    list(APPEND arguments "${package}=/usr/share/doc/${package}/copyright")
    list(APPEND files /usr/share/doc/${package}/copyright)
  endforeach()
  foreach(font ${ZORVAN_LICENSED_FONTS})
    list(APPEND arguments "${font}")
    string(REGEX REPLACE "^[^=]*=" "" file "${font}")
    list(APPEND files ${file})
  endforeach()
  add_custom_command(OUTPUT ${out}
    COMMAND ${ZORVAN_SYSTEM_PYTHON3} ${script} ${out} ${arguments}
    DEPENDS ${script} ${files}
    COMMENT "Gathering the licences of the linked packages and bundled fonts"
    VERBATIM)
  qt_add_resources(${target} package_licenses PREFIX /Zorvan/licenses BASE ${out_dir} FILES ${out})
endfunction()
