# SoundTouch, compiled from the unpacked Debian source package as a static
# library with the project's toolchain. Its code is never part of this tree.
set(SOUNDTOUCH_SOURCE_DIR "" CACHE PATH "Unpacked SoundTouch 2.3.2 source (./run setup fetches it)")
set(SOUNDTOUCH_REQUIRED_VERSION "2.3.2")

if(NOT EXISTS "${SOUNDTOUCH_SOURCE_DIR}/include/SoundTouch.h")
  message(FATAL_ERROR "SoundTouch source not found in '${SOUNDTOUCH_SOURCE_DIR}': run './run setup' first")
endif()
file(STRINGS "${SOUNDTOUCH_SOURCE_DIR}/include/SoundTouch.h" _st_version_line
     REGEX "^#define[ \t]+SOUNDTOUCH_VERSION[ \t]+\"")
string(REGEX REPLACE ".*\"([^\"]*)\".*" "\\1" _st_version "${_st_version_line}")
if(NOT _st_version STREQUAL SOUNDTOUCH_REQUIRED_VERSION)
  message(FATAL_ERROR "SoundTouch ${SOUNDTOUCH_REQUIRED_VERSION} is required, but '${SOUNDTOUCH_SOURCE_DIR}' holds version '${_st_version}'")
endif()

set(_st "${SOUNDTOUCH_SOURCE_DIR}/source/SoundTouch")
add_library(soundtouch STATIC
  ${_st}/AAFilter.cpp
  ${_st}/BPMDetect.cpp
  ${_st}/cpu_detect_x86.cpp
  ${_st}/FIFOSampleBuffer.cpp
  ${_st}/FIRFilter.cpp
  ${_st}/InterpolateCubic.cpp
  ${_st}/InterpolateLinear.cpp
  ${_st}/InterpolateShannon.cpp
  ${_st}/mmx_optimized.cpp
  ${_st}/PeakFinder.cpp
  ${_st}/RateTransposer.cpp
  ${_st}/SoundTouch.cpp
  ${_st}/sse_optimized.cpp
  ${_st}/TDStretch.cpp)
# Headers are included as system headers so that the project's warnings stay its own.
target_include_directories(soundtouch SYSTEM PUBLIC "${SOUNDTOUCH_SOURCE_DIR}/include")
# Float samples with the SSE paths; no exceptions from the library's checks:
# the plug-in configures every engine before any sample reaches it.
target_compile_definitions(soundtouch PUBLIC SOUNDTOUCH_FLOAT_SAMPLES=1 ST_NO_EXCEPTION_HANDLING=1)
# Fast maths for the library alone, as its own build does; the plug-in's code keeps exact IEEE arithmetic.
target_compile_options(soundtouch PRIVATE -O3 -ffast-math -w)
