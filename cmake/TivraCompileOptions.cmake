# Compile settings for our own targets, shared by the main build and the
# fuzz build (fuzz/CMakeLists.txt), so that both compile the engine alike.
include_guard(GLOBAL)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

option(TIVRA_WERROR "Treat compiler warnings as errors on our own targets" OFF)
option(TIVRA_SANITIZE "Build our targets with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TIVRA_SANITIZE_THREAD "Build our targets with ThreadSanitizer" OFF)
if(TIVRA_SANITIZE AND TIVRA_SANITIZE_THREAD)
  message(FATAL_ERROR "TIVRA_SANITIZE and TIVRA_SANITIZE_THREAD exclude each other: one build each")
endif()

# The vptr check stays off: g++ 12 reports a false positive on the calls
# through member-function pointers that every row step makes.
set(TIVRA_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize=vptr
    -fno-sanitize-recover=all -fno-omit-frame-pointer)
set(TIVRA_SANITIZE_THREAD_FLAGS -fsanitize=thread -fno-omit-frame-pointer)

# Warnings (and the sanitizers when asked) for our own targets; every target
# of ours calls this. Third-party headers come in as system headers and stay
# quiet.
function(tivra_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow)
  if(TIVRA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(TIVRA_SANITIZE)
    target_compile_options(${target} PRIVATE ${TIVRA_SANITIZE_FLAGS})
    target_link_options(${target} PRIVATE ${TIVRA_SANITIZE_FLAGS})
  endif()
  if(TIVRA_SANITIZE_THREAD)
    target_compile_options(${target} PRIVATE ${TIVRA_SANITIZE_THREAD_FLAGS})
    target_link_options(${target} PRIVATE ${TIVRA_SANITIZE_THREAD_FLAGS})
  endif()
endfunction()

# The engine and the renderer compute every stored real the same way on every
# machine: no fused multiply-add contraction, no fast-math, plain x86-64.
function(tivra_exact_math target)
  target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math)
endfunction()
