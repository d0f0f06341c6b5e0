#pragma once

// PCRE2 as the benchmarks' peer: a pattern compiled once with its match data,
// match context and JIT stack allocated once, run by the interpreter or by
// the JIT-compiled code, with PCRE2's default limits.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace regexbench {

// PCRE2's options for the engine's flag bits; UNIX_LINES has no counterpart
// and LITERAL is not used by the benchmarks.
inline std::uint32_t pcre2Options(unsigned int engineFlags)
{
    std::uint32_t options = 0;
    if (engineFlags & 0x01)
        options |= PCRE2_CASELESS;
    if (engineFlags & 0x04)
        options |= PCRE2_DOTALL;
    if (engineFlags & 0x08)
        options |= PCRE2_MULTILINE;
    return options;
}

class Pcre2Program {
public:
    enum class Kind { Interpreter, Jit };

    // Options that decide a match's shape (PCRE2_ANCHORED, PCRE2_ENDANCHORED)
    // belong here, not at match time: pcre2_match falls back to the
    // interpreter when they are passed there.
    Pcre2Program(const std::string& text, std::uint32_t options, Kind kind)
        : kind(kind)
    {
        int error = 0;
        PCRE2_SIZE offset = 0;
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), options, &error, &offset,
                             nullptr);
        if (code == nullptr)
            return;
        data = pcre2_match_data_create_from_pattern(code, nullptr);
        context = pcre2_match_context_create(nullptr);
        if (kind == Kind::Jit) {
            jitReady = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
            // Group loops over 1 MB need far more than the default 32 KB.
            jitStack = pcre2_jit_stack_create(32 * 1024, 256 * 1024 * 1024, nullptr);
            pcre2_jit_stack_assign(context, nullptr, jitStack);
        }
    }
    ~Pcre2Program()
    {
        pcre2_jit_stack_free(jitStack);
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
        pcre2_code_free(code);
    }
    Pcre2Program(const Pcre2Program&) = delete;
    Pcre2Program& operator=(const Pcre2Program&) = delete;

    bool valid() const { return code != nullptr && (kind == Kind::Interpreter || jitReady); }

    // pcre2_match's result code for one match attempt from start.
    int match(const std::string& subject, std::size_t start) const
    {
        const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
        if (kind == Kind::Jit)
            return pcre2_jit_match(code, bytes, subject.size(), start, 0, data, context);
        return pcre2_match(code, bytes, subject.size(), start, 0, data, context);
    }

    // Start and end of every group of the last successful match, -1 for unset.
    std::vector<int> spans(int resultCode) const
    {
        std::vector<int> result;
        const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
        const int pairs = static_cast<int>(pcre2_get_ovector_count(data));
        for (int i = 0; i < 2 * pairs; ++i) {
            const bool set = i / 2 < resultCode && vector[i] != PCRE2_UNSET;
            result.push_back(set ? static_cast<int>(vector[i]) : -1);
        }
        return result;
    }

    std::size_t matchStart() const { return pcre2_get_ovector_pointer(data)[0]; }
    std::size_t matchEnd() const { return pcre2_get_ovector_pointer(data)[1]; }

private:
    Kind kind;
    pcre2_code* code = nullptr;
    pcre2_match_data* data = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* jitStack = nullptr;
    bool jitReady = false;
};

} // namespace regexbench
