// libFuzzer target for the score server's replay path: a replay's bytes stored with its submission, leased as
// a job, the record's header checked, the verifier's report read and judged, the verdict recorded. The bytes come back
// unchanged, and a verdict is accepted only for the round's seed and id and at least the claimed score; a round is
// ranked only from the progress the server vouched for, which moves only to a ranked or unranked round's verified end.
// "ROUND" and "SEED" in the verifier's output stand for the round's id and seed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "server/crypto.h"
#include "server/replay_check.h"
#include "server/store.h"
#include "server/verifier.h"

namespace {

using namespace server;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "server replay path: %s\n", what);
    std::abort();
}

Store& store() {
    static Store* s = [] {
        std::string error;
        auto* made = new Store(Database::open(":memory:", 1, error));
        if (!made->init(error)) fail("no database");
        std::int64_t id = 0;
        made->registerPlayer("Fuzz", "fuzz", sha256Hex("token"), 0, id);
        return made;
    }();
    return *s;
}

}  // namespace

// Input: two bytes of replay length, the replay, then the verifier's output; the first output byte also picks
// the verifier's exit code.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    std::size_t length = std::min<std::size_t>(size - 2, (std::size_t(data[0]) << 8) | data[1]);
    std::string replay(reinterpret_cast<const char*>(data + 2), length);
    std::string output(reinterpret_cast<const char*>(data + 2 + length), size - 2 - length);
    if (replay.empty()) return 0;
    static std::uint64_t counter = 0;
    char id[40];
    std::snprintf(id, sizeof id, "%032llx", static_cast<unsigned long long>(++counter));
    Round round{id, 1, static_cast<std::uint32_t>(counter * 2654435761u), "", 0};
    RoundTerms terms;
    if (store().issueRound(round, 0, 0, 3600, terms) != IssueOutcome::Issued) fail("round not stored");
    for (std::size_t at; (at = output.find("ROUND")) != std::string::npos;) output.replace(at, 5, id);
    std::string seed = std::to_string(round.seed);
    for (std::size_t at; (at = output.find("SEED")) != std::string::npos;) output.replace(at, 4, seed);
    std::int64_t claimed = static_cast<std::int64_t>(counter % 1000);
    auto submitted = store().submit(round, claimed, replay, sha256Hex(replay), 10, 0);
    if (submitted.outcome != SubmitOutcome::Queued) fail("submission not queued");
    auto job = store().claimJob("fuzz", 1, 2);
    if (!job || job->id != submitted.submission) fail("job not leased");
    if (job->replay != replay) fail("replay bytes changed in storage");

    // The record's own check runs in the server's process: whatever the bytes, an answer and no crash.
    if (auto refused = precheckReplay(replay); refused && refused->empty()) fail("refused without a reason");

    RunResult run;
    std::string error;
    auto report = parseReport(output, error);
    run.status = report ? RunStatus::Reported : RunStatus::NoReport;
    run.exitCode = output.empty() ? 0 : static_cast<unsigned char>(output[0]) % 3;
    if (report) run.report = *report;
    auto verdict = judge(run, *job, VerifyLimits{});
    if (!verdict) fail("a reported run must be judged");
    if (verdict->accepted && (run.report.seed != job->seed || run.report.score < claimed || run.exitCode != 0 ||
                              run.report.round != job->round)) {
        fail("accepted a replay that does not prove its claim");
    }
    auto before = store().progress(1);
    if (!before) fail("no progress");
    if (!store().finishJob(job->id, "fuzz", *verdict, 0)) fail("verdict not recorded");
    auto after = store().progress(1);
    auto done = store().submission(job->id);
    if (!after || !done) fail("the verdict cannot be read back");
    bool fromVouched = verdict->start && verdict->end && verdict->start->firstDifference(before->first).empty() &&
                       verdict->startLevel >= 0 && verdict->startLevel <= verdict->start->levelMax;
    if (done->status == "accepted" && !fromVouched) fail("ranked a round the server did not vouch for");
    bool moved = after->second != before->second;
    if (moved != (done->status != "rejected" && fromVouched)) fail("the progress moved without a vouched round");
    if (moved && !after->first.firstDifference(*verdict->end).empty()) fail("the progress is not the round's end");
    auto entry = store().entryReplay(job->id);
    if ((done->status == "accepted") != entry.has_value()) fail("a board entry for a round that is not ranked");
    if (entry && entry->first != replay) fail("the board's replay differs");
    return 0;
}
