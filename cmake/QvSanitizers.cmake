# QV_SANITIZE builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (scripts/sanitize.sh uses it in a folder of its own). Any report ends the process, so a test fails.
option(QV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(QV_SANITIZE)
    set(QV_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_options(${QV_SANITIZE_FLAGS})
    add_link_options(${QV_SANITIZE_FLAGS})
endif()
