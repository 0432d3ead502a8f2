// Times the installer's own download, digest and uncompression of one package,
// and a bare WinINet read loop over the same address as the platform's limit.
//
//   download_bench URL FOLDER SHA256 [REPEAT]
//
// FOLDER (a Windows path) receives "bare.bin" and the package under the last
// path segment of URL. Runs each stage REPEAT times (default 1; the package is
// downloaded afresh each time, and a copy of it is uncompressed) and prints one
// "name seconds peak_working_set_bytes cpu_seconds" line per run; exits 1 when
// a stage fails.
#include "foundation/win.h"

#include <psapi.h>
#include <wininet.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "installer/download/download_job_win.h"
#include "installer/packages/package_integrity_win.h"
#include "installer/packages/package_uncompress_win.h"

namespace {

double now() {
    static LARGE_INTEGER frequency = {};
    if (frequency.QuadPart == 0) {
        QueryPerformanceFrequency(&frequency);
    }
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

unsigned long long peakWorkingSet() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) {
        return 0;
    }
    return counters.PeakWorkingSetSize;
}

// User and kernel time of the whole process so far (the download job works on a
// thread of its own), in seconds.
double processCpu() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    const auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) /
               1e7;
    };
    return seconds(kernel) + seconds(user);
}

void report(const char* stage, double seconds, double cpuSeconds) {
    std::printf("%s %.3f %llu %.3f\n", stage, seconds, peakWorkingSet(), cpuSeconds);
    std::fflush(stdout);
}

// InternetOpenUrl and InternetReadFile in 1 MiB reads into `path`.
bool bareDownload(const char* url, const std::string& path) {
    HINTERNET session =
        InternetOpenA("download_bench", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (session == nullptr) {
        return false;
    }
    bool ok = false;
    HINTERNET request = InternetOpenUrlA(session, url, nullptr, 0,
                                         INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RELOAD, 0);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (request != nullptr && file != INVALID_HANDLE_VALUE) {
        std::vector<char> buffer(1 << 20);
        DWORD got = 0;
        ok = true;
        while (ok) {
            if (!InternetReadFile(request, buffer.data(), static_cast<DWORD>(buffer.size()),
                                  &got)) {
                ok = false;
                break;
            }
            if (got == 0) {
                break;
            }
            DWORD written = 0;
            ok = WriteFile(file, buffer.data(), got, &written, nullptr) && written == got;
        }
    }
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    if (request != nullptr) {
        InternetCloseHandle(request);
    }
    InternetCloseHandle(session);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: download_bench URL FOLDER SHA256 [REPEAT]\n");
        return 2;
    }
    const char* url = argv[1];
    const std::string folder = argv[2];
    const char* digest = argv[3];
    const int repeat = argc == 5 ? std::atoi(argv[4]) : 1;
    const std::string address = url;
    const std::string name = address.substr(address.rfind('/') + 1);
    const std::string package = folder + "\\" + name;

    double start = now();
    double cpu = processCpu();
    if (!bareDownload(url, folder + "\\bare.bin")) {
        std::fprintf(stderr, "bare WinINet download failed: %lu\n", GetLastError());
        return 1;
    }
    report("wininet_bare", now() - start, processCpu() - cpu);

    for (int run = 0; run < repeat; ++run) {
        DeleteFileA(package.c_str());
        start = now();
        cpu = processCpu();
        DownloadJob job;
        job.start(url, package.c_str(), folder, true);
        WaitForDownload(job, nullptr, 1000);
        if (job.status() != DownloadJob::kFinished) {
            std::fprintf(stderr, "DownloadJob failed: %d (%d)\n", job.error(), job.errorDetail());
            return 1;
        }
        report("download", now() - start, processCpu() - cpu);
    }

    for (int run = 0; run < repeat; ++run) {
        start = now();
        cpu = processCpu();
        if (!verifyCheckSum(package.c_str(), digest)) {
            std::fprintf(stderr, "verifyCheckSum failed\n");
            return 1;
        }
        report("digest", now() - start, processCpu() - cpu);
    }

    for (int run = 0; run < repeat; ++run) {
        // The last run decodes the package itself, so that FOLDER ends with the plain package.
        std::string target = package;
        std::string where = folder;
        if (run + 1 < repeat) {
            where = folder + "\\u" + std::to_string(run);
            target = where + "\\" + name;
            CreateDirectoryA(where.c_str(), nullptr);
            if (!CopyFileA(package.c_str(), target.c_str(), FALSE)) {
                std::fprintf(stderr, "CopyFile failed: %lu\n", GetLastError());
                return 1;
            }
        }
        start = now();
        cpu = processCpu();
        char message[kDiagnosticTextSize] = {};
        if (!UncompressDownloadedFile(where.c_str(), target.c_str(), message)) {
            std::fprintf(stderr, "UncompressDownloadedFile failed: %s\n", message);
            return 1;
        }
        report("uncompress", now() - start, processCpu() - cpu);
        if (target != package) DeleteFileA(target.c_str());
    }
    return 0;
}
