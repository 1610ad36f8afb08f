// Build step: turns a generated binary file into a C++ source that defines it as an aligned byte array
// and its length, so that the data image compiles it in.
//   quorla_bin2cpp IN OUT.cpp SYMBOL
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: quorla_bin2cpp IN OUT.cpp SYMBOL\n");
        return 1;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "quorla_bin2cpp: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(in);
    const size_t size = bytes.size();
    if (bytes.empty()) bytes.push_back(0);  // C++ has no empty arrays; the size below stays honest

    std::FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr) {
        std::fprintf(stderr, "quorla_bin2cpp: cannot write %s\n", argv[2]);
        return 1;
    }
    const char* symbol = argv[3];
    std::fprintf(out, "// Generated from %s by quorla_bin2cpp; do not edit.\n#include \"data/data.h\"\n\n", argv[1]);
    std::fprintf(out, "alignas(32) extern const unsigned char %s[%zu] = {\n", symbol, bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) std::fprintf(out, "%u,%s", bytes[i], (i % 32 == 31) ? "\n" : "");
    std::fprintf(out, "};\nextern const uint32_t %s_size = %zuu;\n", symbol, size);
    const bool ok = std::fclose(out) == 0;
    return ok ? 0 : 1;
}
