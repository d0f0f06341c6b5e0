// Runs the fuzz target over every file of the seed corpus, so that the
// regular (g++) builds, the sanitizer build included, replay it as a test.
// Files named slow-* hold inputs the engine was found slow on; they replay in
// a test of their own, which the sanitizer build skips: there such an input
// can run longer than a test may (one took 14 minutes against ctest's 10).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool IsSlow(const std::filesystem::path& file)
{
    return file.filename().string().rfind("slow-", 0) == 0;
}

// Replays the corpus files that are slow, or those that are not; returns how many.
int Replay(bool slow)
{
    LLVMFuzzerInitialize(nullptr, nullptr);
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FWREGEX_FUZZ_CORPUS)) {
        if (IsSlow(entry.path()) != slow)
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().string());
        testing::internal::CaptureStderr();
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
        testing::internal::GetCapturedStderr();
        ++inputs;
    }
    return inputs;
}

TEST(PatternFuzzerCorpus, EveryInputRuns)
{
    EXPECT_GT(Replay(false), 0);
}

TEST(PatternFuzzerCorpus, EverySlowInputRuns)
{
#ifdef FWREGEX_FUZZ_SKIP_SLOW_INPUTS
    GTEST_SKIP() << "slow inputs are replayed by the builds without sanitizers";
#endif
    EXPECT_GT(Replay(true), 0);
}

} // namespace
