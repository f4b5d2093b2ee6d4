# The pixel loops of the processing algorithms gain from the vectoriser,
# which the default optimisation level leaves mostly off.
file(GLOB VX_PROC_HOT ${CMAKE_SOURCE_DIR}/src/proc/ColorAdjust.cpp ${CMAKE_SOURCE_DIR}/src/proc/Convolution.cpp
     ${CMAKE_SOURCE_DIR}/src/proc/Geometry.cpp ${CMAKE_SOURCE_DIR}/src/proc/Histogram.cpp
     ${CMAKE_SOURCE_DIR}/src/proc/Effects.cpp ${CMAKE_SOURCE_DIR}/src/proc/VxFft.cpp)
if(NOT VX_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(${VX_PROC_HOT} PROPERTIES COMPILE_OPTIONS "-O3")
endif()
