// Asks one question as OpenSSL asks a subject question, reads the answer with fgets, and writes the
// bytes it got to the file named by its argument.
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    std::fputs("Organization Name (eg, company) [Example Company]:", stderr);
    std::fflush(stderr);
    char answer[256] = {};
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) {
        return 1;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        return 1;
    }
    std::fputs(answer, out);
    return std::fclose(out) == 0 ? 0 : 1;
}
