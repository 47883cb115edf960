// The pictures of the tool bar and the program, painted at start so no image files are needed.
#pragma once

#include <QIcon>
#include <QList>

namespace brakolin {

// The four 24 by 24 pictures: paste, remove escapes, undo, and the program's own icon.
QList<QIcon> PaintImageList();

}  // namespace brakolin
