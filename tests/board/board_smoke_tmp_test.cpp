#include "board_fixture.h"
using namespace board_test;
TEST_F(BoardScene, SmokeTmp) {
    startRound();
    frames(1);
    for (int y = 7; y >= 0; --y) { std::string s; for (int x = 0; x < 6; ++x) s += std::to_string(id(x,y)) + " "; printf("%s\n", s.c_str()); }
    wait(1.0);
    for (int y = 7; y >= 0; --y) { std::string s; for (int x = 0; x < 6; ++x) s += std::to_string(id(x,y)) + " "; printf("%s\n", s.c_str()); }
    gc->fixtureClear();
    place(3,0,4); place(3,1,4);
    wait(1.5);
    printf("%d %d score %d\n", id(3,0), id(3,1), gc->Score());
}
