# How shared libraries and plug-ins are linked and where they land.
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
set(VN_PLUGIN_DIR ${PROJECT_BINARY_DIR}/lib/gstreamer-1.0)
set(VN_SOFTWARE_MFX_DIR ${PROJECT_BINARY_DIR}/lib/software-mfx)

# vn_export_only(<target> [ALLOW_UNDEFINED] <symbol>...)
# Exports the listed symbols and hides all others. A C++ function is given as a pattern over its demangled name
# (`get_captures*`), a C symbol by its exact name, and the link fails if that one does not exist.
function(vn_export_only target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "ALLOW_UNDEFINED" "" "")
  set(script "{\n  global:\n")
  foreach(symbol IN LISTS ARG_UNPARSED_ARGUMENTS)
    if(symbol MATCHES "[*?]")
      string(APPEND script "    extern \"C++\" { ${symbol}; };\n")
    else()
      string(APPEND script "    ${symbol};\n")
    endif()
  endforeach()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  file(CONFIGURE OUTPUT ${file} CONTENT "${script}  local: *;\n};\n")

  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${file})
  target_link_options(${target} PRIVATE LINKER:--version-script=${file},--no-undefined-version,--as-needed,-z,now)
  # Sanitizer runtimes may live in the executable.
  if(NOT ARG_ALLOW_UNDEFINED AND NOT VN_SANITIZE)
    target_link_options(${target} PRIVATE LINKER:--no-undefined)
  endif()
endfunction()

# vn_add_plugin(<name> SOURCES <file>... [LIBS <library>...] [EXPORTS [ALLOW_UNDEFINED] <symbol>...])
# Builds lib<name>.so, which exports its two entry points and the given symbols.
function(vn_add_plugin name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LIBS;EXPORTS")
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${VN_PLUGIN_DIR})
  target_link_libraries(${name} PRIVATE gst_support ${ARG_LIBS})
  vn_export_only(${name} ${ARG_EXPORTS} gst_plugin_${name}_get_desc gst_plugin_${name}_register)
  install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/gstreamer-1.0 COMPONENT runtime)
endfunction()

# vn_add_codec_standin(<name> SOURCES <file>... [LIBS <library>...] EXPORTS <symbol>...)
# Builds lib<name>.so.13 in place of the codec library of that name. Linking it brings the interface headers only.
function(vn_add_codec_standin name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LIBS;EXPORTS")
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES SOVERSION 13)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform)
  target_link_libraries(${name} PUBLIC platform_headers PRIVATE ${ARG_LIBS})
  vn_export_only(${name} ${ARG_EXPORTS})
  install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT standins NAMELINK_SKIP)
endfunction()
