// The local files among dragged or dropped data, in their order: what the
// builder imports or opens when files are dropped on it.
#pragma once

#include <QStringList>

class QMimeData;

namespace tomel::builder {

QStringList DroppedFiles(const QMimeData& data);

}  // namespace tomel::builder
