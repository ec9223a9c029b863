// A whole job in the real window with the real openssl, in Taipei in the early morning, while
// Greenwich's date is still the day before. The suite runs this program under faketime with
// TZ=Asia/Taipei, so that the program, the consoles and openssl all see that hour.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/texts.h"
#include "platform/dates.h"
#include "platform/posix/posix_clock.h"
#include "tests/e2e/e2e_support.h"

namespace pellomir::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHost = "www.pellomir.test";

TEST(EarlyMorningInTaipei, TheServerCertificateVerifiesToTheLastMinuteOfItsExpiryDay) {
    const platform::ClockReading start = platform::posix::PosixClock().reading();
    const platform::DateTime local = platform::localDateTimeOf(start);
    ASSERT_EQ(start.utcOffsetSeconds, 8 * 3600) << "run under TZ=Asia/Taipei";
    ASSERT_LT(local.hour, 7) << "run under faketime at an early-morning hour, with time left for the job";
    const platform::Date todayUtc = platform::utcDateOf(start);
    ASSERT_EQ(platform::daysBetween(todayUtc, local.date), 1) << "Greenwich is still on the day before";

    Job job(kHost);
    runWholeJob(job);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    const fs::path out = job.outputFolder();
    // The window proposes a year after the local date; the signing script ends there at Greenwich.
    const platform::Date expiry = platform::addOneYear(local.date);
    const std::string script = readBytes(job.programFolder() / "UserSign.sh");
    EXPECT_TRUE(contains(script, " -startdate " + platform::formatYymmdd(todayUtc) + "000000Z -enddate " +
                                     platform::formatYymmdd(expiry) + "235959Z "))
        << script;

    const CommandResult lastMinute = verifyAt(out / "client.crt", out / "server.cer", utcSecondsAt(expiry, 23, 59, 0));
    EXPECT_EQ(lastMinute.exitCode, 0) << lastMinute.output;
    const CommandResult caLastSecond =
        verifyAt(out / "client.crt", out / "client.crt", utcSecondsAt(expiry, 23, 59, 59));
    EXPECT_EQ(caLastSecond.exitCode, 0) << "the CA outlives the server certificate: " << caLastSecond.output;
    const CommandResult dayAfter = verifyAt(out / "client.crt", out / "server.cer", utcSecondsAt(expiry, 0, 0, 1, 1));
    EXPECT_TRUE(contains(dayAfter.output, "certificate has expired")) << dayAfter.output;

    // openssl saw the faked hour too: the CA it made is not valid a minute before the job began.
    const CommandResult beforeTheJob = verifyAt(out / "client.crt", out / "client.crt", start.utcSeconds - 60);
    EXPECT_TRUE(contains(beforeTheJob.output, "certificate is not yet valid")) << beforeTheJob.output;
}

}  // namespace
}  // namespace pellomir::e2e
