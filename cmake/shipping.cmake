# What a shipped binary carries: a version resource from the VERSION file,
# the Windows it needs in its PE header, and its symbols kept beside it while
# the file itself is stripped, so that every test runs the file a user gets.

# The posix-threads runtime that is linked in imports GetTickCount64, which
# Windows has had since Vista (6.0).
set(CLWM_MINIMUM_WINDOWS_MAJOR 6)
set(CLWM_MINIMUM_WINDOWS_MINOR 0)

# ship_binary(TARGET [DESCRIPTION text]): the PE header's versions and the
# stripping for every shipped binary; the version resource for those with a
# description, which Explorer shows as the file's.
function(ship_binary target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION" "")
  if(arg_DESCRIPTION)
    add_version_resource(${target} "${arg_DESCRIPTION}")
  endif()
  target_link_options(${target} PRIVATE
    -Wl,--major-os-version,${CLWM_MINIMUM_WINDOWS_MAJOR} -Wl,--minor-os-version,${CLWM_MINIMUM_WINDOWS_MINOR}
    -Wl,--major-subsystem-version,${CLWM_MINIMUM_WINDOWS_MAJOR}
    -Wl,--minor-subsystem-version,${CLWM_MINIMUM_WINDOWS_MINOR}
    # The same sources give the same bytes, so a build from the source zip can be compared with the shipped file.
    -Wl,--no-insert-timestamp)
  # CMake's link rule writes the image version from the target's VERSION,
  # which would also rename an executable; given among the libraries, which
  # come after it on the command line, this one wins.
  target_link_libraries(${target} PRIVATE
    -Wl,--major-image-version,${PROJECT_VERSION_MAJOR},--minor-image-version,${PROJECT_VERSION_MINOR})
  strip_keeping_symbols(${target})
endfunction()

function(add_version_resource target description)
  get_target_property(type ${target} TYPE)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  if(type STREQUAL "EXECUTABLE")
    set(version_file_type VFT_APP)
    set(version_file_name "${name}${CMAKE_EXECUTABLE_SUFFIX}")
  else()
    set(version_file_type VFT_DLL)
    set(version_file_name "${name}${CMAKE_SHARED_LIBRARY_SUFFIX}")
  endif()
  set(version_internal_name ${name})
  set(version_description "${description}")
  set(rc ${CMAKE_BINARY_DIR}/version/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/resources/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/resources/product.h)
endfunction()

# The symbols and debug sections go to NAME.debug beside the file, which
# names it in a debug link for debuggers; the file keeps what the loader
# needs. The tools would stamp the header with the time of day; they keep the
# linker's 0.
function(strip_keeping_symbols target)
  set(tool ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0)
  set(file $<TARGET_FILE_NAME:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${tool} ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND ${tool} ${CMAKE_STRIP} --strip-unneeded ${file}
    COMMAND ${tool} ${CMAKE_OBJCOPY} --add-gnu-debuglink=${file}.debug ${file}
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
