# Video capture: FFmpeg's device, format, codec, scaling and utility
# libraries open cameras (V4L2) and the synthetic lavfi sources.
pkg_check_modules(VX_CAPTURE_FFMPEG REQUIRED IMPORTED_TARGET libavdevice libavformat libavcodec libswscale libavutil)
target_link_libraries(vxcontrols PUBLIC PkgConfig::VX_CAPTURE_FFMPEG)
