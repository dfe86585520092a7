// The saved record survives what a phone does to a game: a kill in the middle of a save, a full disk, a store
// that may not be written. Each case saves through GameManager::SaveData into a real SQLite store file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/child_process.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "frontends/midend/runner.h"
#include "platform/log.h"
#include "platform/pref_store.h"
#include "platform/prefs.h"
#include "platform/runtime.h"
#include "shell/data_save_module.h"
#include "shell/game_manager.h"

namespace {

namespace fs = std::filesystem;

// The record the writer saves as its n-th save: every field follows from the coins, so a record mixed from two
// saves (or from a save and garbage) does not match the record its own coins name.
DataSaveModule recordFor(int32_t n) {
    DataSaveModule d;
    d.totalCoins = n;
    d.score = n * 3;
    d.bestScore = n * 5;
    d.winCount = n % 97;
    d.levelMax = 3 + n % 10;
    d.bombCount = n % 7;
    d.TimeCount = n % 11;
    d.ScessorsCount = n % 13;
    d.StarCount = n % 5;
    d.noAds = n % 2 == 1;
    d.soundVolume = float(n % 10) / 10.f;
    d.musicVolume = float(n % 4) / 4.f;
    return d;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using tu_test::ChildEnd;
using tu_test::readAll;

bool logHas(const std::string& word) {
    for (const std::string& l : tu::peekLog())
        if (l.find(word) != std::string::npos) return true;
    return false;
}

// The record on disk as a fresh process would find it: opened, read, closed (no connection stays open in the
// parent across the next fork). nullopt with a reason when the record is absent or does not parse.
std::optional<DataSaveModule> readRecord(const std::string& path, std::string& why) {
    tu::SqlitePrefStore s(path);
    if (!s.ok()) {
        why = "the store did not open";
        return std::nullopt;
    }
    if (!s.hasKey(GameManager::kDataKey)) {
        why = "no record";
        return std::nullopt;
    }
    const std::string text = s.getString(GameManager::kDataKey);
    auto d = DataSaveModule::fromJson(text, &why);
    if (!d) why += ": " + text.substr(0, 80);
    return d;
}

// Discards the runner's output.
struct NullBuf : std::streambuf {
    int overflow(int c) override { return c; }
};

// The game on the store now installed: the main scene, a round started, a time power-up taken from the stock (a
// change of the record, saved at once), two seconds of play. "" when the round goes on with the change in memory.
std::string playARound() {
    NullBuf null;
    std::ostream sink(&null);
    std::string problem;
    tu::rt().reset();
    {
        tu::midend::Runner r(sink, sink);
        for (const char* line : {"load main", "call PopupMenu.StartPlay", "wait 1"})
            if (r.runLine(line, 1) != tu::midend::Runner::Ok) return std::string("the runner refused: ") + line;
        const int32_t stock = GameManager::dataSave.TimeCount;
        for (const char* line : {"call GameplayControl.TimeCountDecrease", "wait 2"})
            if (r.runLine(line, 2) != tu::midend::Runner::Ok) return std::string("the runner refused: ") + line;
        if (GameManager::state != GameState::PLAYING)
            problem = "the round stopped after a failed save";
        else if (GameManager::dataSave.TimeCount != stock - 1)
            problem = "the purchase did not reach the record in memory";
    }
    tu::rt().reset();
    return problem;
}

class CrashSafeSave : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tierup-crash-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/prefs.db";
        tu::setPrefs(std::make_unique<tu::MemoryPrefStore>());  // no SQLite connection across a fork
        tu::drainLog();
    }
    void TearDown() override {
        tu::setPrefs(std::make_unique<tu::MemoryPrefStore>());
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // A record saved the way the game saves it (by a player past the tutorial), by a store that is then closed.
    void seed(const DataSaveModule& d) {
        tu::setPrefs(std::make_unique<tu::SqlitePrefStore>(path_));
        tu::prefs().setInt("Tut", 1);
        GameManager::dataSave = d;
        GameManager::SaveData();
        tu::setPrefs(std::make_unique<tu::MemoryPrefStore>());
    }
    std::string dir_, path_;
};

// A child that runs one check and reports what failed in it (empty when every check held).
ChildEnd runChild(const std::function<std::string()>& body) {
    return tu_test::runChild([&](int fd) {
        const std::string problem = body();
        if (!problem.empty() && write(fd, problem.data(), problem.size()) < 0) _exit(2);
    });
}

TEST_F(CrashSafeSave, AKillDuringTheSaveLoopLeavesTheLastReportedSaveOrTheNext) {
    std::mt19937 rng(8);
    // Mostly kills within the first milliseconds, where the writer is between opening and its steady loop, and
    // a tail that lands deep in the loop.
    std::uniform_int_distribution<int> shortUs(0, 3000), longUs(0, 20000);
    int32_t onDisk = 0;  // the coins of the record the file holds; 0 before the first save
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            // The game's own start: a store on the file, the record loaded; then coins change and every change
            // is saved at once, as a purchase does.
            tu::setPrefs(std::make_unique<tu::SqlitePrefStore>(path_));
            GameManager::LoadData();
            int32_t n = GameManager::dataSave.totalCoins;
            for (;;) {
                ++n;
                GameManager::dataSave = recordFor(n);
                GameManager::SaveData();
                if (logHas("failed")) _exit(3);
                if (write(fds[1], &n, sizeof n) != sizeof n) _exit(5);
            }
        }
        close(fds[1]);
        usleep(useconds_t(round % 4 == 3 ? longUs(rng) : shortUs(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        const std::string reports = readAll(fds[0]);
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer stopped by itself with status " << status << " (3: a save failed)";

        int32_t lastReported = onDisk;
        const size_t whole = reports.size() / sizeof(int32_t);
        if (whole > 0) std::memcpy(&lastReported, reports.data() + (whole - 1) * sizeof(int32_t), sizeof(int32_t));

        std::string why;
        auto d = readRecord(path_, why);
        if (!d && why == "no record" && lastReported == 0) continue;  // killed before its first save
        ASSERT_TRUE(d) << why;
        const int32_t n = d->totalCoins;
        ASSERT_TRUE(n == lastReported || n == lastReported + 1)
            << "the file holds the save of coins " << n << ", the last reported save had coins " << lastReported;
        EXPECT_EQ(d->toJson(), recordFor(n).toJson()) << "a record mixed from more than one save";
        onDisk = n;
    }
    EXPECT_GT(onDisk, 0) << "no kill ever landed after a save, so nothing was tested";
}

TEST_F(CrashSafeSave, AFullDiskKeepsTheSavedRecordAndTheGameGoesOn) {
    seed(recordFor(100));
    const ChildEnd end = runChild([&]() -> std::string {
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead of killing the process
        tu::setPrefs(std::make_unique<tu::SqlitePrefStore>(path_));
        GameManager::LoadData();
        if (GameManager::dataSave.totalCoins != 100)
            return "loaded coins " + std::to_string(GameManager::dataSave.totalCoins);
        rlimit normal;
        if (getrlimit(RLIMIT_FSIZE, &normal) != 0) return "getrlimit";
        rlimit full = normal;
        full.rlim_cur = 0;  // no file may grow by a byte: the journal cannot be written
        if (setrlimit(RLIMIT_FSIZE, &full) != 0) return "setrlimit";

        GameManager::dataSave.totalCoins = 175;  // a reward paid out
        GameManager::SaveData();
        GameManager::dataSave.totalCoins = 100;  // spent again
        GameManager::SaveData();
        if (!logHas("Saving the record failed")) return "the failed save was not logged";
        if (GameManager::dataSave.totalCoins != 100) return "the record in memory changed";
        std::string why;
        auto mem = DataSaveModule::fromJson(tu::prefs().getString(GameManager::kDataKey), &why);
        if (!mem || mem->totalCoins != 100) return "the store's memory lost the latest record: " + why;
        GameManager::dataSave.totalCoins = 90;
        GameManager::SaveData();
        if (std::string p = playARound(); !p.empty()) return "on a full disk: " + p;
        auto disk = readRecord(path_, why);
        if (!disk) return "the record on the full disk is unreadable: " + why;
        if (disk->toJson() != recordFor(100).toJson()) return "a failed save changed the file: " + disk->toJson();

        // Space comes back: the next save writes the latest record.
        if (setrlimit(RLIMIT_FSIZE, &normal) != 0) return "setrlimit back";
        tu::drainLog();
        GameManager::dataSave.totalCoins = 91;
        GameManager::SaveData();
        if (logHas("failed")) return "the save after space came back failed";
        disk = readRecord(path_, why);
        if (!disk || disk->totalCoins != 91) return "the save after space came back did not reach the file";
        return "";
    });
    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << "status " << end.status;
    EXPECT_EQ(end.report, "");
}

TEST_F(CrashSafeSave, AReadOnlyStoreLogsEverySaveAndKeepsTheFileAsItWas) {
    seed(recordFor(40));
    const std::string bytes = readBytes(path_);
    {
        tu::SqlitePrefOptions ro;
        ro.readOnly = true;
        tu::setPrefs(std::make_unique<tu::SqlitePrefStore>(path_, ro));
        GameManager::LoadData();
        ASSERT_EQ(GameManager::dataSave.totalCoins, 40);
        for (int32_t coins : {65, 30}) {
            tu::drainLog();
            GameManager::dataSave.totalCoins = coins;
            GameManager::SaveData();
            EXPECT_TRUE(logHas("Saving the record failed")) << "coins " << coins;
            // The game reads its record from memory and goes on with the latest one.
            auto mem = DataSaveModule::fromJson(tu::prefs().getString(GameManager::kDataKey));
            ASSERT_TRUE(mem);
            EXPECT_EQ(mem->totalCoins, coins);
        }
        tu::drainLog();
        EXPECT_EQ(playARound(), "");
        EXPECT_TRUE(logHas("Saving the record failed")) << "the purchase's save did not report its failure";
        tu::setPrefs(std::make_unique<tu::MemoryPrefStore>());  // closes the read-only store (its flush fails too)
    }
    EXPECT_EQ(readBytes(path_), bytes) << "the read-only store changed the file";
    std::string why;
    auto disk = readRecord(path_, why);
    ASSERT_TRUE(disk) << why;
    EXPECT_EQ(disk->toJson(), recordFor(40).toJson());
}

}  // namespace
