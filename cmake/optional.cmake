# Each area that needs more than the base libraries adds cmake/area_<name>.cmake
# (included here, after the vxcontrols target exists).
file(GLOB VX_AREA_CMAKE ${CMAKE_SOURCE_DIR}/cmake/area_*.cmake)
foreach(f ${VX_AREA_CMAKE})
  include(${f})
endforeach()
