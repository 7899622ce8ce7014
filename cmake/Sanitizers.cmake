# The sanitizer build aborts on the first report, so a test that trips one fails.
add_library(varneska_sanitizers INTERFACE)
if(VARNESKA_SANITIZE)
  target_compile_options(varneska_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(varneska_sanitizers INTERFACE -fsanitize=address,undefined)
  # Every program of the build, and only programs, carries the leaks the system's libraries keep.
  target_sources(varneska_sanitizers INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${PROJECT_SOURCE_DIR}/cmake/LeakSuppressions.cpp>)
endif()
# ThreadSanitizer cannot go with the address sanitizer; it has a build of its own, of the run and
# its tests, where it sees every access of the read's worker (Qt's own locks, built without it,
# would give false reports in the windows' tests).
if(VARNESKA_SANITIZE_THREAD)
  target_compile_options(varneska_sanitizers INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(varneska_sanitizers INTERFACE -fsanitize=thread)
endif()

# What every target of the project links.
add_library(varneska_options INTERFACE)
target_link_libraries(varneska_options INTERFACE varneska_warnings varneska_sanitizers)
