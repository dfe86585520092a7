// Clock: civil-date arithmetic (days-from-civil) and the runtime-real-time-driven pinned clock.
#include "platform/clock.h"

#include <cstdio>
#include <ctime>

#include "platform/runtime.h"

namespace tu {

namespace {
bool pinned = false;
int64_t pinnedAt = 0;
double pinnedReal = 0;

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count as months of the previous year, which puts the leap day at the
    // year's end.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: -1 falls
    // in era -1.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 moves day 0 to 1970-01-01. That date gives
    // era 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + int64_t(doe) - 719468;
}
void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // The last term keeps an era's final day in year 399: for doe 146096 the sum is 145999, where
    // 146000 would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yy + (m <= 2));
}
}  // namespace

int64_t Clock::fromCivil(int y, int mo, int d, int h, int mi, int s) {
    return daysFromCivil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + s;
}

int64_t Clock::now() {
    if (pinned) return pinnedAt + int64_t(rt().realtime() - pinnedReal);
    return systemNow();
}

int64_t Clock::systemNow() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return fromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

void Clock::set(int64_t localSeconds) {
    pinned = true;
    pinnedAt = localSeconds;
    pinnedReal = rt().realtime();
}

void Clock::useSystem() { pinned = false; }

std::string Clock::format(int64_t t) {
    // Rounds down so that rem stays non-negative: t = -1 gives day -1 and rem 86399, which is
    // 1969-12-31T23:59:59.
    int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    int64_t rem = t - days * 86400;
    int y, m, d;
    civilFromDays(days, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", y, m, d, int(rem / 3600), int(rem % 3600 / 60),
                  int(rem % 60));
    return buf;
}

std::optional<int64_t> Clock::parse(const std::string& text) {
    int y, mo, d, h, mi, s;
    char tail;
    // The %c converts only if something follows the seconds, making the count 7; this catches a
    // 19-character text with a one-digit month and a trailing letter.
    if (text.size() != 19 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6)
        return std::nullopt;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0)
        return std::nullopt;
    int64_t v = fromCivil(y, mo, d, h, mi, s);
    // 2026-02-31 would come back as 2026-03-03.
    if (format(v) != text) return std::nullopt;  // rejects 2026-02-31 and the like
    return v;
}

}  // namespace tu
