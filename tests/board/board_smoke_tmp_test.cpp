/*
 * Joins blocks of tier 2 and tier 5 side by side, with a tier 7 block two rows below the right
 * one, and prints both members' position, cell and motion for forty frames.
 */
#include "board_fixture.h"
using namespace board_test;
TEST_F(BoardScene, SmokeTmp) {
    emptyRound();
    Block* a = place(1, 4, 2);
    Block* b = place(2, 4, 5);
    gc->fixturePair(1, 4);
    place(2, 2, 7);
    for (int i = 0; i < 40; ++i) { frame();
      auto pa = a->gameObject()->position(), pb = b->gameObject()->position();
      printf("t=%.3f a(%.2f,%.2f) cell %d,%d mv%d  b(%.2f,%.2f) cell %d,%d mv%d parent=%s\n", tu::rt().time(), pa.x, pa.y, a->cell? a->cell->x:-1, a->cell?a->cell->y:-1, a->isMoving, pb.x,pb.y, b->cell?b->cell->x:-1, b->cell?b->cell->y:-1, b->isMoving, b->gameObject()->parent()->name.c_str());
    }
}
