# Build speed: ccache with settings that let clones at other paths share its cache, and lld
# as the linker. Each is used only when the machine has it. (Precompiled headers were tried:
# with GCC and debug information each is over 100 MB, and loading it costs as much as the
# parsing it saves.)

# ccache: rewrites the project's absolute paths to relative ones, so that clones anywhere
# share results. A plain "ccache" launcher given on the command line is wrapped the same way.
find_program(NUBI_CCACHE ccache)
if(NUBI_CCACHE)
  set(nubi_ccache_launcher
      ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=true
      ${NUBI_CCACHE})
  foreach(lang C CXX)
    if(NOT CMAKE_${lang}_COMPILER_LAUNCHER OR CMAKE_${lang}_COMPILER_LAUNCHER STREQUAL "ccache"
       OR CMAKE_${lang}_COMPILER_LAUNCHER STREQUAL NUBI_CCACHE)
      set(CMAKE_${lang}_COMPILER_LAUNCHER ${nubi_ccache_launcher})
    endif()
  endforeach()
endif()

# lld links the large test programs several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld NUBI_HAVE_LLD)
if(NUBI_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()


# Every function and datum in a section of its own, and the app linked with --gc-sections: code
# that no caller in the app reaches is not in the binary (a smaller app, and the reach test in
# tests/reach can tell a function the app never calls from one it does).
add_compile_options(-ffunction-sections -fdata-sections)

# A unity build compiles a unit's files after its first as if they were headers, and GCC then
# warns of every class whose member or base lives in that file's anonymous namespace.
if(CMAKE_UNITY_BUILD)
  add_compile_options(-Wno-subobject-linkage)
endif()
