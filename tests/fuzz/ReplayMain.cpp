// Replays a fuzz target's corpus through the target's entry point, one file at a time: every input the
// fuzzer was seeded with or once crashed on stays a test of the normal build. Fails when a folder
// holds no input, so a wrong path cannot pass unnoticed.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        int inputs = 0;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(argv[i], ec)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                                  std::istreambuf_iterator<char>()};
            std::printf("replay: %s (%zu bytes)\n", entry.path().c_str(), bytes.size());
            // An empty input is one the fuzzer may give too; hand over a valid pointer all the same.
            static const std::uint8_t kNone = 0;
            LLVMFuzzerTestOneInput(bytes.empty() ? &kNone : bytes.data(), bytes.size());
            ++inputs;
        }
        if (ec || inputs == 0) {
            std::fprintf(stderr, "replay: no input in %s\n", argv[i]);
            return 1;
        }
    }
    return argc > 1 ? 0 : 2;
}
