# The TIFF benchmark measures libtiff in the same process; only the
# benchmark links it. The bench targets are made after this file is read,
# so the link is added once the directory is complete.
function(vx_tiff_bench_link)
  if(TARGET bench_tiff)
    find_package(TIFF QUIET)
    if(TIFF_FOUND)
      target_link_libraries(bench_tiff PRIVATE TIFF::TIFF)
      target_compile_definitions(bench_tiff PRIVATE VX_HAVE_LIBTIFF=1)
    endif()
  endif()
endfunction()
cmake_language(DEFER CALL vx_tiff_bench_link)
