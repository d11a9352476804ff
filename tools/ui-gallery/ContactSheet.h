#pragma once
// Every picture of the toolkit's artwork table at 1x and 4x over mid-grey,
// drawn the way the toolkit draws them: bitmaps and keyed pictures through
// TransparentBlt with their key, icons through DrawIconEx at 16 and 32.
#include <QImage>

QImage artworkContactSheet();
