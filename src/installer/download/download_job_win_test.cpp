#include "installer/download/download_job_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "foundation/win.h"
#include "support/eventually_win.h"

namespace {

// Nothing listens on port 1 of the loopback address: the job's HEAD fails at once.
const char kRefusedUrl[] = "https://127.0.0.1:1/tre1.8.0_40full.msi";

std::string temporaryFolder() {
    char folder[MAX_PATH + 1] = {};
    GetTempPathA(sizeof folder, folder);
    return folder;
}

std::string temporaryFile(const char* name) { return temporaryFolder() + name; }

class CountingProgress : public DownloadProgress {
  public:
    void reportProgress(long long, long long) override { ++reports; }
    std::atomic<int> reports{0};
};

}  // namespace

// The waiting thread notices the end of the job itself: with an interval that
// never runs out, the wait still ends when the job does.
TEST(WaitForDownload, EndsWhenTheJobEndsNotWhenTheIntervalRunsOut) {
    const std::string file = temporaryFile("download_job_refused.bin");
    auto job = std::make_unique<DownloadJob>();
    job->start(kRefusedUrl, file.c_str(), temporaryFolder(), true);
    std::atomic<bool> returned{false};
    std::atomic<bool> result{true};
    std::thread waiter([&job, &returned, &result] {
        result = WaitForDownload(*job, nullptr, INFINITE);
        returned = true;
    });
    if (!testsupport::eventually([&returned] { return returned.load(); })) {
        waiter.detach();
        job.release();  // still waited on by the detached thread; the process ends with it
        FAIL() << "WaitForDownload did not return after the job ended";
    }
    waiter.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(DownloadJob::kFailed, job->status());
    EXPECT_EQ(DownloadJob::kHeadSendFailed, job->error());
    EXPECT_TRUE(job->waitForEnd(0));
    DeleteFileA(file.c_str());
}

TEST(WaitForDownload, AJobThatNeverStartedEndsAtOnce) {
    const std::string file = temporaryFile("download_job_missing.bin");
    DownloadJob job;
    CountingProgress progress;
    job.start(nullptr, file.c_str(), temporaryFolder(), false);
    EXPECT_EQ(DownloadJob::kMissingArgument, job.error());
    EXPECT_EQ(700, job.errorDetail());
    EXPECT_TRUE(job.waitForEnd(INFINITE));
    EXPECT_FALSE(WaitForDownload(job, &progress, INFINITE));
    EXPECT_EQ(0, progress.reports.load());

    // A recorded error keeps the next start from running until it is cleared.
    job.start(kRefusedUrl, file.c_str(), temporaryFolder(), true);
    EXPECT_EQ(DownloadJob::kFailed, job.status());
    EXPECT_EQ(DownloadJob::kMissingArgument, job.error());
    job.clearError();
    job.start(kRefusedUrl, file.c_str(), temporaryFolder(), true);
    EXPECT_FALSE(WaitForDownload(job, nullptr, INFINITE));
    EXPECT_EQ(DownloadJob::kHeadSendFailed, job.error());
    DeleteFileA(file.c_str());
}

// The address is read as WinINet parses it: HTTPS in any case, nothing else,
// and where the job asks for the maker's hosts, only those (both as the address
// is written and as it is parsed). An accepted address gets as far as its HEAD
// request (nothing listens there, or the name does not resolve).
TEST(DownloadJob, OnlyHttpsAddressesAreFetchedAndOnlyTheMakersWhereAskedFor) {
    const net::Hosts any = net::Hosts::any;
    const net::Hosts makers = net::Hosts::makers;
    const struct {
        const char* url;
        net::Hosts hosts;
        int error;
        int detail;  // 0: any
    } cases[] = {
        {"https://127.0.0.1:1/a.msi", any, DownloadJob::kHeadSendFailed, 0},
        {"HTTPS://127.0.0.1:1/a.msi", any, DownloadJob::kHeadSendFailed, 0},
        {"hTtPs://127.0.0.1:1/a.msi", any, DownloadJob::kHeadSendFailed, 0},
        {"http://127.0.0.1:1/a.msi", any, DownloadJob::kCrackUrlFailed, 12006},
        {"HTTP://127.0.0.1:1/https://x/a.msi", any, DownloadJob::kCrackUrlFailed, 12006},
        {"ftp://127.0.0.1:1/a.msi", any, DownloadJob::kCrackUrlFailed, 12006},
        {"file://C:/https://a.msi", any, DownloadJob::kCrackUrlFailed, 0},
        {"file://host/share/a.msi", any, DownloadJob::kCrackUrlFailed, 0},
        {"https://update.teko.example:1/a.msi", any, DownloadJob::kHeadSendFailed, 0},
        // The maker's hosts: a host under its domains, a four-digit port at most.
        {"https://update.teko.example:1/a.msi", makers, DownloadJob::kCrackUrlFailed, 12005},
        {"https://127.0.0.1:1/a.msi", makers, DownloadJob::kCrackUrlFailed, 12005},
        {"https://127.0.0.1:1/x.teko.example/a.msi", makers, DownloadJob::kCrackUrlFailed, 12005},
        {"https://127.0.0.1:1#.teko.example/a.msi", makers, DownloadJob::kCrackUrlFailed, 12005},
        {"https://x.teko.example.evil.example/a.msi", makers, DownloadJob::kCrackUrlFailed, 12005},
        {"https://me:pw@update.teko.example:4431/a.msi", makers, DownloadJob::kCrackUrlFailed,
         12005},
        {"http://www.teko.example/a.msi", makers, DownloadJob::kCrackUrlFailed, 12006},
        {"https://update.teko.example:4431/a.msi", makers, DownloadJob::kHeadSendFailed, 0},
    };
    const std::string file = temporaryFile("download_job_scheme.bin");
    for (const auto& c : cases) {
        DownloadJob job;
        job.start(c.url, file.c_str(), temporaryFolder(), true, c.hosts);
        EXPECT_FALSE(WaitForDownload(job, nullptr, 100)) << c.url;
        EXPECT_EQ(c.error, job.error()) << c.url;
        if (c.detail != 0) {
            EXPECT_EQ(c.detail, job.errorDetail()) << c.url;
        }
    }
    DeleteFileA(file.c_str());
}
