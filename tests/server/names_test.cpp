// Display names: what is refused and why, and which names count as the same player.
#include <gtest/gtest.h>

#include "server/names.h"

namespace {

using server::checkDisplayName;
using server::foldName;

TEST(ServerNames, RefusesWhatCannotBeShownSafely) {
    struct Case {
        std::string name;
        bool ok;
    };
    const Case cases[] = {
        {"Alice", true},
        {"x'); DROP TABLE players;--", false},  // 26 characters: too long, see the shorter one below
        {"a'; DROP TABLE p;--", true},          // SQL metacharacters are just characters
        {"al\x01ice", false},                   // control character
        {"bob\n", false},
        {"tab\tname", false},
        {"del\x7fname", false},
        {"<script>", false},  // markup
        {"a&amp;b", false},
        {"quote\"d", false},
        {std::string(10000, 'a'), false},
        {"ab", false},  // too short
        {std::string(20, 'z'), true},
        {std::string(21, 'z'), false},
        {" lead", false},
        {"trail ", false},
        {"two  spaces", false},
        {"caf\xc3\xa9", false},  // outside printable ASCII
        {"...", false},          // no letters
        {"ADMIN", false},        // reserved, also when disguised
        {"Adm1n", false},
        {"a.d.m.i.n", false},
    };
    for (const auto& c : cases) {
        auto check = checkDisplayName(c.name);
        EXPECT_EQ(check.ok, c.ok) << c.name.substr(0, 40) << ": " << check.reason;
        if (!c.ok) {
            EXPECT_FALSE(check.reason.empty());
        }
    }
}

TEST(ServerNames, LookAlikesFoldToOneKey) {
    for (const char* twin : {"alice", "ALICE", "A1ice", "al1ce", "a l i c e", "Al_ice"}) {
        EXPECT_EQ(foldName(twin), foldName("Alice")) << twin;
    }
    EXPECT_EQ(foldName("rnoon"), foldName("moon"));
    EXPECT_EQ(foldName("vvolf"), foldName("wolf"));
    EXPECT_EQ(foldName("B0B"), foldName("bob"));
    EXPECT_NE(foldName("Alice"), foldName("Alicia"));
    EXPECT_NE(foldName("bob"), foldName("rob"));
}

}  // namespace
