# The compiler cache, when the machine has it: one cache in the user's home for every
# checkout. Paths under the checkout are hashed relative to it (base_dir) and the working
# folder is left out of the hash, so a clone in another folder hits what this one built.
# Compile lines hold no absolute path of the checkout but those base_dir rewrites (test
# programs get their paths through brovane_test_paths). A missing cache only costs time.
find_program(BROVANE_CCACHE ccache)
if(BROVANE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  get_filename_component(brovane_checkout "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  set(brovane_launcher ${CMAKE_COMMAND} -E env
    CCACHE_BASEDIR=${brovane_checkout} CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=5G
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ${BROVANE_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${brovane_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${brovane_launcher})
endif()
