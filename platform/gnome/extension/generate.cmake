# Makes the two variants of the GNOME Shell extension from one source, and
# a C++ header that carries both (for `quendel gnome-extension install`):
#
#   OUT/imports/quendel@halvory.org/   GNOME Shell 42-44 (`imports` style)
#   OUT/modules/quendel@halvory.org/   GNOME Shell 45 and later (ES modules)
#   OUT/GnomeExtensionFiles.h
#
# Each extension.js is a head (how the variant reaches the shell's
# libraries), bridge.js (all the logic, written once) and a tail (how the
# variant hands it to the shell).
#   cmake -DSOURCE=<this folder> -DOUT=<folder> -P generate.cmake
cmake_minimum_required(VERSION 3.20)

# Writes the text as it is, only when the file does not hold it already, so
# that what depends on the file is not rebuilt for nothing.
function(write_if_changed path text)
  if(EXISTS "${path}")
    file(READ "${path}" _old)
    if(_old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${text}")
endfunction()

set(_uuid "quendel@halvory.org")
set(QUENDEL_EXTENSION_VERSION 1)
file(READ "${SOURCE}/bridge.js" _bridge)
set(_header "// Generated from platform/gnome/extension/ by generate.cmake: do not edit.\n#pragma once\n\nnamespace quendel::gnome::extension {\n\ninline constexpr const char* kUuid = \"${_uuid}\";\n")
foreach(_variant imports modules)
  if(_variant STREQUAL "imports")
    set(QUENDEL_SHELL_VERSIONS "\"42\", \"43\", \"44\"")
    set(_name Imports)
  else()
    set(QUENDEL_SHELL_VERSIONS "\"45\", \"46\", \"47\", \"48\", \"49\"")
    set(_name Modules)
  endif()
  file(READ "${SOURCE}/head-${_variant}.js" _head)
  file(READ "${SOURCE}/tail-${_variant}.js" _tail)
  set(_js "${_head}\n${_bridge}\n${_tail}")
  configure_file("${SOURCE}/metadata.json.in" "${OUT}/${_variant}/${_uuid}/metadata.json" @ONLY)
  file(READ "${OUT}/${_variant}/${_uuid}/metadata.json" _metadata)
  write_if_changed("${OUT}/${_variant}/${_uuid}/extension.js" "${_js}")
  string(FIND "${_js}${_metadata}" ")quendel\"" _clash)
  if(NOT _clash EQUAL -1)
    message(FATAL_ERROR "the extension's text holds the header's raw-string delimiter")
  endif()
  string(APPEND _header "\n// The ${_variant} variant (shell versions ${QUENDEL_SHELL_VERSIONS}).\n"
    "inline constexpr const char* k${_name}ExtensionJs = R\"quendel(${_js})quendel\";\n"
    "inline constexpr const char* k${_name}MetadataJson = R\"quendel(${_metadata})quendel\";\n")
endforeach()
string(APPEND _header "\n}  // namespace quendel::gnome::extension\n")
write_if_changed("${OUT}/GnomeExtensionFiles.h" "${_header}")
