/* Linked into openssl.exe by scripts/build-openssl-windows.sh, so that what a user types in a console
 * reaches OpenSSL as UTF-8 whatever the console's code page, as it does on Linux: the answers at the
 * subject questions, which openssl.cnf takes as UTF-8, and the pass phrases, so that a key made on one
 * host opens on the other with the same pass phrase typed.
 *
 * OpenSSL reads those answers (and the y/n of a signing) with fgets on stdin, which the C runtime
 * takes through ReadFile: the console converts the typed UTF-16 to its input code page there, Big5 at
 * code page 950, and with code page 65001 the console hosts of Windows 7 to 10 hand back a NUL byte
 * for every character outside ASCII. Here fgets on a console stdin reads UTF-16 with ReadConsoleW
 * instead (echo and line editing stay the console's own), and every other stream goes to the C
 * runtime.
 *
 * The pass phrases are read by OpenSSL's own console reading, with echo off, through UI_process; it
 * reads them with ReadConsoleA in the console's code page, or in UTF-16 handed on as UTF-8 while
 * OPENSSL_WIN32_UTF8 is set. That variable is set here for each UI_process alone: set for the whole
 * program it would also take the command line as UTF-8 and make OpenSSL's narrow opens of output
 * files, such as a private key's, fail on a non-ASCII path. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

char* __real_fgets(char* buffer, int size, FILE* stream);

/* The UTF-8 of one console read, handed out over as many fgets calls as the caller's buffer needs. */
static char pending[3 * 1024 + 4];
static size_t pendingStart;
static size_t pendingEnd;

static HANDLE consoleInput(FILE* stream) {
    if (stream != stdin) {
        return NULL;
    }
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    return input != INVALID_HANDLE_VALUE && input != NULL && GetConsoleMode(input, &mode) ? input : NULL;
}

/* One read of the console: a line with its CR LF, or as much of a long one as fits. False at the end of
 * the input (Ctrl+Z first on a line, as the C runtime takes it) or on a failed read. */
static int readConsole(HANDLE input) {
    WCHAR wide[1024];
    DWORD read = 0;
    if (!ReadConsoleW(input, wide, 1023, &read, NULL) || read == 0 || wide[0] == 0x1A) {
        return 0;
    }
    /* A character of two UTF-16 units is converted whole. */
    if (wide[read - 1] >= 0xD800 && wide[read - 1] <= 0xDBFF) {
        DWORD more = 0;
        if (ReadConsoleW(input, wide + read, 1, &more, NULL)) {
            read += more;
        }
    }
    if (read >= 2 && wide[read - 2] == L'\r' && wide[read - 1] == L'\n') {
        wide[read - 2] = L'\n';
        --read;
    }
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, (int)read, pending, (int)sizeof pending, NULL, NULL);
    SecureZeroMemory(wide, sizeof wide);
    if (bytes <= 0) {
        return 0;
    }
    pendingStart = 0;
    pendingEnd = (size_t)bytes;
    return 1;
}

char* __wrap_fgets(char* buffer, int size, FILE* stream) {
    HANDLE input = consoleInput(stream);
    if (input == NULL || buffer == NULL || size <= 0) {
        return __real_fgets(buffer, size, stream);
    }
    size_t written = 0;
    while (written + 1 < (size_t)size) {
        if (pendingStart == pendingEnd && !readConsole(input)) {
            break;
        }
        const char c = pending[pendingStart++];
        buffer[written++] = c;
        if (c == '\n') {
            break;
        }
    }
    buffer[written] = '\0';
    return written > 0 || size == 1 ? buffer : NULL;
}

struct ui_st;
int __real_UI_process(struct ui_st* ui);

int __wrap_UI_process(struct ui_st* ui) {
    static const WCHAR utf8Console[] = L"OPENSSL_WIN32_UTF8";
    /* A setting of the user's own stays as it is. */
    const int setHere =
        GetEnvironmentVariableW(utf8Console, NULL, 0) == 0 && SetEnvironmentVariableW(utf8Console, L"1");
    const int result = __real_UI_process(ui);
    if (setHere) {
        SetEnvironmentVariableW(utf8Console, NULL);
    }
    return result;
}
