// Stands in for an OpenSSL command in the step bench: writes the performance counter at its end into
// the file named by its argument, and ends with the code given after it (0 by default).
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        return 2;
    }
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    std::fprintf(out, "%lld\n", static_cast<long long>(now.QuadPart));
    std::fclose(out);
    return argc > 2 ? std::atoi(argv[2]) : 0;
}
