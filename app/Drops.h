// What the editors take from a drag and drop.
#pragma once

#include <QMimeData>
#include <QString>
#include <QUrl>

namespace brakolin {

// The first local file a drag carries, or an empty string.
inline QString DraggedFile(const QMimeData* Data) {
  if (!Data || !Data->hasUrls()) return {};
  for (const QUrl& Url : Data->urls())
    if (Url.isLocalFile()) return Url.toLocalFile();
  return {};
}

}  // namespace brakolin
