# Builds the two browser apps and embeds them, the images and the sounds into the
# program. Each file becomes one resource named in capitals (CLIENTHTM, VLTABLE,
# BEEPOGG, ...), looked up through web/embedded/embedded_files.h.
#
# The bytes are pulled in with the assembler's .incbin from a generated source in
# the build tree, so megabytes of media cost no C++ parsing time.

find_program(VL_NODE node REQUIRED)
find_program(VL_NPM npm REQUIRED)

set(VL_ASSETS_DIR ${PROJECT_SOURCE_DIR}/assets)
set(VL_ASSETS_STAGE ${PROJECT_BINARY_DIR}/assets)

# vl_stage_shared(OUT_VAR): the sources both apps import (assets/shared), staged
# once beside them in the build tree; OUT_VAR names the stamp to depend on.
function(vl_stage_shared out_var)
  set(_stage ${VL_ASSETS_STAGE}/shared)
  set(_stamp ${VL_ASSETS_STAGE}/shared.stamp)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${VL_ASSETS_DIR}/shared/*)
  add_custom_command(OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_stage}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${VL_ASSETS_DIR}/shared ${_stage}
    COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
    DEPENDS ${_sources}
    COMMENT "Staging the apps' shared sources"
    VERBATIM)
  set(${out_var} ${_stamp} PARENT_SCOPE)
endfunction()

# vl_web_app(APP SHARED_STAMP OUT_VAR FILE...): npm ci + type check + esbuild
# for assets/APP. The app is staged in the build tree so that build directories
# never share a node_modules folder. npm ci runs only when package.json or the
# lock file change.
function(vl_web_app app shared_stamp out_var)
  set(_src ${VL_ASSETS_DIR}/${app})
  set(_stage ${VL_ASSETS_STAGE}/${app})
  set(_stamp ${_stage}/npm-ci.stamp)
  file(MAKE_DIRECTORY ${_stage})

  add_custom_command(OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_src}/package.json ${_src}/package-lock.json ${_stage}
    COMMAND ${VL_NPM} ci --no-audit --no-fund --loglevel=error
    COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
    DEPENDS ${_src}/package.json ${_src}/package-lock.json
    WORKING_DIRECTORY ${_stage}
    COMMENT "Installing the npm packages of the ${app} app"
    VERBATIM)

  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${_src}/src/*)
  set(_outs)
  foreach(_f ${ARGN})
    list(APPEND _outs ${_stage}/dist/${_f})
  endforeach()
  add_custom_command(OUTPUT ${_outs}
    # A fresh copy, so files deleted from the sources leave the stage too.
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_stage}/src
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${_src}/src ${_stage}/src
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_src}/tsconfig.json ${_src}/build.mjs ${_stage}
    COMMAND ${VL_NODE} node_modules/typescript/bin/tsc --noEmit -p .
    COMMAND ${VL_NODE} build.mjs --out dist
    DEPENDS ${_stamp} ${shared_stamp} ${_sources} ${_src}/tsconfig.json ${_src}/build.mjs
    WORKING_DIRECTORY ${_stage}
    COMMENT "Building the ${app} app"
    VERBATIM)
  set(${out_var} ${_outs} PARENT_SCOPE)
endfunction()

# vl_embed_assets(TARGET): adds the generated resource table to TARGET.
function(vl_embed_assets target)
  vl_stage_shared(_shared)
  vl_web_app(client ${_shared} _client client.htm poker.min.js poker.min.css jquery.min.js manifest.json)
  vl_web_app(admin ${_shared} _admin admin.htm admin.min.js admin.min.css jquery.min.js manifest.json)
  list(GET _client 0 _clientHtm)
  list(GET _client 1 _pokerJs)
  list(GET _client 2 _pokerCss)
  list(GET _client 3 _jquery)
  list(GET _client 4 _manifest)
  list(GET _admin 0 _adminHtm)
  list(GET _admin 1 _adminJs)
  list(GET _admin 2 _adminCss)
  list(GET _admin 3 _ajquery)
  list(GET _admin 4 _amanifest)

  # Resource name, MIME type, file.
  set(_entries
    "CLIENTHTM|text/html|${_clientHtm}"
    "POKERMINJS|application/javascript|${_pokerJs}"
    "POKERMINCSS|text/css|${_pokerCss}"
    "JQUERYMINJS|application/javascript|${_jquery}"
    "MANIFEST|application/manifest+json|${_manifest}"
    "ADMINHTM|text/html|${_adminHtm}"
    "ADMINMINJS|application/javascript|${_adminJs}"
    "ADMINMINCSS|text/css|${_adminCss}"
    "AJQUERYMINJS|application/javascript|${_ajquery}"
    "AMANIFEST|application/manifest+json|${_amanifest}")

  # Media: the file's stem in capitals (VLTable.png -> VLTABLE); sounds keep
  # their extension in the name (beep.ogg -> BEEPOGG).
  file(GLOB _images CONFIGURE_DEPENDS ${VL_ASSETS_DIR}/images/*.png ${VL_ASSETS_DIR}/images/*.gif)
  foreach(_f ${_images})
    get_filename_component(_stem ${_f} NAME_WE)
    get_filename_component(_ext ${_f} LAST_EXT)
    string(TOUPPER ${_stem} _name)
    if(_ext STREQUAL ".gif")
      list(APPEND _entries "${_name}|image/gif|${_f}")
    else()
      list(APPEND _entries "${_name}|image/png|${_f}")
    endif()
  endforeach()
  file(GLOB _sounds CONFIGURE_DEPENDS ${VL_ASSETS_DIR}/sounds/*.ogg ${VL_ASSETS_DIR}/sounds/*.mp3)
  foreach(_f ${_sounds})
    get_filename_component(_stem ${_f} NAME_WE)
    get_filename_component(_ext ${_f} LAST_EXT)
    string(SUBSTRING ${_ext} 1 -1 _ext)
    string(TOUPPER "${_stem}${_ext}" _name)
    if(_ext STREQUAL "ogg")
      list(APPEND _entries "${_name}|audio/ogg|${_f}")
    else()
      list(APPEND _entries "${_name}|audio/mpeg|${_f}")
    endif()
  endforeach()
  list(SORT _entries)

  set(_asm "")
  set(_decls "")
  set(_rows "")
  set(_files "")
  set(_names "")
  set(_i 0)
  foreach(_e ${_entries})
    string(REPLACE "|" ";" _parts "${_e}")
    list(GET _parts 0 _name)
    list(GET _parts 1 _mime)
    list(GET _parts 2 _file)
    if(_name IN_LIST _names)
      message(FATAL_ERROR "Two embedded files share the resource name ${_name}")
    endif()
    list(APPEND _names ${_name})
    list(APPEND _files ${_file})
    set(_sym vl_embedded_${_i})
    # Each file is followed by a NUL byte (outside its size) so text resources
    # can be handed to C string functions safely.
    string(APPEND _asm
      "    .globl ${_sym}\n    .hidden ${_sym}\n    .globl ${_sym}_end\n    .hidden ${_sym}_end\n"
      "    .balign 16\n${_sym}:\n    .incbin \"${_file}\"\n${_sym}_end:\n    .byte 0\n")
    string(APPEND _decls "extern \"C\" const unsigned char ${_sym}[];\nextern \"C\" const unsigned char ${_sym}_end[];\n")
    string(APPEND _rows "    {\"${_name}\", \"${_mime}\", ${_sym}, ${_sym}_end},\n")
    math(EXPR _i "${_i} + 1")
  endforeach()

  set(_gen ${PROJECT_BINARY_DIR}/generated/embedded_data.cpp)
  file(CONFIGURE OUTPUT ${_gen} CONTENT [=[// Generated by cmake/Embed.cmake; do not edit.
#include "web/embedded/embedded_files.h"

__asm__(
    ".section .rodata.vl_embedded,\"a\",@progbits\n"
    R"VLASM(
@_asm@)VLASM"
    "    .previous\n");

@_decls@
namespace vl::embedded_detail {

extern const TRawEmbeddedFile kRawFiles[] = {
@_rows@};
extern const std::size_t kRawFileCount = sizeof(kRawFiles) / sizeof(kRawFiles[0]);

}  // namespace vl::embedded_detail
]=] @ONLY)

  # The app bundles are listed as sources too, which ties their build commands
  # to this target.
  target_sources(${target} PRIVATE ${_gen} ${_client} ${_admin})
  # The assembler reads the files; make sure they exist and are current first.
  set_source_files_properties(${_gen} PROPERTIES OBJECT_DEPENDS "${_files}")
endfunction()
