// How far a script may take the stack of the thread it runs on. The parser, the compiler and the
// interpreter recurse over the script (nested expressions and statements, routine calls), and what
// one level takes differs by the construct, the build and the sanitizer: a count of routine calls
// alone lets a recursive function whose result nests twenty parentheses run off the end of the
// stack. So the real stack is measured: the position where a compile or a run starts is noted, and
// once the stack has grown by more than the budget from there, the script fails with its
// "Stack overflow" error instead of ending the program.
#pragma once

#include <cstddef>
#include <cstdint>

class TScriptStackLimit {
public:
    // The most a script may use. Every thread of the program gets the default stack: the soft stack
    // limit of the process (8 MiB on a usual system), or 2 MiB when that limit is unlimited; the
    // main thread the limit itself.
    static constexpr std::size_t kMaxBudget = std::size_t{6} << 20;
    // What is kept free below the budget: a quarter of the stack left at the start, at least this.
    // It holds the frames between two checks, the unwinding of the error, and the library code a
    // host routine may run at the deepest point (a download, a regular expression, a mail).
    static constexpr std::size_t kMinReserve = std::size_t{256} << 10;
    // Assumed for a thread whose stack cannot be read: the smallest default of a thread.
    static constexpr std::size_t kAssumedStack = std::size_t{2} << 20;

    // Notes the calling thread's stack position as the start.
    TScriptStackLimit() noexcept { Restart(); }

    // Notes the current position as the start again (a run starts where it is executed, which may
    // be another thread than the one that made it).
    void Restart() noexcept;
    // True once the stack has grown past the budget below the start.
    bool Exceeded() const noexcept { return Position() < fLimit; }

    // The current stack position: the frame of the caller, the real stack also in a sanitizer
    // build (whose locals may live elsewhere).
    [[gnu::always_inline]] static std::uintptr_t Position() noexcept {
        return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    }

private:
    // Below this address the budget is spent.
    std::uintptr_t fLimit = 0;
};
