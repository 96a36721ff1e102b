# QV_SANITIZE builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (scripts/sanitize.sh uses it in a folder of its own). Any report ends the process, so a test fails.
option(QV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# QV_TSAN builds everything with ThreadSanitizer (scripts/tsan.sh, a folder of its own); it cannot
# be combined with AddressSanitizer.
option(QV_TSAN "Build with ThreadSanitizer" OFF)

if(QV_SANITIZE AND QV_TSAN)
    message(FATAL_ERROR "QV_SANITIZE and QV_TSAN cannot be combined")
endif()
if(QV_SANITIZE)
    set(QV_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_options(${QV_SANITIZE_FLAGS})
    add_link_options(${QV_SANITIZE_FLAGS})
endif()
if(QV_TSAN)
    set(QV_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
    add_compile_options(${QV_TSAN_FLAGS})
    add_link_options(${QV_TSAN_FLAGS})
endif()
