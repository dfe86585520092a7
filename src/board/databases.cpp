// The standard block picture list.
#include "board/databases.h"

BlockSpritesDatabase BlockSpritesDatabase::standard() {
    BlockSpritesDatabase d;
    for (int i = 0; i < kPictureCount; ++i) d.listBlockSprites.push_back(i);
    return d;
}
