// Runs the fuzz target over every file of the seed corpus, so that the
// regular (g++) builds, the sanitizer build included, replay it as a test.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Replays every corpus file; returns how many.
int Replay()
{
    LLVMFuzzerInitialize(nullptr, nullptr);
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FWREGEX_FUZZ_CORPUS)) {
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
    EXPECT_GT(Replay(), 0);
}

} // namespace
