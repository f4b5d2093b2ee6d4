# The GIF benchmark measures against libgif in-process; the library itself
# never links it. Area files are read before the benchmark targets exist, so
# the link is set up at the end of the top-level directory.
function(vx_area_gif_link_libgif)
  if(TARGET bench_gif)
    find_library(VX_LIBGIF gif)
    find_path(VX_LIBGIF_INCLUDE gif_lib.h)
    if(VX_LIBGIF AND VX_LIBGIF_INCLUDE)
      target_include_directories(bench_gif PRIVATE ${VX_LIBGIF_INCLUDE})
      target_link_libraries(bench_gif PRIVATE ${VX_LIBGIF})
      target_compile_definitions(bench_gif PRIVATE VX_HAVE_LIBGIF=1)
    endif()
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vx_area_gif_link_libgif)
