// Stands in for an OpenSSL command in the step bench: writes the performance counter as it starts,
// lasts the milliseconds given (as a real command outlasts its console's set-up), writes the counter
// again as it ends, into the file named by its first argument, and ends with code 0.
//   step_stand_in.exe STAMP_FILE [MILLISECONDS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

long long counterNow() {
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return now.QuadPart;
}

}  // namespace

int main(int argc, char** argv) {
    const long long started = counterNow();
    if (argc < 2) {
        return 2;
    }
    ::Sleep(argc > 2 ? static_cast<DWORD>(std::atoi(argv[2])) : 0);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        return 2;
    }
    std::fprintf(out, "%lld %lld\n", started, counterNow());
    std::fclose(out);
    return 0;
}
