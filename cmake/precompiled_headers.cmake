# zorvan_precompile_headers(target [EXTRA set...] [REUSE_FROM other]):
# precompiles, once per target, the third-party headers nearly every file of
# ours parses: the Qt core types, QCoro's task and the standard containers;
# EXTRA adds the named sets that target also leans on (json, qml, gtest).
# REUSE_FROM uses another target's precompiled header instead of making one,
# for targets of a few files built with the same flags (the test programs).
# Each file of the target is compiled as if it began with these includes, so a
# file that forgets one still builds here: configure with -DZORVAN_PCH=OFF to
# catch that.
#
# ccache caches both the header and the files that use it when
# CCACHE_SLOPPINESS holds pch_defines,time_macros (the Makefile sets it);
# -fpch-preprocess lets GCC name the precompiled header in its preprocessed
# output, which ccache needs to hash it.
option(ZORVAN_PCH "Precompile the Qt, QCoro and nlohmann-json headers per target" ON)

set(ZORVAN_PCH_COMMON
  <algorithm> <functional> <map> <memory> <optional> <string> <utility> <vector>
  <QByteArray> <QHash> <QList> <QObject> <QPointer> <QString> <QStringList> <QVariant>
  <QCoroTask>)
# Headers a target can add by name after EXTRA.
set(ZORVAN_PCH_json <nlohmann/json.hpp>)
set(ZORVAN_PCH_qml <QtQml/qqml.h>)
set(ZORVAN_PCH_gtest <gtest/gtest.h>)

function(zorvan_precompile_headers target)
  if(NOT ZORVAN_PCH)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 _pch "" "REUSE_FROM" "EXTRA")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fpch-preprocess)
  endif()
  if(_pch_REUSE_FROM)
    target_precompile_headers(${target} REUSE_FROM ${_pch_REUSE_FROM})
    return()
  endif()
  set(_headers ${ZORVAN_PCH_COMMON})
  foreach(_extra ${_pch_EXTRA})
    if(NOT DEFINED ZORVAN_PCH_${_extra})
      message(FATAL_ERROR "zorvan_precompile_headers: no header set named ${_extra}")
    endif()
    list(APPEND _headers ${ZORVAN_PCH_${_extra}})
  endforeach()
  target_precompile_headers(${target} PRIVATE ${_headers})
endfunction()

# zorvan_unity_build(target): with ZORVAN_UNITY_BUILD on, compiles the target's
# files in batches of ZORVAN_UNITY_BATCH_SIZE, each batch one translation unit, so
# the headers they share are parsed, instantiated and compiled once per batch.
# A cold build costs about half; an edit recompiles its whole batch. Names at
# file scope (anonymous namespaces, statics) must then differ between the
# files of one target.
option(ZORVAN_UNITY_BUILD "Compile each target's files in batches" OFF)
# A batch's fixed cost (the headers every file of it parses, the inline and
# template code each batch emits again) is about a third of a batch of 16
# under the sanitizers, so larger batches cost less in all; a batch of 32
# takes up to about 4.6 GB. The layout is the same on every machine: which
# files share a translation unit decides what compiles (two files' names at
# file scope meet in one), so it must not follow the machine's cores or
# memory, which only choose how many batches run at once (the pool below).
# scripts/checks/unity_file_names.py keeps the files of a target apart
# whatever the batch size.
set(ZORVAN_UNITY_BATCH 32 CACHE STRING "Files per batch of a unity build")
cmake_host_system_information(RESULT _zorvan_total_mib QUERY TOTAL_PHYSICAL_MEMORY)
set(ZORVAN_UNITY_BATCH_SIZE ${ZORVAN_UNITY_BATCH})
set(_zorvan_batch_mib 3584)
if(ZORVAN_UNITY_BATCH_SIZE GREATER 16)
  set(_zorvan_batch_mib 5120)
endif()
# Batches share a Ninja pool sized to the machine's memory, so -j beyond it
# runs the smaller units beside them instead of swapping.
set(ZORVAN_UNITY_POOL "" CACHE STRING "Batches compiled at once (empty: as many as the memory holds)")
if(ZORVAN_UNITY_BUILD)
  if(ZORVAN_UNITY_POOL STREQUAL "")
    math(EXPR ZORVAN_UNITY_JOBS "${_zorvan_total_mib} / ${_zorvan_batch_mib}")
  else()
    set(ZORVAN_UNITY_JOBS ${ZORVAN_UNITY_POOL})
  endif()
  if(ZORVAN_UNITY_JOBS LESS 1)
    set(ZORVAN_UNITY_JOBS 1)
  endif()
  set_property(GLOBAL APPEND PROPERTY JOB_POOLS zorvan_unity_batches=${ZORVAN_UNITY_JOBS})
  message(STATUS "Unity batches of ${ZORVAN_UNITY_BATCH_SIZE} files, ${ZORVAN_UNITY_JOBS} at once")
endif()
function(zorvan_unity_build target)
  if(ZORVAN_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZORVAN_UNITY_BATCH_SIZE}
                                               JOB_POOL_COMPILE zorvan_unity_batches)
    # A class of a header that holds a type of one file's anonymous namespace
    # is fine in that file; in a batch GCC can no longer tell that file apart.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endfunction()
