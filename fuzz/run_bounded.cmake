# Runs one libFuzzer target the same way every time: each committed input once, then a
# bounded number of mutations from a fixed seed. New inputs go to a fresh folder, never
# into the committed corpus, so the same commit gives the same result.
# cmake -DFUZZER=exe -DCORPUS=dir -DWORK=dir -DFINDINGS=dir -DSEED=n -DRUNS=n -P run_bounded.cmake
foreach(var FUZZER CORPUS WORK FINDINGS SEED RUNS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_bounded.cmake needs -D${var}=...")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK} ${FINDINGS})
# The seed alone is not enough: some code paths depend on addresses, so the run goes
# without address-space randomisation where the system allows it, with a clean
# environment, no comparison tracing (it records addresses) and no corpus reloads (they
# follow the clock).
set(fixed_layout)
find_program(SETARCH setarch)
if(SETARCH)
  execute_process(COMMAND ${SETARCH} -R true RESULT_VARIABLE setarch_rc OUTPUT_QUIET ERROR_QUIET)
  if(setarch_rc EQUAL 0)
    set(fixed_layout ${SETARCH} -R)
  endif()
endif()
if(NOT fixed_layout)
  message(STATUS "address-space randomisation stays on: the run may vary slightly")
endif()
execute_process(
  COMMAND ${fixed_layout} env -i PATH=/usr/bin:/bin
          ${FUZZER} -seed=${SEED} -runs=${RUNS} -use_cmp=0 -reload=0
          -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
          -artifact_prefix=${FINDINGS}/ ${WORK} ${CORPUS}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${FUZZER} stopped on a finding (exit ${rc}); the input is in ${FINDINGS}/")
endif()
